// Per-user folders, whole-file reads and writes, and the folder maker.
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Only the permission bits are returned. If stat fails, st stays zeroed and the result is 0, which
// fails every mode check here.
mode_t modeOf(const std::string &path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class PathsTest : public TempHomeTest {};

TEST_F(PathsTest, FoldersFollowXdgAndArePrivate)
{
    EXPECT_EQ(platform::configDir(), m_home.path() + "config/zelvo/");
    EXPECT_EQ(platform::dataDir(), m_home.path() + "data/zelvo/");
    EXPECT_EQ(platform::runtimeDir(), m_home.path() + "runtime/zelvo/");
    EXPECT_EQ(modeOf(platform::configDir()), 0700u);
    EXPECT_EQ(modeOf(platform::runtimeDir()), 0700u);

    // A relative XDG folder is ignored, as the XDG rules say.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative XDG_CONFIG_HOME is ignored, so configDir falls back to ".config/" under the home
    // folder, here m_home.
    EXPECT_EQ(platform::configDir(), m_home.path() + ".config/zelvo/");
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFileWithMode)
{
    const std::string file = m_home.path() + "settings";
    ASSERT_TRUE(platform::writeFileAtomically(file, "first", 0600));
    // A rewrite that passes no mode keeps the 0600 set by the first write.
    ASSERT_TRUE(platform::writeFileAtomically(file, "second"));
    EXPECT_EQ(platform::readFile(file), "second");
    EXPECT_EQ(modeOf(file), 0600u);
    // An explicit mode replaces the old one, and empty content is a valid write.
    ASSERT_TRUE(platform::writeFileAtomically(file, "", 0644));
    EXPECT_EQ(platform::readFile(file), "");
    EXPECT_EQ(modeOf(file), 0644u);
    // No temporary files are left behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(m_home.path()))
        ++entries;
    // The count is four folders plus the settings file. A temporary file left over from any of the
    // three writes would raise it.
    EXPECT_EQ(entries, 5u); // config, data, cache, runtime, settings
}

TEST_F(PathsTest, FailedWriteKeepsOldFileAndSaysWhy)
{
    const std::string file = m_home.path() + "kept";
    ASSERT_TRUE(platform::writeFileAtomically(file, "old"));
    std::string error;
    // The parent folders do not exist, so the write fails and fills in error. The separate file
    // "kept" is not touched.
    EXPECT_FALSE(platform::writeFileAtomically(m_home.path() + "missing/folder/file", "x", 0600, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(platform::readFile(file), "old");
}

TEST_F(PathsTest, ReadFileRefusesFoldersMissingAndOversized)
{
    EXPECT_FALSE(platform::readFile(m_home.path()));
    EXPECT_FALSE(platform::readFile(m_home.path() + "none"));
    ASSERT_TRUE(platform::writeFileAtomically(m_home.path() + "big", std::string(100, 'x')));
    // The second argument is a byte limit and it is inclusive: a 100-byte file is refused at 99
    // and read at 100.
    EXPECT_FALSE(platform::readFile(m_home.path() + "big", 99));
    EXPECT_TRUE(platform::readFile(m_home.path() + "big", 100));
}

TEST_F(PathsTest, MakeFoldersBuildsParents)
{
    EXPECT_TRUE(platform::makeFolders(m_home.path() + "a/b/c/"));
    EXPECT_TRUE(fs::is_directory(m_home.path() + "a/b/c"));
    // An empty path is refused. A path that goes through the regular file "plain" cannot be turned
    // into folders.
    EXPECT_FALSE(platform::makeFolders(""));
    ASSERT_TRUE(platform::writeFileAtomically(m_home.path() + "plain", "x"));
    EXPECT_FALSE(platform::makeFolders(m_home.path() + "plain/sub"));
}

} // namespace
