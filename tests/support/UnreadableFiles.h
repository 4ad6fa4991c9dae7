#pragma once
// The ways one of the client's stored files (phone log, news store, voice-mail index) can
// be there and yet not be read, made for tests: larger than its 16 MiB limit, a folder in
// its place, and, for a user other than root (who reads every file), a file without read
// permission.

#include "platform/FileIo.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

struct UnreadableFileCase {
    const char *what;
    const char *reason;  // the system's words, as the user is told them
    bool folder = false; // a folder in the file's place holds the bytes, as "inside"
    bool locked = false; // the file without read permission
};

inline std::vector<UnreadableFileCase> unreadableFileCases()
{
    std::vector<UnreadableFileCase> cases = {
        {"larger than its limit", "File too large"},
        {"a folder in its place", "Is a directory", true},
    };
    if (::geteuid() != 0)
        cases.push_back({"no read permission", "Permission denied", false, true});
    return cases;
}

// Puts the case in path's place (whatever was there goes) with content in it; gives the
// bytes that must survive whole.
inline std::string makeUnreadableFile(const UnreadableFileCase &c, const std::string &path, const std::string &content)
{
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string file = c.folder ? path + "/inside" : path;
    if (c.folder)
        std::filesystem::create_directories(path);
    std::ofstream(file, std::ios::binary) << content;
    if (!c.folder && !c.locked)
        std::filesystem::resize_file(file, (16u << 20) + 1);
    std::string bytes = platform::readFile(file, 32u << 20).value_or("<unreadable>");
    if (c.locked)
        std::filesystem::permissions(file, std::filesystem::perms::none);
    return bytes;
}

// The bytes the case's file holds now that it lies at where (readable again).
inline std::optional<std::string> unreadableFileBytes(const UnreadableFileCase &c, const std::string &where)
{
    if (c.locked)
        std::filesystem::permissions(where, std::filesystem::perms::owner_read);
    return platform::readFile(c.folder ? where + "/inside" : where, 32u << 20);
}
