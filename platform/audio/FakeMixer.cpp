// The in-memory test mixer.
#include "platform/audio/FakeMixer.h"

#include <fcntl.h>
#include <unistd.h>

FakeMixer::NoticePipe::~NoticePipe()
{
    for (const int end : fd)
        if (end >= 0)
            ::close(end);
}

std::vector<pollfd> FakeMixer::pollDescriptors()
{
    // The pipe is made on first use; if pipe2 fails nothing is returned and the next call tries
    // again. The read end is non-blocking so draining can stop.
    if (m_notice.fd[0] < 0 && ::pipe2(m_notice.fd, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    return {pollfd{m_notice.fd[0], POLLIN, 0}};
}

void FakeMixer::notifyChanged(int control)
{
    changed.push_back(control);
    // Makes sure the pipe exists before the byte is written, even when no one has called
    // pollDescriptors yet.
    pollDescriptors();
    const char byte = 1;
    // Each notice adds one byte; the result of write is discarded.
    if (m_notice.fd[1] >= 0)
        (void)!::write(m_notice.fd[1], &byte, 1);
}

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
    // Both channels take the value, and each write is logged in writes for tests to check.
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
    // Unlike writeVolume, mute writes are not logged.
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
    // Only the chosen index changes; the lines' mute states in mutes are not touched.
    side.selectedSource = line;
    return true;
}

std::vector<int> FakeMixer::takeChangedControls()
{
    char drain[64];
    // Reads until the non-blocking pipe is empty, so the descriptor stops being readable once the
    // queue is handed over.
    while (m_notice.fd[0] >= 0 && ::read(m_notice.fd[0], drain, sizeof drain) > 0) {
    }
    std::vector<int> out;
    out.swap(changed);
    return out;
}
