// The kernel's PC-speaker event device.
#include "platform/audio/PcSpeaker.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
class EvdevSpeaker : public SpeakerBackend {
public:
    explicit EvdevSpeaker(int fd) : m_fd(fd) {}
    // The speaker is silenced before the descriptor is let go, so no tone outlives the object.
    ~EvdevSpeaker() override
    {
        tone(0);
        ::close(m_fd);
    }
    bool tone(int hz) override
    {
        input_event event{};
        event.type = EV_SND;
        event.code = SND_TONE;
        event.value = hz;
        ssize_t n;
        // The write is retried while a signal interrupts it. Anything but one whole event written
        // counts as refused.
        do {
            n = ::write(m_fd, &event, sizeof event);
        } while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(sizeof event);
    }

private:
    int m_fd;
};

bool PcSpeakerHasTone(int fd)
{
    unsigned long types = 0;
    // This asks first which event types the device has, then whether its sound events include
    // SND_TONE. A failing ioctl counts as no tone.
    if (::ioctl(fd, EVIOCGBIT(0, sizeof types), &types) < 0 || !(types & (1UL << EV_SND)))
        return false;
    unsigned long sounds = 0;
    if (::ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), &sounds) < 0)
        return false;
    return (sounds & (1UL << SND_TONE)) != 0;
}
} // namespace

std::unique_ptr<SpeakerBackend> openPcSpeaker(const std::string &inputDir)
{
    DIR *dir = ::opendir(inputDir.c_str());
    if (!dir)
        return nullptr;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names starting with "event" are kept, and they are tried in the order readdir
        // returned them.
        if (name.rfind("event", 0) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    for (const auto &name : names) {
        // The node is opened write-only and non-blocking, and a symbolic link is not followed. A
        // node this user cannot open is skipped.
        const int fd = ::open((inputDir + "/" + name).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st {};
        // The node must be a character device with the tone capability. The first match keeps its
        // descriptor, and every other node is closed.
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && PcSpeakerHasTone(fd))
            return std::make_unique<EvdevSpeaker>(fd);
        ::close(fd);
    }
    return nullptr;
}
