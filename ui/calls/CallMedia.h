#pragma once
// The media chain of the main window's calls: capture, the iLBC and A-law encoders, the
// link to the media server, the two decoders and playback. Call control sets it up for
// each call, opens and closes the capture side (which opens and closes the chain behind
// it), rewires the codecs when the link reports the negotiated one and connects playback
// once the call is connected. The link's two events come on its receive thread; only the
// packet's command byte is looked at there, and both are handed to the main thread in
// order and dropped once the call they belong to has ended.

#include "voice/net/IpStream.h"
#include "voice/pipes/WaveComponents.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Scheduler;
class WaveBackend;

class TCallMedia : public QObject {
    Q_OBJECT
public:
    // What the server named for one call (events 5 and 12) and the codec setting.
    struct Setup {
        bool numberCall = false;
        int tcpFlag = 0; // 1 TCP; anything else UDP
        std::string host;
        std::string port;
        int32_t id = 0;
        int32_t key = 0;
        int prefCodec = 0;
    };

    // backend null: the process's default wave backend.
    TCallMedia(Scheduler &scheduler, std::shared_ptr<WaveBackend> backend, QObject *parent = nullptr);
    ~TCallMedia() override;

    // Buffer counts, formats and the link's call parameters, then the codec wiring for
    // iLBC (A-law when the iLBC plug-in cannot be loaded). The pipes stay closed.
    void Prepare(const Setup &setup);
    // Opens (true) or closes the capture pipe and the chain behind it; true when the
    // capture pipe is active afterwards.
    bool SetCapture(bool on);
    // Whether the capture pipe is active.
    bool CaptureActive() { return waveIn_client.active(); }
    // Whether what the open capture feeds, its encoder and the link, opened with it.
    bool LinkOpen();
    void SetMute(bool on);
    bool Muted() const;
    // The capture and playback devices of calls (-1 the default); a running call keeps
    // the devices it opened.
    void SetDevices(int recordingId, int playbackId);
    // The key as a DTMF digit on an active link; false when nothing was sent.
    bool SendDtmf(int key);
    void WireCodec(bool lowBandwidth, bool speex);
    // Playback joins both decoders (the call is connected) or leaves them. False when the
    // playback device did not open for a running decoder.
    bool ConnectPlayback();
    void DisconnectPlayback();
    bool PlaybackConnected();
    // Packets the link received since it was opened.
    uint64_t PacketsReceived() const { return ipClient.packetsReceived(); }
    bool LinkActive() { return ipClient.active(); }
    bool IlbcAvailable() const { return m_ilbcAvailable; }

    // Main thread: the codec the link negotiated; an audio packet arrived (at most one
    // waiting at a time).
    std::function<void(bool lowBandwidth, bool speex)> OnCodecSelected;
    std::function<void()> OnAudioPacket;
    // Main thread: the link went down under the call (the media server closed it, or the
    // network failed it); not for a close of the call's own.
    std::function<void()> OnLinkLost;

    TunavclWaveInDevice waveIn_client;
    TunavclWaveCodecDevice codecIn_ilbc;
    TunavclWaveCodecDevice codecIn_alaw;
    TunavclIPOutStream ipClient;
    TunavclWaveCodecDevice codecOut_ilbc;
    TunavclWaveCodecDevice codecOut_alaw;
    TunavclWaveOutDevice waveOut_client;

private:
    void ipClientCodecSelected(bool lowBandwidth, bool speex);
    void ipClientPacketEvent(const unavclReceivedPacket &packet);
    // Runs fn on the main thread unless the call of this generation has ended by then.
    void handOver(std::function<void()> fn);

    void applyDevices();

    bool m_ilbcAvailable = false;
    int m_recordingId = -1;
    int m_playbackId = -1;
    std::atomic<uint32_t> m_generation{0};
    std::atomic<bool> m_audioPending{false};
};
