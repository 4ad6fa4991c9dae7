// System helpers: number texts, paths, folders, files and starting programs.
#include "core/runtime/SysUtils.h"

#include "platform/Paths.h"

#include "tests/support/FakeShell.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Hours are not capped at two digits (360000 s is 100:00:00), a negative count shows as zero, and
// 3725 s is 1 h 2 min 5 s.
TEST(SysUtils, NumberTexts)
{
    const std::pair<int64_t, const char *> durations[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;

    // The percentage is truncated toward zero (2/3 gives 66, -2/3 gives -66). A zero total gives
    // 0, and a result too large for int32 is clamped to INT32_MAX.
    EXPECT_EQ(PercentOf(1, 3), 33);
    EXPECT_EQ(PercentOf(2, 3), 66);
    EXPECT_EQ(PercentOf(-2, 3), -66);
    EXPECT_EQ(PercentOf(5, 0), 0);
    EXPECT_EQ(PercentOf(int64_t(1) << 40, 1), INT32_MAX);

    // The empty string counts as all digits; a sign or a space does not.
    EXPECT_TRUE(IsDigits(""));
    EXPECT_TRUE(IsDigits("0123456789"));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_FALSE(IsDigits("-1"));
    EXPECT_FALSE(IsDigits(" 1"));

    const TObjMiscHelper helper;
    // Swapping the two sizes flips the sign of the offset (35 and -35).
    EXPECT_EQ(helper.CenterOffset(100, 31), 35);
    EXPECT_EQ(helper.CenterOffset(31, 100), -35);
    EXPECT_EQ(helper.CenterOffset(-7, 3), -4);
}

// Each part ends with exactly one '/': a part that already ends in '/' is not doubled, and the
// base's own trailing '/' is kept.
TEST(SysUtils, JoinPathAddsOneDelimiterPerPart)
{
    std::string path = "/home/u/";
    JoinPath({"Zelvo", "My Received Files/", "17"}, path);
    EXPECT_EQ(path, "/home/u/Zelvo/My Received Files/17/");
}

class SysUtilsFiles : public TempHomeTest {};

// ForceFolder makes every missing level with owner-only permissions. An existing folder, even with
// a trailing '/', and an empty path both give true.
TEST_F(SysUtilsFiles, ForceFolderMakesTheWholePath)
{
    const std::string deep = m_home.path() + "a/b c/d";
    EXPECT_TRUE(ForceFolder(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(ForceFolder(deep + "/")); // already there
    EXPECT_TRUE(ForceFolder(""));

    std::ofstream(m_home.path() + "file") << "x";
    // A file in the way must raise a system_error with not_a_directory whose message names the
    // blocking file, not just return false.
    try {
        ForceFolder(m_home.path() + "file/sub");
        ADD_FAILURE() << "a file in the way must raise";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
        EXPECT_NE(std::string(error.what()).find(m_home.path() + "file"), std::string::npos);
    }
}

// Gives the size in bytes of a regular file only; a missing path and a directory both throw a
// system_error.
TEST_F(SysUtilsFiles, FileSizeByNameOfFilesOnly)
{
    const std::string file = m_home.path() + "data.bin";
    std::ofstream(file) << std::string(12345, 'z');
    EXPECT_EQ(FileSizeByName(file), 12345);
    EXPECT_THROW(FileSizeByName(m_home.path() + "missing"), std::system_error);
    EXPECT_THROW(FileSizeByName(m_home.path()), std::system_error);
}

// Entries are appended after what the list already holds, sorted by name. With read-only or
// archive attributes only plain, non-hidden files match; faAnyFile also takes dot files and
// folders. '?' matches one character, a literal '?' in "d?dat" does not make it match "*.dat", and
// a missing folder gives an empty result without throwing.
TEST_F(SysUtilsFiles, ListFilesFollowsMaskAndAttributes)
{
    const std::string dir = m_home.path() + "list/";
    fs::create_directories(dir + "sub.dat");
    for (const char *name : {"b.dat", "a.dat", ".hidden.dat", "c.txt", "d?dat"})
        std::ofstream(dir + name) << "x";

    const TObjMiscHelper helper;
    Strings list = {"kept"};
    helper.ListFiles(dir + "*.dat", faReadOnly | faArchive, list);
    EXPECT_EQ(list, (Strings{"kept", "a.dat", "b.dat"}));

    list.clear();
    helper.ListFiles(dir + "*.dat", faAnyFile, list);
    EXPECT_EQ(list, (Strings{".hidden.dat", "a.dat", "b.dat", "sub.dat"}));

    list.clear();
    // Attribute 0 still lists the plain file.
    helper.ListFiles(dir + "?.txt", 0, list);
    EXPECT_EQ(list, (Strings{"c.txt"}));

    list.clear();
    helper.ListFiles(m_home.path() + "nowhere/*", faAnyFile, list);
    EXPECT_TRUE(list.empty());
}

// The documents folder lies under the temporary home, exists, and has no trailing '/'.
TEST_F(SysUtilsFiles, DocumentsFolderExistsWithoutTrailingDelimiter)
{
    const std::string documents = GetMyDocumentsFolder();
    ASSERT_FALSE(documents.empty());
    EXPECT_NE(documents.back(), '/');
    EXPECT_TRUE(fs::is_directory(documents));
    EXPECT_EQ(documents.rfind(m_home.path(), 0), 0u) << documents;
}

class SysUtilsShell : public TempHomeTest {
protected:
    FakeShell m_shell;
};

// ShellOpen refuses javascript: links, and refuses mailto: unless its second argument allows it.
// OpenUrlInBrowser refuses mailto: and local file paths. Each accepted target is handed to the
// shell as its only argument.
TEST_F(SysUtilsShell, ShellOpenRoutesLinksAndFiles)
{
    const std::string file = m_home.path() + "received.txt";
    std::ofstream(file) << "x";

    EXPECT_FALSE(ShellOpen("javascript:alert(1)"));
    EXPECT_FALSE(ShellOpen("mailto:someone@example.com"));
    EXPECT_FALSE(OpenUrlInBrowser("mailto:someone@example.com"));
    EXPECT_FALSE(OpenUrlInBrowser(file));
    size_t made = 0;
    // Checks that the call reported a start, then waits until the fake shell has recorded one more
    // call, since a program starts asynchronously.
    const auto opened = [&](bool started) {
        EXPECT_TRUE(started);
        return m_shell.waitForCalls(++made);
    };
    ASSERT_TRUE(opened(ShellOpen("https://example.com/help")));
    ASSERT_TRUE(opened(ShellOpen("mailto:someone@example.com", true)));
    ASSERT_TRUE(opened(ShellOpen(file)));
    ASSERT_TRUE(opened(OpenUrlInBrowser("http://example.com/news")));
    const auto calls = m_shell.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].arguments, Strings{"https://example.com/help"});
    EXPECT_EQ(calls[1].arguments, Strings{"mailto:someone@example.com"});
    EXPECT_EQ(calls[2].arguments, Strings{file});
    EXPECT_EQ(calls[3].arguments, Strings{"http://example.com/news"});
}

// A file outside the program folder goes to xdg-open with its path as the only argument; a program
// inside the folder is started directly with no arguments.
TEST_F(SysUtilsShell, ShellRunStartsOnlyProgramsOfTheProgramFolder)
{
    // An executable outside the program folder (a received file) is only opened.
    const std::string programs = m_home.path() + "programs/";
    fs::create_directories(programs);
    const std::string wizard = programs + "Plimtrek";
    fs::copy_file(m_shell.folder() + "xdg-open", wizard);
    const std::string received = m_home.path() + "received";
    fs::copy_file(m_shell.folder() + "xdg-open", received);

    platform::setProgramDir(programs);
    EXPECT_TRUE(ShellRun(received));
    ASSERT_TRUE(m_shell.waitForCalls(1));
    EXPECT_TRUE(ShellRun(wizard));
    // The program folder is process-wide state, so it is reset for the tests that follow.
    platform::setProgramDir("");
    ASSERT_TRUE(m_shell.waitForCalls(2));
    const auto calls = m_shell.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    EXPECT_EQ(calls[0].arguments, Strings{received});
    EXPECT_EQ(calls[1].program, "Plimtrek");
    EXPECT_TRUE(calls[1].arguments.empty());
}

} // namespace
