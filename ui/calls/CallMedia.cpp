// The media chain of the main window's calls; see CallMedia.h.
#include "ui/calls/CallMedia.h"

#include "ui/calls/CallRules.h"
#include "voice/base/WaveFormat.h"
#include "voice/codecs/CodecPluginLoader.h"

#include <QMetaObject>
#include <QPointer>

#include <initializer_list>

namespace {

constexpr const char *kIlbcLibrary = "ilbccodec_pwplugin.dll";
constexpr int kALawDesignTag = 49;
constexpr uint16_t kALawTag = 6;

bool ilbcPluginLoads()
{
    CodecPluginRecord record;
    if (LoadCodecPlugin(record, kIlbcLibrary) != 0)
        return false;
    UnloadCodecPlugin(record);
    return true;
}

WaveFormat callALawFormat(uint32_t rate, uint16_t channels)
{
    WaveFormat format;
    FillPcmFormat(format, rate, 8, channels);
    format.formatTag = kALawTag;
    format.cbSize = 0;
    return format;
}

} // namespace

TCallMedia::TCallMedia(Scheduler &scheduler, std::shared_ptr<WaveBackend> backend, QObject *parent)
    : QObject(parent), waveIn_client(&scheduler, backend), codecIn_ilbc(&scheduler), codecIn_alaw(&scheduler),
      ipClient(&scheduler), codecOut_ilbc(&scheduler), codecOut_alaw(&scheduler), waveOut_client(&scheduler, backend)
{
    m_ilbcAvailable = ilbcPluginLoads();

    // The chain opens and closes from the main loop: a stage that cannot open fails at
    // once, and call control ends the call, rather than holding the loop while it retries.
    for (unavclInOutPipe *pipe : std::initializer_list<unavclInOutPipe *>{
             &waveIn_client, &codecIn_ilbc, &codecIn_alaw, &ipClient, &codecOut_ilbc, &codecOut_alaw, &waveOut_client})
        pipe->setRetryFailedOpen(false);

    waveIn_client.setPcm_samplesPerSec(8000);
    waveIn_client.setPcm_numChannels(1);
    waveIn_client.setCalcVolume(true);

    // Every codec works on the call's 8000 Hz, 16-bit mono audio; the encoders' format
    // records, which the link offers the server, say so from the start.
    for (TunavclWaveCodecDevice *codec : {&codecIn_ilbc, &codecIn_alaw, &codecOut_ilbc, &codecOut_alaw}) {
        codec->setPcm_samplesPerSec(8000);
        codec->setPcm_bitsPerSample(16);
        codec->setPcm_numChannels(1);
    }
    for (TunavclWaveCodecDevice *codec : {&codecIn_ilbc, &codecOut_ilbc}) {
        codec->setDriverMode(unacdm_openH323plugin);
        codec->setDriverLibrary(kIlbcLibrary);
        codec->setFormatTag(0);
    }
    codecIn_ilbc.setIsFormatProvider(true);
    codecOut_ilbc.setRealTime(true);
    codecOut_ilbc.setInputIsPcm(false);

    codecIn_alaw.setFormatTag(kALawDesignTag);
    codecIn_alaw.setRealTime(true);
    codecIn_alaw.setOverNum(1);
    codecIn_alaw.setIsFormatProvider(true);
    codecOut_alaw.setFormatTag(kALawDesignTag);
    codecOut_alaw.setRealTime(true);
    codecOut_alaw.setCalcVolume(true);

    ipClient.setBindTo("0.0.0.0");
    ipClient.SendRPData = false;
    ipClient.setCodecSelected([this](bool low, bool speex) { ipClientCodecSelected(low, speex); });
    ipClient.setOnPacketEvent(
        [this](unavclInOutPipe *, uint32_t, const unavclReceivedPacket &packet) { ipClientPacketEvent(packet); });
    ipClient.setOnConnectionLost([this] {
        handOver([this] {
            if (OnLinkLost)
                OnLinkLost();
        });
    });

    waveOut_client.setPcm_samplesPerSec(8000);
    waveOut_client.setPcm_numChannels(1);
    waveOut_client.setAutoActivate(false);
    waveOut_client.setCalcVolume(true);

    // At rest: both encoders feed the link (the iLBC record last, so the link announces
    // it), and the link feeds the iLBC decoder.
    codecIn_alaw.AddConsumer(&ipClient);
    if (m_ilbcAvailable)
        codecIn_ilbc.AddConsumer(&ipClient);
    ipClient.setConsumer(&codecOut_ilbc);
}

