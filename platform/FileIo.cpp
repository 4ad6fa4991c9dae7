// Whole-file reading and atomic writing; see FileIo.h.
#include "platform/FileIo.h"
#include "platform/OfferedName.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr size_t kTemporarySuffixLength = 6; // the XXXXXX of mkostemp
constexpr std::string_view kPartialPrefix = ".recv.";

void setError(std::string *error, const std::string &what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
}

bool isRandomSuffix(std::string_view text)
{
    return text.size() == kTemporarySuffixLength && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

bool isTemporaryOf(std::string_view entry, std::string_view target)
{
    return entry.size() == target.size() + kTemporaryInfix.size() + kTemporarySuffixLength
           && entry.substr(0, target.size()) == target
           && entry.substr(target.size(), kTemporaryInfix.size()) == kTemporaryInfix
           && isRandomSuffix(entry.substr(target.size() + kTemporaryInfix.size()));
}

// A fresh temporary file, locked for as long as it is being written so that a cleaner
// in another process leaves it alone. A cleaner that got in between making and locking
// has unlinked it: then take another.
int makeLockedFile(const std::string &prefix, std::string &temporary)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = prefix + std::string(kTemporarySuffixLength, 'X');
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Where locks are not to be had the write goes on unlocked rather than not at all.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_nlink > 0) {
            temporary.assign(name.data());
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int makeLockedTemporary(const std::string &path, std::string &temporary)
{
    return makeLockedFile(path + std::string(kTemporaryInfix), temporary);
}

bool isPartialFileName(std::string_view entry)
{
    // kPartialPrefix + a name of at least one character + "." + the random suffix
    if (entry.size() < kPartialPrefix.size() + 2 + kTemporarySuffixLength
        || entry.substr(0, kPartialPrefix.size()) != kPartialPrefix
        || entry[entry.size() - kTemporarySuffixLength - 1] != '.')
        return false;
    return isRandomSuffix(entry.substr(entry.size() - kTemporarySuffixLength));
}

// Removes the regular files of folder whose names isOurs accepts and that no running
// write holds locked; links and anything else are left alone.
size_t removeStaleFiles(const std::string &folder, const std::function<bool(std::string_view)> &isOurs)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> candidates;
    while (const dirent *entry = ::readdir(dir)) {
        if (isOurs(entry->d_name))
            candidates.emplace_back(entry->d_name);
    }
    size_t removed = 0;
    for (const std::string &name : candidates) {
        // Opened through the folder without following a link; O_NONBLOCK so a pipe of
        // that name cannot hold us up.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        struct stat named;
        // A write that is still running holds the lock; the name must still be this file.
        const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                           && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                           && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (stale && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd); // only now, so a writer that made this name just now finds it unlinked
    }
    ::closedir(dir); // closes dirFd too
    return removed;
}

} // namespace

