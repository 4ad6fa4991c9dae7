// The session's calls as the main window holds them; see MainCalls.h.
#include "ui/main/MainCalls.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/settings/ObjPersistent.h"
#include "core/text/AnsiText.h"
#include "ui/calls/CallController.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/main/ClientSession.h"
#include "ui/main/DialogRegistry.h"
#include "ui/main/MainCallRoles.h"
#include "ui/main/MainDevices.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/PhonePage.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/UnreadableFileNotice.h"
#include "voice/call/ObjPhoneCall.h"

#include <QAction>
#include <QWidget>

#include <optional>
#include <utility>

namespace {

// The phone log's menu item and tool-bar button.
constexpr const char *kPhoneLogCommands[] = {"mnu_phonelog", "tb_phonelog"};

} // namespace

// Runs once per window, before any session: the menu actions and the phone tab keep these
// connections across sessions, and Start only binds a controller later. The three call items and
// mute are found by object name and used without a null check, so the window must have them; the
// phone log items may be missing.
TMainCalls::TMainCalls(Parts parts) : m_parts(std::move(parts))
{
    const auto command = [this](const char *name) {
        return m_parts.window.findChild<QAction *>(QString::fromLatin1(name));
    };
    // The "Phone" menu's call commands are the phone tab's buttons.
    TPhonePage &phone = m_parts.phone;
    // Member-function pointers let one loop enable each item and connect it to its phone tab
    // button.
    const std::pair<const char *, void (TPhonePage::*)()> menuItems[] = {
        {"mnu_phncall", &TPhonePage::PhoneYES},
        {"mnu_phnhangup", &TPhonePage::PhoneNO},
        {"mnu_phnignore", &TPhonePage::mnu_phnignoreClick},
    };
    for (const auto &[name, handler] : menuItems) {
        QAction *action = command(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, &phone, handler);
    }
    // "Ignore..." is there when the phone tab's button is: while an incoming call rings.
    QAction *ignore = command("mnu_phnignore");
    // The loop above enabled it too; it starts off, and from here on only the phone tab's
    // ignoreEnabled signal switches it.
    ignore->setEnabled(false);
    connect(&phone, &TPhonePage::ignoreEnabled, ignore, &QAction::setEnabled);
    QAction *mute = command("mnu_mute");
    mute->setEnabled(true);
    connect(mute, &QAction::triggered, &phone, &TPhonePage::btn_phn_muteClick);
    connect(&phone, &TPhonePage::muteShown, mute, &QAction::setChecked);
    connect(&phone, &TPhonePage::chatClicked, this, &TMainCalls::ChatWithParty);
    connect(&phone, &TPhonePage::profileClicked, this, &TMainCalls::ShowPartyProfile);
    // The phone log items start disabled; EnableCommands(true) turns them on at sign-in.
    for (const char *name : kPhoneLogCommands)
        if (QAction *action = command(name)) {
            connect(action, &QAction::triggered, this, &TMainCalls::OpenPhoneLog);
            action->setEnabled(false);
        }
}

TMainCalls::~TMainCalls() = default;

void TMainCalls::Start(TClientSession &session)
{
    TObjComm &comm = *m_parts.comm;
    // onLogChanged is set before the record moves into the controller, so every later change to
    // the log reaches the overview's missed-call line.
    auto record = std::make_unique<TObjPhoneCall>(comm.InternalEvent(), comm.UID(), true, m_parts.settings);
    record->onLogChanged = [this] { MissedCallsChanged(); };
    // A log file that could not be read would show as an empty log and say nothing.
    if (const std::optional<platform::UnreadableFile> &unreadable = record->UnreadableLog())
        ShowUnreadableFile(m_parts.prompt, &m_parts.window, m_parts.lang, m_parts.appName(), *unreadable);
    // The roles come before the controller, which holds references to them in two of its parts;
    // Free therefore resets the controller first.
    m_callRoles = std::make_unique<TMainCallRoles>(comm, session, m_parts.settings);
    m_calls = std::make_unique<TCallController>(TCallController::Parts{
        comm.TransExec(), comm.InternalEvent(), m_parts.settings, *m_callRoles, m_parts.scheduler, *m_callRoles,
        m_parts.phone, m_parts.ringer, std::move(record), m_parts.waveBackend, &m_parts.lang, &session.Events()});
    // Captures the phone tab rather than this; Parts outlives the controller.
    m_calls->KeyTone = [&phone = m_parts.phone](int key) { phone.KeyTone(key); };
    // Before the sound devices are made, devices() returns null and no device ids are passed.
    if (TMainDevices *devices = m_parts.devices())
        m_calls->SetDevices(devices->Sounds().RecordingDeviceId, devices->Sounds().PlaybackDeviceId);
    m_parts.phone.Bind(m_calls.get(), comm.UID());
    // Shows the line for the log as loaded. A log change reported while the controller was still
    // being built found m_calls null and was ignored.
    MissedCallsChanged();
}

