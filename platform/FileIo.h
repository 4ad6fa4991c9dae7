#pragma once
// Whole-file reading and writing for our own files: every write goes to a temporary
// file in the same folder and is renamed into place, so a crash never leaves half a file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// Writes all count bytes to fd, going on after partial writes and interruptions; false
// when a write fails (errno says why) or writes nothing.
bool writeAll(int fd, const void *data, size_t count);

// The file's bytes, or nothing when it cannot be read or is larger than maxBytes.
std::optional<std::string> readFile(const std::string &path, size_t maxBytes = 64u << 20);

// One of our own files read before the program writes it again: nothing of that name
// (Missing), its bytes (Read), or something there that cannot be read (Unreadable: no
// permission, larger than the caller's limit, a folder or other non-plain file).
struct StoredFile {
    enum class State { Missing, Read, Unreadable };
    State state = State::Missing;
    std::string text;   // the bytes, when Read
    std::string reason; // why it could not be read, in the system's words
};
StoredFile readStoredFile(const std::string &path, size_t maxBytes);

// Moves whatever has path's name (a link itself, not what it points to) to a free name
// beside it, path + ".unreadable", else ".unreadable-2", "-3" ...; it never replaces
// anything. True with the new path in keptAs; false (nothing moved) with the reason in
// error.
bool keepAside(const std::string &path, std::string &keptAs, std::string *error = nullptr);

// A stored file that could not be read, and what became of it: moved aside whole, so
// that a new file may take its name, or, when that failed too, left where it is, and
// then it must not be written over.
struct UnreadableFile {
    std::string path;
    std::string reason; // why it could not be read
    std::string keptAs; // where it lies now; empty when it was left in place
    bool leftInPlace() const { return keptAs.empty(); }
};

// Reads a stored file that the program will write again: its text, or nothing when there
// is none or it cannot be read. One that cannot be read is never taken as empty and
// written over: it is kept aside whole (keepAside) and problem says so; when it cannot
// be moved, or the caller writes nothing (moveAside false), problem says it was left in
// place. problem is cleared when the file was read or was missing.
std::optional<std::string> loadStoredFile(const std::string &path, size_t maxBytes,
                                          std::optional<UnreadableFile> &problem, bool moveAside = true);

// Writes data to path through a temporary file and a rename; the new file gets mode.
// On failure the old file stays as it was and error (when given) says why. The
// temporary file is path + ".tmp-" + six letters or digits, locked while it is written.
bool writeFileAtomically(const std::string &path, std::string_view data, mode_t mode = 0600,
                         std::string *error = nullptr);

// A file written in pieces as writeFileAtomically writes one whole: into a locked
// temporary file beside path, which commit renames into place. Without a commit, or
// when a write failed, the temporary file goes and path stays as it was. Small writes
// are gathered in a buffer of kBufferBytes.
class AtomicFileWriter {
public:
    static constexpr size_t kBufferBytes = 64 * 1024;

    explicit AtomicFileWriter(std::string path, mode_t mode = 0600);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Adds data after what was written; false once a write failed (from then on every
    // write and the commit fail).
    bool write(std::string_view data);
    // Writes what waits, syncs and renames the file into place; false on failure, with
    // the reason in error when given. Once only.
    bool commit(std::string *error = nullptr);

private:
    bool flush();
    // Closes and removes the temporary file.
    void discard();

    std::string m_path;
    std::string m_temporary;
    std::string m_buffer;
    std::string m_error;
    int m_fd = -1;
};

// Appends line and a CR LF to the file (made with mode 0600 when missing) under the
// file's lock, whole or not at all: a write that fails is taken back, and a half line
// that a killed writer left at the end is cut off before the new line goes on (readers
// ignore a last line without its line end). Symbolic links are not followed.
bool appendLine(const std::string &path, std::string_view line, std::string *error = nullptr);

// Removes the temporary files that writes of path left behind when their process was
// killed mid-way: regular files in path's folder named as writeFileAtomically names
// them, not locked by a write still running. Links, folders and any other name are
// left alone; nothing outside the folder is touched. Gives the number removed.
size_t removeLeftoverTemporaries(const std::string &path);

// A hidden file beside path for data that becomes path once whole (a file being
// received): ".recv." + path's name + "." + six letters or digits, made with mode 0600
// and locked for as long as the descriptor is open. Gives the descriptor (-1 with errno
// on failure) and the file's path in partial.
int makePartialFile(const std::string &path, std::string &partial);

// Removes the files makePartialFile made in folder whose process was killed: regular
// files of that naming pattern that no open descriptor holds locked. Links, folders and
// any other name are left alone. Gives the number removed.
size_t removeLeftoverPartialFiles(const std::string &folder);

// Creates the folder and its parents with mode for the ones it makes; true when it exists.
// This is the one folder maker of the program. On failure errno says why (ENOTDIR when a
// file is in the way) and failedAt, when given, names the folder that could not be made.
bool makeFolders(const std::string &path, mode_t mode = 0700, std::string *failedAt = nullptr);

} // namespace platform
