#pragma once
// What this process holds, for tests that repeat a piece of work many times and check
// that it leaves nothing behind.
//
// Qt's raster painting spreads a large fill over Qt's own thread pool, whose threads
// ("Thread (pooled)") stay half a minute after their last task, each holding one
// descriptor (its event loop's wake-up), and grow in number with the load. None of our
// code uses that pool: the counts below leave those threads and their descriptors out,
// so that a test neither waits on Qt's clock nor counts Qt's growth as a leak.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace process_counts {

inline size_t entries(const char *folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

inline size_t qtPoolThreads()
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "Thread (pooled)";
    }
    return count;
}

} // namespace process_counts

inline size_t ownThreads() { return process_counts::entries("/proc/self/task") - process_counts::qtPoolThreads(); }

inline size_t ownDescriptors()
{
    // A pooled thread just started may not have its descriptor yet.
    const size_t all = process_counts::entries("/proc/self/fd");
    const size_t pool = process_counts::qtPoolThreads();
    return all > pool ? all - pool : 0;
}
