// The media side of call control: the media set-up of each call, the codec the link
// negotiated, the call timer and cost, mute and DTMF keys. The pipes are TCallMedia's.
#include "ui/calls/CallController.h"

#include "core/protocol/ObjEvent.h"
#include "core/runtime/Logger.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/StrUtils.h"
#include "ui/calls/CallRules.h"

#include <string>

// ---- Media ---------------------------------------------------------------------------------

void TCallController::StartNumberMedia(const std::string &ip, const std::string &port, int udp)
{
    // While the call rings the set-up waits for the answer, which also makes the key and
    // names the number the call id is made from.
    if (State() == kCallRinging && !m_endCallDone) {
        m_mediaOnAnswer = [this, ip, port, udp] { StartNumberMedia(ip, port, udp); };
        return;
    }
    const std::string hashed = State() == kCallAnswering ? m_call.selectedNumber : m_directory.OwnNumber();
    const int32_t id = StringHashCode(hashed);
    const int32_t key = CallRefNumber(m_call.callRef);
    std::string host = ip;
    std::string mediaPort = port;
    if (m_call.udpMedia && !m_call.mediaPort.empty()) {
        host = m_call.mediaHost;
        mediaPort = m_call.mediaPort;
    }
    const int tcp = (m_call.udpMedia || udp == 1) ? 0 : 1;
    StartMedia(0, mediaPort, tcp, host, key, id);
}

void TCallController::StartMedia(int32_t uid, const std::string &port, int tcp, const std::string &host, int32_t key,
                                 int32_t id)
{
    // A call that ended waits for its tab to close; a set-up for it opens nothing.
    if (IsIdle() || m_endCallDone)
        return;
    const int state = State();
    if (!m_call.isNumberCall && (state == kCallRinging || state == kCallOutRinging)
        && (!m_call.contact || m_call.contact->UID != uid))
        return;
    // Nothing is captured or sent before the user answers: a set-up that comes while the
    // call still rings is kept for the answer.
    if (state == kCallRinging) {
        m_mediaOnAnswer = [this, uid, port, tcp, host, key, id] { StartMedia(uid, port, tcp, host, key, id); };
        return;
    }
    if (state == kCallNumberDialling)
        m_call.SetState(kCallNumberMedia);
    else if (state == kCallOutRinging)
        m_call.SetState(kCallOutMedia);
    UpdatePhoneView();
    m_call.mediaId = std::to_string(id);
    m_call.mediaKey = std::to_string(key);
    if (!m_call.isNumberCall)
        StopRinging();
    // The server's port is checked before the link sees it: one that is no port could
    // never open, and the call could not carry a word.
    if (!IsMediaPort(port)) {
        if (TLogger::Instance().Enabled())
            TLogger::Instance().Log(QStringLiteral("Calls"), QStringLiteral("The media set-up named no usable port"));
        MediaFailed("info_phn_unable_to_connect");
        return;
    }

    TCallMedia::Setup setup;
    setup.numberCall = m_call.isNumberCall;
    // Anything but 1 is UDP, the link's own default.
    setup.tcpFlag = tcp == 1 ? 1 : 0;
    if (tcp == 0 || tcp == 1)
        m_connectionKey = tcp == 1 ? "info_phn_conn_tcp" : "info_phn_conn_udp";
    m_view.ShowConnection(tcp == 0 || tcp == 1 ? Text(m_connectionKey) : QString());
    setup.host = host;
    setup.port = port;
    setup.id = id;
    setup.key = key;
    setup.prefCodec = m_settings.GetPrefCodec();
    m_media->Prepare(setup);
    // The mute the user chose before the link came up holds once it is up.
    m_media->SetMute(m_muted);
    ShowCodec(m_media->IlbcAvailable() ? "info_codec_negotiate" : "info_codec_high");
    m_view.MediaStarted();

    if (!SetCapture(true)) {
        MediaFailed("fld_phn_stat_6");
        return;
    }
    if (!m_media->LinkOpen()) {
        MediaFailed("info_phn_unable_to_connect");
        return;
    }
    m_view.ShowMute(m_muted, true);
    if (State() == kCallOutMedia)
        m_call.SetState(kCallOutgoingTalk);
    else if (State() == kCallAnswering)
        m_call.SetState(kCallIncomingTalk);
    UpdatePhoneView();
}

void TCallController::MediaFailed(std::string_view whyKey)
{
    m_callTimer->stop();
    // Nothing half open stays behind, and the server hears that the call is over.
    HangUp();
    ShowStatus(whyKey);
    m_view.ShowInfo(Text(whyKey));
}

