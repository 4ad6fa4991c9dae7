#pragma once
// The test programs run in their own folder, as ctest starts them. The build hands the
// tests their paths (fixtures, helper programs, plug-ins, the screenshot folder) relative
// to that folder, so a test object is the same in every checkout and the compiler cache
// can serve it; each test main calls this first, so a test program started by hand from
// anywhere finds them too.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline void EnterProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        std::filesystem::current_path(program.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "cannot enter the test program's folder: %s\n", error.message().c_str());
        std::exit(2);
    }
}

// A path the build handed over, made absolute (the handset loader takes only absolute
// program folders).
inline std::string AbsoluteTestPath(const std::string &relative)
{
    return std::filesystem::absolute(relative).lexically_normal().string();
}
