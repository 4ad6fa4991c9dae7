#include "platform/FileIo.h"

#include "tests/support/KilledWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::set<std::string> entriesOf(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

void touch(const std::string &path, const std::string &text = "left over")
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(TempHomeTest, LeftoverTemporariesOfAWriteAreRemovedAndNothingElse)
{
    const std::string folder = m_home.path() + "store/";
    const std::string outside = m_home.path() + "outside.dat";
    fs::create_directories(folder + "sub");
    touch(outside, "not ours");
    const std::string target = folder + "registry.dat";
    ASSERT_TRUE(platform::writeFileAtomically(target, "the store"));

    struct Case {
        const char *name;
        enum Kind { File, Link, Folder, Pipe } kind;
        bool removed;
    };
    const Case cases[] = {
        {"registry.dat.tmp-Ab3xZ9", Case::File, true},
        {"registry.dat.tmp-000000", Case::File, true},
        {"registry.dat.tmp-LnK123", Case::Link, false}, // points outside the folder
        {"registry.dat.tmp-Dir123", Case::Folder, false},
        {"registry.dat.tmp-Pipe12", Case::Pipe, false},  // and opening it must not hang
        {"registry.dat.tmp-abc12", Case::File, false},   // one letter short
        {"registry.dat.tmp-abc1234", Case::File, false}, // one letter over
        {"registry.dat.tmp-ab_123", Case::File, false},
        {"registry.dat.tmp-abc123.bak", Case::File, false},
        {"registry.dat.tmp~abc123", Case::File, false},
        {"xregistry.dat.tmp-abc123", Case::File, false},
        {"bipersist.dat.tmp-abc123", Case::File, false}, // another store's
    };
    for (const Case &c : cases) {
        const std::string path = folder + c.name;
        switch (c.kind) {
        case Case::File: touch(path); break;
        case Case::Link: fs::create_symlink(outside, path); break;
        case Case::Folder:
            fs::create_directory(path);
            touch(path + "/inner");
            break;
        case Case::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        }
    }
    touch(folder + "sub/registry.dat.tmp-abc123");
    touch(m_home.path() + "registry.dat.tmp-abc123"); // beside the folder, not in it
    // A write still running in another process holds its file locked.
    const std::string running = folder + "registry.dat.tmp-Run123";
    touch(running);
    const int runningFd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(runningFd, LOCK_EX), 0);

    EXPECT_EQ(platform::removeLeftoverTemporaries(target), 2u);
    const std::set<std::string> left = entriesOf(folder);
    for (const Case &c : cases)
        EXPECT_EQ(left.count(c.name) == 0, c.removed) << c.name;
    EXPECT_TRUE(left.count("registry.dat.tmp-Run123"));
    EXPECT_TRUE(fs::exists(folder + "sub/registry.dat.tmp-abc123"));
    EXPECT_TRUE(fs::exists(folder + "registry.dat.tmp-Dir123/inner"));
    EXPECT_TRUE(fs::exists(m_home.path() + "registry.dat.tmp-abc123"));
    EXPECT_EQ(*platform::readFile(outside), "not ours");
    EXPECT_EQ(*platform::readFile(target), "the store");

    // Once that write is dead its file is a leftover too.
    ::close(runningFd);
    EXPECT_EQ(platform::removeLeftoverTemporaries(target), 1u);
    EXPECT_FALSE(fs::exists(running));

    // Targets that name no file of a folder touch nothing.
    touch(folder + ".tmp-abc123");
    EXPECT_EQ(platform::removeLeftoverTemporaries(folder), 0u);
    EXPECT_EQ(platform::removeLeftoverTemporaries(""), 0u);
    EXPECT_TRUE(fs::exists(folder + ".tmp-abc123"));
}

TEST_F(TempHomeTest, AtomicWritesLeaveOnlyTheirFile)
{
    const std::string target = m_home.path() + "bipersist.dat";
    ASSERT_TRUE(platform::writeFileAtomically(target, "one", 0640));
    ASSERT_TRUE(platform::writeFileAtomically(target, "two", 0640));
    EXPECT_EQ(entriesOf(m_home.path()).count("bipersist.dat"), 1u);
    for (const std::string &name : entriesOf(m_home.path()))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(*platform::readFile(target), "two");
}

