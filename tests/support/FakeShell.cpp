// Fake desktop programs for tests; see FakeShell.h.
#include "tests/support/FakeShell.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Each call writes one record (program and arguments, each ended by NUL) to a file of its
// own, named by the time so the records sort in call order, and renamed into place
// whole so a reader never sees half of one.
constexpr const char *kScript = R"sh(#!/bin/sh
calls='@CALLS@'
record="$calls/$(date +%s%N)-$$"
{ printf '%s\0' "$(basename "$0")"; for argument in "$@"; do printf '%s\0' "$argument"; done; } > "$record.part"
mv "$record.part" "$record"
)sh";

} // namespace

// Makes a private folder with mkdtemp, writes the recording script under each requested program
// name, then puts the folder first on PATH; if the folder cannot be made, it throws before PATH is
// touched.
FakeShell::FakeShell(const std::vector<std::string> &programs)
{
    std::string pattern = (fs::temp_directory_path() / "zelvo-shell-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it gets a writable copy that ends in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make the fake shell's folder");
    m_folder = std::string(name.data()) + "/";
    fs::create_directories(m_folder + "calls");
    for (const std::string &program : programs) {
        const std::string path = m_folder + program;
        std::string script = kScript;
        // 7 is the length of "@CALLS@", which the script holds exactly once.
        script.replace(script.find("@CALLS@"), 7, m_folder + "calls");
        std::ofstream(path) << script;
        // owner_all lets only the owner read, write and run the script, which is enough for a
        // shell to find and run it through PATH.
        fs::permissions(path, fs::perms::owner_all);
    }
    if (const char *path = std::getenv("PATH")) {
        m_hadPath = true;
        m_oldPath = path;
    }
    // The folder goes first, without its trailing slash: "/tmp/zelvo-shell-ab12cd/" with PATH
    // "/usr/bin" gives "/tmp/zelvo-shell-ab12cd:/usr/bin"; with no PATH at all, PATH becomes the
    // folder alone.
    const std::string newPath = m_folder.substr(0, m_folder.size() - 1) + (m_hadPath ? ":" + m_oldPath : "");
    ::setenv("PATH", newPath.c_str(), 1);
}

FakeShell::~FakeShell()
{
    if (m_hadPath)
        ::setenv("PATH", m_oldPath.c_str(), 1);
    else
        ::unsetenv("PATH");
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

std::vector<FakeShell::Call> FakeShell::calls() const
{
    std::vector<std::string> records;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(m_folder + "calls", ec)) {
        // Files ending in ".part" are records a script is still writing, so they are left out
        // until renamed.
        if (entry.path().extension() != ".part")
            records.push_back(entry.path().string());
    }
    // Names begin with date's seconds and nanoseconds, so string order matches call order as long
    // as the timestamps have the same number of digits.
    std::sort(records.begin(), records.end());
    std::vector<Call> result;
    for (const std::string &record : records) {
        std::ifstream in(record, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        std::vector<std::string> fields;
        std::string field;
        // Each NUL closes a field; any bytes after the last NUL are dropped.
        for (char c : content.str()) {
            if (c == '\0') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        // A record with no complete field is skipped.
        if (fields.empty())
            continue;
        result.push_back(Call{fields.front(), std::vector<std::string>(fields.begin() + 1, fields.end())});
    }
    return result;
}

bool FakeShell::waitForCalls(size_t count, int timeoutMs) const
{
    // qWaitFor keeps the event loop running between checks, and each check rereads the folder; it
    // returns false when the time runs out first.
    return QTest::qWaitFor([&] { return calls().size() >= count; }, timeoutMs);
}
