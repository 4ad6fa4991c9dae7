// Random letters, unique file names and the names of offered files.
#include "core/text/FileNames.h"

#include "core/text/TextCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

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

TEST(OfferedFileName, Utf8StaysTheCodePageIsDecodedAndBothAreChecked)
{
    std::string latin1Long(127, '\xE4'); // 254 bytes once decoded
    const std::pair<std::string, std::string> names[] = {
        {"C:\\bilder\\semesterbild \xC3\xA5\xC3\xA4\xC3\xB6.jpg", "semesterbild \xC3\xA5\xC3\xA4\xC3\xB6.jpg"},
        {"C:\\bilder\\semesterbild \xE5\xE4\xF6.jpg", "semesterbild \xC3\xA5\xC3\xA4\xC3\xB6.jpg"},
        {"s\xE4ng.jpg", "s\xC3\xA4ng.jpg"},
        {"report.pdf", "report.pdf"},
        // UTF-8 and single bytes mixed is not UTF-8: every byte is read as the code page's.
        {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
        {latin1Long, Latin1ToUtf8(latin1Long)},
        // The code page's "…" and euro sign between 0x80 and 0x9F.
        {"nel\x85\xE4 \x80.txt", "nel\xE2\x80\xA6\xC3\xA4 \xE2\x82\xAC.txt"},
        // The checks judge the decoded name: too long, a control, a C1 control (a byte the
        // code page leaves unassigned), DEL, separators.
        {latin1Long + "\xE4", "received_file"},
        {"bad\n\xE4.txt", "received_file"},
        {"c1\x81\xE4.txt", "received_file"},
        {"del\x7F\xE4.txt", "received_file"},
        {"dir\\..\\s\xE4ng.jpg", "s\xC3\xA4ng.jpg"},
        {"s\xE4ng/..", "received_file"},
        {"", "received_file"},
    };
    for (const auto &[offered, shown] : names)
        EXPECT_EQ(OfferedFileName(offered), shown) << offered;
}

} // namespace
