// The main window's side of calls: the phone tab as the call controller's view, the dial
// box and its number checks, the call buttons, the dial pad and the keyboard, and what
// the controller asks of the window (own status, contacts, phonebook, account, the
// ringer's hardware). The calls themselves are TCallController's.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/text/StrUtils.h"
#include "ui/calls/CallRules.h"
#include "ui/dialogs/dlg_ExtCallAuth.h"
#include "ui/main/ClientSession.h"
#include "ui/main/MainSounds.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/PromptService.h"
#include "voice/call/ObjPhoneCall.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "voice/handsets/YLUHandler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cctype>

namespace {

// Characters outside Latin-1 do not survive the conversion to call text.
std::string callText(const QString &text) { return text.toLatin1().toStdString(); }

// Escape and the numeric keypad, seen before the focused widget gets them.
class TCallKeyFilter : public QObject {
public:
    // The filter is a child of the window, so it is freed together with it.
    TCallKeyFilter(QWidget *window, std::function<bool(QKeyEvent *)> handler)
        : QObject(window), m_window(window), m_handler(std::move(handler))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses are looked at; every other event passes on.
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // Keys for widgets of other windows pass on; for this window, the handler's true swallows
        // the key.
        if (!widget || widget->window() != m_window)
            return false;
        return m_handler(static_cast<QKeyEvent *>(event));
    }

private:
    QWidget *m_window;
    std::function<bool(QKeyEvent *)> m_handler;
};

// Unlike the roles' version, the user name is converted as Latin-1.
PhoneCallParty partyOf(const Contact &contact)
{
    return {contact.UID, contact.Age, contact.Gender, callText(contact.Username), contact.Status};
}

} // namespace

// ---- Set-up ------------------------------------------------------------------------------

void TMainForm::SetUpCalls()
{
    btn_phn_ignore = child<QToolButton>("btn_phn_ignore");
    btn_phn_mute = child<QToolButton>("btn_phn_mute");
    btn_phn_im = child<QToolButton>("btn_phn_im");
    btn_phn_profile = child<QToolButton>("btn_phn_profile");
    btn_phn_ignore->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btn_phn_mute->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
    btn_phn_im->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    btn_phn_profile->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    // Mute stays disabled until a call's media starts.
    btn_phn_mute->setCheckable(true);
    btn_phn_mute->setEnabled(false);
    // Every handler checks for the controller, which exists only while a call record does.
    connect(btn_phn_mute, &QToolButton::clicked, this, [this](bool on) {
        if (m_calls)
            m_calls->SetMute(on);
    });
    connect(btn_phn_ignore, &QToolButton::clicked, this, [this] {
        if (m_calls)
            m_calls->Ignore();
    });

    // Everything is enabled first, then answer and hang-up are turned off until UpdateCallButtons
    // decides.
    for (QWidget *widget : {static_cast<QWidget *>(btn_answer_phone), static_cast<QWidget *>(btn_hangup_phone),
                            static_cast<QWidget *>(pnl_tabDialpad), static_cast<QWidget *>(PhoneView)})
        widget->setEnabled(true);
    btn_answer_phone->setEnabled(false);
    btn_hangup_phone->setEnabled(false);
    // Each menu item gets its name and handler from this table, and every one is enabled.
    const std::pair<const char *, std::function<void()>> menuItems[] = {
        {"mnu_phncall", [this] { PhoneYES(); }},
        {"mnu_phnhangup", [this] { PhoneNO(); }},
        {"mnu_phnignore",
         [this] {
             if (m_calls)
                 m_calls->Ignore();
         }},
    };
    for (const auto &[name, handler] : menuItems) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    QAction *mute = child<QAction>("mnu_mute");
    mute->setEnabled(true);
    // Without a controller, a mute click shows unmuted and disabled, undoing the check mark.
    connect(mute, &QAction::triggered, this, [this](bool on) {
        if (m_calls)
            m_calls->SetMute(on);
        else
            ShowMute(false, false);
    });
    connect(btn_answer_phone, &QPushButton::clicked, this, [this] { PhoneYES(); });
    connect(btn_hangup_phone, &QPushButton::clicked, this, [this] { PhoneNO(); });
    connect(PhoneEdit, &QComboBox::editTextChanged, this, [this] { PhoneEditChange(); });
    // Return dials only when the answer button would allow it; the cursor is moved to the end
    // first.
    connect(PhoneEdit->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        PhoneEdit->lineEdit()->end(false);
        if (btn_answer_phone->isEnabled())
            PhoneYES();
    });

    // Dial-pad buttons 0 to 11 are looked up, and any that are missing are skipped; each button's
    // "tag" property holds its key.
    for (int i = 0; i <= 11; ++i) {
        auto *button = child<QPushButton>(("btn_dp_" + std::to_string(i)).c_str());
        if (!button)
            continue;
        const int key = button->property("tag").toInt();
        connect(button, &QPushButton::clicked, this, [this, key] {
            // With a hub the tone is posted as an internal event for the session's calls; without
            // one it only plays and types.
            if (m_comm)
                m_comm->InternalEvent().PostTone(key);
            else
                KeyTone(key);
        });
    }
    if (auto *clear = child<QPushButton>("btn_dp_clear"))
        connect(clear, &QPushButton::clicked, this, [this] { btn_dp_clearClick(); });

    // The filter sits on the whole application so Escape and keypad digits reach FormKeyDown
    // before the focused widget sees them.
    qApp->installEventFilter(new TCallKeyFilter(this, [this](QKeyEvent *key) { return FormKeyDown(key); }));
}

