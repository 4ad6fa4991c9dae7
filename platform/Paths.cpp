// Linux locations of Zelvo's files; see Paths.h.
#include "platform/Paths.h"

#include "platform/FileIo.h"

#include <QStandardPaths>

#include <cstdlib>
#include <mutex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Guards only g_programDir, which setProgramDir may set from another thread.
std::mutex g_mutex;
std::string g_programDir;

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An XDG base folder must be absolute; a relative one is ignored as the standard says.
std::string xdgBase(const char *variable, const char *fallbackBelowHome)
{
    std::string base = env(variable);
    if (base.empty() || base.front() != '/')
        base = homeDir() + fallbackBelowHome;
    return withSlash(base);
}

// An empty result on failure is what callers take as "the folder cannot be had".
std::string ensured(const std::string &folder) { return makeFolders(folder, 0700) ? folder : std::string(); }

bool isPrivateFolderOfOurs(const std::string &folder)
{
    struct stat st;
    // lstat, not stat: a symlink placed at the path is not a directory here, so it is refused
    // rather than followed.
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    // Owned by this user, with no group or other permission bits at all.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

// The override from setProgramDir wins, then ZELVO_PROGRAM_DIR, then the folder of /proc/self/exe.
// The lock is dropped before the other two, which touch no shared state.
std::string programDir()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_programDir.empty())
            return g_programDir;
    }
    if (const std::string fromEnv = env("ZELVO_PROGRAM_DIR"); !fromEnv.empty())
        return withSlash(fromEnv);
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "./";
    // readlink does not NUL-terminate, so the string is built from the length it returns.
    const std::string exe(buffer, static_cast<size_t>(n));
    // The + 1 keeps the trailing "/".
    return exe.substr(0, exe.find_last_of('/') + 1);
}

void setProgramDir(const std::string &folder)
{
    std::lock_guard lock(g_mutex);
    g_programDir = withSlash(folder);
}

std::string homeDir()
{
    std::string home = env("HOME");
    if (home.empty()) {
        // Falls back to the password entry when HOME is unset or empty, and to /tmp when that
        // gives nothing either.
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return withSlash(home.empty() ? std::string("/tmp") : home);
}

std::string configHome() { return xdgBase("XDG_CONFIG_HOME", ".config"); }

std::string dataHome() { return xdgBase("XDG_DATA_HOME", ".local/share"); }

std::string configDir() { return ensured(configHome() + "zelvo/"); }

std::string dataDir() { return ensured(dataHome() + "zelvo/"); }

std::string runtimeDir()
{
    if (const std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/') {
        const std::string folder = withSlash(runtime) + "zelvo/";
        // A runtime folder that exists but is not private and ours falls through to the /tmp
        // fallback.
        if (makeFolders(folder, 0700) && isPrivateFolderOfOurs(folder))
            return folder;
    }
    const std::string folder = "/tmp/zelvo-" + std::to_string(::getuid()) + "/";
    // The result of makeFolders is not needed. The folder may already exist, and the check below
    // decides either way; a /tmp folder made by another user fails the owner test and gives an
    // empty result.
    makeFolders(folder, 0700);
    return isPrivateFolderOfOurs(folder) ? folder : std::string();
}

std::string documentsDir()
{
    // An empty Qt result falls back to the home folder.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return withSlash(docs.isEmpty() ? homeDir() : docs.toStdString());
}

} // namespace platform