TEST_F(TempHomeTest, AFileWrittenInPiecesReplacesTheOldOneOnlyOnCommit)
{
    const std::string folder = m_home.path() + "pages/";
    ASSERT_TRUE(platform::makeFolders(folder));
    const std::string target = folder + "page.html";
    ASSERT_TRUE(platform::writeFileAtomically(target, "old"));
    const size_t buffer = platform::AtomicFileWriter::kBufferBytes;
    std::string whole;
    const auto writePieces = [&](platform::AtomicFileWriter &file) {
        whole.clear();
        for (const size_t size : {size_t(3), buffer - 1, size_t(2), 3 * buffer, size_t(1)}) {
            const std::string piece(size, static_cast<char>('a' + whole.size() % 26));
            ASSERT_TRUE(file.write(piece));
            whole += piece;
        }
        EXPECT_EQ(*platform::readFile(target), "old");
    };
    {
        // Dropped without a commit: nothing changes.
        platform::AtomicFileWriter file(target);
        writePieces(file);
    }
    EXPECT_EQ(*platform::readFile(target), "old");
    EXPECT_EQ(entriesOf(folder), std::set<std::string>{"page.html"});

    platform::AtomicFileWriter file(target);
    writePieces(file);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(*platform::readFile(target), whole);
    EXPECT_EQ(entriesOf(folder), std::set<std::string>{"page.html"});
    EXPECT_FALSE(file.commit());

    // No temporary file to be had: every step fails and says why.
    platform::AtomicFileWriter lost(folder + "missing/page.html");
    EXPECT_FALSE(lost.write("x"));
    std::string error;
    EXPECT_FALSE(lost.commit(&error));
    EXPECT_NE(error.find("cannot create a temporary file beside"), std::string::npos) << error;
}

// What is there decides: nothing of the name is missing, a plain file within the limit
// is read, and anything else that has the name is unreadable with the system's reason,
// never taken as empty.
TEST_F(TempHomeTest, AStoredFileIsMissingReadOrUnreadable)
{
    using State = platform::StoredFile::State;
    const std::string folder = m_home.path();
    touch(folder + "good.dat", "a,b\r\n");
    touch(folder + "empty.dat", "");
    touch(folder + "large.dat", std::string(33, 'x'));
    fs::create_directory(folder + "folder.dat");
    fs::create_symlink(folder + "nowhere", folder + "dangling.dat");
    fs::create_symlink(folder + "good.dat", folder + "link.dat");
    ASSERT_EQ(::mkfifo((folder + "pipe.dat").c_str(), 0600), 0);
    struct Case {
        const char *name;
        State state;
        const char *text;
        const char *reason;
    };
    const Case cases[] = {
        {"missing.dat", State::Missing, "", ""},
        {"dangling.dat", State::Missing, "", ""},
        {"good.dat", State::Read, "a,b\r\n", ""},
        {"link.dat", State::Read, "a,b\r\n", ""},
        {"empty.dat", State::Read, "", ""},
        {"large.dat", State::Unreadable, "", "File too large"},
        {"folder.dat", State::Unreadable, "", "Is a directory"},
        {"pipe.dat", State::Unreadable, "", "Invalid argument"},
        {"missing/inner.dat", State::Missing, "", ""},
        {"good.dat/inner.dat", State::Unreadable, "", "Not a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const platform::StoredFile file = platform::readStoredFile(folder + c.name, 32);
        EXPECT_EQ(file.state, c.state);
        EXPECT_EQ(file.text, c.text);
        EXPECT_EQ(file.reason, c.reason);
    }
    // A file the user may not read; root reads it all the same.
    touch(folder + "locked.dat", "x");
    ::chmod((folder + "locked.dat").c_str(), 0);
    if (::geteuid() != 0) {
        const platform::StoredFile locked = platform::readStoredFile(folder + "locked.dat", 32);
        EXPECT_EQ(locked.state, State::Unreadable);
        EXPECT_EQ(locked.reason, "Permission denied");
    }
}

// An unreadable file goes aside whole under a name no other file has, and its own name
// is free for a new one; where it cannot be moved it stays where it is and says so.
TEST_F(TempHomeTest, AnUnreadableStoredFileIsKeptAsideWholeOrLeftInPlace)
{
    const std::string folder = m_home.path();
    const std::string path = folder + "log_7.dat";
    const std::string large(40, 'L');
    touch(path, large);
    touch(path + ".unreadable", "an earlier one");
    std::optional<platform::UnreadableFile> problem;
    EXPECT_EQ(platform::loadStoredFile(path, 32, problem), std::nullopt);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->path, path);
    EXPECT_EQ(problem->reason, "File too large");
    EXPECT_EQ(problem->keptAs, path + ".unreadable-2");
    EXPECT_FALSE(problem->leftInPlace());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(platform::readFile(path + ".unreadable-2"), large);
    EXPECT_EQ(platform::readFile(path + ".unreadable"), "an earlier one");

    // A folder in the file's place goes aside as it is, with what it holds.
    fs::create_directory(path);
    touch(path + "/inside", "kept");
    EXPECT_EQ(platform::loadStoredFile(path, 32, problem), std::nullopt);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->keptAs, path + ".unreadable-3");
    EXPECT_EQ(platform::readFile(path + ".unreadable-3/inside"), "kept");

    // A link goes aside itself; what it points to stays where it is.
    fs::create_directory(folder + "target");
    fs::create_symlink(folder + "target", path);
    EXPECT_EQ(platform::loadStoredFile(path, 32, problem), std::nullopt);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(fs::is_symlink(problem->keptAs));
    EXPECT_TRUE(fs::is_directory(folder + "target"));

    // Read or missing: no problem, nothing moved.
    touch(path, "fine");
    EXPECT_EQ(platform::loadStoredFile(path, 32, problem), "fine");
    EXPECT_FALSE(problem);
    EXPECT_EQ(platform::loadStoredFile(folder + "none.dat", 32, problem), std::nullopt);
    EXPECT_FALSE(problem);

    // A caller that writes nothing leaves it where it is.
    touch(path, large);
    EXPECT_EQ(platform::loadStoredFile(path, 32, problem, false), std::nullopt);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->leftInPlace());
    EXPECT_EQ(platform::readFile(path), large);

    // A name too long to take the suffix cannot be moved aside: it is left as it was.
    const std::string longName = folder + std::string(250, 'n');
    touch(longName, large);
    EXPECT_EQ(platform::loadStoredFile(longName, 32, problem), std::nullopt);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->leftInPlace());
    EXPECT_EQ(platform::readFile(longName), large);
    std::string keptAs;
    std::string error;
    EXPECT_FALSE(platform::keepAside(longName, keptAs, &error));
    EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
}

