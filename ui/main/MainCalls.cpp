// The main window's call control: dialling from the dial box, incoming calls with their
// busy answers, ringing and ring-back, hang-up from either side, the phone tab, and the
// call media (set-up, codec wiring, timer and cost, mute, DTMF keys, the dial pad and the
// keyboard). The call record is TObjPhoneCall; the pipes are TCallMedia's.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "contacts/list/ObjSearchRes.h"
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
#include "core/text/TextCodec.h"
#include "ui/dialogs/dlg_ExtCallAuth.h"
#include "ui/main/CallControl.h"
#include "ui/main/CallRules.h"
#include "ui/main/ClientSession.h"
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/PromptService.h"
#include "voice/call/ObjPhoneCall.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cctype>

namespace {

std::string callText(const QString &text) { return text.toLatin1().toStdString(); }

bool isOutgoingCallState(int state) { return state >= kCallOutRinging && state <= kCallNumberDialling; }

// Escape and the numeric keypad, seen before the focused widget gets them.
class TCallKeyFilter : public QObject {
public:
    TCallKeyFilter(QWidget *window, std::function<bool(QKeyEvent *)> handler)
        : QObject(window), m_window(window), m_handler(std::move(handler))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        return m_handler(static_cast<QKeyEvent *>(event));
    }

private:
    QWidget *m_window;
    std::function<bool(QKeyEvent *)> m_handler;
};

} // namespace

// ---- Set-up ------------------------------------------------------------------------------

void TMainForm::SetUpCalls()
{
    m_call = std::make_unique<TCallControl>();
    Scheduler &scheduler = CallScheduler();
    m_call->media = std::make_unique<TCallMedia>(scheduler, m_options.waveBackend);
    m_call->media->OnCodecSelected = [this](bool low, bool speex) { ipClientCodecSelected(low, speex); };
    m_call->media->OnAudioPacket = [this] { ipClientPacketEvent(); };
    m_call->PhoneTimer = scheduler.repeatingTimer([this] { PhoneTimerTimer(); });
    m_call->CallTimer = scheduler.repeatingTimer([this] { CallTimerTick(); });
    m_call->phnInactTimer = scheduler.singleShotTimer([this] { phnInactTimerTimer(); });
    m_call->AccInfoTimer = scheduler.singleShotTimer([this] {
        if (m_comm && m_loggedIn)
            m_comm->TransExec().RequestAccountInfo();
    });
    m_call->TimerShake = scheduler.repeatingTimer([this] {
        m_call->ShakePhase = !m_call->ShakePhase;
        const int step = m_call->ShakePhase ? 3 : -3;
        move(pos() + QPoint(step, step));
    });
    m_call->TimerShakeInt = scheduler.singleShotTimer([this] {
        m_call->TimerShake->stop();
        if (m_call->ShakePhase) {
            m_call->ShakePhase = false;
            move(pos() - QPoint(3, 3));
        }
        HandsetRingBurstEnded();
    });
    m_call->AutoAnswer = scheduler.singleShotTimer([this] { PhoneYES(); });

    m_call->btn_phn_ignore = child<QToolButton>("btn_phn_ignore");
    m_call->btn_phn_mute = child<QToolButton>("btn_phn_mute");
    m_call->btn_phn_im = child<QToolButton>("btn_phn_im");
    m_call->btn_phn_profile = child<QToolButton>("btn_phn_profile");
    m_call->btn_phn_ignore->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_call->btn_phn_mute->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
    m_call->btn_phn_im->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_call->btn_phn_profile->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    m_call->btn_phn_mute->setCheckable(true);
    m_call->btn_phn_mute->setEnabled(false);
    connect(m_call->btn_phn_mute, &QToolButton::clicked, this, [this](bool on) { SetMute(on); });
    connect(m_call->btn_phn_ignore, &QToolButton::clicked, this, [this] { mnu_phnignoreClick(); });

    for (QWidget *widget : {static_cast<QWidget *>(btn_answer_phone), static_cast<QWidget *>(btn_hangup_phone),
                            static_cast<QWidget *>(pnl_tabDialpad), static_cast<QWidget *>(PhoneView)})
        widget->setEnabled(true);
    btn_answer_phone->setEnabled(false);
    btn_hangup_phone->setEnabled(false);
    const std::pair<const char *, void (TMainForm::*)()> menuItems[] = {
        {"mnu_phncall", &TMainForm::PhoneYES},
        {"mnu_phnhangup", &TMainForm::PhoneNO},
        {"mnu_phnignore", &TMainForm::mnu_phnignoreClick},
    };
    for (const auto &[name, handler] : menuItems) {
        QAction *action = child<QAction>(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    }
    QAction *mute = child<QAction>("mnu_mute");
    mute->setEnabled(true);
    connect(mute, &QAction::triggered, this, [this](bool on) { SetMute(on); });
    connect(btn_answer_phone, &QPushButton::clicked, this, [this] { PhoneYES(); });
    connect(btn_hangup_phone, &QPushButton::clicked, this, [this] { PhoneNO(); });
    connect(PhoneEdit, &QComboBox::editTextChanged, this, [this] { PhoneEditChange(); });
    connect(PhoneEdit->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        PhoneEdit->lineEdit()->end(false);
        if (btn_answer_phone->isEnabled())
            PhoneYES();
    });

    for (int i = 0; i <= 11; ++i) {
        auto *button = child<QPushButton>(("btn_dp_" + std::to_string(i)).c_str());
        if (!button)
            continue;
        const int key = button->property("tag").toInt();
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (m_comm)
                m_comm->InternalEvent().PostTone(key);
            else
                SendKey(key);
        });
    }
    if (auto *clear = child<QPushButton>("btn_dp_clear"))
        connect(clear, &QPushButton::clicked, this, [this] { btn_dp_clearClick(); });

    qApp->installEventFilter(new TCallKeyFilter(this, [this](QKeyEvent *key) { return FormKeyDown(key); }));
}

