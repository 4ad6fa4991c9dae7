#include "platform/FileIo.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

TEST_F(TempHomeTest, AppendedLinesStayApartAndLinksAreNotFollowed)
{
    const std::string path = m_home.path() + "lines.txt";
    ASSERT_TRUE(platform::appendLine(path, "one"));
    touch(path, platform::readFile(path).value_or("") + "torn");
    ASSERT_TRUE(platform::appendLine(path, "two"));
    EXPECT_EQ(platform::readFile(path).value_or(""), "one\r\ntorn\r\ntwo\r\n");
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

} // namespace
