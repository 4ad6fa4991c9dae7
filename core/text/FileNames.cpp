// Random file names and offered file names; see FileNames.h.
#include "core/text/FileNames.h"

#include "core/text/AnsiText.h"
#include "platform/OfferedName.h"

#include <random>

#include <sys/stat.h>

std::string RandomLetters(int count)
{
    if (count <= 0)
        return {};
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::string out(static_cast<size_t>(count), 'A');
    for (char &c : out)
        c = static_cast<char>('A' + letter(generator));
    return out;
}

std::string UniqueFileName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

    for (;;) {
        std::string candidate = folder + RandomLetters(32) + extension;
        struct stat st;
        // lstat: a dangling link still occupies the name.
        if (::lstat(candidate.c_str(), &st) != 0)
            return candidate;
    }
}

std::string OfferedFileName(std::string_view offered)
{
    // Decoded first, so that the checks judge the characters that will be shown and saved.
    return platform::SafeOfferedName(Utf8OrAnsiToUtf8(offered));
}