void TCallController::MediaLinkLost()
{
    // The media server closed the call's link (or the network cut it): nothing can be
    // heard either way any more, so the call ends as a hang-up does, timed up to here.
    if (IsIdle() || m_endCallDone)
        return;
    HangUp();
    ShowStatus("fld_phn_stat_5");
}

void TCallController::SetDevices(int recordingId, int playbackId) { m_media->SetDevices(recordingId, playbackId); }

bool TCallController::SetCapture(bool on)
{
    m_alerts.PauseMedia(on);
    if (!on) {
        m_media->SetCapture(false);
        return false;
    }
    const bool active = m_media->SetCapture(true);
    m_presence.CallBegan();
    return active;
}

void TCallController::ipClientCodecSelected(bool lowBandwidth, bool speex)
{
    if (IsIdle() || m_endCallDone)
        return;
    ShowCodec(lowBandwidth ? "info_codec_low" : "info_codec_high");
    m_media->WireCodec(lowBandwidth, speex);
}

void TCallController::ipClientPacketEvent()
{
    // Audio of a call that has ended (its record lingers until the tab closes) or of no
    // call at all starts nothing.
    if (IsIdle() || m_endCallDone) {
        if (IsIdle())
            SetCapture(false);
        return;
    }
    // A number call connects with the gateway's progress event; when that came before
    // the first audio packet, the packet connects it, or it would stay silent, untimed
    // and unbilled. Before the progress event, audio is the gateway's ring-back.
    const int state = State();
    if (!m_call.isNumberCall || state == kCallIncomingTalk || state == kCallOutgoingTalk)
        CallConnected();
}

void TCallController::NumberCallConnected()
{
    if (IsIdle() || m_endCallDone)
        return;
    if (State() == kCallNumberMedia) {
        m_call.SetState(kCallOutgoingTalk);
        // The far end answered: its ring-back ends with its state.
        if (m_ringing)
            StopRinging();
    }
    CallConnected();
}

void TCallController::CallConnected()
{
    if (m_callTimer->isActive())
        return;
    UpdatePhoneView();
    if (m_media->PacketsReceived() == 0)
        return;
    if (m_call.isNumberCall && State() != kCallIncomingTalk)
        m_directory.StartCostCountdown();
    m_call.duration = 0;
    CallTimerTick();
    m_callTimer->start(1000);
    StopRinging();
    m_alerts.Talking();
    // The call goes on without sound from the other side; the user is told why.
    if (!m_media->ConnectPlayback())
        m_view.ShowInfo(Text("fld_phn_stat_play_fail"));
}

void TCallController::CallTimerTick()
{
    m_call.Tick();
    ShowDuration();
}

void TCallController::ShowDuration()
{
    m_statusKey = {};
    m_view.ShowCallStatus(
        Text("info_call_dur").replace(QStringLiteral("[NR]"), QString::fromLatin1(m_call.GetDurationText())));
}

void TCallController::ShowCodec(std::string_view key)
{
    m_codecKey = key;
    m_view.ShowCodec(Text(key));
}

void TCallController::RefreshTexts()
{
    if (IsIdle())
        return;
    UpdatePhoneView();
    m_view.ShowCodec(Text(m_codecKey));
    if (!m_connectionKey.empty())
        m_view.ShowConnection(Text(m_connectionKey));
    if (m_callTimer->isActive())
        ShowDuration();
    else if (!m_statusKey.empty())
        m_view.ShowCallStatus(Text(m_statusKey));
    if (m_costKnown)
        m_directory.RefreshCost();
}

void TCallController::NumberCallCost(const TObjEvent &event)
{
    if (event.GetInt("SUCCESS") == 1) {
        m_directory.SetCost(event.GetFloat("COST"), event.GetFloat("START_COST"));
        m_costKnown = true;
        return;
    }
    HangUp();
    m_view.ShowInfo(Text("info_pstn_fail"));
}

// ---- Mute and keys -------------------------------------------------------------------------

void TCallController::SetMute(bool on)
{
    m_muted = on;
    m_media->SetMute(on);
    m_view.ShowMute(on, !IsIdle() && !m_endCallDone);
}

void TCallController::SendKey(int key)
{
    if (DtmfForKey(key) < 0)
        return;
    m_media->SendDtmf(key);
    if (KeyTone)
        KeyTone(key);
}