// A scheduler supplied in the options, as tests supply, replaces the window's own.
Scheduler &TMainForm::CallScheduler() { return m_options.scheduler ? *m_options.scheduler : m_scheduler; }

void TMainForm::MakeCallRecord()
{
    // The hub must exist here, because the record is made for its UID and the controller takes
    // ownership of the record.
    auto record = std::make_unique<TObjPhoneCall>(m_comm->InternalEvent(), m_comm->UID(), true, *m_persistent);
    // Every change to the call log refreshes the missed-calls display.
    record->onLogChanged = [this] { MissedCallsChanged(); };
    m_calls = std::make_unique<TCallController>(
        TCallController::Parts{m_comm->TransExec(), m_comm->InternalEvent(), *m_persistent, *this, CallScheduler(),
                               *this, *this, *m_ringer, std::move(record), m_options.waveBackend, &m_lang});
    m_calls->KeyTone = [this](int key) { KeyTone(key); };
    // The sound module's chosen devices are handed over only if that module already exists.
    if (m_sounds)
        m_calls->SetDevices(m_sounds->RecordingDeviceId, m_sounds->PlaybackDeviceId);
    // The missed-calls display is refreshed once at the start, without waiting for the first log
    // change.
    MissedCallsChanged();
}

void TMainForm::FreeCallRecord()
{
    // The controller is dropped first; then any ringing stops and the phone tab is hidden.
    m_calls.reset();
    if (m_ringer)
        m_ringer->StopRinging();
    if (TabPhone)
        SetPageVisible(TabPhone, false);
}

TCallMedia *TMainForm::CallMedia() { return m_calls ? &m_calls->Media() : nullptr; }

// With no controller the phone counts as idle.
bool TMainForm::IsPhoneIdle() const { return !m_calls || m_calls->IsIdle(); }

std::string TMainForm::ApplyDialPrefixes(const std::string &number) const
{
    return ::ApplyDialPrefixes(number, m_persistent->GetDialRules());
}

// ---- Dialling ------------------------------------------------------------------------------

void TMainForm::PhoneYES()
{
    // Nothing happens without a controller or hub, under a modal dialog, or while answering is
    // disabled; in a call this answers, and idle it dials what the box holds.
    if (!m_calls || !m_comm)
        return;
    if (QApplication::activeModalWidget() || !btn_answer_phone->isEnabled())
        return;
    btn_phn_ignore->setEnabled(false);
    if (!IsPhoneIdle()) {
        m_calls->Answer();
        return;
    }
    DialText(callText(PhoneEdit->currentText()));
}

