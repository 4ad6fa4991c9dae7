// Mixer selection, watches, volumes and mutes over a MixerBackend.
#include "voice/sounds/ObjMixerDevice.h"

#include <algorithm>
#include <cmath>

// The default devices and the mixer name list are read at construction.
TObjMixerDevice::TObjMixerDevice(MixerBackend &backend) : m_backend(backend) { ReadMixerNames(); }

long TObjMixerDevice::ScaleVolume(long min, long max, int percent)
{
    percent = std::clamp(percent, 0, 100);
    // Percent is clamped and mapped linearly onto the range, computed in long long before
    // dividing. For example, min 0, max 65535 and 50 give 32767.
    return min + static_cast<long>(static_cast<long long>(percent) * (max - min) / 100);
}

int TObjMixerDevice::VolumePercent(long value, long min, long max)
{
    // An empty or inverted range reads as 0 percent.
    if (max <= min)
        return 0;
    // Rounds to nearest; for example, 32767 in 0..65535 is 49.9992, reported as 50.
    return static_cast<int>(std::lround(100.0 * double(value - min) / double(max - min)));
}

void TObjMixerDevice::ReadDefaultDevices()
{
    m_defPlayback = m_backend.defaultPlayback();
    m_defRecord = m_backend.defaultRecord();
}

void TObjMixerDevice::ReadMixerNames()
{
    ReadDefaultDevices();
    m_mixerNames.clear();
    for (int i = 0; i < m_backend.mixerCount(); ++i)
        m_mixerNames.push_back(m_backend.mixerName(i));
}

void TObjMixerDevice::RefreshMixerNames()
{
    // The old list is kept to find where the selected mixers went after the rescan.
    const std::vector<std::string> before = m_mixerNames;
    m_backend.rescan();
    ReadMixerNames();
    if (m_mixerNames == before)
        return;
    // The selected mixers follow their names to their new places; one that is gone leaves
    // its side unselected.
    const auto now = [&](int index) {
        if (index < 0 || index >= static_cast<int>(before.size()))
            return -1;
        const auto at = std::find(m_mixerNames.begin(), m_mixerNames.end(), before[static_cast<size_t>(index)]);
        return at == m_mixerNames.end() ? -1 : static_cast<int>(at - m_mixerNames.begin());
    };
    // Both new positions are found before either selection runs, since selecting opens a different
    // mixer.
    const int out = now(m_outMixer);
    const int in = now(m_inMixer);
    // Reselection happens only when the position changed; for example, a mixer that moved from 2
    // to 1 gets SelectOutMixer(1).
    if (out != m_outMixer)
        SelectOutMixer(out);
    if (in != m_inMixer)
        SelectInMixer(in);
}

int TObjMixerDevice::IndexOfMixer(const std::string &name)
{
    ReadDefaultDevices();
    for (int i = 0; i < m_backend.mixerCount(); ++i)
        if (m_backend.mixerName(i) == name)
            return i;
    // An unknown name falls back to the backend's default playback index.
    return m_defPlayback;
}

bool TObjMixerDevice::OpenMixer(int index)
{
    if (m_backend.openIndex() == index && index >= 0)
        return true;
    return m_backend.open(index);
}

int TObjMixerDevice::SelectMixer(int index, bool isRecording)
{
    if (isRecording)
        SelectInMixer(index);
    else
        SelectOutMixer(index);
    const int open = m_backend.openIndex();
    // -2 means no mixer is open or the chosen side was not selected; -3 means the backend reports
    // no wave device.
    if (open < 0 || (isRecording ? m_inMixer : m_outMixer) < 0)
        return -2;
    return m_backend.waveDeviceOf(open, isRecording).value_or(-3);
}

int TObjMixerDevice::WaveDeviceOf(int index, bool isRecording)
{
    if (index < 0 || index >= m_backend.mixerCount())
        return -1;
    return m_backend.waveDeviceOf(index, isRecording).value_or(-1);
}

int TObjMixerDevice::DefaultMixerIndex(bool isRecording)
{
    for (int i = 0; i < m_backend.mixerCount(); ++i)
        if (IsDefaultDevice(i, isRecording))
            return i;
    return -1;
}

