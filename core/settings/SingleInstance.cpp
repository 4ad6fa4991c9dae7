// The single-instance guard and the sending side of the hand-over; see SingleInstance.h.
#include "core/settings/SingleInstance.h"

#include "platform/DesktopEntry.h"
#include "platform/FileIo.h"
#include "platform/InstanceGuard.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The lock of the first instance, held for the life of the process.
std::unique_ptr<platform::InstanceLock> g_instanceLock;

} // namespace

std::vector<std::string> WithPathsResolved(std::vector<std::string> commandLine)
{
    namespace fs = std::filesystem;
    for (size_t i = 1; i < commandLine.size(); ++i) {
        std::string &argument = commandLine[i];
        if (argument.empty() || argument.front() == '/' || argument.rfind("--", 0) == 0 || argument == "SILENT"
            || argument == "ALLOW_MULTI")
            continue;
        std::error_code error;
        if (!fs::exists(argument, error))
            continue;
        const fs::path absolute = fs::absolute(argument, error);
        if (!error)
            argument = absolute.lexically_normal().string();
    }
    return commandLine;
}

std::vector<std::string> OwnCommandLine()
{
    std::vector<std::string> arguments;
    if (const auto text = platform::readFile("/proc/self/cmdline", platform::kMaxHandOverBlock)) {
        size_t start = 0;
        while (start < text->size()) {
            size_t end = text->find('\0', start);
            if (end == std::string::npos)
                end = text->size();
            arguments.push_back(text->substr(start, end - start));
            start = end + 1;
        }
    }
    // The first text is how the program was called; the receiver wants its path.
    const std::string executable = platform::currentExecutablePath();
    if (arguments.empty())
        arguments.push_back(executable);
    else if (!executable.empty())
        arguments.front() = executable;
    return arguments;
}

bool CheckFirstInstance() { return CheckFirstInstance(OwnCommandLine()); }

bool CheckFirstInstance(const std::vector<std::string> &commandLine)
{
    if (g_instanceLock && g_instanceLock->isHeld())
        return true;
    const std::string lockPath = platform::instanceLockPath();
    if (lockPath.empty())
        return true;
    auto lock = std::make_unique<platform::InstanceLock>(lockPath);
    switch (lock->acquire()) {
    case platform::LockState::Acquired: g_instanceLock = std::move(lock); return true;
    case platform::LockState::Failed: return true;
    case platform::LockState::HeldByOther: break;
    }
    // Whatever the running client answers, or if it never answers, this start ends.
    platform::sendHandOver(platform::handOverSocketPath(), WithPathsResolved(commandLine), kHandOverTimeoutMs);
    return false;
}

void ReleaseInstanceMutex() { g_instanceLock.reset(); }
