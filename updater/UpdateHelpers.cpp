// Helpers of the update wizard over Linux; see UpdateHelpers.h.
#include "updater/UpdateHelpers.h"

#include "core/runtime/SysUtils.h"
#include "platform/ProcessList.h"
#include "platform/Shell.h"
#include "updater/HTTPGet.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The part after the last '/', or the whole text when it has none: "/usr/bin/app" gives "app", and
// "app" stays "app".
std::string fileNamePart(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// weakly_canonical resolves ".", ".." and symbolic links as far as the path exists and keeps a
// missing tail as written. On any error the path comes back unchanged, so a failed lookup still
// compares as typed.
std::string canonical(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// Only ASCII letters and digits count; unlike isalnum, the locale cannot widen the set.
bool isAlphanumeric(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The names in a folder opened as fd, without "." and "..". The fd stays open.
std::vector<std::string> entryNames(int fd)
{
    std::vector<std::string> names;
    // The folder is read through a duplicate because closedir also closes the descriptor that
    // fdopendir took over. This way the caller's fd stays open for its later fstatat and unlinkat
    // calls.
    const int copy = ::dup(fd);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    // All names are gathered before the caller acts on any, so nothing is deleted while readdir is
    // still walking the folder.
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

void setError(std::string *error, const std::string &what)
{
    // errno is read here, so callers call this right after the failing call, before anything else
    // can change it.
    if (error)
        *error = what + ": " + std::strerror(errno);
}

// The cross-file-system half of moveFileReplacing: copy beside to, then rename.
bool copyThenRename(const std::string &from, const std::string &to, std::optional<mode_t> mode, std::string *error)
{
    // O_NOFOLLOW makes open fail on a symbolic link in from's place, and the S_ISREG check turns
    // away folders, devices and pipes, so only a regular file's bytes are copied.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, "cannot read " + from);
        if (in >= 0)
            ::close(in);
        return false;
    }
    // mkostemp replaces the trailing "XXXXXX" in place and needs a writable, NUL-terminated
    // buffer, hence the vector. The temporary sits beside to, so the final rename stays within one
    // file system.
    std::string temporary = to + ".tmp-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        setError(error, "cannot create a file beside " + to);
        ::close(in);
        return false;
    }
    // Takes the name that mkostemp chose, such as "app.tmp-a1B2c3"; it is needed for the rename
    // and for removal on failure.
    temporary = name.data();
    // Without a requested mode the copy keeps all of the source's permission bits (07777),
    // including the set-id and sticky bits, not just read, write and execute.
    bool ok = ::fchmod(out, mode ? *mode : (st.st_mode & 07777)) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is retried. A result of 0 is end of file and ends the
        // copy as a success; a negative result ends it as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than asked. The inner loop resends the rest until all n bytes
        // are out, retries on EINTR, and stops on an error or a zero-byte write.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    // The data is flushed to disk before the rename, so after a crash the new name does not point
    // at data that never reached the disk.
    ok = ok && ::fsync(out) == 0;
    // close comes first in the expression so that && does not skip it after an earlier failure;
    // its own failure also counts as one.
    ok = (::close(out) == 0) && ok;
    ::close(in);
    // On any failure the temporary file goes and to keeps its old content, because rename replaces
    // it in one step or not at all.
    if (!ok || ::rename(temporary.c_str(), to.c_str()) != 0) {
        setError(error, "cannot replace " + to);
        ::unlink(temporary.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

} // namespace

void ListProcesses(std::vector<std::string> *list)
{
    if (!list)
        return;
    *list = platform::runningExecutables();
}

bool IsProcessRunning(const std::string &text, bool byFullPath)
{
    if (text.empty())
        return false;
    std::vector<std::string> processes;
    ListProcesses(&processes);
    // With byFullPath only the wanted text goes through canonical, and each process path is
    // compared as runningExecutables gives it. Without byFullPath only file names are compared:
    // "app" matches "/opt/x/app".
    const std::string wanted = byFullPath ? canonical(text) : text;
    for (const std::string &executable : processes)
        if ((byFullPath ? executable : fileNamePart(executable)) == wanted)
            return true;
    return false;
}

std::string AddUrlSlash(std::string_view text)
{
    std::string result(text);
    // An empty text stays empty rather than becoming "/".
    if (!result.empty() && result.back() != '/')
        result.push_back('/');
    return result;
}

int64_t GetFileSizeOf(const std::string &fileName) { return FileSizeByName(fileName); }

std::string ParentDir(std::string_view path)
{
    std::string result(path);
    // The trailing slash goes first, so "/a/b/" is treated as "/a/b"; the size > 1 test keeps "/"
    // itself.
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    // A folder directly below the root keeps its name: the wizard never works in "/".
    if (const size_t slash = result.rfind('/'); slash != std::string::npos && slash > 0)
        result.resize(slash);
    // "/a/b" cuts at the slash at 2 and gives "/a". "/a" has its only slash at 0 and stays as it
    // is, and "name" has no slash and stays too.
    return result;
}

void OpenDocument(const std::string &target)
{
    // Only when openLink does not take target is it handed to the local path opener.
    if (!platform::openLink(target))
        platform::openLocalPath(target);
}

bool IsWritableFolder(const std::string &folder)
{
    // stat follows symbolic links, so a link to a folder counts as that folder.
    struct stat st {};
    // access() checks with the real user id, which is the wizard's own: it is never set-uid.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void ClearDir(const std::string &folder, bool remove)
{
    // Stripping the trailing slashes reduces "/" and "//" to "/", which is then left alone. It
    // also makes O_NOFOLLOW apply to the folder's own name, because a trailing slash would make
    // the kernel follow a link there.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/")
        return;
    // O_NOFOLLOW: a link in the folder's place is not a way into somebody else's files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // open fails on a symbolic link among other causes. With remove, the link itself is unlinked
    // and its target is never touched.
    if (fd < 0) {
        struct stat st;
        if (remove && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(path.c_str());
        return;
    }
    // fdopendir takes over fd and the closedir below closes it, so fd is closed by hand only when
    // fdopendir fails.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    for (const std::string &name : names) {
        struct stat st;
        // Entries are looked up and removed relative to the opened folder, without following
        // links, so a later change to the path cannot redirect them. Subfolders and failed lookups
        // are skipped.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
    // rmdir fails while subfolders remain, so only a folder that is now empty is removed.
    if (remove)
        ::rmdir(path.c_str());
}

void RemovePartialDownloads(const std::string &fileName)
{
    const size_t slash = fileName.rfind('/');
    // The folder keeps its trailing slash, and a bare name searches ".". For example, "/d/app.zip"
    // gives the folder "/d/" and a prefix starting "app.zip".
    const std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
    const std::string prefix =
        fileName.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(kPartialDownloadInfix);
    constexpr size_t kRandomPart = 6; // what mkstemp puts in place of "XXXXXX"
    // A fileName ending in "/" has an empty base name, which leaves the prefix as just the infix;
    // nothing is removed then, so leftovers of other downloads are not matched.
    if (prefix.size() == kPartialDownloadInfix.size())
        return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const std::string &name : entryNames(fd)) {
        // The name must be the prefix plus exactly six characters: with a 13-character prefix,
        // only 19-character names qualify.
        if (name.size() != prefix.size() + kRandomPart || !name.starts_with(prefix))
            continue;
        bool random = true;
        // Each of those six characters must be an ASCII letter or digit.
        for (size_t i = prefix.size(); i < name.size(); ++i)
            random = random && isAlphanumeric(static_cast<unsigned char>(name[i]));
        struct stat st;
        // Only regular files are unlinked, checked without following links.
        if (random && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::close(fd);
}

std::vector<std::string> MoveBackOrphanedBackups(const std::string &backupFolder, const std::string &appFolder)
{
    std::vector<std::string> moved;
    const std::string from = AddUrlSlash(backupFolder);
    const std::string to = AddUrlSlash(appFolder);
    // A root on either side is refused. The slash appended to both lets names be joined on
    // directly.
    if (from == "/" || to == "/")
        return moved;
    // O_NOFOLLOW: a link in the backup folder's place is not ours to take files from.
    const int fd = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return moved;
    for (const std::string &name : entryNames(fd)) {
        struct stat st;
        // Only regular files and symbolic links (the links themselves, not followed) are taken;
        // folders and other kinds stay.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        struct stat there;
        // The name must be free in appFolder. A successful lstat means something is there, even a
        // dangling link, and any error other than ENOENT also skips the name, so a place that
        // cannot be checked is not treated as free.
        if (::lstat((to + name).c_str(), &there) == 0 || errno != ENOENT)
            continue;
        // A link moves as itself when rename works. Across file systems the O_NOFOLLOW open in
        // copyThenRename refuses it, so the link stays in the backup.
        if (moveFileReplacing(from + name, to + name))
            moved.push_back(name);
    }
    ::close(fd);
    return moved;
}

bool isWebLink(std::string_view text) { return platform::isOpenableLink(text, false); }

bool moveFileReplacing(const std::string &from, const std::string &to, std::optional<mode_t> mode, std::string *error)
{
    // The mode is set on from before the move, so the file never shows up under to with its old
    // mode; a chmod failure leaves everything in place.
    if (mode && ::chmod(from.c_str(), *mode) != 0) {
        setError(error, "cannot set the mode of " + from);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only EXDEV (the two paths are on different file systems) falls back to copying; any other
    // rename error is reported.
    if (errno != EXDEV) {
        setError(error, "cannot move " + from + " to " + to);
        return false;
    }
    return copyThenRename(from, to, mode, error);
}