void TMainForm::DialText(const std::string &dialText)
{
    if (!m_calls || !m_comm || !IsPhoneIdle())
        return;
    // "133" while voice mail is off never dials: at account state 100 the user is asked whether to
    // open the voice-mail settings, and otherwise an info box is shown.
    if (dialText == "133" && !m_comm->VoiceMailActive()) {
        if (Session() && Session()->Account().GetState() == 100) {
            m_prompt->show(this, PromptService::Kind::Question, m_appName, Text("lbl_vm_act_ques"),
                           PromptService::Buttons::YesNo, [this](PromptService::Answer answer) {
                               if (answer == PromptService::Answer::Yes)
                                   ShowVoiceMailSettings();
                           });
        } else {
            ShowInfo(Text("info_vm_pp_needed"));
        }
        return;
    }
    // Text that starts with a digit, with '+', or that is a star code is dialled as a number;
    // anything else non-empty goes as a user name: "alice" is a name, "+49 30" a number.
    const bool starCode = IsStarCode(dialText);
    const bool number =
        !dialText.empty() && (std::isdigit(static_cast<unsigned char>(dialText[0])) || dialText[0] == '+' || starCode);
    if (!number) {
        if (!dialText.empty())
            m_calls->Dial(DialTarget::UserName(dialText));
        return;
    }
    TSession *session = Session();
    // A number call needs a nonzero ZID, a session and an account state other than 0; otherwise
    // the user is offered the account page, with the partner id added when it is above 0.
    if (m_comm->ZID() == 0 || !session || session->Account().GetState() == 0) {
        QString text = Text("info_prepaid_needed");
        // The "#13" marker in the text becomes a carriage return.
        text.replace(QStringLiteral("#13"), QStringLiteral("\r"));
        m_prompt->show(this, PromptService::Kind::Question, m_appName, text, PromptService::Buttons::YesNo,
                       [this](PromptService::Answer answer) {
                           if (answer != PromptService::Answer::Yes)
                               return;
                           QString link = WebBaseAddress() + QStringLiteral("account_create_pp.php");
                           if (m_comm && m_comm->PartnerID() > 0)
                               link += QStringLiteral("&cust_id=%1").arg(m_comm->PartnerID());
                           OpenWebLink(link);
                       });
        return;
    }
    std::string dialled = RemoveSpacesAndDashes(dialText);
    bool ok = true;
    // Failing the password check or the origin choice sets ok to false, but the steps still run,
    // because the check after them must come first.
    if (m_persistent->GetPublicComputer()) {
        TfrmExtCallAuth auth(m_lang, *m_prompt, this);
        if (!auth.Execute(*m_hubPassword))
            ok = false;
    }
    if (m_persistent->GetOrigin().empty() && !ChooseOrigin())
        ok = false;
    // The dialogs above may have ended the session or let a call in.
    if (!m_calls || !IsPhoneIdle())
        return;
    // "133" and star codes skip the prefixes and validation, and ok is set to true here, so they
    // are dialled even when a step above returned false.
    if (dialled == "133" || starCode) {
        ok = true;
    } else {
        dialled = ApplyDialPrefixes(dialled);
        if (!m_calls->ValidateNumber(dialled))
            ok = false;
    }
    // Any dashes are removed once more after the prefixes have been applied.
    dialled.erase(std::remove(dialled.begin(), dialled.end(), '-'), dialled.end());
    if (ok)
        m_calls->Dial(DialTarget::Number(dialled));
}

// ---- The phone tab -------------------------------------------------------------------------