Scheduler &TMainForm::CallScheduler() { return m_options.scheduler ? *m_options.scheduler : m_scheduler; }

void TMainForm::MakeCallRecord()
{
    m_phoneCall = std::make_unique<TObjPhoneCall>(m_comm->InternalEvent(), m_comm->UID(), true, *m_persistent);
    m_phoneCall->onLogChanged = [this] { MissedCallsChanged(); };
    MissedCallsChanged();
}

void TMainForm::FreeCallRecord()
{
    if (m_call) {
        m_call->PhoneTimer->stop();
        m_call->CallTimer->stop();
        m_call->phnInactTimer->stop();
        m_call->AccInfoTimer->stop();
        m_call->AutoAnswer->stop();
        m_call->media->SetCapture(false);
        m_call->media->DisconnectPlayback();
    }
    m_phoneCall.reset();
    if (TabPhone)
        SetPageVisible(TabPhone, false);
}

TCallMedia *TMainForm::CallMedia() { return m_call ? m_call->media.get() : nullptr; }

bool TMainForm::IsPhoneIdle() const
{
    return !m_phoneCall || m_phoneCall->GetState() == kCallIdle || m_phoneCall->GetState() == kCallOffHook;
}

int TMainForm::CallState() const { return m_phoneCall ? m_phoneCall->GetState() : kCallIdle; }

std::string TMainForm::ApplyDialPrefixes(const std::string &number) const
{
    return ::ApplyDialPrefixes(number, m_persistent->GetDialRules());
}

bool TMainForm::ValidateNumber(const std::string &number)
{
    if (IsValidPhoneNumber(number))
        return true;
    ShowCallInfo(Text("info_number_invalid").replace(QStringLiteral("[NR]"), QString::fromLatin1(number)));
    return false;
}

void TMainForm::ShowCallInfo(const QString &text)
{
    // Boxes raised by call work never hold that work up.
    m_prompt->show(this, PromptService::Kind::Information, m_appName, text, PromptService::Buttons::Ok);
}

void TMainForm::PlayCallSound(int sound) { PlaySoundEvent(sound); }

// ---- Server events -----------------------------------------------------------------------