bool TObjMixerDevice::IsDefaultDevice(int index, bool isRecording)
{
    // Only an explicit -1 from the backend counts; an empty result does not.
    return index >= 0 && index < m_backend.mixerCount() && m_backend.waveDeviceOf(index, isRecording) == -1;
}

void TObjMixerDevice::SelectOutMixer(int index)
{
    m_outLines.clear();
    std::optional<MixerSide> side;
    if (index >= 0 && index < m_backend.mixerCount() && OpenMixer(index))
        side = m_backend.side(false);
    // The side is left unselected if the index is out of range, the mixer fails to open or the
    // backend has no output side.
    m_outMixer = side ? index : -1;
    // Watch 0 is the output master and watch 2 the input master; watches 1 and 3 follow a line.
    SetWatch(0, false, -1, false);
    if (!side) {
        ReadSpeakerMute();
        return;
    }
    for (const auto &line : side->sources)
        m_outLines.push_back(line.name.empty() ? "<Untitled Line>" : line.name);
    ReadSpeakerMute();
}

void TObjMixerDevice::SelectInMixer(int index)
{
    m_inLines.clear();
    m_inSource = -1;
    std::optional<MixerSide> side;
    if (index >= 0 && index < m_backend.mixerCount() && OpenMixer(index))
        side = m_backend.side(true);
    m_inMixer = side ? index : -1;
    SetWatch(2, true, -1, false);
    if (side) {
        for (const auto &line : side->sources)
            m_inLines.push_back(line.name.empty() ? "<Untitled Line>" : line.name);
        m_inSource = side->selectedSource;
    }
    ReadMicMute();
}

std::string TObjMixerDevice::GetOutMixerName()
{
    if (m_outMixer < 0)
        return {};
    return m_backend.mixerName(m_outMixer);
}

void TObjMixerDevice::SetWatch(int index, bool recording, int source, bool lineRequired)
{
    auto &watch = m_watches[static_cast<size_t>(index)];
    // Each call clears the watch first, so a failed lookup leaves it unavailable.
    watch = Watch{recording, source, -1, true, false};
    const int mixer = recording ? m_inMixer : m_outMixer;
    if (mixer >= 0 && OpenMixer(mixer)) {
        if (const auto side = m_backend.side(recording)) {
            if (source < 0)
                watch.control = side->master.volumeControl;
            else if (source < static_cast<int>(side->sources.size()))
                watch.control = side->sources[static_cast<size_t>(source)].volumeControl;
        }
    }
    // A master control (source -1) does not count when a line is required.
    watch.available = watch.control >= 0 && (source >= 0 || !lineRequired);
    // An available watch reports its volume at once; an unavailable one reports 0 for its slot.
    if (watch.available)
        ControlChanged(watch.control);
    else if (OnVolumeChanged)
        OnVolumeChanged(m_backend.openIndex(), index, 0);
}

void TObjMixerDevice::ReadSpeakerMute()
{
    // Watch 1 follows the first output line; with no lines it gets -1, which the required line
    // makes unavailable.
    SetWatch(1, false, m_outLines.empty() ? -1 : 0, true);
    m_speakerMuteControl = -1;
    if (m_outMixer >= 0 && OpenMixer(m_outMixer))
        if (const auto side = m_backend.side(false); side && !side->sources.empty())
            m_speakerMuteControl = side->sources[0].muteControl;
    m_speakerMuteAvailable = m_speakerMuteControl >= 0;
    if (m_speakerMuteAvailable)
        ControlChanged(m_speakerMuteControl);
    else
        m_speakerMuted = true;
}

void TObjMixerDevice::ReadMicMute()
{
    const bool valid = m_inSource >= 0 && m_inSource < static_cast<int>(m_inLines.size());
    SetWatch(3, true, valid ? m_inSource : -1, true);
    m_micMuteControl = -1;
    if (valid && m_inMixer >= 0 && OpenMixer(m_inMixer)) {
        // The backend's recording input is switched to the chosen line before its mute control is
        // read.
        m_backend.selectRecordSource(m_inSource);
        if (const auto side = m_backend.side(true))
            m_micMuteControl = side->sources[static_cast<size_t>(m_inSource)].muteControl;
    }
    m_micMuteAvailable = m_micMuteControl >= 0;
    if (m_micMuteAvailable)
        ControlChanged(m_micMuteControl);
    else
        m_micMuted = false;
}