void TMainCalls::Free()
{
    // A call the session's end cuts is over, in the phone log too.
    if (m_calls)
        m_calls->SessionEnded();
    // Unbinding before the reset leaves the phone tab no pointer to a freed controller. A second
    // Free finds m_calls null and only unbinds and stops the ringer again.
    m_parts.phone.Bind(nullptr, 0);
    m_calls.reset();
    m_callRoles.reset();
    m_parts.ringer.StopRinging();
}

// Without a controller there is no call, so the phone counts as idle.
bool TMainCalls::IsPhoneIdle() const { return !m_calls || m_calls->IsIdle(); }

void TMainCalls::EnableCommands(bool loggedIn)
{
    for (const char *name : kPhoneLogCommands)
        if (auto *action = m_parts.window.findChild<QAction *>(QString::fromLatin1(name)))
            action->setEnabled(loggedIn);
    if (!loggedIn)
        m_parts.overview.HideMissedCalls();
}

void TMainCalls::OpenPhoneLog()
{
    if (!m_calls || !m_parts.comm)
        return;
    // BringToFront is false when no phone log is registered; only then is one made and registered
    // under kDialogPhoneLog, so at most one is open.
    if (!m_parts.dialogs.BringToFront(kDialogPhoneLog)) {
        auto *dialog = new TfrmPhoneLog(m_parts.lang, m_parts.prompt, m_parts.phoneLog);
        m_parts.dialogs.RegisterDialog(dialog, kDialogPhoneLog);
        dialog->Start(m_parts.comm->EventQue(), kLogMissed, m_calls->Call());
    }
    // Whether the log opened or was only raised, the missed calls count as seen.
    m_parts.overview.HideMissedCalls();
    m_calls->Call().ClearUnseenMissed();
}

void TMainCalls::MissedCallsChanged()
{
    // Outside a session the change is ignored. The line is hidden only by OpenPhoneLog and by
    // EnableCommands(false).
    if (m_calls)
        m_parts.overview.ShowMissedCalls();
}

void TMainCalls::ChatWithParty()
{
    const TObjPhoneCall *call = m_calls ? &m_calls->Call() : nullptr;
    TChatWindows *windows = m_parts.chatWindows();
    // Number calls and calls without a contact party have no one to chat with. Without a hub there
    // are no chat windows.
    if (!windows || !call || call->isNumberCall || !call->contact)
        return;
    const TObjContactList *contacts = m_parts.contacts();
    // A party found in the contact list opens with the list's data rather than the call's copy.
    if (const std::optional<Contact> contact = contacts ? contacts->FindContact(call->contact->UID) : std::nullopt) {
        windows->ShowChatWin(*contact, {}, false);
        return;
    }
    // Someone who is not a contact: the call's own copy of the party.
    Contact party;
    // Only these five fields are copied; the name is converted from the call's ANSI text.
    party.UID = call->contact->UID;
    party.Username = AnsiToQString(call->contact->Username);
    party.Age = call->contact->Age;
    party.Gender = call->contact->Gender;
    party.Status = call->contact->Status;
    windows->ShowChatWin(party, {}, false);
}

void TMainCalls::ShowPartyProfile()
{
    const TObjPhoneCall *call = m_calls ? &m_calls->Call() : nullptr;
    // Follows the same rule as ChatWithParty: only a user call with a contact party has a profile
    // to open.
    if (call && !call->isNumberCall && call->contact)
        m_parts.webProfile(call->contact->UID);
}

// ---- Quitting during a call ---------------------------------------------------------------

bool TMainCalls::CallUnderWay() const { return m_calls && !m_calls->Ended() && !m_calls->IsIdle(); }

void TMainCalls::AskBeforeQuitting(std::function<void()> quit)
{
    // With no call under way, quit runs at once, before this returns.
    if (!CallUnderWay()) {
        quit();
        return;
    }
    // A second request while the question is open is dropped, and its quit is never run.
    if (m_askingQuit)
        return;
    // The answer handler clears the flag whatever the answer. If the box closes unanswered,
    // ForgetQuitQuestion clears it instead.
    m_askingQuit = true;
    m_parts.prompt.question(&m_parts.window, m_parts.appName(),
                            BoxText(m_parts.lang.GetText(LangKey::info_quit_while_onphn)),
                            [this, quit = std::move(quit)](PromptService::Answer answer) {
                                m_askingQuit = false;
                                if (answer == PromptService::Answer::Yes)
                                    quit();
                            });
}

void TMainCalls::HangUpForQuit()
{
    // The call may have ended while the question was open.
    if (CallUnderWay())
        m_calls->HangUp();
}