void TMainForm::OnCallEvent(const TObjEvent &event)
{
    if (!m_phoneCall || !m_comm)
        return;
    switch (event.Id()) {
    case EventId::kIncomingUserCall:
    case EventId::kCallUser: {
        PhoneCallParty party;
        party.UID = event.GetInt("UID");
        party.Age = event.GetInt("AGE");
        party.Gender = event.GetInt("GENDER");
        party.Status = event.GetInt("STATUS");
        party.Username = event.GetStrB64("USERNAME", event.Id() == EventId::kIncomingUserCall);
        if (event.Id() == EventId::kIncomingUserCall)
            IncomingCall(party, std::string());
        else
            StartCall(&party, std::string());
        break;
    }
    case EventId::kUserCallMedia:
        StartMedia(event.GetInt("UID"), event.GetStr("PORT"), event.GetInt("TCP"), event.GetStr("IP"),
                   event.GetInt("KEY"), event.GetInt("ID"));
        break;
    case EventId::kPeerBusy:
        if (CallState() == kCallOutRinging && m_phoneCall->contact
            && m_phoneCall->contact->UID == event.GetInt("UID")) {
            m_phoneCall->SetState(kCallBusy);
            UpdatePhoneView();
            if (m_persistent->GetSnd1())
                PlayCallSound(4);
            StopRinging();
            ShowCallInfo(Text("info_phn_user_busy_with_call"));
            EndCall();
        }
        break;
    case EventId::kCallRefused:
        if (IsPhoneIdle())
            break;
        EndCall();
        ShowCallInfo(Text("info_phn_privacy_reject"));
        break;
    case EventId::kPeerHungUp: PeerHungUp(event.GetInt("UID")); break;
    case EventId::kIncomingNumberCall: IncomingNumberCall(event); break;
    case EventId::kNumberCallEnded:
        if (!IsPhoneIdle())
            PeerHungUp(-1);
        break;
    case EventId::kNumberCallMedia:
        StartNumberMedia(event.GetStrB64("IP", true), event.GetStr("PORT"), event.GetInt("UDP"));
        break;
    case EventId::kNumberCallProgress: NumberCallConnected(); break;
    case EventId::kNumberCallReply: NumberCallCost(event); break;
    case EventId::kNumberBusy: {
        if (IsPhoneIdle())
            break;
        m_phoneCall->SetState(kCallBusy);
        PlayCallSound(4);
        UpdatePhoneView();
        const QString number = QString::fromLatin1(m_phoneCall->remoteNumber);
        EndCall();
        ShowCallInfo(Text("info_phn_nr_busy").replace(QStringLiteral("[NR]"), number));
        break;
    }
    case EventId::kSearchResults:
        if (m_call->PendingSearchId != -1 && event.GetInt("TRANS_ID") == m_call->PendingSearchId) {
            TObjSearchRes results(m_lang);
            results.Parse(event);
            SearchDone(&results, false);
        }
        break;
    case EventId::kNetworkFull:
        if (IsPhoneIdle())
            break;
        child<QLabel>("PhoneStatus")->setText(Text("info_phn_net_full"));
        ShowCallInfo(Text("info_phn_unable_to_connect"));
        EndCall();
        break;
    case EventId::kBlockListChanged: UpdateCallButtons(); break;
    case EventId::kDialNumber:
        PhoneEdit->setCurrentText(QString::fromLatin1(event.GetStr("NUMBER")));
        if (IsPhoneIdle())
            PhoneYES();
        break;
    case EventId::kTone: {
        const int tone = event.GetInt("TONE");
        if (tone == kToneAnswer)
            PhoneYES();
        else if (tone == kToneHangUp)
            PhoneNO();
        else
            SendKey(tone);
        break;
    }
    case EventId::kHangUp: PhoneNO(); break;
    case EventId::kCallTimerStart:
        if (!IsPhoneIdle()) {
            PhoneTimerTimer();
            m_call->PhoneTimer->start(4000);
        }
        break;
    default: break;
    }
}

