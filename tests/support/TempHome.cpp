// Temporary HOME and XDG folders for tests; see TempHome.h.
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

TempHome::TempHome()
{
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary home");
    m_path = std::string(name.data()) + "/";
    for (const char *sub : {"config", "data", "cache", "runtime"})
        std::filesystem::create_directories(m_path + sub);
    // The runtime folder is limited to its owner (0700), as the XDG base directory rules ask of
    // XDG_RUNTIME_DIR.
    std::filesystem::permissions(m_path + "runtime", std::filesystem::perms::owner_all);
    // Overwrite set to 1 replaces values already in the environment.
    setenv("HOME", m_path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_path + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_path + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_path + "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_path + "runtime").c_str(), 1);
}

TempHome::~TempHome()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}
