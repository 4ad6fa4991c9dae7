// Where calls meet the rest of the window: the call controller's life with the session,
// the phone tab's place among the pages and the menu's call commands, the handsets' keys, the phone log and the overview's missed-call line, and
// the phone tab's chat and profile buttons.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/text/StrUtils.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/main/ClientSession.h"
#include "ui/main/MainDevices.h"
#include "ui/main/MainPageRoles.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/OverviewPage.h"
#include "voice/call/ObjPhoneCall.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>

// ---- The calls and the phone tab -------------------------------------------------------------

void TMainForm::SetUpCalls()
{
    const std::pair<const char *, void (TPhonePage::*)()> menuItems[] = {
        {"mnu_phncall", &TPhonePage::PhoneYES},
        {"mnu_phnhangup", &TPhonePage::PhoneNO},
        {"mnu_phnignore", &TPhonePage::mnu_phnignoreClick},
    };
    for (const auto &[name, handler] : menuItems) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, m_phonePage, handler);
    }
    QAction *mute = child<QAction>("mnu_mute");
    mute->setEnabled(true);
    connect(mute, &QAction::triggered, m_phonePage, &TPhonePage::btn_phn_muteClick);
    connect(m_phonePage, &TPhonePage::muteShown, mute, &QAction::setChecked);

    // The phone tab opens over the page the user was on, and gives it back when it closes.
    connect(m_phonePage, &TPhonePage::viewOpened, this, [this](const QString &caption) {
        PageParent->setTabText(PageParent->indexOf(m_phonePage), caption);
        m_returnPage = PageParent->currentIndex();
        SetPageVisible(m_phonePage, true);
        PageParent->setCurrentWidget(m_phonePage);
    });
    connect(m_phonePage, &TPhonePage::viewClosed, this, [this] {
        SetPageVisible(m_phonePage, false);
        if (PageParent->currentIndex() != m_returnPage)
            PageParent->setCurrentIndex(m_returnPage);
    });
    connect(m_phonePage, &TPhonePage::arrowShown, this,
            [this](const QIcon &icon) { PageParent->setTabIcon(PageParent->indexOf(m_phonePage), icon); });
    connect(m_phonePage, &TPhonePage::smsClicked, this,
            [this](const QString &number) { m_account->OpenSmsDialog(number.toLatin1().toStdString()); });
    connect(m_phonePage, &TPhonePage::chatClicked, this, &TMainForm::btn_phn_imClick);
    connect(m_phonePage, &TPhonePage::profileClicked, this, &TMainForm::btn_phn_profileClick);
    connect(m_phonePage, &TPhonePage::partyLinkClicked, m_account.get(), &TMainAccount::ShowWebProfile);
}

Scheduler &TMainForm::CallScheduler() { return m_options.scheduler ? *m_options.scheduler : m_scheduler; }

void TMainForm::MakeCallRecord()
{
    auto record = std::make_unique<TObjPhoneCall>(m_comm->InternalEvent(), m_comm->UID(), true, *m_persistent);
    record->onLogChanged = [this] { MissedCallsChanged(); };
    m_callRoles = std::make_unique<TMainCallRoles>(*m_comm, *m_session, *m_persistent);
    m_calls = std::make_unique<TCallController>(TCallController::Parts{
        m_comm->TransExec(), m_comm->InternalEvent(), *m_persistent, *m_callRoles, CallScheduler(), *m_callRoles,
        *m_phonePage, *m_ringer, std::move(record), m_options.waveBackend, &m_lang, &m_session->Events()});
    m_calls->KeyTone = [this](int key) { m_phonePage->KeyTone(key); };
    if (m_devices)
        m_calls->SetDevices(m_devices->Sounds().RecordingDeviceId, m_devices->Sounds().PlaybackDeviceId);
    m_phonePage->Bind(m_calls.get(), m_comm->UID());
    MissedCallsChanged();
}

void TMainForm::FreeCallRecord()
{
    m_phonePage->Bind(nullptr, 0);
    m_calls.reset();
    m_callRoles.reset();
    if (m_ringer)
        m_ringer->StopRinging();
    SetPageVisible(m_phonePage, false);
}

bool TMainForm::IsPhoneIdle() const { return !m_calls || m_calls->IsIdle(); }