void TMainForm::IncomingNumberCall(const TObjEvent &event)
{
    // Read into a local record first: it reaches the call record only when it becomes
    // the current call, so a second call answered busy leaves the current one intact.
    PhoneCallParty none;
    TIncomingNumber offer;
    offer.displayName = event.GetStrB64("DISPLAY", true);
    if (offer.displayName.size() < 3)
        offer.displayName.clear();
    offer.selectedNumber = event.GetStrB64("SELECTED_NUMBER", true);
    if (event.GetInt("UDP") == 1) {
        offer.udpMedia = true;
        offer.mediaHost = event.GetStrB64("IP", true);
        offer.mediaPort = event.GetStr("PORT");
    }
    offer.number = Base64ToStr(event.GetStr("CALLER"));
    IncomingCall(std::nullopt, offer.number, &offer);
}

// ---- Dialling ------------------------------------------------------------------------------

void TMainForm::PhoneYES()
{
    if (!m_phoneCall || !m_comm)
        return;
    if (QApplication::activeModalWidget() || !btn_answer_phone->isEnabled())
        return;
    const std::string dialText = callText(PhoneEdit->currentText());
    if (dialText == "133" && !m_comm->VoiceMailActive()) {
        if (Session() && Session()->Account().GetState() == 100) {
            m_prompt->show(this, PromptService::Kind::Question, m_appName, Text("lbl_vm_act_ques"),
                           PromptService::Buttons::YesNo, [this](PromptService::Answer answer) {
                               if (answer == PromptService::Answer::Yes)
                                   ShowVoiceMailSettings();
                           });
        } else {
            ShowCallInfo(Text("info_vm_pp_needed"));
        }
        return;
    }
    m_call->btn_phn_ignore->setEnabled(false);
    if (!IsPhoneIdle()) {
        if (CallState() != kCallRinging)
            return;
        StopRinging();
        m_phoneCall->SetState(kCallAnswering);
        UpdatePhoneView();
        if (m_phoneCall->isNumberCall)
            m_comm->TransExec().AnswerCall(m_phoneCall->selectedNumber, -1, m_phoneCall->udpMedia,
                                           m_phoneCall->NewCallRef());
        else if (m_phoneCall->contact)
            m_comm->TransExec().AnswerCall("", m_phoneCall->contact->UID, false, "");
        return;
    }
    m_phoneCall->isNumberCall = false;
    const bool starCode = IsStarCode(dialText);
    if (!dialText.empty()
        && (std::isdigit(static_cast<unsigned char>(dialText[0])) || dialText[0] == '+' || starCode)) {
        m_phoneCall->isNumberCall = true;
        m_phoneCall->remoteNumber = dialText;
    }
    if (!m_phoneCall->isNumberCall) {
        TObjContactList *contacts = ContactList();
        const int32_t uid = contacts ? contacts->FindUidByUsername(QString::fromLatin1(dialText)) : -1;
        if (uid < 0) {
            SearchUserToCall(dialText);
            return;
        }
        const Contact *found = contacts->FindContact(uid);
        if (!found || found->Status <= 0) {
            ShowCallInfo(Text("info_ip_call_unavail").replace(QStringLiteral("[TEXT]"), QString::fromLatin1(dialText)));
            return;
        }
        PhoneCallParty party{found->UID, found->Age, found->Gender, callText(found->Username), found->Status};
        StartCall(&party, std::string());
        return;
    }
    TSession *session = Session();
    if (m_comm->ZID() == 0 || !session || session->Account().GetState() == 0) {
        QString text = Text("info_prepaid_needed");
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
    std::string number = RemoveSpacesAndDashes(m_phoneCall->remoteNumber);
    bool ok = true;
    if (m_persistent->GetPublicComputer()) {
        TfrmExtCallAuth auth(m_lang, *m_prompt, this);
        if (!auth.Execute(*m_hubPassword))
            ok = false;
    }
    if (m_persistent->GetOrigin().empty() && !ChooseOrigin())
        ok = false;
    if (number == "133" || starCode) {
        ok = true;
    } else {
        number = ApplyDialPrefixes(number);
        if (!ValidateNumber(number))
            ok = false;
    }
    number.erase(std::remove(number.begin(), number.end(), '-'), number.end());
    m_phoneCall->remoteNumber = number;
    m_phoneCall->remoteName = PhonebookName(number);
    if (ok)
        StartCall(nullptr, number);
}

std::string TMainForm::PhonebookName(const std::string &number) const
{
    if (!m_phonebook)
        return std::string();
    const std::string name = callText(m_phonebook->DisplayNameForNumber(number));
    return name == number ? std::string() : name;
}

void TMainForm::SearchUserToCall(const std::string &name)
{
    PhoneEdit->setEnabled(false);
    if (!IsPhoneIdle())
        return;
    m_phoneCall->SetState(kCallSearching);
    UpdateCallButtons();
    StatusPan_0->setText(Text("info_searching"));
    m_call->PendingSearchId = m_comm->NewTransId();
    SearchFields fields;
    fields.field = 2;
    fields.value = name;
    m_comm->TransExec().SearchUsers(fields, m_call->PendingSearchId);
}

void TMainForm::SearchDone(const TObjSearchRes *results, bool cancelled)
{
    StatusPan_0->update();
    m_phoneCall->SetState(kCallIdle);
    if (!cancelled) {
        try {
            const auto first = results && results->Count() > 0 ? results->Item(0) : std::nullopt;
            if (first) {
                if (first->UID != m_comm->UID()) {
                    if (first->Status > 0) {
                        PhoneCallParty party{first->UID, first->Age, first->Gender, callText(first->Username),
                                             first->Status};
                        StartCall(&party, std::string());
                    } else {
                        ShowCallInfo(Text("info_user_not_online").replace(QStringLiteral("[TEXT]"), first->Username));
                    }
                }
            } else {
                ShowCallInfo(Text("info_user_not_found").replace(QStringLiteral("[TEXT]"), PhoneEdit->currentText()));
            }
        } catch (const std::exception &error) {
            LogMainLine(
                QStringLiteral("Search for a user to call failed: %1").arg(QString::fromLocal8Bit(error.what())));
        }
    }
    PhoneEdit->setEnabled(true);
    StatusPan_0->clear();
    m_call->PendingSearchId = -1;
    UpdateCallButtons();
    if (TOwnPresence *presence = OwnPresence())
        ShowOwnStatus(presence->Current());
}

void TMainForm::StartCall(const PhoneCallParty *contact, const std::string &number)
{
    if (!m_phoneCall || !IsPhoneIdle())
        return;
    if (contact) {
        m_phoneCall->contact = *contact;
        m_phoneCall->SetState(kCallOutRinging);
    } else {
        m_phoneCall->NewCallRef();
        m_phoneCall->isNumberCall = true;
        m_phoneCall->remoteNumber = number;
        m_phoneCall->remoteName = PhonebookName(number);
        m_phoneCall->SetState(kCallNumberDialling);
    }
    ShowCallView();
    if (contact) {
        m_comm->TransExec().CallUser(contact->UID);
        HandsetShowParty(false, contact->Username);
    } else {
        const std::string own = Session() ? Session()->Account().GetNumber() : std::string();
        m_comm->TransExec().CallNumber(own, number, CallRefNumber(m_phoneCall->callRef), m_comm->NewTransId());
        HandsetShowParty(false, number);
    }
    UpdatePhoneView();
    BringMainToFront();
    if (contact) {
        PhoneTimerTimer();
        m_call->PhoneTimer->start(4000);
    }
}

// ---- Incoming calls ------------------------------------------------------------------------

void TMainForm::IncomingCall(std::optional<PhoneCallParty> contact, std::string number, const TIncomingNumber *offer)
{
    if (!m_phoneCall)
        return;
    number = ApplyDialPrefixes(number);
    const std::string selected = offer ? offer->selectedNumber : std::string();
    auto sendBusy = [&] {
        if (contact)
            m_comm->TransExec().SendBusy("", contact->UID);
        else
            m_comm->TransExec().SendBusy(selected, -1);
    };
    if (TOwnPresence *presence = OwnPresence(); presence && presence->RefusesCalls()) {
        sendBusy();
        return;
    }
    if (contact && CallState() == kCallOutRinging && m_phoneCall->contact
        && m_phoneCall->contact->UID == contact->UID) {
        // Both called each other: the lower UID answers the other's call.
        if (m_comm->UID() < contact->UID) {
            m_phoneCall->SetState(kCallAnswering);
            m_comm->TransExec().AnswerCall("", contact->UID, false, "");
        }
        return;
    }
    if (!IsPhoneIdle()) {
        sendBusy();
        return;
    }
    if (contact) {
        TObjContactList *contacts = ContactList();
        if (m_persistent->GetPhnRestrict() && contacts && !contacts->IsContact(contact->UID)) {
            m_comm->TransExec().RejectCall(contact->UID);
            return;
        }
        m_phoneCall->isNumberCall = false;
        m_phoneCall->contact = *contact;
    } else {
        if (offer) {
            m_phoneCall->udpMedia = offer->udpMedia;
            m_phoneCall->displayName = offer->displayName;
            m_phoneCall->selectedNumber = offer->selectedNumber;
            m_phoneCall->mediaHost = offer->mediaHost;
            m_phoneCall->mediaPort = offer->mediaPort;
        }
        m_phoneCall->isNumberCall = true;
        m_phoneCall->remoteNumber = number;
        m_phoneCall->remoteName = PhonebookName(number);
        if (number.size() < 4) {
            m_phoneCall->remoteNumber.clear();
            m_phoneCall->remoteName.clear();
        }
    }
    m_phoneCall->SetState(kCallRinging);
    if (m_persistent->GetPhnActWin()) {
        BringMainToFront();
        raise();
    } else if (!isActiveWindow()) {
        QApplication::alert(this);
    }
    ShowCallView();
    HandsetShowParty(true, contact ? contact->Username : m_phoneCall->remoteNumber);
    if (!m_persistent->GetSilent()) {
        PhoneTimerTimer();
        m_call->PhoneTimer->start(4000);
    }
}

// ---- Ringing -------------------------------------------------------------------------------

void TMainForm::PhoneTimerTimer()
{
    if (!m_phoneCall)
        return;
    const int state = CallState();
    if (state == kCallRinging) {
        m_call->TimerShakeInt->start(1000);
        HandsetRingTick();
        if (m_persistent->GetVibPhone() && !m_persistent->GetAutoAns())
            m_call->TimerShake->start(20);
        else if (!m_persistent->GetVibPhone())
            m_call->TimerShake->stop();
        if (m_persistent->GetSnd1())
            PlayCallSound(1);
        if (m_persistent->GetAutoAns())
            m_call->AutoAnswer->start(500);
    } else if (state == kCallOutRinging || state == kCallNumberMedia) {
        PlayCallSound(2);
    }
    ++m_call->RingTicks;
}

void TMainForm::StopRinging()
{
    m_call->PhoneTimer->stop();
    m_call->AutoAnswer->stop();
}

// ---- The phone tab -------------------------------------------------------------------------

void TMainForm::ShowCallView()
{
    m_call->EndCallDone = false;
    if (TOwnPresence *presence = OwnPresence())
        presence->CallBegan(m_persistent->GetOlcngPhone());
    if (!isActiveWindow())
        QApplication::alert(this);
    UpdatePhoneView();
    auto *photo = child<QLabel>("img_phone_photo");
    photo->setPixmap(QPixmap::fromImage(m_defaultPicture));
    const int state = CallState();
    auto *account = child<QWidget>("AccountBox");
    if (m_phoneCall->isNumberCall) {
        account->show();
        PageParent->setTabText(PageParent->indexOf(TabPhone), PartyCallerText());
        const std::string picture = m_phonebook ? m_phonebook->PictureForNumber(m_phoneCall->remoteNumber) : "";
        QImage image;
        if (!picture.empty() && image.load(QString::fromLocal8Bit(picture.c_str())))
            photo->setPixmap(QPixmap::fromImage(image));
    } else {
        account->hide();
        PageParent->setTabText(PageParent->indexOf(TabPhone),
                               m_phoneCall->contact ? QString::fromLatin1(m_phoneCall->contact->Username) : QString());
    }
    child<QLabel>("lbl_connType")->hide();
    child<QLabel>("lbl_prefCodec")->setText(Text("info_codec_negotiate"));
    m_returnPage = PageParent->currentIndex();
    SetPageVisible(TabPhone, true);
    PageParent->setCurrentWidget(TabPhone);
    m_call->btn_phn_ignore->setEnabled((state >= kCallRinging && state <= 5) || state == kCallSearching);
    m_call->btn_phn_im->setEnabled(!m_phoneCall->isNumberCall);
    m_call->btn_phn_profile->setEnabled(!m_phoneCall->isNumberCall);
    lbl_cost_min->clear();
    m_call->btn_phn_ignore->setToolTip(FormText("mnu_phnignore"));
    m_call->btn_phn_mute->setToolTip(FormText("mnu_mute"));
    m_call->btn_phn_im->setToolTip(FormText("mnu_im"));
    m_call->btn_phn_profile->setToolTip(FormText("mnu_profile"));
    if (isOutgoingCallState(state))
        RememberDialled();
}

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

QString TMainForm::PartyCallerText() const
{
    return CallerText(
        m_phoneCall->remoteNumber, m_persistent->GetDialRules(), m_persistent->GetAnita(),
        [this](const std::string &number) {
            return m_phonebook ? m_phonebook->DisplayNameForNumber(number) : QString();
        },
        Text("info_unknown_caller"));
}

QString TMainForm::PartyText() const
{
    if (m_phoneCall->isNumberCall) {
        QString text = PartyCallerText().toHtmlEscaped();
        if (!m_phoneCall->displayName.empty())
            text += QStringLiteral("<br>") + QString::fromLatin1(m_phoneCall->displayName).toHtmlEscaped();
        return text;
    }
    if (!m_phoneCall->contact)
        return QString();
    return UserPartyText(m_phoneCall->contact->UID, m_phoneCall->contact->Username);
}

void TMainForm::UpdatePhoneView()
{
    if (!m_phoneCall)
        return;
    auto *title = child<QLabel>("PhoneStatTitle");
    auto *party = child<QLabel>("PhoneTitle");
    auto *status = child<QLabel>("PhoneStatus");
    auto *arrow = child<QLabel>("ImgPhoneDir");
    const PhoneViewRow row = PhoneViewFor(CallState());
    if (row.changes) {
        if (row.title)
            title->setText(Text(row.title));
        party->setText(row.partyKey ? Text(row.partyKey).replace(QStringLiteral("[NAME]"), PartyText()) : PartyText());
        if (row.status)
            status->setText(Text(row.status));
        if (row.arrow != 0) {
            const bool incoming = row.arrow < 0;
            const QIcon icon = style()->standardIcon(incoming ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
            arrow->setPixmap(icon.pixmap(16, 16));
            PageParent->setTabIcon(PageParent->indexOf(TabPhone), icon);
        }
    }
    UpdateCallButtons();
}

PhoneViewRow PhoneViewFor(int state)
{
    switch (state) {
    case kCallRinging: return {true, "info_phn_from", nullptr, "fld_phn_stat_1", -1};
    case kCallAnswering: return {true, "info_phn_to", nullptr, "fld_phn_stat_2", 1};
    case kCallIncomingTalk:
    case kCallOutgoingTalk: return {true, "info_phn_talking_to", nullptr, nullptr, 0};
    case kCallOutRinging: return {true, "info_phn_to", nullptr, "fld_phn_stat_1", 1};
    case kCallOutMedia: return {true, nullptr, nullptr, "fld_phn_stat_2", 0};
    case kCallOutCancelled: return {true, nullptr, nullptr, "fld_phn_stat_3", 0};
    case kCallBusy: return {true, "info_phn_to", nullptr, "info_phn_usr_busy", 1};
    case kCallOutEnded: return {true, nullptr, "fld_phn_stat_4", "fld_phn_stat_5", 0};
    case kCallNumberMedia: return {true, "info_phn_out_to", nullptr, "fld_phn_stat_1", 1};
    case kCallNumberDialling: return {true, "info_phn_out_to", nullptr, "fld_phn_stat_2", 1};
    default: return {};
    }
}

void TMainForm::UpdateCallButtons()
{
    const bool idle = IsPhoneIdle();
    const bool answer = idle ? !PhoneEdit->currentText().isEmpty() : CallState() == kCallRinging;
    if (btn_answer_phone->isEnabled() != answer)
        btn_answer_phone->setEnabled(answer);
    if (btn_hangup_phone->isEnabled() == idle)
        btn_hangup_phone->setEnabled(!idle);
}

// ---- Hanging up ----------------------------------------------------------------------------

void TMainForm::PhoneNO()
{
    if (!m_phoneCall || !m_comm)
        return;
    btn_hangup_phone->setEnabled(false);
    if (CallState() == kCallSearching) {
        SearchDone(nullptr, true);
        return;
    }
    if (IsPhoneIdle()) {
        PhoneEdit->setCurrentText(QString());
        PhoneEditChange();
        return;
    }
    StopRinging();
    const int state = CallState();
    if (m_phoneCall->isNumberCall)
        m_comm->TransExec().HangUp(m_phoneCall->selectedNumber, -1,
                                   state == kCallRinging ? std::string("0") : m_phoneCall->mediaKey);
    else if (m_phoneCall->contact)
        m_comm->TransExec().HangUp("", m_phoneCall->contact->UID, "");
    if (state == kCallRinging)
        m_phoneCall->SetState(kCallDeclined);
    else if (m_persistent->GetSnd1())
        PlayCallSound(3);
    HandsetIdle();
    EndCall();
}

void TMainForm::PeerHungUp(int32_t uid)
{
    if (!m_phoneCall || IsPhoneIdle())
        return;
    if (!m_phoneCall->isNumberCall && (!m_phoneCall->contact || m_phoneCall->contact->UID != uid))
        return;
    HandsetIdle();
    StopRinging();
    if (CallState() == kCallOutRinging) {
        m_phoneCall->SetState(kCallOutCancelled);
        UpdatePhoneView();
        if (m_persistent->GetSnd1())
            PlayCallSound(4);
    } else if (CallState() == kCallOutgoingTalk) {
        m_phoneCall->SetState(kCallOutEnded);
        UpdatePhoneView();
        if (m_persistent->GetSnd1())
            PlayCallSound(3);
    }
    EndCall();
}

void TMainForm::EndCall()
{
    if (!m_call || m_call->EndCallDone)
        return;
    m_call->EndCallDone = true;
    SetCapture(false);
    if (!m_phoneCall || IsPhoneIdle())
        return;
    try {
        {
            if (Session())
                Session()->Account().StopCostCountdown();
            m_call->CallTimer->stop();
            m_call->PhoneTimer->stop();
            const int state = CallState();
            if (TOwnPresence *presence = OwnPresence())
                presence->CallEnded();
            PhoneEdit->setCurrentText(QString());
            if (state == kCallRinging) {
                m_phoneCall->AddMissedCall();
                m_comm->InternalEvent().PostMissedCall();
            }
            if (!m_phoneCall->LogCall())
                LogMainLine(QStringLiteral("The call log could not be written: %1")
                                .arg(QString::fromLocal8Bit(m_phoneCall->LastError().c_str())));
            SetMute(false);
            m_call->btn_phn_mute->setEnabled(false);
            m_call->RingTicks = 0;
        }
    } catch (const std::exception &error) {
        LogMainLine(QStringLiteral("Ending the call failed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    FinishCallView();
}

void TMainForm::FinishCallView()
{
    m_call->media->DisconnectPlayback();
    m_call->phnInactTimer->start(2000);
    m_call->AccInfoTimer->start(1000);
    HandsetClearDisplay();
    if (m_comm && m_phoneCall)
        m_comm->InternalEvent().PostCallState(m_phoneCall->GetState());
}

void TMainForm::phnInactTimerTimer()
{
    SetPageVisible(TabPhone, false);
    if (PageParent->currentIndex() != m_returnPage)
        PageParent->setCurrentIndex(m_returnPage);
    if (m_phoneCall)
        m_phoneCall->Reset();
    UpdateCallButtons();
}

void TMainForm::mnu_phnignoreClick()
{
    StopRinging();
    if (TOwnPresence *presence = OwnPresence())
        presence->CallEnded();
    FinishCallView();
}
