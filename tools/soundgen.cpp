// Renders the program's sounds from their tone definitions in assets/sounds/:
//   soundgen <folder> <definition>...
// Each "<name>.tone" becomes "<folder>/<name>.wav"; a faulty definition stops the build.

#include "platform/FileIo.h"
#include "voice/sounds/ToneSound.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    // Needs the output folder and at least one definition; a usage error exits with 2, which keeps
    // it apart from 1 for a faulty definition.
    if (argc < 3) {
        std::fprintf(stderr, "usage: soundgen <folder> <definition>...\n");
        return 2;
    }
    int faults = 0;
    // A fault is counted and the loop goes on, so one run reports every faulty definition, not
    // just the first.
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path source(argv[i]);
        const std::optional<std::string> text = platform::readFile(source.string(), 1 << 20);
        // This text is printed when the file gives no text at all; it is also handed to
        // ParseToneDefinition along with the text.
        std::string error = "cannot be read";
        const auto segments = text ? ParseToneDefinition(*text, error) : std::nullopt;
        if (!segments) {
            std::fprintf(stderr, "soundgen: %s: %s\n", argv[i], error.c_str());
            ++faults;
            continue;
        }
        const auto wav = RenderToneWav(*segments);
        // The output name comes from the definition's stem alone, so "assets/sounds/ring.tone"
        // with folder "out" becomes "out/ring.wav".
        const auto target = std::filesystem::path(argv[1]) / (source.stem().string() + ".wav");
        if (!platform::writeFileAtomically(target.string(), std::string(wav.begin(), wav.end()), 0644, &error)) {
            std::fprintf(stderr, "soundgen: %s: %s\n", target.c_str(), error.c_str());
            ++faults;
        }
    }
    return faults ? 1 : 0;
}
