#pragma once
// The mixer backend under TObjMixerDevice: a list of mixers, one open at a time, whose
// playback and recording sides each have a master and source lines with volume and
// mute controls named by small integer ids. AlsaMixer and FakeMixer implement it.

#include <optional>
#include <poll.h>
#include <string>
#include <vector>

struct MixerLine {
    std::string name;
    int volumeControl = -1; // -1: the line has none
    int muteControl = -1;
};

struct MixerSide {
    MixerLine master;
    std::vector<MixerLine> sources;
    int selectedSource = -1; // recording: the line chosen as input
};

struct MixerVolume {
    long left = 0;
    long right = 0;
    long min = 0;
    long max = 0;
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;
    // Reads the system's list of mixers again: a card plugged in since joins it, one
    // taken out leaves it. The open mixer stays open when it is still there.
    virtual void rescan() {}
    virtual int mixerCount() = 0;
    virtual std::string mixerName(int index) = 0;
    // The preferred devices for calls; -1 when the system names none.
    virtual int defaultPlayback() = 0;
    virtual int defaultRecord() = 0;
    // Makes a mixer the open one; false (and none open) for a bad index or a failure.
    virtual bool open(int index) = 0;
    virtual int openIndex() const = 0;
    // The wave device id (-1 the default) that plays or records through a mixer.
    virtual std::optional<int> waveDeviceOf(int index, bool recording) = 0;
    // The open mixer's playback or recording side; nothing when it has none.
    virtual std::optional<MixerSide> side(bool recording) = 0;
    virtual std::optional<MixerVolume> readVolume(int control) = 0;
    // Sets both channels.
    virtual bool writeVolume(int control, long value) = 0;
    virtual std::optional<bool> readMute(int control) = 0;
    virtual bool writeMute(int control, bool muted) = 0;
    virtual bool selectRecordSource(int line) = 0;
    // Descriptors to watch for change notices of the open mixer; after one is readable,
    // takeChangedControls() reads the notices.
    virtual std::vector<pollfd> pollDescriptors() = 0;
    virtual std::vector<int> takeChangedControls() = 0;
};
