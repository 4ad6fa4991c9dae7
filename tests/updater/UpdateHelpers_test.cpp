// The wizard's name, file and process helpers.
#include "updater/UpdateHelpers.h"

#include "platform/Shell.h"

#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The temporary stream truncates the file and closes once the statement ends.
void writeTextFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string fileContent(const std::string &path)
{
    // Reads the file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps only the permission, setuid, setgid and sticky bits; when stat fails the zeroed struct
    // yields 0.
    return st.st_mode & 07777;
}

TEST(UpdateHelpers, UrlAndFolderNames)
{
    // An empty URL stays empty, and a URL that already ends in a slash gets no second one.
    const std::pair<const char *, const char *> slashes[] = {
        {"", ""}, {"a", "a/"}, {"a/", "a/"}, {"http://h/upd", "http://h/upd/"}};
    for (const auto &[in, out] : slashes)
        EXPECT_EQ(AddUrlSlash(in), out) << in;

    // A trailing slash is ignored before the last part is cut off, while a path with a single
    // part, "/" or an empty string comes back unchanged.
    const std::pair<const char *, const char *> parents[] = {
        {"/a/b/", "/a"}, {"/a/b", "/a"}, {"/a/b/c", "/a/b"}, {"/a", "/a"}, {"/a/", "/a"},
        {"/", "/"},      {"a/b", "a"},   {"a", "a"},         {"", ""},
    };
    for (const auto &[in, out] : parents)
        EXPECT_EQ(ParentDir(in), out) << in;
}

TEST(UpdateHelpers, WebLinks)
{
    // Only http and https count, with the scheme in any case, and only when a host follows the two
    // slashes; control characters such as "\x01" and other schemes are refused.
    const std::pair<const char *, bool> links[] = {
        {"http://example.com/changes.html", true},
        {"HTTPS://example.com", true},
        {"https://h?x=1", true},
        {"ftp://example.com/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"changes.txt", false},
        {"http://", false},
        {"http:///path", false},
        {"https://h/\x01", false},
        {"", false},
    };
    for (const auto &[link, web] : links)
        EXPECT_EQ(isWebLink(link), web) << link;
}

class UpdateHelpersFiles : public TempHomeTest {
protected:
    std::string at(const std::string &relative) const { return m_home.path() + relative; }
};

TEST_F(UpdateHelpersFiles, RunningClientIsFoundByItsCanonicalPathOnly)
{
    fs::create_directories(at("app"));
    fs::create_directories(at("other"));
    fs::create_directory_symlink(at("app"), at("app-link"));
    const std::string client = at("app/Zelvo");
    // Both copies have the same content, so only the path can tell the running one from the one in
    // "other".
    fs::copy_file(ZELVO_STANDIN_PROGRAM, client);
    fs::copy_file(ZELVO_STANDIN_PROGRAM, at("other/Zelvo"));
    EXPECT_FALSE(IsProcessRunning(client, true));

    QProcess process;
    process.start(QString::fromStdString(client), {});
    ASSERT_TRUE(process.waitForStarted(kEventWaitMs));

    std::vector<std::string> processes;
    ListProcesses(&processes);
    // A null list must be accepted.
    ListProcesses(nullptr);
    EXPECT_NE(std::find(processes.begin(), processes.end(), fs::canonical(client).string()), processes.end());

    EXPECT_TRUE(IsProcessRunning(client, true));
    // Both the link and the ".." spelling resolve to the running program's real path, while a name
    // differing only in case does not.
    EXPECT_TRUE(IsProcessRunning(at("app-link/Zelvo"), true));
    EXPECT_TRUE(IsProcessRunning(at("other/../app/Zelvo"), true));
    EXPECT_FALSE(IsProcessRunning(at("other/Zelvo"), true));
    EXPECT_FALSE(IsProcessRunning(at("app/zelvo"), true));
    // With the second argument false the bare name "Zelvo" is enough to match.
    EXPECT_TRUE(IsProcessRunning("Zelvo", false));
    EXPECT_FALSE(IsProcessRunning("", true));

    // Replaced under it (as a finished update would): the old client still counts.
    fs::copy_file(ZELVO_STANDIN_PROGRAM, at("app/Zelvo.new"));
    // Renaming a new copy over the path of the running program must not hide the process that
    // still runs the old file.
    fs::rename(at("app/Zelvo.new"), client);
    EXPECT_TRUE(IsProcessRunning(client, true));

    // The program started here is expected to exit once its standard input is closed.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(kEventWaitMs));
    EXPECT_FALSE(IsProcessRunning(client, true));
}

TEST_F(UpdateHelpersFiles, ClearDirDeletesFilesAndLinksButNothingOutside)
{
    fs::create_directories(at("outside/folder"));
    writeTextFile(at("outside/keep.txt"), "keep");
    writeTextFile(at("outside/folder/inner.txt"), "inner");
    fs::create_directories(at("work/sub"));
    writeTextFile(at("work/a.bin"), "a");
    writeTextFile(at("work/readonly.bin"), "r");
    // A read-only file must still be removed.
    fs::permissions(at("work/readonly.bin"), fs::perms::owner_read);
    writeTextFile(at("work/sub/nested.bin"), "n");
    // Both links lead out of the folder; clearing must delete the links themselves and leave what
    // they point to.
    fs::create_symlink(at("outside/keep.txt"), at("work/link-to-file"));
    fs::create_directory_symlink(at("outside/folder"), at("work/link-to-folder"));

    ClearDir(at("work"), true);
    EXPECT_TRUE(fs::exists(at("work"))); // the subfolder keeps it
    std::vector<std::string> left;
    for (const auto &entry : fs::recursive_directory_iterator(at("work")))
        left.push_back(fs::relative(entry.path(), at("work")).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"sub", "sub/nested.bin"}));
    EXPECT_EQ(fileContent(at("outside/keep.txt")), "keep");
    EXPECT_EQ(fileContent(at("outside/folder/inner.txt")), "inner");

    fs::remove_all(at("work/sub"));
    // With the subfolder gone and the second argument true, the emptied folder itself is removed,
    // even with a trailing slash.
    ClearDir(at("work/"), true);
    EXPECT_FALSE(fs::exists(at("work")));
}

