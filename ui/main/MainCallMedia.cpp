// The main window's call media: the media set-up of each call, the codec the link
// negotiated, the call timer and cost, mute, DTMF keys, the dial pad, the keyboard and
// the dial box. The pipes are TCallMedia's; call states and hang-up are MainCalls.cpp's.
#include "ui/main/Main.h"

#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/text/StrUtils.h"
#include "ui/main/CallControl.h"
#include "ui/main/CallRules.h"
#include "ui/main/MainSounds.h"
#include "voice/call/ObjPhoneCall.h"
#include "voice/handsets/YLUHandler.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <string>

// ---- Media ---------------------------------------------------------------------------------

void TMainForm::StartNumberMedia(const std::string &ip, const std::string &port, int udp)
{
    // Without a call record there is nothing to attach media to, so the event is dropped.
    if (!m_phoneCall)
        return;
    // The media id is a hash of the number that stands for this side: while answering, the number
    // the call selected; otherwise the account's own number, or an empty string when no session
    // exists.
    const std::string hashed = CallState() == kCallAnswering
                                   ? m_phoneCall->selectedNumber
                                   : (Session() ? Session()->Account().GetNumber() : std::string());
    const int32_t id = StringHashCode(hashed);
    // The key comes from the call's reference, so both ends of the same call derive the same
    // value.
    const int32_t key = CallRefNumber(m_phoneCall->callRef);
    std::string host = ip;
    std::string mediaPort = port;
    // A UDP-media call that carries its own endpoint replaces the address and port from the event;
    // with an empty media port the event's pair is kept.
    if (m_phoneCall->udpMedia && !m_phoneCall->mediaPort.empty()) {
        host = m_phoneCall->mediaHost;
        mediaPort = m_phoneCall->mediaPort;
    }
    // TCP is chosen only when neither the call nor the event asks for UDP: udpMedia false and udp
    // 0 gives tcp 1, while udp 1 gives tcp 0. The uid passed is 0, and StartMedia checks the uid
    // only for calls that are not number calls.
    const int tcp = (m_phoneCall->udpMedia || udp == 1) ? 0 : 1;
    StartMedia(0, mediaPort, tcp, host, key, id);
}

void TMainForm::StartMedia(int32_t uid, const std::string &port, int tcp, const std::string &host, int32_t key,
                           int32_t id)
{
    // Media that arrives after the call has ended or gone idle is ignored.
    if (!m_phoneCall || IsPhoneIdle())
        return;
    const int state = CallState();
    // While a contact call is still ringing, media offered for another uid, or for a call with no
    // contact, is dropped so it cannot attach to this call.
    if (!m_phoneCall->isNumberCall && (state == kCallRinging || state == kCallOutRinging)
        && (!m_phoneCall->contact || m_phoneCall->contact->UID != uid))
        return;
    // The dialling and ringing states move to their media states first; the talk states follow
    // only after capture succeeds further down.
    if (state == kCallNumberDialling)
        m_phoneCall->SetState(kCallNumberMedia);
    else if (state == kCallOutRinging)
        m_phoneCall->SetState(kCallOutMedia);
    UpdatePhoneView();
    // Id and key are kept on the call record as decimal text.
    m_phoneCall->mediaId = std::to_string(id);
    m_phoneCall->mediaKey = std::to_string(key);
    auto *connType = child<QLabel>("lbl_connType");
    connType->show();
    // A contact call stops ringing as soon as media arrives; a number call keeps ringing until
    // CallConnected stops it.
    if (!m_phoneCall->isNumberCall)
        StopRinging();

    TCallMedia::Setup setup;
    setup.numberCall = m_phoneCall->isNumberCall;
    // Anything but 1 is UDP, the link's own default.
    setup.tcpFlag = tcp == 1 ? 1 : 0;
    // The connection label changes only for exactly 0 or 1; any other value leaves the old text
    // while the label stays shown.
    if (tcp == 0 || tcp == 1)
        connType->setText(Text(tcp == 1 ? "info_phn_conn_tcp" : "info_phn_conn_udp"));
    setup.host = host;
    setup.port = port;
    setup.id = id;
    setup.key = key;
    setup.prefCodec = m_persistent->GetPrefCodec();
    // The link must be prepared before capture opens; the codec label shows negotiation only when
    // iLBC is available.
    m_call->media->Prepare(setup);
    child<QLabel>("lbl_prefCodec")
        ->setText(Text(m_call->media->IlbcAvailable() ? "info_codec_negotiate" : "info_codec_high"));

    // When capture cannot open, the timer stops, the call is hung up, and only after that is the
    // failure text written to the status and the info box.
    if (!SetCapture(true)) {
        m_call->CallTimer->stop();
        const QString failed = Text("fld_phn_stat_6");
        // Nothing half open stays behind, and the server hears that the call is over.
        PhoneNO();
        child<QLabel>("PhoneStatus")->setText(failed);
        ShowCallInfo(failed);
        return;
    }
    btn_answer_phone->setEnabled(false);
    btn_hangup_phone->setEnabled(true);
    m_call->btn_phn_mute->setEnabled(true);
    // After capture opens, an outgoing call in media goes to talking, and an answered call becomes
    // an incoming talk; a number call stays in its media state until NumberCallConnected.
    if (CallState() == kCallOutMedia)
        m_phoneCall->SetState(kCallOutgoingTalk);
    else if (CallState() == kCallAnswering)
        m_phoneCall->SetState(kCallIncomingTalk);
    UpdatePhoneView();
}

