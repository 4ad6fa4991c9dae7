#pragma once
// The roles the call controller meets the rest of the client through: the phone tab
// (CallView), the own presence (CallPresence), who a caller is (CallDirectory), the
// rings, tones and handsets (CallAlerts); and the commands the phone tab gives it
// (CallCommands). TPhonePage is the view, the main window's call roles the presence and
// the directory, TRinger the alerts. Main thread only.

#include "voice/call/ObjPhoneCall.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What the phone tab shows of the current call. Texts that stay as they are are null.
struct CallSnapshot {
    int32_t state = kCallIdle;
    bool isNumberCall = false;
    // The tab's caption: the caller text of a number call, the user name of a user call.
    QString caption;
    QString title;
    QString party; // rich text: the party's link or the escaped caller text
    QString status;
    int arrow = 0; // -1 incoming, 1 outgoing, 0 unchanged
    // Outgoing calls (6 to 13) and calls that "Ignore" may end (1 to 5, 14).
    bool outgoing = false;
    bool ignorable = false;
    // A picture file the phonebook names for the number; empty: the default picture.
    std::string picture;
};

// What the caller asked to call: a user (by UID, or by user name from the dial box) or a
// telephone number already in its final form (or a star code).
struct DialTarget {
    int32_t uid = -1;
    std::string userName;
    std::string number;

    static DialTarget User(int32_t uid)
    {
        DialTarget target;
        target.uid = uid;
        return target;
    }
    static DialTarget UserName(std::string name)
    {
        DialTarget target;
        target.userName = std::move(name);
        return target;
    }
    static DialTarget Number(std::string number)
    {
        DialTarget target;
        target.number = std::move(number);
        return target;
    }
};

// The commands the phone tab gives the calls, and what it reads of them. The call
// controller implements it while a session runs.
class CallCommands {
public:
    // No call, or its state is idle (0) or off hook (-1).
    virtual bool IsIdle() const = 0;
    virtual int State() const = 0;
    virtual void Dial(const DialTarget &target) = 0;
    // Answers a ringing call; false when nothing rings.
    virtual bool Answer() = 0;
    virtual void HangUp() = 0;
    // Stops the ringing without a word to the server.
    virtual void Ignore() = 0;
    virtual void SetMute(bool on) = 0;
    // False (with its box) when the number is not in "+" form.
    virtual bool ValidateNumber(const std::string &number) = 0;

protected:
    ~CallCommands() = default;
};

class CallView {
public:
    // The text of a language key in the active language.
    virtual QString Text(std::string_view key) const = 0;
    // The phone view of the current call, then the call buttons.
    virtual void ShowCall(const CallSnapshot &call) = 0;
    // A call started or came in: the phone tab opens with the call, the dial history
    // takes the dial box's text of an outgoing call, the device menus are rebuilt.
    virtual void OpenCallView(const CallSnapshot &call) = 0;
    // Two seconds after the end: the phone tab closes and the page before it returns.
    virtual void CloseCallView() = 0;
    // The status line under the party (duration, failures).
    virtual void ShowCallStatus(const QString &text) = 0;
    virtual void ShowCodec(const QString &text) = 0;
    // The connection kind; an empty text keeps the last one, shown.
    virtual void ShowConnection(const QString &text) = 0;
    virtual void ShowMute(bool on, bool enabled) = 0;
    // The media chain is set up: the device menus are rebuilt and applied.
    virtual void MediaStarted() = 0;
    // A search for a user to call runs (dial box disabled, status-bar text) or ended.
    virtual void ShowSearching(bool on) = 0;
    virtual void UpdateCallButtons() = 0;
    virtual void ClearDialBox() = 0;
    // A number from outside (a link, a number chooser): it goes into the dial box, whose
    // change handler runs, and while no call is in progress it is dialled from there as
    // "Answer/Call" dials, so the dialled-number history holds what was dialled.
    virtual void DialFromDialBox(const std::string &text) = 0;
    // "Answer/Call" and "Hang up/Deny" as their buttons work: PhoneYES answers a ringing
    // call or calls what the dial box holds; PhoneNO hangs up, or empties the dial box
    // while no call is in progress. The key tones 102 and 103 and event 90 come here too,
    // wherever they were sent from.
    virtual void PhoneYES() = 0;
    virtual void PhoneNO() = 0;
    // An information box that never holds the call's work up.
    virtual void ShowInfo(const QString &text) = 0;
    virtual void BringToFront() = 0;
    // Draws attention without taking the focus (when not the active window).
    virtual void Flash() = 0;

protected:
    ~CallView() = default;
};

// The own status as calls see and change it.
class CallPresence {
public:
    // The status answers every incoming call busy ("busy", or "on the phone" while no
    // call runs).
    virtual bool RefusesCalls() const = 0;
    // A call view opened: remembers the status to come back to.
    virtual void CallShown() = 0;
    // The call's audio starts: "on the phone" where the user asked for it.
    virtual void CallBegan() = 0;
    // The call view's call ended (hung up, failed or ignored); a second end changes nothing.
    virtual void CallEnded() = 0;
    virtual int Current() const = 0;

protected:
    ~CallPresence() = default;
};

// Who is who for calls: the contact list, the phonebook and the account.
class CallDirectory {
public:
    virtual int32_t OwnUid() const = 0;
    virtual int32_t NewTransId() = 0;
    // The contact list exists and holds uid.
    virtual bool HasContactList() const = 0;
    virtual bool IsContact(int32_t uid) const = 0;
    // The first contact whose user name equals name without regard to case.
    virtual std::optional<PhoneCallParty> ContactByName(const std::string &name) const = 0;
    virtual std::optional<PhoneCallParty> ContactByUid(int32_t uid) const = 0;
    // The phonebook's display name for a number (the number itself when none), and the
    // picture file it names for it (empty when none).
    virtual QString DisplayNameForNumber(const std::string &number) const = 0;
    virtual std::string PictureForNumber(const std::string &number) const = 0;
    // The account's own telephone number; the cost countdown of a number call.
    virtual std::string OwnNumber() const = 0;
    virtual void StartCostCountdown() = 0;
    virtual void StopCostCountdown() = 0;
    virtual void SetCost(float perSecond, float startCost) = 0;
    // The call's price per minute shown again, in the active language.
    virtual void RefreshCost() = 0;

protected:
    ~CallDirectory() = default;
};

// How a ring sounds: an incoming call, or the ring-back of an outgoing one.
enum class RingKind { Incoming, RingBack };
// The tones a call plays besides rings and keys.
enum class CallTone { Busy, HangUp };

class CallAlerts {
public:
    // Rings (or rings back) at once and every 4 s until StopRinging, which also stops
    // whatever sound still plays. A tick sounds only while due() says so (the call is in
    // the state that rings); null: every tick sounds.
    virtual void StartRinging(RingKind kind, std::function<bool()> due) = 0;
    virtual void StopRinging() = 0;
    virtual void Play(CallTone tone) = 0;
    // The sound of a dial-pad key (0..9, 100 "*", 101 "#").
    virtual void PlayKey(int key) = 0;
    // The handset's display and mode: the party of a new call, talking, back to idle,
    // cleared at the end of a call.
    virtual void ShowParty(bool incoming, const std::string &party) = 0;
    virtual void Talking() = 0;
    virtual void HandsetIdle() = 0;
    virtual void ClearDisplay() = 0;
    // A playing media player pauses while the call's audio runs.
    virtual void PauseMedia(bool on) = 0;

protected:
    ~CallAlerts() = default;
};
