#pragma once
// TMainCalls: the session's calls as the main window holds them. It makes the call record
// and the call controller (which takes the call's events from the session's router) when
// a session starts and frees them when it ends, binds them to the phone tab, and answers
// what reaches into the call from outside the phone tab: the "Phone" menu's call commands,
// the phone log and the overview's missed-call line, the phone tab's chat and profile
// buttons for the other party, and quitting during a call.
//
// Needs: everything in Parts outlives it; the hub and the session come and go. Main
// thread only.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class PhoneLogHost;
class PromptService;
class QWidget;
class Scheduler;
class TCallController;
class TChatWindows;
class TClientSession;
class TDialogRegistry;
class TLangMod;
class TMainCallRoles;
class TMainDevices;
class TObjComm;
class TObjContactList;
class TObjPersistent;
class TOverviewPage;
class TPhonePage;
class TRinger;
class WaveBackend;

class TMainCalls final : public QObject {
public:
    // The phone log exists at most once.
    enum DialogKind { kDialogPhoneLog = 4 };

    struct Parts {
        // The window: the boxes' parent and its menu items (found by name).
        QWidget &window;
        TLangMod &lang;
        PromptService &prompt;
        const std::unique_ptr<TObjComm> &comm;
        TObjPersistent &settings;
        TDialogRegistry &dialogs;
        TPhonePage &phone;
        TRinger &ringer;
        TOverviewPage &overview;
        PhoneLogHost &phoneLog;
        // The calls' timers (tests may drive them themselves).
        Scheduler &scheduler;
        std::shared_ptr<WaveBackend> waveBackend;
        // Null until the sound devices are made.
        std::function<TMainDevices *()> devices;
        // Null without a hub.
        std::function<TChatWindows *()> chatWindows;
        // The session's contact list; null outside a session.
        std::function<TObjContactList *()> contacts;
        std::function<void(int32_t uid)> webProfile;
        // The program's name: the title of the quit question.
        std::function<QString()> appName;
    };

    explicit TMainCalls(Parts parts);
    ~TMainCalls() override;
    TMainCalls(const TMainCalls &) = delete;
    TMainCalls &operator=(const TMainCalls &) = delete;

    // The session's call record and controller, bound to the phone tab.
    void Start(TClientSession &session);
    void Free();
    // Null outside a session.
    TCallController *Controller() const { return m_calls.get(); }
    // No call record, or its state is idle (0) or off hook (-1).
    bool IsPhoneIdle() const;
    // The phone log's commands as the online view offers them; offline the overview's
    // missed-call line goes too.
    void EnableCommands(bool loggedIn);

    // The phone log of missed calls; the missed calls count as seen.
    void OpenPhoneLog();
    // The overview's missed-call line follows the call record.
    void MissedCallsChanged();
    // The phone tab's buttons: a chat with the other party of a user call, its profile.
    void ChatWithParty();
    void ShowPartyProfile();

    // A call that has not ended yet (ringing, being set up or talking).
    bool CallUnderWay() const;
    // Runs quit at once without a call under way; during one it asks "hang up and quit?"
    // without blocking and runs quit only on Yes. One question at a time.
    void AskBeforeQuitting(std::function<void()> quit);
    // The quit question was closed unanswered (every box of the program was).
    void ForgetQuitQuestion() { m_askingQuit = false; }
    // Hangs up a call that has not ended (the server hears it), before the program quits.
    void HangUpForQuit();

private:
    Parts m_parts;
    std::unique_ptr<TMainCallRoles> m_callRoles;
    std::unique_ptr<TCallController> m_calls;
    // The question whether to hang up and quit is open.
    bool m_askingQuit = false;
};
