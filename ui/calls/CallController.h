#pragma once
// TCallController: every call of the client, user to user and to telephone numbers. It
// owns the call record, the media chain, the call timers and what call control keeps
// between steps; it dials, answers, refuses and hangs up, answers incoming calls busy
// where the own status or a running call says so, follows the server's call events (one
// table, see Route), wires the media of each call and counts its time. The phone
// tab, the own presence, the contact list and the rings are reached through the roles of
// CallRoles.h; requests go out through TObjTransExec. Given the session's event router, it
// takes the call's own events from there itself. Main thread only.

#include "core/protocol/EventRouter.h"
#include "core/runtime/Scheduler.h"
#include "ui/calls/CallMedia.h"
#include "ui/calls/CallRoles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CallSettings;
class TObjEvent;
class TObjEventInternal;
class TObjTransExec;
class TObjSearchRes;
class TLangMod;
class WaveBackend;

// What event 10 offers, kept apart until the call becomes the current one.
struct TIncomingNumber {
    std::string number;
    std::string displayName;
    std::string selectedNumber;
    bool udpMedia = false;
    std::string mediaHost;
    std::string mediaPort;
};

// One row of the phone view by call state: the keys of the title, of the party (with
// "[NAME]" standing for the party text; null: the party text itself) and of the status,
// null where they stay unchanged; the arrow -1 incoming, 1 outgoing, 0 unchanged.
struct PhoneViewRow {
    bool changes = false;
    const char *title = nullptr;
    const char *partyKey = nullptr;
    const char *status = nullptr;
    int arrow = 0;
};
PhoneViewRow PhoneViewFor(int state);

class TCallController final : public CallCommands {
public:
    struct Parts {
        TObjTransExec &trans;
        TObjEventInternal &internal;
        const CallSettings &settings;
        CallDirectory &directory;
        Scheduler &scheduler;
        CallPresence &presence;
        CallView &view;
        CallAlerts &alerts;
        // The call record, which also keeps the call log; the controller owns it.
        std::unique_ptr<TObjPhoneCall> call;
        // The media chain's audio devices; null: the process's default backend.
        std::shared_ptr<WaveBackend> waveBackend;
        // Parses search results (their texts come from the language pack).
        TLangMod *lang = nullptr;
        // The session's events; null: the owner hands them to Route.
        EventRouter *events = nullptr;
    };

    explicit TCallController(Parts parts);
    ~TCallController();
    TCallController(const TCallController &) = delete;
    TCallController &operator=(const TCallController &) = delete;

    // One of the call's own events (the router hands over only those).
    void Route(const TObjEvent &event);

    void Dial(const DialTarget &target) override;
    // Answers a ringing call; false when nothing rings.
    bool Answer() override;
    void HangUp() override;
    // Stops the ringing without a word to the server; the phone tab closes 2 s later.
    void Ignore() override;
    // A dial-pad key: DTMF on the running call's link, then the key's tone.
    void SendKey(int key);
    void SetMute(bool on) override;
    bool Muted() const { return m_muted; }
    int State() const override { return m_call.GetState(); }
    // No call, or its state is idle (0) or off hook (-1).
    bool IsIdle() const override;
    // The call the view shows has been ended (or there was none yet).
    bool Ended() const { return m_endCallDone; }
    // Ends the current call (hang-up, failure, the credit used up); runs once per call.
    void EndCall();
    // The session ends under the call: it ends as a hang-up does, logged with its length,
    // and the hang-up request goes out (on a connection that still stands it is heard). A
    // search for a user to call ends as cancelled.
    void SessionEnded();
    // The account's credit ran out during the call: hung up as by the user, so that the
    // gateway's side ends too, and the tab and a box say why.
    void CreditUsedUp();
    // The account data was asked for anew: the request the end of a call has pending
    // (AccInfoTimer) would only repeat it.
    void StopAccInfoTimer() { m_accInfoTimer->stop(); }

    // The chosen audio devices (-1 the default) of the next call's capture and playback,
    // and of the running one's.
    void SetDevices(int recordingId, int playbackId);

