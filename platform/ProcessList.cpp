// Running executables from /proc; see ProcessList.h.
#include "platform/ProcessList.h"

#include <cctype>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel appends this to the link of an executable that no longer has its name.
constexpr std::string_view kDeletedSuffix = " (deleted)";

bool isProcessId(const char *name)
{
    // Only non-empty, all-digit names are process folders; "self", "." and the like are skipped.
    if (!*name)
        return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

} // namespace

std::vector<std::string> runningExecutables()
{
    std::vector<std::string> executables;
    // closedir runs on every return once opendir has succeeded.
    const std::unique_ptr<DIR, int (*)(DIR *)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return executables;
    char target[PATH_MAX];
    while (const dirent *entry = ::readdir(proc.get())) {
        if (!isProcessId(entry->d_name))
            continue;
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        // readlink gives no NUL and fails for processes it may not read, or that have already
        // exited; those are skipped.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        // A result that fills the whole buffer may be cut short, so it is skipped rather than
        // listed wrong.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
            continue;
        std::string path(target, static_cast<size_t>(n));
        // The size test keeps a path that is nothing but the suffix.
        if (path.size() > kDeletedSuffix.size() && path.ends_with(kDeletedSuffix))
            path.resize(path.size() - kDeletedSuffix.size());
        executables.push_back(std::move(path));
    }
    return executables;
}

} // namespace platform
