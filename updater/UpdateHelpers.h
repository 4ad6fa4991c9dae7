#pragma once
// Process, URL, folder and file helpers of the update wizard: is the client running,
// URL and folder names, clearing the work folders, moving files into place, and
// starting programs and links without a shell. Main thread; no state of their own.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Makes list the executable paths of the running processes that can be read (this
// user's); nothing happens without a list.
void ListProcesses(std::vector<std::string> *list);

// True when a running process's executable is text: with byFullPath, the whole path
// (both sides canonical, so a symbolic link to the program matches the program);
// without, only its file name. Linux file names keep their letter case.
bool IsProcessRunning(const std::string &text, bool byFullPath);

// text with a "/" appended when it is not empty and does not end with one.
std::string AddUrlSlash(std::string_view text);

// The size of the file in bytes; a file that cannot be read throws std::system_error.
int64_t GetFileSizeOf(const std::string &fileName);

// path without a trailing "/" and without its last component, except that a folder
// directly below the root (or a bare name) is returned unchanged: "/a/b/" gives "/a",
// "/a" stays "/a".
std::string ParentDir(std::string_view path);

// Hands a file, folder or link to the desktop's opener (xdg-open) as one argument.
void OpenDocument(const std::string &target);

// Deletes every entry of folder that is not a folder; subfolders stay. Symbolic links
// are removed, never followed, also when folder itself is one. With remove, folder is
// then removed when it is empty. An empty path or the root is left alone.
void ClearDir(const std::string &folder, bool remove);

// True when folder is a folder in which this process may create and replace files. The
// kernel decides, so a read-only mount or an immutable folder counts as unwritable also
// for root, whom permission bits do not stop.
bool IsWritableFolder(const std::string &folder);

// Removes what interrupted transfers into fileName left beside it: regular files named
// fileName + ".part-" + six letters or digits, the download component's own pattern.
// Nothing else is touched; links are not followed.
void RemovePartialDownloads(const std::string &fileName);

// Moves back each file or link of backupFolder whose name is free in appFolder: an
// original that a stopped installation left only in the backup. Files whose place is
// taken stay. Returns the names moved back.
std::vector<std::string> MoveBackOrphanedBackups(const std::string &backupFolder, const std::string &appFolder);

// An http or https link with a host and no control characters.
bool isWebLink(std::string_view text);

// Moves from over to, replacing a file there; works across file systems too (copy to a
// temporary file beside to, then rename). With mode, the moved file gets that mode
// before it takes its new name. On failure from stays and error (when given) says why.
bool moveFileReplacing(const std::string &from, const std::string &to, std::optional<mode_t> mode = std::nullopt,
                       std::string *error = nullptr);
