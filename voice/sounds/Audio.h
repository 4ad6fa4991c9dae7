#pragma once
// The sound-event player: TAudio owns a TPlayer that queues WAV sounds into "PLAY.TMP"
// and plays them through a WaveBackend with four rotating buffers. Device completions
// come back on the audio thread and are handed to the main thread through the Scheduler;
// everything else runs on the main thread.

#include "core/runtime/Scheduler.h"
#include "platform/audio/WaveBackend.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAudio;

enum class TBPS { _8, _16 };
enum class TChannels { Mono, Stereo };
enum class TwWave { icFile, icResource };

class TAudioSettings {
public:
    static constexpr uint32_t kBufferSamples = 8192;
    static constexpr int kBufferCount = 4;

    explicit TAudioSettings(TAudio &owner) : m_owner(owner) {}
    virtual ~TAudioSettings() = default;

    TBPS BitsPerSample() const { return m_bits; }
    TChannels Channels() const { return m_channels; }
    uint16_t SampleRate() const { return m_rate; }
    // With the owner's SeparateCtrls these change this object, else the owner's player.
    void SetBitsPerSample(TBPS value);
    void SetChannels(TChannels value);
    void SetSampleRate(uint16_t value);

    uint16_t BlockAlign() const;
    uint32_t BufferBytes() const { return kBufferSamples * BlockAlign(); }
    bool HasBuffers() const { return m_allocated; }
    WavePcmSpec PcmFormat() const;

    // Frees and makes again the four buffers for the current format.
    void AllocateBuffers();
    void FreeBuffers();

protected:
    TAudioSettings &Target();

    TAudio &m_owner;
    TBPS m_bits = TBPS::_8;
    TChannels m_channels = TChannels::Mono;
    uint16_t m_rate = 11025;
    bool m_allocated = false;
    std::array<std::vector<uint8_t>, kBufferCount> m_buffers;
    std::array<WaveBufferHeader, kBufferCount> m_headers;
};

class TPlayer : public TAudioSettings {
public:
    explicit TPlayer(TAudio &owner);
    ~TPlayer() override;
    TPlayer(const TPlayer &) = delete;
    TPlayer &operator=(const TPlayer &) = delete;

    TwWave Wave_From = TwWave::icResource;
    std::string Wave_Name;
    std::string TempDir;

    void Play();
    void Stop();

    bool IsOpen() const { return m_stream != nullptr; }
    bool IsPlaying() const { return m_playing; }
    // Sounds waiting for the device to close (a format change or a stop under way).
    size_t PendingCount() const { return m_pending.size(); }
    std::string QueueFilePath() const;

private:
    struct Sound {
        TBPS bits;
        TChannels channels;
        uint16_t rate;
        std::vector<uint8_t> data;
    };
    enum class Phase { Idle, Playing, Draining, Stopping };

    bool LoadSound(Sound &sound);
    bool MatchesFormat(const Sound &sound) const;
    void ApplyFormat(const Sound &sound);
    void QueueSound(Sound &sound);
    void StartPending();
    bool OpenDevice();
    bool OpenQueueFile();
    void DropQueueFile();
    void FillBuffer();
    void OnBufferDone();
    void StartWaitLimit();
    void CloseDevice();

    std::unique_ptr<WaveStream> m_stream;
    int m_queueFd = -1;
    uint64_t m_readPos = 0;
    uint64_t m_writePos = 0;
    int m_nextFill = 0;
    int m_queued = 0;
    uint64_t m_run = 0;
    bool m_playing = false;
    Phase m_phase = Phase::Idle;
    bool m_formatSaved = false;
    TBPS m_savedBits = TBPS::_8;
    TChannels m_savedChannels = TChannels::Mono;
    uint16_t m_savedRate = 11025;
    std::deque<Sound> m_pending;
    std::unique_ptr<Scheduler::Timer> m_waitLimit;
    // Posted completions check this before touching the player.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class TAudio {
public:
    // Stop and the wait for a format change give the device this long to return its
    // buffers; after it the device is closed anyway.
    static constexpr int kWaitLimitMs = 2000;

    // resourceDir holds the program's sounds, "<name>.wav".
    TAudio(WaveBackend &backend, Scheduler &scheduler, std::string resourceDir);
    ~TAudio();
    TAudio(const TAudio &) = delete;
    TAudio &operator=(const TAudio &) = delete;

    int AudioDeviceID() const { return m_deviceId; }
    // 10 and above mean the default device (-1).
    void SetAudioDeviceID(int id);
    bool SeparateCtrls = false;
    TPlayer &Player() { return *m_player; }

    std::function<void(TAudio &)> OnBufferPlayed;
    std::function<void(TAudio &)> OnPlayed;
    // The output device did not open for a sound (LastError says why); on the thread
    // that asked to play.
    std::function<void(TAudio &)> OnOpenFailed;

    const std::string &LastError() const { return m_lastError; }
    const std::string &ResourceDir() const { return m_resourceDir; }

private:
    friend class TPlayer;
    friend class TAudioSettings;

    WaveBackend &m_backend;
    Scheduler &m_scheduler;
    std::string m_resourceDir;
    int m_deviceId = -1;
    std::string m_lastError;
    std::unique_ptr<TPlayer> m_player;
};