TCallMedia::~TCallMedia() { SetCapture(false); }

void TCallMedia::Prepare(const Setup &setup)
{
    // A new call: whatever the link still hands over from the last one is dropped.
    ++m_generation;
    applyDevices();
    // Whether the iLBC plug-in loads is asked again for each call.
    m_ilbcAvailable = ilbcPluginLoads();
    m_audioPending.store(false);
    ipClient.SendRPData = true;
    ipClient.setIsFormatProvider(true);
    waveIn_client.setOverNum(10);
    codecIn_alaw.setOverNum(10);
    codecOut_alaw.setOverNum(10);
    waveOut_client.setOverNum(10);
    if (setup.numberCall) {
        waveIn_client.setOverNum(1);
        codecIn_alaw.setOverNum(1);
    }
    ipClient.setIsFormatProvider(false);
    codecOut_alaw.setIsFormatProvider(true);
    codecOut_alaw.setInputIsPcm(false);

    waveIn_client.setPcm_bitsPerSample(16);
    waveIn_client.setPcm_numChannels(1);
    waveIn_client.setPcm_samplesPerSec(8000);
    codecIn_alaw.SetNonPcmFormat(
        callALawFormat(waveIn_client.pcm_samplesPerSec(), static_cast<uint16_t>(waveIn_client.pcm_numChannels())));
    waveIn_client.setIsFormatProvider(false);
    codecOut_alaw.SetNonPcmFormat(callALawFormat(8000, 1));

    ipClient.setProto(setup.tcpFlag == 1 ? unapt_TCP : unapt_UDP);
    ipClient.CallID = setup.id;
    ipClient.CallKEY = setup.key;
    ipClient.ClientPrio = static_cast<uint8_t>(CodecPriority(setup.prefCodec));
    // Without the iLBC plug-in the call speaks A-law from the start.
    ipClient.PreferredCodec = static_cast<uint8_t>(m_ilbcAvailable ? PreferredCodecChoice(setup.prefCodec) : 2);
    ipClient.ALawOnly = !m_ilbcAvailable;
    ipClient.setHost(setup.host);
    ipClient.setPort(setup.port);
    WireCodec(m_ilbcAvailable, false);
    // The A-law format set above was handed on to the link as its own. Linked again
    // (the chain is closed here), the iLBC encoder hands its record on last, as at rest,
    // and that is the record the link offers.
    codecIn_ilbc.RemoveConsumer(&ipClient);
    if (m_ilbcAvailable)
        codecIn_ilbc.AddConsumer(&ipClient);
}

bool TCallMedia::SetCapture(bool on)
{
    if (!on) {
        ++m_generation;
        waveIn_client.Close(kPipeTimeout);
        // The chain closes behind the capture; what a rewiring left outside it (the codec
        // of the other kind) or a failed open left open closes here.
        for (unavclInOutPipe *pipe : std::initializer_list<unavclInOutPipe *>{
                 &codecIn_ilbc, &codecIn_alaw, &ipClient, &codecOut_ilbc, &codecOut_alaw, &waveOut_client})
            pipe->Close(kPipeTimeout);
        // The link's threads ran on while it closed: what they handed over meanwhile
        // belongs to the ended call too.
        ++m_generation;
        return false;
    }
    waveIn_client.Open();
    return waveIn_client.active();
}

