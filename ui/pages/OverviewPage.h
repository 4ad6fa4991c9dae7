#pragma once
// TOverviewPage: the overview tab's lines, each a picture and a linked text: the missed
// calls not yet seen, the contacts online, the pending contact requests, the voice mail
// and the account. A line shows only while it has a text; the missed-call line only while
// there are unseen missed calls. It keeps the unread voice-mail count and the blink that
// asks the user to look at the overview (the window shows it as the tab's picture). What
// it shows comes from an OverviewSource; its links go to an OverviewActions. During a
// session it takes its own events from the session's router: a missed call and waiting
// contact requests blink, a report of unread voice mail sets the count and, for any,
// raises the voice-mail notice.
//
// Needs: the language module, the scheduler, the source, the actions and the notices
// outlive it. Main thread only.

#include "core/protocol/EventRouter.h"
#include "core/runtime/Scheduler.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class Notices;
class QLabel;
class TLangMod;

// What the overview reads of the session.
class OverviewSource {
public:
    virtual ~OverviewSource() = default;
    virtual int UnseenMissedCalls() = 0;
    // -1 while there is no contact list.
    virtual int OnlineContactCount() = 0;
    virtual int PendingRequestCount() = 0;
    // The account line, empty while there is no session.
    virtual QString AccountLineHtml() = 0;
    // The account is known and has no voice mail.
    virtual bool VoiceMailInactive() = 0;
    // The user looks at the overview, or no online view is up: nothing to blink for.
    virtual bool OverviewInView() = 0;
};

// Where the overview's links lead.
class OverviewActions {
public:
    virtual ~OverviewActions() = default;
    virtual void OpenPhoneLog() = 0;
    // The voice-mail line's link: "ACT_VM" asks to switch it on, anything else opens the inbox.
    virtual void OpenVoiceMail(const QString &anchor) = 0;
    virtual void ShowOnlineGroup() = 0;
    virtual void OpenPendingRequests() = 0;
    virtual void OpenAccountLink(const QString &anchor) = 0;
};

class TOverviewPage : public QWidget {
    Q_OBJECT
public:
    TOverviewPage(TLangMod &lang, Scheduler &scheduler, OverviewSource &source, OverviewActions &actions,
                  Notices &notices, QWidget *parent = nullptr);
    ~TOverviewPage() override;

    // The session's events from now on, until that session ends.
    void Follow(EventRouter &events);

    // Each line's text from the source, in the active language.
    void ShowMissedCalls();
    void ShowOnlineCount();
    void ShowPendingCount();
    void ShowAccount();
    // The voice-mail line: "inactive" while voice mail is off, else the last count.
    void ShowVoiceMail();
    // Every line's text again in the active language (a language change, a restore from
    // the tray); a line that shows nothing yet stays so.
    void RefreshTexts();
    // The missed calls were seen (or the session ended): their line goes.
    void HideMissedCalls();
    // Every text goes (the offline view).
    void Clear();

    // A report of the unread voice-mail messages, shown as it comes; more than before
    // blinks.
    void SetVoiceMailCount(int count);
    // A report from the server: the count, and for any unread message the notice again.
    void VoiceMailReported(int count);
    // Nothing known of the voice mail (a new connection).
    void ResetVoiceMail();
    int VoiceMailCount() const { return m_voiceMailCount; }

    // Asks for a look at the overview, or ends asking; news never blinks while the
    // overview is in view.
    void SetBlink(bool on);
    bool Blinking() const { return m_blink; }
    // The blink's clock, held while the user is away and after the session.
    void ResumeBlink();
    void PauseBlink();

signals:
    // The tab's picture: lit or the overview's own.
    void tabIconLit(bool lit);

private:
    void ShowContactCount(QLabel *label, int n, std::string_view single, std::string_view many);
    void ShowVoiceMailCount();
    void LayOut(bool showMissedCalls);
    void BlinkTick();

    TLangMod &m_lang;
    OverviewSource &m_source;
    OverviewActions &m_actions;
    Notices &m_notices;
    EventRouter::Route m_events;
    std::unique_ptr<Scheduler::Timer> m_blinkTimer;
    std::vector<std::pair<QLabel *, QLabel *>> m_lines; // picture and text
    QLabel *lbl_missed_calls = nullptr;
    QLabel *fr_ol_lbl = nullptr;
    QLabel *fr_auth_lbl = nullptr;
    QLabel *lbl_new_wm = nullptr;
    QLabel *lbl_accInfo = nullptr;
    int m_voiceMailCount = -1;
    bool m_blink = false;
    bool m_blinkLit = false;
};
