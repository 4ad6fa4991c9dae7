// Opening links and paths and starting programs, through a fake opener.
#include "platform/Shell.h"

#include "tests/support/FakeShell.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using Args = std::vector<std::string>;

TEST(Shell, OnlyWebAndFtpLinksAreOpenable)
{
    // Each case gives the expected result for three calls: plain is isOpenableLink with its
    // defaults, withMailto passes true as the second argument, and withFtp passes true as the
    // third. So mailto and ftp links count only when their flag is set, and a scheme with nothing
    // after it is refused either way.
    const struct {
        const char *url;
        bool plain;
        bool withMailto;
        bool withFtp;
    } cases[] = {
        {"http://example.com/", true, true, true},
        {"HTTPS://example.com/a?b=\"c\"&d=e f", true, true, true},
        {"https://", false, false, false},
        {"http:/example.com", false, false, false},
        {"javascript:alert(1)", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"/usr/bin/xterm", false, false, false},
        {"zelvo://QUIT_FOR_UPDATE", false, false, false},
        {"mailto:someone@example.com", false, true, false},
        {"ftp://ftp.example.com/pub/a.txt", false, false, true},
        {"FTP://ftp.example.com", false, false, true},
        {"ftp://", false, false, false},
        {"mailto:", false, false, false},
        {"http://example.com/\nsecond", false, false, false},
        {"", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(platform::isOpenableLink(c.url), c.plain);
        EXPECT_EQ(platform::isOpenableLink(c.url, true), c.withMailto);
        EXPECT_EQ(platform::isOpenableLink(c.url, false, true), c.withFtp);
    }
}

class ShellTest : public TempHomeTest {
protected:
    FakeShell m_shell{{"xdg-open", "pavucontrol"}};
};

TEST_F(ShellTest, LinksAndPathsReachTheOpenerAsOneArgument)
{
    // The name holds a space, a semicolon and a command substitution. If it went through a shell,
    // touch would create x in the working directory, and the last check looks for that file.
    const std::string file = m_home.path() + "-odd name;$(touch x).txt";
    std::ofstream(file) << "x";

    // Both refusals come first and must not reach the opener, because the test later expects
    // exactly two recorded calls.
    EXPECT_FALSE(platform::openLink("javascript:alert(1)"));
    EXPECT_FALSE(platform::openLocalPath(m_home.path() + "missing"));
    EXPECT_TRUE(platform::openLink("https://example.com/a b;c&d"));
    // The opener may run after openLink has returned, so each call is waited for before the next
    // open.
    ASSERT_TRUE(m_shell.waitForCalls(1));
    EXPECT_TRUE(platform::openLocalPath(file));
    ASSERT_TRUE(m_shell.waitForCalls(2));
    const auto calls = m_shell.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    // The whole link, spaces and shell characters included, arrives as a single argument.
    EXPECT_EQ(calls[0].arguments, Args{"https://example.com/a b;c&d"});
    EXPECT_EQ(calls[1].arguments, Args{file});
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(ShellTest, ProgramsStartDirectlyInTheirFolder)
{
    const std::string program = m_shell.folder() + "pavucontrol";
    EXPECT_TRUE(platform::startProgram(program, {"one arg", "--two"}));
    // A directory is not a program, so startProgram reports failure.
    EXPECT_FALSE(platform::startProgram(m_home.path()));
    ASSERT_TRUE(m_shell.waitForCalls(1));
    EXPECT_EQ(m_shell.calls()[0].arguments, (Args{"one arg", "--two"}));
}

TEST_F(ShellTest, SoundSettingsNeedAMixerProgram)
{
    EXPECT_TRUE(platform::openSoundSettings());
    ASSERT_TRUE(m_shell.waitForCalls(1));
    EXPECT_EQ(m_shell.calls()[0].program, "pavucontrol");
    EXPECT_TRUE(m_shell.calls()[0].arguments.empty());

    // With PATH holding only a folder that has xdg-open, there is no mixer program to find, so
    // opening sound settings fails.
    FakeShell bare{{"xdg-open"}};
    ::setenv("PATH", bare.folder().c_str(), 1);
    EXPECT_FALSE(platform::openSoundSettings());
}

} // namespace