bool TCallMedia::LinkOpen()
{
    unavclInOutPipe *encoder = waveIn_client.consumer();
    return encoder && encoder->active() && ipClient.active();
}

void TCallMedia::SetMute(bool on) { ipClient.SetIdle(on); }

bool TCallMedia::Muted() const { return ipClient.Idle(); }

void TCallMedia::SetDevices(int recordingId, int playbackId)
{
    m_recordingId = recordingId;
    m_playbackId = playbackId;
    // An open device keeps its own until the next call.
    if (!waveIn_client.active() && !waveOut_client.active())
        applyDevices();
}

void TCallMedia::applyDevices()
{
    waveIn_client.setDeviceId(m_recordingId);
    waveOut_client.setDeviceId(m_playbackId);
}

bool TCallMedia::SendDtmf(int key)
{
    const int digit = DtmfForKey(key);
    if (digit < 0 || !ipClient.active())
        return false;
    ipClient.SendDtmf(digit);
    return true;
}

void TCallMedia::WireCodec(bool lowBandwidth, bool speex)
{
    // The encoder that leaves the chain is shut (alone, the link stays open) before the
    // new one is fed, so no frame it still holds follows the new codec's first packet.
    const auto feed = [this](TunavclWaveCodecDevice &encoder) {
        unavclInOutPipe *old = waveIn_client.consumer();
        if (old && old != &encoder)
            old->CloseAlone(kPipeTimeout);
        waveIn_client.setConsumer(&encoder);
    };
    switch (WireCodecChoice(lowBandwidth, speex)) {
    case CallCodecWiring::Unchanged: break;
    case CallCodecWiring::Ilbc:
        feed(codecIn_ilbc);
        ipClient.setConsumer(&codecOut_ilbc);
        break;
    case CallCodecWiring::ALaw:
        feed(codecIn_alaw);
        ipClient.setConsumer(&codecOut_alaw);
        break;
    }
    // A codec change after the call connected moves playback to the new decoder.
    if (PlaybackConnected())
        ConnectPlayback();
}

// Only the decoder the link feeds joins playback: the idle one is closed, and linking it
// as a second provider would hand playback its closed state and close playback again.
bool TCallMedia::ConnectPlayback()
{
    const bool ilbc = ipClient.consumer() == &codecOut_ilbc;
    TunavclWaveCodecDevice &decoder = ilbc ? codecOut_ilbc : codecOut_alaw;
    (ilbc ? codecOut_alaw : codecOut_ilbc).setConsumer(nullptr);
    decoder.setConsumer(&waveOut_client);
    return !decoder.active() || waveOut_client.active();
}

void TCallMedia::DisconnectPlayback()
{
    codecOut_ilbc.setConsumer(nullptr);
    codecOut_alaw.setConsumer(nullptr);
}

bool TCallMedia::PlaybackConnected()
{
    return codecOut_ilbc.consumer() == &waveOut_client || codecOut_alaw.consumer() == &waveOut_client;
}

void TCallMedia::ipClientCodecSelected(bool lowBandwidth, bool speex)
{
    handOver([this, lowBandwidth, speex] {
        if (OnCodecSelected)
            OnCodecSelected(lowBandwidth, speex);
    });
}

void TCallMedia::ipClientPacketEvent(const unavclReceivedPacket &packet)
{
    if (packet.header.command != cmd_inOutIPPacket_audio)
        return;
    if (m_audioPending.exchange(true))
        return;
    handOver([this] {
        m_audioPending.store(false);
        if (OnAudioPacket)
            OnAudioPacket();
    });
}

void TCallMedia::handOver(std::function<void()> fn)
{
    const uint32_t generation = m_generation.load();
    QPointer<TCallMedia> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation, fn = std::move(fn)] {
            if (self && self->m_generation.load() == generation)
                fn();
        },
        Qt::QueuedConnection);
}
