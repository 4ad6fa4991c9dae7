#pragma once
// The mixer backend over ALSA's simple mixer: "default" first, then the PCM of a desktop
// sound server (PipeWire's, PulseAudio's) where ALSA lists one, then each sound card, as
// the system lists them when made and at each rescan.
// The playback side is "Master" with the other playback elements as its lines (mute from
// their playback switches); the recording side is "Capture" with the capture elements as
// lines, the input being the one whose capture switch is on. A side that has its master
// alone (a sound server's mixer: "Master" and "Capture") has the master as its one line.
// Control ids are element index x 4 + kind.

#include "platform/audio/MixerBackend.h"

#include <memory>

struct AlsaMixerState;

class AlsaMixer : public MixerBackend {
public:
    AlsaMixer();
    ~AlsaMixer() override;
    AlsaMixer(const AlsaMixer &) = delete;
    AlsaMixer &operator=(const AlsaMixer &) = delete;

    void rescan() override;
    int mixerCount() override;
    std::string mixerName(int index) override;
    int defaultPlayback() override { return -1; }
    int defaultRecord() override { return -1; }
    bool open(int index) override;
    int openIndex() const override;
    std::optional<int> waveDeviceOf(int index, bool recording) override;
    std::optional<MixerSide> side(bool recording) override;
    std::optional<MixerVolume> readVolume(int control) override;
    bool writeVolume(int control, long value) override;
    std::optional<bool> readMute(int control) override;
    bool writeMute(int control, bool muted) override;
    bool selectRecordSource(int line) override;
    std::vector<pollfd> pollDescriptors() override;
    std::vector<int> takeChangedControls() override;

private:
    std::unique_ptr<AlsaMixerState> m_state;
};
