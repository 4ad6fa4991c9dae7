// Fuzz target: the branding archive's reader on any file. Opening and reading every
// member either succeeds within the cap or reports one of its errors; nothing is read
// outside the file, and what it lists it can look up.
#include "platform/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kCap = 1 << 20;

// The reader takes a path: the input goes into one in-memory file, reused each run.
const std::string &inputPath(int &fd)
{
    static int memory = ::memfd_create("zip-fuzz", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(memory);
    fd = memory;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = -1;
    const std::string &path = inputPath(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();

    platform::ZipReader reader;
    platform::ZipError error = platform::ZipError::None;
    if (!reader.open(path, &error)) {
        if (error != platform::ZipError::NotAnArchive || reader.isOpen())
            __builtin_trap();
        return 0;
    }
    for (const std::string &name : reader.memberNames()) {
        if (!reader.contains(name))
            __builtin_trap();
        const std::optional<std::string> bytes = reader.read(name, kCap, &error);
        if (bytes.has_value() != (error == platform::ZipError::None) || (bytes && bytes->size() > kCap)
            || error == platform::ZipError::NoSuchMember || error == platform::ZipError::CannotOpen)
            __builtin_trap();
    }
    return 0;
}