void TObjMixerDevice::ControlChanged(int controlId)
{
    if (controlId < 0)
        return;
    // Line watches are checked before master watches; a control shared by several watches is
    // reported for the first match only.
    for (const int index : {3, 1, 2, 0}) {
        auto &watch = m_watches[static_cast<size_t>(index)];
        if (!watch.available || watch.control != controlId)
            continue;
        const int mixer = watch.recording ? m_inMixer : m_outMixer;
        if (mixer < 0 || !OpenMixer(mixer))
            return;
        // notify is false while the volume is read, and SetLineVolume does nothing in that window.
        watch.notify = false;
        const auto volume = m_backend.readVolume(controlId);
        watch.notify = true;
        if (!volume)
            return;
        // The mean of the two channels, counted from the control's minimum.
        const long mean = (volume->left + volume->right) / 2;
        if (OnVolumeChanged)
            OnVolumeChanged(mixer, index, VolumePercent(mean, volume->min, volume->max));
        return;
    }
    if (m_micMuteAvailable && controlId == m_micMuteControl && OpenMixer(m_inMixer)) {
        // While the mute is read, availability is cleared, so SetMicMuted refuses during it.
        m_micMuteAvailable = false;
        m_micMuted = m_backend.readMute(controlId).value_or(false);
        m_micMuteAvailable = true;
        return;
    }
    if (m_speakerMuteAvailable && controlId == m_speakerMuteControl && OpenMixer(m_outMixer)) {
        m_speakerMuteAvailable = false;
        m_speakerMuted = m_backend.readMute(controlId).value_or(false);
        m_speakerMuteAvailable = true;
        return;
    }
    // Otherwise the recording input may have moved to another line.
    if (m_inMixer >= 0 && OpenMixer(m_inMixer))
        if (const auto side = m_backend.side(true); side && side->selectedSource >= 0
                                                    && side->selectedSource < static_cast<int>(m_inLines.size())
                                                    && side->selectedSource != m_inSource) {
            m_inSource = side->selectedSource;
            ReadMicMute();
        }
}

void TObjMixerDevice::HandleMixerNotices()
{
    // Every control the backend reports as changed is processed in turn.
    for (const int control : m_backend.takeChangedControls())
        ControlChanged(control);
}

void TObjMixerDevice::SetLineVolume(int mixer, int index, int percent)
{
    if (mixer < 0 || !OpenMixer(mixer))
        return;
    const auto &watch = m_watches[static_cast<size_t>(index)];
    if (!watch.notify || watch.control < 0)
        return;
    // The range is read fresh from the control each time, so the percent maps onto its current
    // bounds.
    if (const auto volume = m_backend.readVolume(watch.control))
        m_backend.writeVolume(watch.control, ScaleVolume(volume->min, volume->max, percent));
}

// The output master volume is watch 0 and the input master volume is watch 2.
void TObjMixerDevice::SetOutVolume(int percent) { SetLineVolume(m_outMixer, 0, percent); }
void TObjMixerDevice::SetInVolume(int percent) { SetLineVolume(m_inMixer, 2, percent); }

void TObjMixerDevice::SetSpeakerMuted(bool muted)
{
    if (!m_speakerMuteAvailable || m_outMixer < 0 || !OpenMixer(m_outMixer))
        return;
    // The cached mute state changes only when the backend write succeeds.
    if (m_backend.writeMute(m_speakerMuteControl, muted))
        m_speakerMuted = muted;
}

void TObjMixerDevice::SetMicMuted(bool muted)
{
    if (!m_micMuteAvailable || m_inMixer < 0 || !OpenMixer(m_inMixer))
        return;
    if (m_backend.writeMute(m_micMuteControl, muted))
        m_micMuted = muted;
}