void TMainForm::ShowCall(const CallSnapshot &call)
{
    auto *title = child<QLabel>("PhoneStatTitle");
    auto *party = child<QLabel>("PhoneTitle");
    auto *status = child<QLabel>("PhoneStatus");
    auto *arrow = child<QLabel>("ImgPhoneDir");
    // A null text leaves its label untouched, so a snapshot can update just part of the view.
    if (!call.title.isNull())
        title->setText(call.title);
    if (!call.party.isNull())
        party->setText(call.party);
    if (!call.status.isNull())
        status->setText(call.status);
    // An arrow of 0 leaves the icons alone; a negative one shows the incoming down arrow, a
    // positive one the up arrow, on the label and on the tab.
    if (call.arrow != 0) {
        const bool incoming = call.arrow < 0;
        const QIcon icon = style()->standardIcon(incoming ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
        arrow->setPixmap(icon.pixmap(16, 16));
        PageParent->setTabIcon(PageParent->indexOf(TabPhone), icon);
    }
    UpdateCallButtons();
}

void TMainForm::OpenCallView(const CallSnapshot &call)
{
    // The task bar entry flashes only when the window is not active.
    if (!isActiveWindow())
        QApplication::alert(this);
    ShowCall(call);
    auto *photo = child<QLabel>("img_phone_photo");
    // The default picture shows first and is replaced only when the call's picture file loads.
    photo->setPixmap(QPixmap::fromImage(m_defaultPicture));
    auto *account = child<QWidget>("AccountBox");
    account->setVisible(call.isNumberCall);
    PageParent->setTabText(PageParent->indexOf(TabPhone), call.caption);
    QImage image;
    if (!call.picture.empty() && image.load(QString::fromLocal8Bit(call.picture.c_str())))
        photo->setPixmap(QPixmap::fromImage(image));
    child<QLabel>("lbl_connType")->hide();
    child<QLabel>("lbl_prefCodec")->setText(Text("info_codec_negotiate"));
    // The page shown before the call is remembered so CloseCallView can return to it.
    m_returnPage = PageParent->currentIndex();
    SetPageVisible(TabPhone, true);
    PageParent->setCurrentWidget(TabPhone);
    btn_phn_ignore->setEnabled(call.ignorable);
    btn_phn_im->setEnabled(!call.isNumberCall);
    btn_phn_profile->setEnabled(!call.isNumberCall);
    lbl_cost_min->clear();
    btn_phn_ignore->setToolTip(FormText("mnu_phnignore"));
    btn_phn_mute->setToolTip(FormText("mnu_mute"));
    btn_phn_im->setToolTip(FormText("mnu_im"));
    btn_phn_profile->setToolTip(FormText("mnu_profile"));
    if (call.outgoing)
        RememberDialled();
    BuildDeviceMenus();
}

// The dial history is kept newest first with at most 10 entries: text already at index 3 moves to
// the top, and new text goes in at 0, after index 9 is dropped when 10 entries exist.
void TMainForm::RememberDialled()
{
    const QString text = PhoneEdit->currentText();
    if (text.isEmpty())
        return;
    const int index = PhoneEdit->findText(text);
    if (index == 0)
        return;
    if (index > 0) {
        PhoneEdit->removeItem(index);
        PhoneEdit->insertItem(0, text);
        PhoneEdit->setCurrentText(text);
        // A moved entry returns here, before the history is saved.
        return;
    }
    if (PhoneEdit->count() >= 10)
        PhoneEdit->removeItem(9);
    PhoneEdit->insertItem(0, text);
    PhoneEdit->setCurrentText(text);
    std::vector<std::string> list;
    for (int i = 0; i < PhoneEdit->count(); ++i)
        list.push_back(callText(PhoneEdit->itemText(i)));
    if (m_comm)
        m_persistent->SaveCallHistory(list, m_comm->UID());
}

void TMainForm::CloseCallView()
{
    SetPageVisible(TabPhone, false);
    if (PageParent->currentIndex() != m_returnPage)
        PageParent->setCurrentIndex(m_returnPage);
}

void TMainForm::ShowCallStatus(const QString &text) { child<QLabel>("PhoneStatus")->setText(text); }

void TMainForm::ShowCodec(const QString &text) { child<QLabel>("lbl_prefCodec")->setText(text); }

void TMainForm::ShowConnection(const QString &text)
{
    auto *connType = child<QLabel>("lbl_connType");
    connType->show();
    // Empty text keeps the previous connection text, though the label is shown.
    if (!text.isEmpty())
        connType->setText(text);
}

void TMainForm::ShowMute(bool on, bool enabled)
{
    btn_phn_mute->setChecked(on);
    btn_phn_mute->setEnabled(enabled);
    child<QAction>("mnu_mute")->setChecked(on);
}

void TMainForm::MediaStarted()
{
    btn_answer_phone->setEnabled(false);
    btn_hangup_phone->setEnabled(true);
    BuildDeviceMenus();
}

void TMainForm::ShowSearching(bool on)
{
    // The dial box is locked during a search; afterwards the status bar goes back to the own
    // status.
    PhoneEdit->setEnabled(!on);
    if (on) {
        StatusPan_0->setText(Text("info_searching"));
        return;
    }
    StatusPan_0->clear();
    if (TOwnPresence *presence = OwnPresence())
        ShowOwnStatus(presence->Current());
}

void TMainForm::ClearDialBox() { PhoneEdit->setCurrentText(QString()); }

void TMainForm::ShowInfo(const QString &text)
{
    // Boxes raised by call work never hold that work up.
    m_prompt->show(this, PromptService::Kind::Information, m_appName, text, PromptService::Buttons::Ok);
}

void TMainForm::BringToFront()
{
    BringMainToFront();
    raise();
}

void TMainForm::Flash()
{
    if (!isActiveWindow())
        QApplication::alert(this);
}

void TMainForm::UpdateCallButtons()
{
    const bool idle = IsPhoneIdle();
    // Idle, answering needs text in the box; in a call it is possible only while ringing. Hang-up
    // is enabled exactly when the phone is not idle, and each setter runs only on a change.
    const bool answer = idle ? !PhoneEdit->currentText().isEmpty() : (m_calls && m_calls->State() == kCallRinging);
    if (btn_answer_phone->isEnabled() != answer)
        btn_answer_phone->setEnabled(answer);
    if (btn_hangup_phone->isEnabled() == idle)
        btn_hangup_phone->setEnabled(!idle);
}

// ---- Hanging up, keys and the dial box ------------------------------------------------------

void TMainForm::PhoneNO()
{
    if (!m_calls || !m_comm)
        return;
    btn_hangup_phone->setEnabled(false);
    // Idle and not searching, hanging up only clears the box and runs the change handler directly;
    // a search counts as a call to end.
    if (m_calls->State() != kCallSearching && IsPhoneIdle()) {
        PhoneEdit->setCurrentText(QString());
        PhoneEditChange();
        return;
    }
    m_calls->HangUp();
}

void TMainForm::btn_dp_clearClick()
{
    const QString text = PhoneEdit->currentText();
    if (text.isEmpty())
        return;
    if (text.size() == 1) {
        PhoneNO();
        return;
    }
    PhoneEdit->setCurrentText(text.left(text.size() - 1));
}

void TMainForm::KeyTone(int key)
{
    const char c = DialCharForKey(key);
    if (!c)
        return;
    // The key sound plays on the ringer.
    m_ringer->PlayKey(key);
    // Setting the text runs the change handler, which clears the flag: the key is not
    // echoed to the handset display.
    m_noHandsetEcho = true;
    PhoneEdit->setCurrentText(PhoneEdit->currentText() + QChar::fromLatin1(c));
    PhoneEdit->lineEdit()->end(false);
}

void TMainForm::PhoneEditChange()
{
    const QString text = PhoneEdit->currentText();
    btn_send_sms->setEnabled(!text.isEmpty() && (text.front().isDigit() || text.front() == QLatin1Char('+')));
    UpdateCallButtons();
    // A number typed at the computer, with no call running, shows on the YLU display;
    // the handset's own digits and the dial pad's keys are not echoed to it.
    if (!m_noHandsetEcho && !m_sounds->InCall() && m_sounds->Ylu && m_sounds->Ylu->Active())
        m_sounds->Ylu->SetDisplayNumber(text.toLatin1().toStdString());
    // The flag is cleared after every change, so only KeyTone's own change is skipped.
    m_noHandsetEcho = false;
}

bool TMainForm::FormKeyDown(QKeyEvent *key)
{
    if (key->key() == Qt::Key_Escape && !IsPhoneIdle()) {
        PhoneNO();
        return true;
    }
    if ((key->modifiers() & Qt::KeypadModifier) && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9
        && !PhoneEdit->lineEdit()->hasFocus()) {
        KeyTone(key->key() - Qt::Key_0);
        return true;
    }
    return false;
}

// ---- The own status as calls see it ------------------------------------------------------------

bool TMainForm::RefusesCalls() const
{
    const TOwnPresence *presence = OwnPresence();
    return presence && presence->RefusesCalls();
}

void TMainForm::CallShown()
{
    // The presence is told of the call together with the OlcngPhone setting from the stored
    // options.
    if (TOwnPresence *presence = OwnPresence())
        presence->CallBegan(m_persistent->GetOlcngPhone());
}

void TMainForm::CallBegan()
{
    if (TOwnPresence *presence = OwnPresence())
        presence->CallTalking();
}

void TMainForm::CallEnded()
{
    // The presence restores only what a talking call changed.
    if (TOwnPresence *presence = OwnPresence())
        presence->CallEnded();
}

int TMainForm::Current() const
{
    const TOwnPresence *presence = OwnPresence();
    // With no presence the status reported is Offline in its wire form.
    return ToWire(presence ? presence->Current() : Presence::Offline);
}

// ---- Who is who for calls ------------------------------------------------------------------------

int32_t TMainForm::OwnUid() const { return m_comm ? m_comm->UID() : 0; }

// Without a hub, the uid and the transaction id are both 0.
int32_t TMainForm::NewTransId() { return m_comm ? m_comm->NewTransId() : 0; }

// A contact list exists only while a session does.
bool TMainForm::HasContactList() const { return m_session != nullptr; }

bool TMainForm::IsContact(int32_t uid) const { return m_session && m_session->ContactList().IsContact(uid); }

std::optional<PhoneCallParty> TMainForm::ContactByName(const std::string &name) const
{
    if (!m_session)
        return std::nullopt;
    const TObjContactList &contacts = m_session->ContactList();
    // The name is converted as Latin-1 before the lookup; a negative uid means no match.
    const int32_t uid = contacts.FindUidByUsername(QString::fromLatin1(name));
    const Contact *found = uid >= 0 ? contacts.FindContact(uid) : nullptr;
    if (!found)
        return std::nullopt;
    return partyOf(*found);
}

std::optional<PhoneCallParty> TMainForm::ContactByUid(int32_t uid) const
{
    const Contact *found = m_session ? m_session->ContactList().FindContact(uid) : nullptr;
    if (!found)
        return std::nullopt;
    return partyOf(*found);
}

QString TMainForm::DisplayNameForNumber(const std::string &number) const
{
    return m_phonebook ? m_phonebook->DisplayNameForNumber(number) : QString::fromLatin1(number);
}

std::string TMainForm::PictureForNumber(const std::string &number) const
{
    // Without a phonebook the picture is empty, and the name lookup above gives the number itself.
    return m_phonebook ? m_phonebook->PictureForNumber(number) : std::string();
}

std::string TMainForm::OwnNumber() const
{
    // The own number is empty without the session or its core.
    TSession *session = m_session ? m_session->Core() : nullptr;
    return session ? session->Account().GetNumber() : std::string();
}

void TMainForm::StartCostCountdown()
{
    // The start cost is set to 0 before the countdown; neither happens without a session.
    if (TSession *session = Session()) {
        session->Account().SetStartCost(0);
        session->Account().StartCostCountdown();
    }
}

void TMainForm::StopCostCountdown()
{
    if (TSession *session = Session())
        session->Account().StopCostCountdown();
}

void TMainForm::SetCost(float perSecond, float startCost)
{
    if (TSession *session = Session()) {
        session->Account().SetCostPerSecond(perSecond);
        session->Account().SetStartCost(startCost);
    }
}

// ---- The ringer's hardware ---------------------------------------------------------------------

void TMainForm::StopSound()
{
    if (m_sounds)
        m_sounds->StopPlaying();
}

TUSBPhoneHandler *TMainForm::ActiveUsbPhone()
{
    // A handset is handed out only while it is active; otherwise the result is null.
    TUSBPhoneHandler *usb = m_sounds ? m_sounds->UsbPhone.get() : nullptr;
    return usb && usb->Active() ? usb : nullptr;
}

TYLUHandler *TMainForm::ActiveYlu()
{
    TYLUHandler *ylu = m_sounds ? m_sounds->Ylu.get() : nullptr;
    return ylu && ylu->Active() ? ylu : nullptr;
}

void TMainForm::SpeakerBuzz()
{
    if (m_sounds)
        m_sounds->Speaker().SpeakerBuzz();
}

void TMainForm::PauseMediaPlayer(bool pause)
{
    // The remote remembers which players it paused itself and resumes only those.
    if (m_sounds)
        m_sounds->WinAmp().ToggleWinampPause(pause, !pause);
}

// Each step moves the window diagonally by step pixels on both axes; a negative step moves it
// back.
void TMainForm::Shake(int step) { move(pos() + QPoint(step, step)); }