bool writeAll(int fd, const void *data, size_t count)
{
    const char *next = static_cast<const char *>(data);
    while (count > 0) {
        const ssize_t n = ::write(fd, next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        next += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// The file's bytes, or the errno that says why not (EISDIR or EINVAL for what is no
// plain file, EFBIG for one larger than maxBytes). nonBlocking keeps a pipe of that name
// from holding the open up.
std::optional<std::string> readWhole(const std::string &path, size_t maxBytes, bool nonBlocking, int &why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
    if (fd < 0) {
        why = errno;
        return std::nullopt;
    }
    const auto fail = [&](int error) {
        ::close(fd);
        why = error;
        return std::nullopt;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (static_cast<size_t>(st.st_size) > maxBytes)
        return fail(EFBIG);
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        if (data.size() + static_cast<size_t>(n) > maxBytes)
            return fail(EFBIG);
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

} // namespace

std::optional<std::string> readFile(const std::string &path, size_t maxBytes)
{
    int why = 0;
    return readWhole(path, maxBytes, false, why);
}

StoredFile readStoredFile(const std::string &path, size_t maxBytes)
{
    StoredFile file;
    int why = 0;
    if (std::optional<std::string> text = readWhole(path, maxBytes, true, why)) {
        file.state = StoredFile::State::Read;
        file.text = std::move(*text);
    } else if (why != ENOENT) {
        // Only "no such file" is nothing there: a dangling link holds no data either.
        file.state = StoredFile::State::Unreadable;
        file.reason = std::strerror(why);
    }
    return file;
}

bool keepAside(const std::string &path, std::string &keptAs, std::string *error)
{
    for (int n = 1; n <= 99; ++n) {
        const std::string target = path + ".unreadable" + (n == 1 ? std::string() : "-" + std::to_string(n));
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: look first, in our own folder.
            struct stat st;
            if (::lstat(target.c_str(), &st) == 0)
                errno = EEXIST;
            else if (errno == ENOENT)
                moved = ::rename(path.c_str(), target.c_str());
        }
        if (moved == 0) {
            keptAs = target;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    setError(error, "cannot move " + path + " aside");
    return false;
}

std::optional<std::string> loadStoredFile(const std::string &path, size_t maxBytes,
                                          std::optional<UnreadableFile> &problem, bool moveAside)
{
    problem.reset();
    StoredFile file = readStoredFile(path, maxBytes);
    if (file.state == StoredFile::State::Read)
        return std::move(file.text);
    if (file.state == StoredFile::State::Missing)
        return std::nullopt;
    UnreadableFile unreadable{path, file.reason, {}};
    if (moveAside)
        keepAside(path, unreadable.keptAs);
    problem = std::move(unreadable);
    return std::nullopt;
}

AtomicFileWriter::AtomicFileWriter(std::string path, mode_t mode) : m_path(std::move(path))
{
    m_fd = makeLockedTemporary(m_path, m_temporary);
    if (m_fd < 0) {
        setError(&m_error, "cannot create a temporary file beside " + m_path);
        return;
    }
    if (::fchmod(m_fd, mode) != 0) {
        setError(&m_error, "cannot write " + m_temporary);
        discard();
    }
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_temporary.c_str());
    m_fd = -1;
}

bool AtomicFileWriter::flush()
{
    if (m_fd < 0)
        return false;
    if (!writeAll(m_fd, m_buffer.data(), m_buffer.size())) {
        setError(&m_error, "cannot write " + m_temporary);
        discard();
        return false;
    }
    m_buffer.clear();
    return true;
}

bool AtomicFileWriter::write(std::string_view data)
{
    if (m_fd < 0)
        return false;
    if (m_buffer.size() + data.size() > kBufferBytes && !flush())
        return false;
    if (data.size() >= kBufferBytes) {
        if (writeAll(m_fd, data.data(), data.size()))
            return true;
        setError(&m_error, "cannot write " + m_temporary);
        discard();
        return false;
    }
    m_buffer.append(data);
    return true;
}

bool AtomicFileWriter::commit(std::string *error)
{
    bool ok = flush();
    if (ok && ::fsync(m_fd) != 0) {
        setError(&m_error, "cannot write " + m_temporary);
        ok = false;
    }
    if (ok) {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) {
            setError(&m_error, "cannot write " + m_temporary);
            ok = false;
        } else if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            setError(&m_error, "cannot replace " + m_path);
            ok = false;
        }
        if (!ok)
            ::unlink(m_temporary.c_str());
    }
    discard();
    if (!ok && error)
        *error = m_error;
    return ok;
}

bool writeFileAtomically(const std::string &path, std::string_view data, mode_t mode, std::string *error)
{
    AtomicFileWriter file(path, mode);
    file.write(data);
    return file.commit(error);
}

size_t removeLeftoverTemporaries(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target.empty() || target == "." || target == "..")
        return 0;
    return removeStaleFiles(folder, [&](std::string_view entry) { return isTemporaryOf(entry, target); });
}

int makePartialFile(const std::string &path, std::string &partial)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    // A long name is cut so that the partial file's name stays a valid one.
    std::string prefix = TemporaryTemplateFor(path, kPartialPrefix);
    prefix.resize(prefix.size() - kTemporarySuffixLength);
    return makeLockedFile(prefix, partial);
}

size_t removeLeftoverPartialFiles(const std::string &folder)
{
    if (folder.empty())
        return 0;
    return removeStaleFiles(folder, isPartialFileName);
}

bool makeFolders(const std::string &path, mode_t mode, std::string *failedAt)
{
    auto fail = [&](int error) {
        if (failedAt)
            *failedAt = path;
        errno = error;
        return false;
    };
    if (path.empty())
        return fail(EINVAL);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) || fail(ENOTDIR);
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), mode, failedAt))
        return false;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return fail(errno);
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno);
    return S_ISDIR(st.st_mode) || fail(ENOTDIR);
}

namespace {

// Where the file's last complete line ends (0 when it has none): what follows was cut
// off by a crash while being written.
off_t endOfLastLine(int fd, off_t size)
{
    char buffer[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > off_t(sizeof buffer) ? end - off_t(sizeof buffer) : 0;
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(end - start), start);
        if (n <= 0)
            return size; // unreadable: leave the file as it is
        for (ssize_t i = n; i > 0; --i) {
            if (buffer[i - 1] == '\n')
                return start + i;
        }
        end = start;
    }
    return 0;
}

} // namespace

bool appendLine(const std::string &path, std::string_view line, std::string *error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(error, "open " + path);
        return false;
    }
    // One writer at a time, so that the repair below never cuts into another's line.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info {};
    off_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
    // A half line that a killed writer left goes before the next whole one is added.
    if (const off_t whole = endOfLastLine(fd, size); whole < size && ::ftruncate(fd, whole) == 0)
        size = whole;
    std::string block;
    block.reserve(line.size() + 2);
    block += line;
    block += "\r\n";
    bool ok = writeAll(fd, block.data(), block.size());
    if (!ok) {
        setError(error, "write " + path);
        // Nothing of a line that did not go whole stays behind.
        (void)::ftruncate(fd, size);
    }
    if (::close(fd) != 0 && ok) {
        setError(error, "close " + path);
        ok = false;
    }
    return ok;
}

} // namespace platform
