// The in-memory test mixer.
#include "platform/audio/FakeMixer.h"

std::string FakeMixer::mixerName(int index)
{
    return index >= 0 && index < mixerCount() ? mixers[static_cast<size_t>(index)].name : std::string();
}

bool FakeMixer::open(int index)
{
    ++opens;
    m_open = index >= 0 && index < mixerCount() ? index : -1;
    return m_open >= 0;
}

std::optional<MixerSide> FakeMixer::side(bool recording)
{
    if (m_open < 0)
        return std::nullopt;
    auto &mixer = mixers[static_cast<size_t>(m_open)];
    return recording ? mixer.recording : mixer.playback;
}

std::optional<MixerVolume> FakeMixer::readVolume(int control)
{
    const auto it = volumes.find(control);
    if (m_open < 0 || it == volumes.end())
        return std::nullopt;
    return it->second;
}

bool FakeMixer::writeVolume(int control, long value)
{
    const auto it = volumes.find(control);
    if (m_open < 0 || it == volumes.end())
        return false;
    it->second.left = it->second.right = value;
    writes.emplace_back(control, value);
    return true;
}

std::optional<bool> FakeMixer::readMute(int control)
{
    const auto it = mutes.find(control);
    if (m_open < 0 || it == mutes.end())
        return std::nullopt;
    return it->second;
}

bool FakeMixer::writeMute(int control, bool muted)
{
    const auto it = mutes.find(control);
    if (m_open < 0 || it == mutes.end())
        return false;
    it->second = muted;
    return true;
}

bool FakeMixer::selectRecordSource(int line)
{
    if (m_open < 0 || !mixers[static_cast<size_t>(m_open)].recording)
        return false;
    auto &side = *mixers[static_cast<size_t>(m_open)].recording;
    if (line < 0 || line >= static_cast<int>(side.sources.size()))
        return false;
    side.selectedSource = line;
    return true;
}

std::vector<int> FakeMixer::takeChangedControls()
{
    std::vector<int> out;
    out.swap(changed);
    return out;
}
