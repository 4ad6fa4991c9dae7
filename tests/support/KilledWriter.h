#pragma once
// A writer killed mid-way: a child process runs writeOnce over and over until the
// parent sees enough written, then gets SIGKILL at whatever point it has reached.
//
//   ASSERT_TRUE(killWriterWhen([&] { store.Save(); }, [&] { return linesIn(file) >= 20; }));
//
// A writer that appends can outrun a parent that is slow to look (a loaded machine):
// the parent looks at the file's size, which costs the same however large it grew, and
// the writer stops after a bounded number of writes and waits for its kill, so that the
// file stays small enough to be read back whole.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// True when written held before the time was up; the child is gone either way. A child
// forked from a process with other threads can hang on a lock one of them held at the
// fork (the allocator's, say): a child that gets nowhere for a third of the time is
// replaced by a fresh one.
inline bool killWriterWhen(const std::function<void()> &writeOnce, const std::function<bool()> &written,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            for (;;)
                writeOnce();
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout / 3;
        bool held = false;
        while (!(held = written()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (held)
            return true;
    }
    return false;
}

// The size of the file at path; 0 when there is none.
inline uintmax_t fileSizeOf(const std::string &path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// For a child whose writes are done: it waits for the kill.
[[noreturn]] inline void waitForTheKill()
{
    for (;;)
        ::pause();
}