TEST_F(TempHomeTest, AppendedLinesStayApartAndLinksAreNotFollowed)
{
    const std::string path = m_home.path() + "lines.txt";
    ASSERT_TRUE(platform::appendLine(path, "one"));
    // A half line that a killed writer left is cut off before the next line goes on.
    touch(path, platform::readFile(path).value_or("") + "tor");
    ASSERT_TRUE(platform::appendLine(path, "two"));
    EXPECT_EQ(platform::readFile(path).value_or(""), "one\r\ntwo\r\n");
    const std::string onlyTorn = m_home.path() + "torn.txt";
    touch(onlyTorn, std::string(5000, 'h'));
    ASSERT_TRUE(platform::appendLine(onlyTorn, "whole"));
    EXPECT_EQ(platform::readFile(onlyTorn).value_or(""), "whole\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string target = m_home.path() + "target.txt";
    touch(target, "kept");
    fs::create_symlink(target, m_home.path() + "link.txt");
    std::string error;
    EXPECT_FALSE(platform::appendLine(m_home.path() + "link.txt", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(platform::readFile(target).value_or(""), "kept");
}

// Lines of text (CR LF or LF) that end in a line break; what follows the last one is
// left out, as readers leave it out.
std::vector<std::string> wholeLines(const std::string &path)
{
    std::vector<std::string> lines;
    const std::string text = platform::readFile(path).value_or("");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start - (end > start && text[end - 1] == '\r' ? 1 : 0)));
    return lines;
}

TEST_F(TempHomeTest, WritersKilledMidWayLeaveWholeFilesAndTheirLeftoversGo)
{
    const std::string folder = m_home.path() + "store/";
    fs::create_directories(folder);
    const std::string line(3000, 'L'); // several writes' worth, so kills land inside one
    struct Case {
        const char *what;
        std::string file;
        std::function<void(int)> writeOnce;
        std::function<bool()> written;
        std::function<size_t()> cleanUp;
        std::function<bool(const std::string &)> isLeftover;
    };
    const std::string atomic = folder + "newsdatastore.dat";
    const std::string history = folder + "815.hist";
    const std::string received = folder + "photo.jpg";
    int round = 0;
    uintmax_t roundStart = 0; // the file's size as the round's writer starts
    const Case cases[] = {
        {"a store written whole", atomic,
         [&](int i) {
             platform::writeFileAtomically(atomic, std::to_string(round) + "-" + std::to_string(i) + ":"
                                                       + std::string(100000, 'x'));
         },
         [&] {
             // This round's child has replaced the file a few times.
             const std::string text = platform::readFile(atomic).value_or("");
             const std::string mine = std::to_string(round) + "-";
             return text.rfind(mine, 0) == 0 && std::atoi(text.c_str() + mine.size()) >= 3;
         },
         [&] { return platform::removeLeftoverTemporaries(atomic); },
         [](const std::string &name) { return name.rfind("newsdatastore.dat.tmp-", 0) == 0; }},
        {"appended lines", history,
         [&](int i) {
             if (i == 1000)
                 waitForTheKill();
             platform::appendLine(history, line);
         },
         // By size: a fast writer outgrows any reader of the whole file (and its size cap).
         [&] { return fileSizeOf(history) >= roundStart + (line.size() + 2) * 20; }, [] { return size_t(0); },
         [](const std::string &) { return false; }},
        {"a file being received", received,
         [&](int i) {
             if (i == 200)
                 waitForTheKill();
             std::string partial;
             const int fd = platform::makePartialFile(received, partial);
             for (int i = 0; i < 50; ++i)
                 platform::writeAll(fd, line.data(), line.size());
             ::close(fd); // the process dies before it finishes: the file stays
         },
         [&] {
             const std::set<std::string> names = entriesOf(folder);
             return std::count_if(names.begin(), names.end(),
                                  [](const std::string &name) { return name.rfind(".recv.photo.jpg.", 0) == 0; })
                    >= 5 * (round + 1);
         },
         [&] { return platform::removeLeftoverPartialFiles(folder); },
         [](const std::string &name) { return name.rfind(".recv.photo.jpg.", 0) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (round = 0; round < 3; ++round) {
            int i = 0;
            roundStart = fileSizeOf(c.file);
            ASSERT_TRUE(killWriterWhen([&] { c.writeOnce(i++); }, c.written));
        }
        c.cleanUp();
        for (const std::string &name : entriesOf(folder))
            EXPECT_FALSE(c.isLeftover(name)) << name;
        if (c.file == atomic) {
            const std::string text = platform::readFile(atomic).value_or("");
            EXPECT_EQ(text.size() - text.find(':'), 100001u);
        }
        if (c.file == history) {
            // Every line read is whole; the next one goes on after the last whole line.
            const std::vector<std::string> before = wholeLines(history);
            for (const std::string &read : before)
                EXPECT_EQ(read, line);
            ASSERT_TRUE(platform::appendLine(history, "next"));
            std::vector<std::string> after = before;
            after.push_back("next");
            EXPECT_EQ(wholeLines(history), after);
            EXPECT_EQ(platform::readFile(history).value_or("").size() % (line.size() + 2),
                      std::string("next\r\n").size());
        }
    }
}

TEST_F(TempHomeTest, OnlyPartialFilesOfOurPatternThatNoOneWritesAreRemoved)
{
    const std::string folder = m_home.path() + "received/";
    const std::string outside = m_home.path() + "outside.dat";
    fs::create_directories(folder + ".recv.dir.abc123");
    touch(outside, "not ours");
    const std::vector<std::string> kept = {
        ".recv..abc123",    // no name
        ".recv.a.abc12",    // five random characters
        ".recv.a.abc12$",   // not a letter or digit
        "recv.a.abc123",    // not hidden
        ".profile.abc123",  // someone else's
        ".recv.dir.abc123", // a folder
        ".recv.link.abc123",
    };
    for (const std::string &name : kept)
        if (name != ".recv.dir.abc123" && name != ".recv.link.abc123")
            touch(folder + name);
    fs::create_symlink(outside, folder + ".recv.link.abc123");
    touch(folder + ".recv.photo.jpg.Kil1ed");
    touch(folder + ".recv.a.b.c.XYZ789");
    std::string live;
    const int fd = platform::makePartialFile(folder + "live.bin", live);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::path(live).filename().string().rfind(".recv.live.bin.", 0), 0u);

    EXPECT_EQ(platform::removeLeftoverPartialFiles(folder), 2u);
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(fs::path(live).filename().string());
    EXPECT_EQ(entriesOf(folder), expected);
    EXPECT_EQ(platform::readFile(outside).value_or(""), "not ours");
    ::close(fd);
    EXPECT_EQ(platform::removeLeftoverPartialFiles(folder), 1u);
}

} // namespace
