#pragma once
// The PC speaker as the kernel offers it: an input event device with the EV_SND/SND_TONE
// capability (the pcspkr driver), used when this user may write to it. No port access
// and no root: without such a device there is no speaker.

#include <memory>
#include <string>

class SpeakerBackend {
public:
    virtual ~SpeakerBackend() = default;
    // Starts a tone of hz, or ends it with 0. False when the device refused.
    virtual bool tone(int hz) = 0;
};

// The first writable tone device among inputDir's "event*" nodes; null when none.
std::unique_ptr<SpeakerBackend> openPcSpeaker(const std::string &inputDir = "/dev/input");