bool TMainForm::SetCapture(bool on)
{
    // The media player is paused while capture runs and resumed when capture ends.
    PauseWinamp(on);
    // Switching capture off always reports false, whatever the media does.
    if (!on) {
        m_call->media->SetCapture(false);
        return false;
    }
    // The own presence is marked as talking even when capture fails; the media's answer is what is
    // returned.
    const bool active = m_call->media->SetCapture(true);
    if (TOwnPresence *presence = OwnPresence())
        presence->CallTalking();
    return active;
}

void TMainForm::ipClientCodecSelected(bool lowBandwidth, bool speex)
{
    // A codec picked by the link after the call ended changes neither the label nor the wire.
    if (IsPhoneIdle())
        return;
    child<QLabel>("lbl_prefCodec")->setText(Text(lowBandwidth ? "info_codec_low" : "info_codec_high"));
    m_call->media->WireCodec(lowBandwidth, speex);
}

void TMainForm::ipClientPacketEvent()
{
    // Packets that arrive with no call running close any capture left open.
    if (IsPhoneIdle()) {
        SetCapture(false);
        return;
    }
    // A contact call counts as connected on its first packet; a number call waits for
    // NumberCallConnected.
    if (!m_phoneCall->isNumberCall)
        CallConnected();
}

void TMainForm::NumberCallConnected()
{
    if (!m_phoneCall)
        return;
    if (CallState() == kCallNumberMedia)
        m_phoneCall->SetState(kCallOutgoingTalk);
    CallConnected();
}

void TMainForm::CallConnected()
{
    // A running timer means the call is already connected, so repeated packet events do nothing
    // more.
    if (m_call->CallTimer->isActive())
        return;
    UpdatePhoneView();
    // Until a packet has actually been received the call is not counted as connected; a later
    // event tries again.
    if (m_call->media->PacketsReceived() == 0)
        return;
    // Cost is counted only for outgoing number calls, starting from a start cost of 0.
    if (m_phoneCall->isNumberCall && CallState() != kCallIncomingTalk && Session()) {
        Session()->Account().SetStartCost(0);
        Session()->Account().StartCostCountdown();
    }
    // The duration is reset and ticked once right away, so the label shows before the first
    // one-second tick.
    m_phoneCall->duration = 0;
    CallTimerTick();
    m_call->CallTimer->start(1000);
    StopRinging();
    HandsetTalk();
    m_call->media->ConnectPlayback();
}

