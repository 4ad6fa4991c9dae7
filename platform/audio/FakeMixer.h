#pragma once
// The test mixer: mixers described in a table, volumes and mutes kept in memory, change
// notices queued by the test (notifyChanged also makes the notice descriptor readable).

#include "platform/audio/MixerBackend.h"

#include <map>

class FakeMixer : public MixerBackend {
public:
    struct Mixer {
        std::string name;
        std::optional<MixerSide> playback;
        std::optional<MixerSide> recording;
    };
    std::vector<Mixer> mixers;
    int preferredPlayback = -1;
    int preferredRecord = -1;
    // Per control id: volume (with its range) and mute state.
    std::map<int, MixerVolume> volumes;
    std::map<int, bool> mutes;
    std::map<std::pair<int, bool>, int> waveDevices; // (mixer, recording) -> wave device
    std::vector<int> changed;
    std::vector<std::pair<int, long>> writes;
    int opens = 0;

    // Queues a change notice of a control and wakes whoever watches pollDescriptors().
    void notifyChanged(int control);

    int mixerCount() override { return static_cast<int>(mixers.size()); }
    std::string mixerName(int index) override;
    int defaultPlayback() override { return preferredPlayback; }
    int defaultRecord() override { return preferredRecord; }
    bool open(int index) override;
    int openIndex() const override { return m_open; }
    std::optional<int> waveDeviceOf(int index, bool recording) override
    {
        const auto it = waveDevices.find({index, recording});
        return it == waveDevices.end() ? std::nullopt : std::optional<int>(it->second);
    }
    std::optional<MixerSide> side(bool recording) override;
    std::optional<MixerVolume> readVolume(int control) override;
    bool writeVolume(int control, long value) override;
    std::optional<bool> readMute(int control) override;
    bool writeMute(int control, bool muted) override;
    bool selectRecordSource(int line) override;
    // One descriptor, readable while notifyChanged's notices wait.
    std::vector<pollfd> pollDescriptors() override;
    std::vector<int> takeChangedControls() override;

private:
    int m_open = -1;
    // The notice pipe; a copy of the mixer gets a pipe of its own when it needs one.
    struct NoticePipe {
        int fd[2] = {-1, -1};
        NoticePipe() = default;
        NoticePipe(const NoticePipe &) {}
        NoticePipe &operator=(const NoticePipe &) { return *this; }
        ~NoticePipe();
    };
    NoticePipe m_notice;
};
