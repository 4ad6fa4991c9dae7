// Random letters and unique file names.
#include "core/text/FileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(RandomLetters, CountAndAlphabet)
{
    EXPECT_EQ(RandomLetters(0), "");
    EXPECT_EQ(RandomLetters(-3), "");
    const std::string s = RandomLetters(1000);
    ASSERT_EQ(s.size(), 1000u);
    std::set<char> seen(s.begin(), s.end());
    EXPECT_EQ(*seen.begin(), 'A');
    EXPECT_EQ(*seen.rbegin(), 'Z');
}

TEST(RandomLetters, ThreadsDrawDifferentSequences)
{
    std::string a;
    std::string b;
    std::thread ta([&] { a = RandomLetters(32); });
    std::thread tb([&] { b = RandomLetters(32); });
    ta.join();
    tb.join();
    EXPECT_NE(a, b);
}

TEST(UniqueFileName, KeepsFolderAndExtensionOnly)
{
    const fs::path dir = fs::temp_directory_path() / ("zelvo_unique_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string name = UniqueFileName((dir / "ignored.name.tmp").string());
    const fs::path p(name);
    EXPECT_EQ(p.parent_path(), dir);
    EXPECT_EQ(p.extension(), ".tmp");
    EXPECT_EQ(p.stem().string().size(), 32u);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(fs::path(UniqueFileName("noext")).string().size(), 32u);
    fs::remove_all(dir);
}

} // namespace
