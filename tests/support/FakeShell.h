#pragma once
// A fake desktop shell for tests: stand-in programs (xdg-open by default) in a temporary
// folder put first on PATH, each recording how it was called. The real PATH comes back
// when the fixture ends. A copy of a stand-in placed elsewhere (a program in a test's
// program folder, say) records into the same list under its own name.
//
//   FakeShell shell;                          // or FakeShell shell({"xdg-open", "pavucontrol"});
//   ShellOpen("https://example.com/");
//   ASSERT_TRUE(shell.waitForCalls(1));
//   EXPECT_EQ(shell.calls()[0].arguments, std::vector<std::string>{"https://example.com/"});

#include "tests/support/Waits.h"

#include <cstddef>
#include <string>
#include <vector>

class FakeShell {
public:
    static constexpr int kWaitMs = kEventWaitMs;

    struct Call {
        std::string program;
        std::vector<std::string> arguments;
    };

    explicit FakeShell(const std::vector<std::string> &programs = {"xdg-open"});
    ~FakeShell();
    FakeShell(const FakeShell &) = delete;
    FakeShell &operator=(const FakeShell &) = delete;

    // Every call so far, in the order the stand-ins ran; programs started together may run
    // in either order, so wait for one call before making the next when order matters.
    std::vector<Call> calls() const;
    bool waitForCalls(size_t count, int timeoutMs = kWaitMs) const;
    // The folder holding the stand-ins, with a trailing "/".
    const std::string &folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_oldPath;
    bool m_hadPath = false;
};
