// Where calls meet the rest of the window: the handsets' rings, displays and keys, the
// media-player pause, the phone log and the overview's missed-call line, and the phone
// tab's chat and profile buttons.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/text/StrUtils.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/main/CallControl.h"
#include "ui/main/MainSounds.h"
#include "ui/main/WinAmpRemote.h"
#include "voice/call/ObjPhoneCall.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "voice/handsets/YLUHandler.h"
#include "voice/sounds/PcSpeaker.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

void TMainForm::JoinSoundsToCalls()
{
    TMainSounds &sounds = *m_sounds;
    // Without a call record (signed out) the handsets see an idle phone.
    sounds.CallState = [this] { return m_phoneCall ? m_phoneCall->GetState() : 0; };
    sounds.SetCallState = [this](int state) {
        if (m_phoneCall)
            m_phoneCall->SetState(state);
    };
    sounds.PhoneYES = [this] { PhoneYES(); };
    sounds.PhoneNO = [this] { PhoneNO(); };
    sounds.SendKey = [this](int key) { SendKey(key); };

    for (const char *name : {"mnu_phonelog", "tb_phonelog"})
        if (auto *action = child<QAction>(name)) {
            connect(action, &QAction::triggered, this, &TMainForm::mnu_phonelogClick);
            action->setEnabled(m_loggedIn);
        }
    connect(lbl_missed_calls, &QLabel::linkActivated, this, [this] {
        SetOverviewBlink(false);
        mnu_phonelogClick();
    });
    for (QAction *toggle : {static_cast<QAction *>(mnu_dialpad), child<QAction>("tb_dialpad")}) {
        if (!toggle)
            continue;
        connect(toggle, &QAction::triggered, this, &TMainForm::btn_dialpadClick);
        toggle->setEnabled(true);
    }
    connect(m_call->btn_phn_im, &QToolButton::clicked, this, &TMainForm::btn_phn_imClick);
    connect(m_call->btn_phn_profile, &QToolButton::clicked, this, &TMainForm::btn_phn_profileClick);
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
        LayoutOverview(false);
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

// ---- The handsets during calls ---------------------------------------------------------------

void TMainForm::HandsetShowParty(bool incoming, const std::string &text)
{
    TYLUHandler *ylu = m_sounds->Ylu.get();
    if (!ylu || !ylu->Active())
        return;
    if (incoming)
        ylu->ShowIncomingCall(text);
    else
        ylu->ShowOutgoingCall(text);
}

void TMainForm::HandsetRingTick()
{
    if (TUSBPhoneHandler *usb = m_sounds->UsbPhone.get(); usb && usb->Active())
        usb->SetRinger(true);
    if (TYLUHandler *ylu = m_sounds->Ylu.get(); ylu && ylu->Active())
        ylu->SetRing(true);
}

void TMainForm::HandsetRingBurstEnded()
{
    if (TUSBPhoneHandler *usb = m_sounds->UsbPhone.get(); usb && usb->Active())
        usb->SetRinger(false);
    if (m_persistent->GetPcSpeaker())
        m_sounds->Speaker().SpeakerBuzz();
}

void TMainForm::HandsetTalk()
{
    if (TYLUHandler *ylu = m_sounds->Ylu.get(); ylu && ylu->Active())
        ylu->SetTalkMode();
}

void TMainForm::HandsetIdle()
{
    if (TYLUHandler *ylu = m_sounds->Ylu.get(); ylu && ylu->Active())
        ylu->ResetToIdle();
}

void TMainForm::HandsetClearDisplay()
{
    if (TYLUHandler *ylu = m_sounds->Ylu.get(); ylu && ylu->Active())
        ylu->SetDisplayNumber(std::string());
}

void TMainForm::PauseWinamp(bool on)
{
    if (!m_persistent->GetPauseWa())
        return;
    // The remote remembers which players it paused itself and resumes only those.
    if (on)
        m_sounds->WinAmp().ToggleWinampPause(true, false);
    else
        m_sounds->WinAmp().ToggleWinampPause(false, true);
}

// ---- Phone log and missed calls ----------------------------------------------------------------

void TMainForm::mnu_phonelogClick()
{
    if (!m_phoneCall || !m_comm)
        return;
    if (!BringDialogToFront(kDialogPhoneLog)) {
        auto *dialog = new TfrmPhoneLog(m_lang, *m_prompt, *this);
        RegisterDialog(dialog, kDialogPhoneLog);
        dialog->Start(m_comm->EventQue(), kLogMissed, *m_phoneCall);
    }
    LayoutOverview(false);
    m_phoneCall->ClearUnseenMissed();
}

bool TMainForm::HasUnseenMissedCalls() const { return m_phoneCall && m_phoneCall->GetUnseenMissed() > 0; }

void TMainForm::MissedCallsChanged()
{
    if (!m_phoneCall)
        return;
    const int32_t missed = m_phoneCall->GetUnseenMissed();
    const QString text = Text(missed == 1 ? LangKey::lbl_missed_calls_single : LangKey::lbl_missed_calls);
    lbl_missed_calls->setText(ReplacePlaceholder(text, QStringLiteral("[NR]"), QString::number(missed)));
    LayoutOverview(missed > 0);
}

void TMainForm::DialFromLog(const std::string &target)
{
    PhoneEdit->setCurrentText(QString::fromLatin1(target));
    PhoneEditChange();
    PhoneYES();
}

// ---- The phone tab's buttons ------------------------------------------------------------------

void TMainForm::btn_phn_imClick()
{
    if (!m_phoneCall || m_phoneCall->isNumberCall || !m_phoneCall->contact)
        return;
    const TObjContactList *contacts = ContactList();
    if (const Contact *contact = contacts ? contacts->FindContact(m_phoneCall->contact->UID) : nullptr) {
        ShowChatWin(*contact, {}, false);
        return;
    }
    // Someone who is not a contact: the call's own copy of the party.
    Contact party;
    party.UID = m_phoneCall->contact->UID;
    party.Username = QString::fromLatin1(m_phoneCall->contact->Username);
    party.Age = m_phoneCall->contact->Age;
    party.Gender = m_phoneCall->contact->Gender;
    party.Status = m_phoneCall->contact->Status;
    ShowChatWin(party, {}, false);
}

void TMainForm::btn_phn_profileClick()
{
    if (m_phoneCall && !m_phoneCall->isNumberCall && m_phoneCall->contact)
        ShowWebProfile(m_phoneCall->contact->UID);
}
