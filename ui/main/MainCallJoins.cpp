// Where calls meet the rest of the window: the handsets' keys, the phone log and the
// overview's missed-call line, and the phone tab's chat and profile buttons.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/text/StrUtils.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/main/MainPageRoles.h"
#include "ui/main/MainSounds.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/OverviewPage.h"
#include "voice/call/ObjPhoneCall.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

void TMainForm::JoinSoundsToCalls()
{
    // The ringer plays through the sounds with the stored settings, both made by now.
    m_ringer = std::make_unique<TRinger>(CallScheduler(), *m_persistent, static_cast<RingerParts &>(*this));
    TMainSounds &sounds = *m_sounds;
    // Without a call record (signed out) the handsets see an idle phone.
    sounds.CallState = [this] { return m_calls ? m_calls->State() : 0; };
    sounds.SetCallState = [this](int state) {
        if (TObjPhoneCall *call = PhoneCall())
            call->SetState(state);
    };
    sounds.PhoneYES = [this] { PhoneYES(); };
    sounds.PhoneNO = [this] { PhoneNO(); };
    // Without a session there is no call to send a key on: the key's tone alone.
    sounds.SendKey = [this](int key) {
        if (m_calls)
            m_calls->SendKey(key);
        else
            KeyTone(key);
    };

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
    connect(btn_phn_im, &QToolButton::clicked, this, &TMainForm::btn_phn_imClick);
    connect(btn_phn_profile, &QToolButton::clicked, this, &TMainForm::btn_phn_profileClick);
    // The party text's link names the party's UID.
    connect(child<QLabel>("PhoneTitle"), &QLabel::linkActivated, this, [this](const QString &anchor) {
        bool number = false;
        const int32_t uid = anchor.toInt(&number);
        if (number)
            ShowWebProfile(uid);
    });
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
    if (!PhoneCall() || !m_comm)
        return;
    if (!BringDialogToFront(kDialogPhoneLog)) {
        auto *dialog = new TfrmPhoneLog(m_lang, *m_prompt, m_pageRoles->phoneLog);
        RegisterDialog(dialog, kDialogPhoneLog);
        dialog->Start(m_comm->EventQue(), kLogMissed, *PhoneCall());
    }
    m_overview->HideMissedCalls();
    PhoneCall()->ClearUnseenMissed();
}

void TMainForm::MissedCallsChanged()
{
    if (PhoneCall())
        m_overview->ShowMissedCalls();
}

// ---- The phone tab's buttons ------------------------------------------------------------------

void TMainForm::btn_phn_imClick()
{
    if (!m_chatWindows || !PhoneCall() || PhoneCall()->isNumberCall || !PhoneCall()->contact)
        return;
    const TObjContactList *contacts = ContactList();
    if (const Contact *contact = contacts ? contacts->FindContact(PhoneCall()->contact->UID) : nullptr) {
        m_chatWindows->ShowChatWin(*contact, {}, false);
        return;
    }
    // Someone who is not a contact: the call's own copy of the party.
    Contact party;
    party.UID = PhoneCall()->contact->UID;
    party.Username = QString::fromLatin1(PhoneCall()->contact->Username);
    party.Age = PhoneCall()->contact->Age;
    party.Gender = PhoneCall()->contact->Gender;
    party.Status = PhoneCall()->contact->Status;
    m_chatWindows->ShowChatWin(party, {}, false);
}

void TMainForm::btn_phn_profileClick()
{
    if (PhoneCall() && !PhoneCall()->isNumberCall && PhoneCall()->contact)
        ShowWebProfile(PhoneCall()->contact->UID);
}