void TMainForm::CallTimerTick()
{
    if (!m_phoneCall)
        return;
    // Each tick advances the duration, whose text replaces the [NR] placeholder.
    m_phoneCall->Tick();
    child<QLabel>("PhoneStatus")
        ->setText(
            Text("info_call_dur").replace(QStringLiteral("[NR]"), QString::fromLatin1(m_phoneCall->GetDurationText())));
}

void TMainForm::NumberCallCost(const TObjEvent &event)
{
    // Only SUCCESS 1 stores the per-second and start costs; any other value hangs up and shows the
    // failure text.
    if (event.GetInt("SUCCESS") == 1) {
        if (Session()) {
            Session()->Account().SetCostPerSecond(event.GetFloat("COST"));
            Session()->Account().SetStartCost(event.GetFloat("START_COST"));
        }
        return;
    }
    PhoneNO();
    ShowCallInfo(Text("info_pstn_fail"));
}

void TMainForm::SetMute(bool on)
{
    // The button and the menu item both mirror the media's mute.
    if (!m_call)
        return;
    m_call->media->SetMute(on);
    m_call->btn_phn_mute->setChecked(on);
    child<QAction>("mnu_mute")->setChecked(on);
}

void TMainForm::SendKey(int key)
{
    // Keys without a DTMF code are dropped before anything is sent or played.
    if (DtmfForKey(key) < 0)
        return;
    m_call->media->SendDtmf(key);
    KeyTone(key);
}

void TMainForm::KeyTone(int key)
{
    // Keys without a dial character give neither a sound nor any text.
    const char c = DialCharForKey(key);
    if (!c)
        return;
    PlayCallSound(KeySoundForKey(key));
    // Setting the text runs the change handler, which clears the flag: running it a
    // second time would echo the key to the handset display.
    m_call->NoHandsetEcho = true;
    PhoneEdit->setCurrentText(PhoneEdit->currentText() + QChar::fromLatin1(c));
    PhoneEdit->lineEdit()->end(false);
}

void TMainForm::btn_dp_clearClick()
{
    // An empty box is left alone, a single character hangs up or clears the box through PhoneNO,
    // and otherwise the last character is dropped: "123" becomes "12".
    const QString text = PhoneEdit->currentText();
    if (text.isEmpty())
        return;
    if (text.size() == 1) {
        PhoneNO();
        return;
    }
    PhoneEdit->setCurrentText(text.left(text.size() - 1));
}

void TMainForm::PhoneEditChange()
{
    const QString text = PhoneEdit->currentText();
    // SMS is offered only for text that starts with a digit or '+'.
    btn_send_sms->setEnabled(!text.isEmpty() && (text.front().isDigit() || text.front() == QLatin1Char('+')));
    UpdateCallButtons();
    // A number typed at the computer, with no call running, shows on the YLU display;
    // the handset's own digits and the dial pad's keys are not echoed to it.
    if (!m_call->NoHandsetEcho && !m_sounds->InCall() && m_sounds->Ylu && m_sounds->Ylu->Active())
        m_sounds->Ylu->SetDisplayNumber(text.toLatin1().toStdString());
    // The flag is cleared after every change, so only the one change that KeyTone causes is
    // skipped.
    m_call->NoHandsetEcho = false;
}

bool TMainForm::FormKeyDown(QKeyEvent *key)
{
    // Escape hangs up only while a call runs, and the key is consumed; idle, it passes on.
    if (key->key() == Qt::Key_Escape && !IsPhoneIdle()) {
        PhoneNO();
        return true;
    }
    // Keypad digits play a tone and go to the dial box unless the box has focus, where they are
    // typed normally: keypad 5 gives key 5.
    if ((key->modifiers() & Qt::KeypadModifier) && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9
        && !PhoneEdit->lineEdit()->hasFocus()) {
        KeyTone(key->key() - Qt::Key_0);
        return true;
    }
    return false;
}