    std::string ApplyDialPrefixes(const std::string &number) const;
    // False (with its box) when the number is not in "+" form.
    bool ValidateNumber(const std::string &number) override;
    // The phonebook's name for a number; empty when it has none.
    std::string PhonebookName(const std::string &number) const;
    QString CallerText() const;

    TObjPhoneCall &Call() { return m_call; }
    TCallMedia &Media() { return *m_media; }
    bool CallTimerRunning() const { return m_callTimer->isActive(); }
    // The key's sound and its character in the dial box: the view's.
    std::function<void(int key)> KeyTone;

    // Operations of the steps, public for the window's own commands and for tests.
    void StartCall(const PhoneCallParty *contact, const std::string &number);
    void IncomingCall(std::optional<PhoneCallParty> contact, std::string number,
                      const TIncomingNumber *offer = nullptr);
    void PeerHungUp(int32_t uid);
    void SearchUserToCall(const std::string &name);
    void SearchDone(const TObjSearchRes *results, bool cancelled);
    void StartMedia(int32_t uid, const std::string &port, int tcp, const std::string &host, int32_t key, int32_t id);
    void StartNumberMedia(const std::string &ip, const std::string &port, int udp);
    void NumberCallConnected();
    void UpdatePhoneView();
    // The phone tab's lines of the call (party, state, codec, connection, duration and
    // price) again, in the active language.
    void RefreshTexts();
    bool PendingSearch() const { return m_pendingSearchId != -1; }

private:
    QString Text(std::string_view key) const { return m_view.Text(key); }
    CallSnapshot Snapshot() const;
    // The hang-up request of the current call (TRANS 8, or 244 for a number call).
    void SendHangUp();
    QString PartyText() const;
    void ShowCallView();
    void StartRinging(RingKind kind);
    void StopRinging();
    void FinishCallView();
    void phnInactTimerTimer();
    bool SetCapture(bool on);
    // The media of the call cannot run: hung up, and the tab and a box say why (a
    // language key).
    void MediaFailed(std::string_view whyKey);
    // The call's media link went down under it.
    void MediaLinkLost();
    // The status line shows the text of key, and says it anew after a language change.
    void ShowStatus(std::string_view key);
    void ipClientCodecSelected(bool lowBandwidth, bool speex);
    void ipClientPacketEvent();
    void CallConnected();
    void CallTimerTick();
    void ShowDuration();
    void ShowCodec(std::string_view key);
    void IncomingNumberCall(const TObjEvent &event);
    void NumberCallCost(const TObjEvent &event);
    void DialUserName(const std::string &name);

    TObjTransExec &m_trans;
    TObjEventInternal &m_internal;
    const CallSettings &m_settings;
    CallDirectory &m_directory;
    CallPresence &m_presence;
    CallView &m_view;
    CallAlerts &m_alerts;
    std::unique_ptr<TObjPhoneCall> m_callRecord;
    TObjPhoneCall &m_call;
    TLangMod *m_lang;
    std::unique_ptr<TCallMedia> m_media;
    // The call timer (1 s); the two end timers; the auto-answer delay.
    std::unique_ptr<Scheduler::Timer> m_callTimer, m_phnInactTimer, m_accInfoTimer, m_autoAnswer;
    bool m_endCallDone = true;
    bool m_muted = false;
    bool m_ringing = false;
    int32_t m_pendingSearchId = -1;
    // The language keys of the call's codec and connection lines (the connection's empty
    // until the media set-up names it), and whether the price of this number call came.
    std::string_view m_codecKey = "info_codec_negotiate";
    std::string_view m_connectionKey;
    bool m_costKnown = false;
    // The language key of the status line while it shows no duration; empty: none.
    std::string_view m_statusKey;
    // The media set-up the server sent while the call still rang, run when the user
    // answers; the call's end drops it.
    std::function<void()> m_mediaOnAnswer;
    std::string m_searchText;
    // Last: it ends before anything it reaches.
    EventRouter::Route m_events;
};
