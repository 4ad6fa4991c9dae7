#pragma once
// The mixer model of the main window: lists the mixers, selects a playback and a
// recording mixer, sets their master volumes and mutes, and reports volume changes
// through OnVolumeChanged. The backend's poll descriptors are watched by the window,
// which calls HandleMixerNotices when one is readable.

#include "platform/audio/MixerBackend.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class TObjMixerDevice {
public:
    // (mixer index, watch 0..3, volume 0..100)
    using TVolumeEvent = std::function<void(int dev, int line, int volume)>;

    explicit TObjMixerDevice(MixerBackend &backend);

    // Reads the system's mixers again (MixerBackend::rescan) and their names.
    void RefreshMixerNames();
    void ReadDefaultDevices();
    int IndexOfMixer(const std::string &name);
    // The wave device of the selected mixer; -3 none belongs to it; -2 no mixer open.
    int SelectMixer(int index, bool isRecording);
    // The wave device of a mixer without selecting it; -1 (the default) when it has none.
    int WaveDeviceOf(int index, bool isRecording);
    // The mixer of the default wave device; -1 when no mixer is the default's.
    int DefaultMixerIndex(bool isRecording);
    // Whether a mixer is the default wave device's own.
    bool IsDefaultDevice(int index, bool isRecording);
    void SelectOutMixer(int index);
    void SelectInMixer(int index);
    std::string GetOutMixerName();
    bool HasInLines() const { return !m_inLines.empty(); }
    bool HasOutLines() const { return !m_outLines.empty(); }
    int MixerCount() const { return m_backend.mixerCount(); }
    const std::vector<std::string> &MixerNames() const { return m_mixerNames; }
    int DefVoicePlayback() const { return m_defPlayback; }
    int DefVoiceRecord() const { return m_defRecord; }

    // Writing sets the mixer; reading gives 0 (current volumes come by OnVolumeChanged).
    int OutVolume() const { return 0; }
    int InVolume() const { return 0; }
    void SetOutVolume(int percent);
    void SetInVolume(int percent);
    bool SpeakerMuted() const { return m_speakerMuted; }
    bool MicMuted() const { return m_micMuted; }
    void SetSpeakerMuted(bool muted);
    void SetMicMuted(bool muted);

    void ControlChanged(int controlId);
    // Reads the backend's pending change notices and reports each control.
    void HandleMixerNotices();
    std::vector<pollfd> PollDescriptors() { return m_backend.pollDescriptors(); }

    TVolumeEvent OnVolumeChanged;

    // min + percent x (max - min) / 100, multiplied first so small ranges keep their steps.
    static long ScaleVolume(long min, long max, int percent);
    // 100 x (value - min) / (max - min), rounded; 0 for an empty range.
    static int VolumePercent(long value, long min, long max);

private:
    struct Watch {
        bool recording = false;
        int source = -1; // -1: the side's master
        int control = -1;
        bool notify = false;
        bool available = false;
    };

    void ReadMixerNames();
    bool OpenMixer(int index);
    void SetWatch(int watch, bool recording, int source, bool lineRequired);
    void ReadSpeakerMute();
    void ReadMicMute();
    void SetLineVolume(int mixer, int watch, int percent);

    MixerBackend &m_backend;
    std::vector<std::string> m_mixerNames;
    int m_defPlayback = -1;
    int m_defRecord = -1;
    int m_outMixer = -1;
    int m_inMixer = -1;
    std::vector<std::string> m_outLines;
    std::vector<std::string> m_inLines;
    int m_inSource = -1;
    int m_speakerMuteControl = -1;
    int m_micMuteControl = -1;
    bool m_speakerMuteAvailable = false;
    bool m_micMuteAvailable = false;
    bool m_speakerMuted = false;
    bool m_micMuted = false;
    std::array<Watch, 4> m_watches{};
};