TEST_F(UpdateHelpersFiles, ClearDirOnALinkRemovesOnlyTheLink)
{
    fs::create_directories(at("outside"));
    writeTextFile(at("outside/keep.txt"), "keep");
    fs::create_directory_symlink(at("outside"), at("~update"));
    // With false the link is left in place and nothing behind it changes.
    ClearDir(at("~update"), false);
    EXPECT_EQ(fileContent(at("outside/keep.txt")), "keep");
    // With true only the link is removed, never the folder it leads to.
    ClearDir(at("~update"), true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("~update"))));
    EXPECT_EQ(fileContent(at("outside/keep.txt")), "keep");
    ClearDir("", true); // nothing to do, nothing done
}

TEST_F(UpdateHelpersFiles, FileSizeOrTheFileSystemsError)
{
    writeTextFile(at("sized.bin"), std::string(1234, 'x'));
    EXPECT_EQ(GetFileSizeOf(at("sized.bin")), 1234);
    // A missing path and a folder both throw std::system_error rather than giving a size.
    EXPECT_THROW(GetFileSizeOf(at("missing.bin")), std::system_error);
    EXPECT_THROW(GetFileSizeOf(m_home.path()), std::system_error);
}

TEST_F(UpdateHelpersFiles, MoveReplacesTheTargetWithTheGivenMode)
{
    writeTextFile(at("new.bin"), "new");
    writeTextFile(at("installed.bin"), "old");
    ASSERT_TRUE(moveFileReplacing(at("new.bin"), at("installed.bin"), 0755));
    EXPECT_EQ(fileContent(at("installed.bin")), "new");
    EXPECT_EQ(modeOf(at("installed.bin")), 0755u);
    EXPECT_FALSE(fs::exists(at("new.bin")));

    std::string error;
    // With the source already moved, the call returns false, writes a message into error and
    // leaves the installed file untouched.
    EXPECT_FALSE(moveFileReplacing(at("new.bin"), at("installed.bin"), std::nullopt, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fileContent(at("installed.bin")), "new");
}

TEST_F(UpdateHelpersFiles, MoveWorksAcrossFileSystems)
{
    // /dev/shm is a memory file system on Linux; where it shares a device with the
    // temporary home, there is nothing to show.
    struct stat home {
    }, shm{};
    if (::stat(m_home.path().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 || home.st_dev == shm.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    const std::string source = "/dev/shm/zelvo-move-" + std::to_string(::getpid());
    writeTextFile(source, "across");
    ::chmod(source.c_str(), 0640);
    writeTextFile(at("installed.bin"), "old");
    // Without a mode argument the source's own 0640 carries over, even though crossing file
    // systems rules out a plain rename.
    ASSERT_TRUE(moveFileReplacing(source, at("installed.bin")));
    EXPECT_EQ(fileContent(at("installed.bin")), "across");
    EXPECT_EQ(modeOf(at("installed.bin")), 0640u);
    EXPECT_FALSE(fs::exists(source));
    // No ".tmp-" file may be left in the target folder after the move.
    for (const auto &entry : fs::directory_iterator(m_home.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(UpdateHelpersFiles, OnlyOurOwnPartialDownloadsAreRemoved)
{
    struct Case {
        const char *name;
        bool removed;
    };
    // Only the given file name followed by ".part-" and exactly six letters or digits counts as a
    // partial download.
    const Case cases[] = {
        {"remoteIndex.idx.part-Ab12Cd", true},
        {"remoteIndex.idx.part-000000", true},
        {"remoteIndex.idx.part-Ab12C", false},   // too short for the pattern
        {"remoteIndex.idx.part-Ab12Cde", false}, // too long
        {"remoteIndex.idx.part-Ab_2Cd", false},  // not a letter or digit
        {"remoteIndex.idx", false},
        {"remoteIndex.idx.tmp-Ab12Cd", false},
        {"update.idx.part-Ab12Cd", false}, // another file's
        {"xremoteIndex.idx.part-Ab12Cd", false},
    };
    fs::create_directories(at("prog"));
    fs::create_directories(at("outside"));
    for (const Case &c : cases)
        writeText(at("prog/") + c.name, "data");
    // Names that fit but are no file of ours: a link (to a file outside) and a folder.
    writeText(at("outside/target.txt"), "keep");
    fs::create_symlink(at("outside/target.txt"), at("prog/remoteIndex.idx.part-Link00"));
    fs::create_directories(at("prog/remoteIndex.idx.part-Fold00"));

    // Only regular files are removed, so the link and the folder below keep their names even
    // though they fit the pattern.
    RemovePartialDownloads(at("prog/remoteIndex.idx"));
    for (const Case &c : cases)
        EXPECT_EQ(fs::exists(at("prog/") + c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(at("prog/remoteIndex.idx.part-Link00")));
    EXPECT_EQ(contentOf(at("outside/target.txt")), "keep");
    EXPECT_TRUE(fs::is_directory(at("prog/remoteIndex.idx.part-Fold00")));
    // A path ending in a slash has no file name, so no entry matches and the plain
    // "remoteIndex.idx" file survives.
    RemovePartialDownloads(at("prog/")); // no file name: nothing matches
    EXPECT_TRUE(fs::exists(at("prog/remoteIndex.idx")));
}

TEST_F(UpdateHelpersFiles, OriginalsLeftOnlyInTheBackupGoBack)
{
    struct Case {
        const char *name;
        const char *backup;   // what "~backup" holds under the name ("link": a link, "folder": a folder)
        const char *original; // what the application folder holds, nullptr: nothing
        bool movedBack;
    };
    // A backup moves back only when nothing, not even a folder, stands under its name in the
    // application folder, and a folder in the backup never moves.
    const Case cases[] = {
        {"missing.dat", "old missing", nullptr, true},
        {"replaced.dat", "old replaced", "new replaced", false},
        {"link.dat", "link", nullptr, true},
        {"folder.dat", "folder", nullptr, false},
        {"taken-by-folder.dat", "old taken", "folder", false},
    };
    fs::create_directories(at("app"));
    fs::create_directories(at("~backup"));
    writeText(at("target.txt"), "linked");
    for (const Case &c : cases) {
        const std::string backup = at("~backup/") + c.name;
        if (std::string_view(c.backup) == "link")
            fs::create_symlink(at("target.txt"), backup);
        else if (std::string_view(c.backup) == "folder")
            fs::create_directories(backup);
        else
            writeText(backup, c.backup);
        if (c.original && std::string_view(c.original) == "folder")
            fs::create_directories(at("app/") + c.name);
        else if (c.original)
            writeText(at("app/") + c.name, c.original);
    }

    std::vector<std::string> moved = MoveBackOrphanedBackups(at("~backup"), at("app/"));
    // The returned names come in no fixed order, so they are sorted before comparing.
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{"link.dat", "missing.dat"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string backup = at("~backup/") + c.name, placed = at("app/") + c.name;
        // symlink_status sees a moved link as gone from the backup even when its target still
        // exists.
        EXPECT_EQ(fs::exists(fs::symlink_status(backup)), !c.movedBack);
        if (c.movedBack && std::string_view(c.backup) == "link") {
            EXPECT_TRUE(fs::is_symlink(placed));
        } else if (c.movedBack) {
            EXPECT_EQ(contentOf(placed), c.backup);
        } else if (c.original && std::string_view(c.original) != "folder") {
            EXPECT_EQ(contentOf(placed), c.original);
        }
    }
    // Moving the link back must not touch the file it points to.
    EXPECT_EQ(contentOf(at("target.txt")), "linked");
}

// A stand-in for xdg-open and for started programs: records its folder and arguments.
class RecordingProgram : public UpdateHelpersFiles {
protected:
    void SetUp() override
    {
        fs::create_directories(at("bin"));
        m_program = at("bin/xdg-open");
        // The script writes its working folder, its argument count and each argument on its own
        // line to a temporary file, then renames it to $ZELVO_RECORD, so recorded() never sees
        // half of a record.
        writeTextFile(m_program, "#!/bin/sh\n"
                                 "{ pwd; printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
                                 " > \"$ZELVO_RECORD.tmp\" && mv \"$ZELVO_RECORD.tmp\" \"$ZELVO_RECORD\"\n");
        fs::permissions(m_program, fs::perms::owner_all);
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (at("bin") + ":" + m_oldPath).c_str(), 1);
        ::setenv("ZELVO_RECORD", at("record.txt").c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_oldPath.c_str(), 1); }

    // The folder and the arguments of the recorded run, once it has happened.
    std::vector<std::string> recorded()
    {
        // An empty vector on timeout makes the size check that follows fail instead of reading a
        // missing file.
        if (!QTest::qWaitFor([&] { return fs::exists(at("record.txt")); }, kEventWaitMs))
            return {};
        std::vector<std::string> lines;
        std::istringstream in(fileContent(at("record.txt")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string m_program;
    std::string m_oldPath;
};

TEST_F(RecordingProgram, OpenDocumentPassesTheLinkAsOneArgument)
{
    // The link contains shell syntax: a command substitution, backquotes and quotes.
    const std::string link = "https://example.invalid/changes?a=1&b=$(touch pwned);c `id` 'q'";
    OpenDocument(link);
    const std::vector<std::string> lines = recorded();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], link);
    EXPECT_FALSE(fs::exists(at("bin/pwned")));
}

TEST_F(RecordingProgram, StartProgramPassesArgumentsAndFolderWithoutAShell)
{
    fs::create_directories(at("app"));
    ASSERT_TRUE(platform::startProgram(m_program, {"zelvo://QUIT_FOR_UPDATE", "two words;ls"}, at("app")));
    const std::vector<std::string> lines = recorded();
    ASSERT_EQ(lines.size(), 4u);
    // Both sides are made canonical because the folder pwd prints may be spelled differently from
    // the path given.
    EXPECT_EQ(fs::canonical(lines[0]), fs::canonical(at("app")));
    EXPECT_EQ(lines[1], "2");
    EXPECT_EQ(lines[2], "zelvo://QUIT_FOR_UPDATE");
    EXPECT_EQ(lines[3], "two words;ls");
    // Starting a program that does not exist returns false.
    EXPECT_FALSE(platform::startProgram(at("bin/missing"), {}));
}

} // namespace
