// System helpers of the client; see SysUtils.h.
#include "core/runtime/SysUtils.h"

#include "platform/FileIo.h"
#include "platform/IdleDetector.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses the generic category, so code() carries the raw errno value and compares equal to the
// matching std::errc.
std::system_error fileError(int error, const std::string &what)
{
    return std::system_error(error, std::generic_category(), what);
}

bool hasUrlScheme(const std::string &target)
{
    // A scheme is letters, digits, "+", "-" and "." after a first letter, then ":"; a
    // local path never has one before its first "/".
    const size_t colon = target.find(':');
    if (colon == std::string::npos || colon == 0 || target.find('/') < colon)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Position 0 must be a letter, while later positions may also be a digit, "+", "-" or ".",
        // so "svn+ssh:" passes and "1x:" fails.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

} // namespace

std::string GetLocalIp() { return platform::systemInfo().localIp(); }
bool IsModemConnection() { return platform::systemInfo().isModemConnection(); }
int GetCpuMhz() { return platform::systemInfo().cpuMhz(); }
std::string GetOsText() { return platform::systemInfo().osText(); }
std::string GetMacAddressText() { return platform::systemInfo().macAddressText(); }
std::string GetUserSidText() { return platform::systemInfo().userIdText(); }

bool ShellOpen(const std::string &target, bool allowMailto)
{
    // Anything without a scheme, a relative name included, goes to the local opener; the
    // allowMailto decision is left to openLink.
    if (hasUrlScheme(target))
        return platform::openLink(target, allowMailto);
    return platform::openLocalPath(target);
}

bool ShellRun(const std::string &path)
{
    // Only the program folder holds programs we may start; anything else (a received
    // file) is opened with its viewer, never executed.
    const std::string folder = platform::programDir();
    const size_t slash = path.find_last_of('/');
    // The part of path up to and including its last "/" must equal the program folder text
    // exactly, so a file in a subfolder of it, or a bare name without "/", always goes to
    // ShellOpen.
    if (!folder.empty() && slash != std::string::npos && path.substr(0, slash + 1) == folder) {
        struct stat st;
        // stat follows links, so the target must resolve to a regular file the user may execute; a
        // failed check is not an error and falls through to opening the file with its viewer.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0)
            return platform::startProgram(path);
    }
    // Called with allowMailto false.
    return ShellOpen(path);
}

bool OpenUrlInBrowser(const std::string &url) { return platform::openLink(url, false); }

bool ShowAudioProperties() { return platform::openSoundSettings(); }

std::string GetMyDocumentsFolder()
{
    std::string folder = platform::documentsDir();
    // The result of makeFolders is not checked; the folder text is returned whether or not it
    // could be made.
    platform::makeFolders(folder, 0700);
    // A lone "/" stays intact: "/home/u/Documents//" becomes "/home/u/Documents", while "/" stays
    // "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void JoinPath(const std::vector<std::string> &parts, std::string &result)
{
    // result is appended to, not cleared; with result "x/" and parts {"a", "b/", ""} it becomes
    // "x/a/b//", since an empty part adds a lone "/".
    for (const std::string &part : parts) {
        result += part;
        if (part.empty() || part.back() != '/')
            result += '/';
    }
}

bool ForceFolder(const std::string &path)
{
    if (path.empty())
        return true;
    std::string failedAt;
    if (!platform::makeFolders(path, 0700, &failedAt)) {
        // errno is copied before the message string is built, because that allocation could change
        // it.
        const int error = errno;
        throw fileError(error, "cannot create folder " + failedAt);
    }
    return true;
}

std::string FolderToOffer(const std::string &path)
{
    // makeFolders returning true also covers a folder that already existed; an empty path skips it
    // and goes straight to the home folder.
    if (!path.empty() && platform::makeFolders(path, 0700))
        return path;
    return platform::homeDir();
}

int64_t FileSizeByName(const std::string &name)
{
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fileError(errno, "cannot open " + name);
    struct stat st;
    const int result = ::fstat(fd, &st);
    // Saved before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw fileError(error, "cannot read " + name);
    if (!S_ISREG(st.st_mode))
        throw fileError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a file: " + name);
    return static_cast<int64_t>(st.st_size);
}

int IdleSeconds() { return platform::systemIdleSource().idleSeconds(); }

std::string FormatDuration(int64_t seconds)
{
    // Hours are not wrapped at 24, so 90061 gives "25:01:01"; the 48-byte buffer holds even the
    // hours of the largest int64_t.
    seconds = std::max<int64_t>(seconds, 0);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    return text;
}

bool IsDigits(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int PercentOf(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    // Computed in double so that a * 100 cannot overflow int64_t; PercentOf(1, 3) is 33 and
    // PercentOf(-1, 3) is -33, as the cast truncates toward zero.
    const double percent = static_cast<double>(a) * 100.0 / static_cast<double>(b);
    // Clamping first keeps the conversion defined, since a double outside int's range has no int
    // value; PercentOf(INT64_MAX, 1) gives INT_MAX.
    return static_cast<int>(std::clamp(percent, double(INT_MIN), double(INT_MAX)));
}

void TObjMiscHelper::ListFiles(const std::string &mask, int attributes, std::vector<std::string> &list) const
{
    const size_t slash = mask.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : mask.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || ::fnmatch(pattern.c_str(), name.c_str(), 0) != 0)
            continue;
        // Matching hidden names are dropped unless faHidden is set, whatever their type.
        if (name.front() == '.' && !(attributes & faHidden))
            continue;
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder and a dangling link is
        // skipped.
        if (::stat((folder + (folder.back() == '/' ? "" : "/") + name).c_str(), &st) != 0)
            continue;
        // Folders need faDirectory and regular files always pass; anything else (pipes, sockets,
        // devices) needs faSysFile.
        if (S_ISDIR(st.st_mode) ? !(attributes & faDirectory) : !S_ISREG(st.st_mode) && !(attributes & faSysFile))
            continue;
        found.push_back(name);
    }
    ::closedir(dir);
    // Sorted by byte value and appended after them, so names already in list keep their place in
    // front.
    std::sort(found.begin(), found.end());
    list.insert(list.end(), found.begin(), found.end());
}

// Each half is truncated toward zero before subtracting: CenterOffset(7, 3) is 3 - 1 = 2, and
// CenterOffset(3, 7) is -2.
int TObjMiscHelper::CenterOffset(int a, int b) const { return a / 2 - b / 2; }