// ---- Sounds, handsets and the phone log ----------------------------------------------------------

void TMainForm::MakeDevices()
{
    TMainSounds::Parts sounds;
    sounds.wave = m_options.waveBackend;
    sounds.mixer = m_options.mixer;
    sounds.handsetDir = m_options.handsetDir;
    sounds.openSpeaker = m_options.openPcSpeaker;
    m_devices = std::make_unique<TMainDevices>(
        TMainDevices::Parts{m_scheduler, *m_persistent, m_lang, *m_phonePage, *m_contactsPage, *m_phoneHost, *this,
                            *mnu_tools, *child<QMenu>("mnu_dev_rec"), *child<QMenu>("mnu_dev_play"),
                            child<QAction>("mnu_usbphone"), child<QAction>("mnu_aud_opt"), std::move(sounds)});
}

void TMainForm::JoinSoundsToCalls()
{
    // The ringer plays through the sounds with the stored settings, both made by now.
    m_ringer = std::make_unique<TRinger>(CallScheduler(), *m_persistent, *m_phoneHost);

    for (const char *name : {"mnu_phonelog", "tb_phonelog"})
        if (auto *action = child<QAction>(name)) {
            connect(action, &QAction::triggered, this, &TMainForm::mnu_phonelogClick);
            action->setEnabled(m_loggedIn);
        }
    for (QAction *toggle : {static_cast<QAction *>(mnu_dialpad), child<QAction>("tb_dialpad")}) {
        if (!toggle)
            continue;
        connect(toggle, &QAction::triggered, this, &TMainForm::btn_dialpadClick);
        toggle->setEnabled(true);
    }
}

void TMainForm::EnableCallJoins(bool loggedIn)
{
    for (const char *name : {"mnu_phonelog", "tb_phonelog"})
        if (auto *action = child<QAction>(name))
            action->setEnabled(loggedIn);
    if (!loggedIn)
        m_overview->HideMissedCalls();
}

void TMainForm::btn_dialpadClick()
{
    const int index = PageParent->indexOf(tab_dialpad);
    const bool shown = !PageParent->isTabVisible(index);
    SetPageVisible(tab_dialpad, shown);
    if (shown)
        PageParent->setCurrentIndex(index);
    else if (m_returnPage > 0)
        PageParent->setCurrentIndex(m_returnPage);
    mnu_dialpad->setChecked(shown);
    m_persistent->SetDialPad(shown);
}

// ---- Phone log and missed calls ----------------------------------------------------------------

void TMainForm::mnu_phonelogClick()
{
    if (!m_calls || !m_comm)
        return;
    if (!BringDialogToFront(kDialogPhoneLog)) {
        auto *dialog = new TfrmPhoneLog(m_lang, *m_prompt, m_pageRoles->phoneLog);
        RegisterDialog(dialog, kDialogPhoneLog);
        dialog->Start(m_comm->EventQue(), kLogMissed, m_calls->Call());
    }
    m_overview->HideMissedCalls();
    m_calls->Call().ClearUnseenMissed();
}

void TMainForm::MissedCallsChanged()
{
    if (m_calls)
        m_overview->ShowMissedCalls();
}

// ---- The phone tab's buttons ------------------------------------------------------------------

void TMainForm::btn_phn_imClick()
{
    const TObjPhoneCall *call = m_calls ? &m_calls->Call() : nullptr;
    if (!m_chatWindows || !call || call->isNumberCall || !call->contact)
        return;
    const TObjContactList *contacts = ContactList();
    if (const std::optional<Contact> contact = contacts ? contacts->FindContact(call->contact->UID) : std::nullopt) {
        m_chatWindows->ShowChatWin(*contact, {}, false);
        return;
    }
    // Someone who is not a contact: the call's own copy of the party.
    Contact party;
    party.UID = call->contact->UID;
    party.Username = QString::fromLatin1(call->contact->Username);
    party.Age = call->contact->Age;
    party.Gender = call->contact->Gender;
    party.Status = call->contact->Status;
    m_chatWindows->ShowChatWin(party, {}, false);
}

void TMainForm::btn_phn_profileClick()
{
    const TObjPhoneCall *call = m_calls ? &m_calls->Call() : nullptr;
    if (call && !call->isNumberCall && call->contact)
        m_account->ShowWebProfile(call->contact->UID);
}
