// libFuzzer target for playing a WAV file: the sound-event player from the file to the
// device's buffers (on the hand-driven fake backend), and the voice-mail chain's reader
// and resampler set up for the file's format. Any allocation sized from a header's claim
// shows as a stall or an out-of-memory, any read past the input as a find.
#include "platform/audio/FakeAudio.h"
#include "tests/support/FuzzScheduler.h"
#include "voice/devices/SoftwareDevices.h"
#include "voice/sounds/Audio.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A folder of this run's own, removed when the run ends.
struct FuzzFolderOwner {
    std::string path;
    FuzzFolderOwner()
    {
        char name[] = "/tmp/zelvo-soundfuzz-XXXXXX";
        path = ::mkdtemp(name) ? name : "";
    }
    ~FuzzFolderOwner()
    {
        if (path.empty())
            return;
        for (const char *leaf : {"/sound.wav", "/queue/PLAY.TMP"})
            std::remove((path + leaf).c_str());
        ::rmdir((path + "/queue").c_str());
        ::rmdir(path.c_str());
    }
};

const std::string &FuzzFolder()
{
    static const FuzzFolderOwner folder;
    return folder.path;
}

void PlayThroughThePlayer(const std::string &path)
{
    FakeAudio fake;
    FuzzScheduler scheduler;
    TAudio audio(fake, scheduler, FuzzFolder());
    audio.Player().TempDir = FuzzFolder() + "/queue";
    audio.Player().Wave_From = TwWave::icFile;
    audio.Player().Wave_Name = path;
    audio.Player().Play();
    for (int completions = 0; completions < 64; ++completions) {
        scheduler.runPosted();
        auto *stream = fake.stream(WaveDirection::Playback);
        if (!stream || !stream->completeAt(0))
            break;
    }
    audio.Player().Stop();
    scheduler.runPosted();
}

void SetUpTheVoiceMailChain(const std::string &path)
{
    unaRiffStream reader(path, nullptr);
    if (reader.status() != 0)
        return;
    const WaveFormat format = reader.dstFormat();
    unaWaveResampler resampler(false, 5);
    resampler.setResampleFormat(false, 44100, 16, 2);
    resampler.setResampleFormat(true, format.samplesPerSec, format.bitsPerSample, format.channels);
    // The reader sizes its buffers when it opens; it plays nothing here.
    if (reader.open() == 0)
        reader.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (FuzzFolder().empty())
        return 0;
    const std::string path = FuzzFolder() + "/sound.wav";
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;
    PlayThroughThePlayer(path);
    SetUpTheVoiceMailChain(path);
    return 0;
}
