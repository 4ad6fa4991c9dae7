// The update index files and the uninstall log.
#include "updater/UpdateIndex.h"

#include "platform/FileIo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace {

// Wraps index text in a TStreamIniFile so each test can build an index straight from a literal.
TStreamIniFile indexOf(const std::string &text)
{
    TStreamIniFile index;
    index.SetText(text);
    return index;
}

// Seeds the list with a "stale" record, so the tests also show that ReadFileList clears what the
// list held before filling it; an index with no [FILES] section, or an empty text, leaves it
// empty.
std::vector<UpdateFileRecord> filesOf(const std::string &text)
{
    std::vector<UpdateFileRecord> list{{"stale", "1", "1"}};
    ReadFileList(indexOf(text), list);
    return list;
}

TEST(UpdateIndex, ReadsSettingsServersAndFilesInFileOrder)
{
    const TStreamIniFile index = indexOf("[generalinformation]\r\nupdate_path=upd\r\napp_name=Zelvo\r\n"
                                         "APP_PATH=../app\r\nexename=Zelvo\r\ncust_id=12\r\n"
                                         "[UpdateServers]\nEurope=http://eu.example/\nAmerica=http://us.example\n"
                                         "[FILES]\nFILE2=b.dat\nFILE1=A.dat\nFILE3=c.dat\n"
                                         "[a.dat]\nsize=100\ncrc=7\n[b.dat]\nsize=5\n");
    const UpdateGeneralInfo info = ReadGeneralInfo(index);
    // "upd" reads back as "upd/": the update path gets a trailing slash, yet the check at the end
    // of this test shows that a missing path stays empty rather than becoming "/". Keys match
    // without regard to case, so "APP_PATH" fills appPath.
    EXPECT_EQ(info.updatePath, "upd/");
    EXPECT_EQ(info.appName, "Zelvo");
    EXPECT_EQ(info.appPath, "../app");
    EXPECT_EQ(info.exeName, "Zelvo");
    EXPECT_EQ(info.custId, "12");
    EXPECT_EQ(ReadGeneralInfo(indexOf("[FILES]\n")).updatePath, "");

    // Servers come back in file order with their URLs exactly as written, whether or not they have
    // a trailing slash.
    EXPECT_EQ(ReadServerList(index),
              (std::vector<UpdateServerRecord>{{"Europe", "http://eu.example/"}, {"America", "http://us.example"}}));
    // Sections by name without regard to case; missing values read "0".
    EXPECT_EQ(filesOf(index.GetText()),
              (std::vector<UpdateFileRecord>{{"b.dat", "5", "0"}, {"A.dat", "100", "7"}, {"c.dat", "0", "0"}}));
    // A settings section alone lists no files, so the seeded "stale" record is gone and nothing
    // replaces it.
    EXPECT_TRUE(filesOf("[GENERALINFORMATION]\napp_name=x\n").empty());
    EXPECT_TRUE(filesOf("").empty());
}

TEST(UpdateIndex, ChangedFilesCompareTextsExactly)
{
    using Files = std::vector<UpdateFileRecord>;
    struct Case {
        const char *what;
        Files local, remote, changed;
    };
    // A remote record is returned when no local name matches it exactly, or when its size or check
    // text differs from the first local record of that name. Results follow remote order, and
    // files that exist only locally are never reported. Sizes compare as text, so "100" and "0100"
    // differ, and "zelvo" does not match "Zelvo". In "first local wins" the remote a is compared
    // with size 10 and check 1, not with 99 and 9, so it counts as changed.
    const Case cases[] = {
        {"all equal", {{"a", "10", "1"}, {"b", "20", "2"}}, {{"b", "20", "2"}, {"a", "10", "1"}}, {}},
        {"size as text", {{"a", "100", "1"}}, {{"a", "0100", "1"}}, {{"a", "0100", "1"}}},
        {"check value", {{"a", "10", "1"}}, {{"a", "10", "2"}}, {{"a", "10", "2"}}},
        {"new remote file", {{"a", "10", "1"}}, {{"a", "10", "1"}, {"n", "0", "0"}}, {{"n", "0", "0"}}},
        {"local only", {{"a", "10", "1"}, {"old", "5", "5"}}, {{"a", "10", "1"}}, {}},
        {"name case", {{"zelvo", "10", "1"}}, {{"Zelvo", "10", "1"}}, {{"Zelvo", "10", "1"}}},
        {"first local wins", {{"a", "10", "1"}, {"a", "99", "9"}}, {{"a", "99", "9"}}, {{"a", "99", "9"}}},
        {"remote order", {}, {{"c", "1", "1"}, {"a", "1", "1"}}, {{"c", "1", "1"}, {"a", "1", "1"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindChangedFiles(c.local, c.remote), c.changed) << c.what;
}

TEST(UpdateIndex, InstalledFilesKeepTheirEntryAndFillGaps)
{
    // FILE2 is free in this index, so new names take the lowest unused numbers in turn: notes.txt
    // gets FILE2 and more.txt gets FILE4. Keys are listed in the order they were added, after
    // FILE1 and FILE3.
    TStreamIniFile index = indexOf("[FILES]\nFILE1=Zelvo\nFILE3=lang_pack.sib\n[Zelvo]\nsize=10\ncrc=1\n");
    // A file that is already listed gets its own section updated in place and no second FILES
    // entry.
    AddInstalledFile(index, {"Zelvo", "11", "2"});
    AddInstalledFile(index, {"ZELVO", "12", "3"}); // the same file as far as the index goes
    AddInstalledFile(index, {"notes.txt", "5", "9"});
    AddInstalledFile(index, {"more.txt", "6", "8"});
    EXPECT_EQ(index.ReadSection("FILES"), (std::vector<std::string>{"FILE1", "FILE3", "FILE2", "FILE4"}));
    EXPECT_EQ(index.ReadString("FILES", "FILE2", ""), "notes.txt");
    EXPECT_EQ(index.ReadString("FILES", "FILE4", ""), "more.txt");
    std::vector<UpdateFileRecord> files;
    ReadFileList(index, files);
    // Records come back in FILES key order. lang_pack.sib has no section of its own, so its size
    // and check both read "0".
    EXPECT_EQ(files,
              (std::vector<UpdateFileRecord>{
                  {"Zelvo", "12", "3"}, {"lang_pack.sib", "0", "0"}, {"notes.txt", "5", "9"}, {"more.txt", "6", "8"}}));
    // A repeated install leaves nothing new to find.
    EXPECT_TRUE(FindChangedFiles(files, {{"notes.txt", "5", "9"}}).empty());
}

TEST(UpdateIndex, PathsAndUrls)
{
    const std::string w = "/opt/zelvo/wizard/";
    // An empty app_path gives the wizard folder itself. A leading "../" steps up one level, with
    // or without a trailing slash. Every result shown ends in exactly one slash. A bare ".." is
    // not taken as the parent folder; it is appended as "../".
    const std::pair<const char *, std::string> apps[] = {
        {"", w},         {"../", "/opt/zelvo/"}, {"../app", "/opt/zelvo/app/"}, {"../app/", "/opt/zelvo/app/"},
        {"x", w + "x/"}, {"..", w + "../"},      {"sub/dir", w + "sub/dir/"},
    };
    for (const auto &[appPath, folder] : apps)
        EXPECT_EQ(ResolveAppPath(w, appPath), folder) << appPath;

    struct Url {
        const char *server, *path, *cust, *base;
    };
    // UpdateBaseUrl joins server, path and customer id with single slashes, whether or not the
    // parts bring their own. A cust_id of "0" or "" leaves the id segment out entirely.
    const Url urls[] = {
        {"http://h/", "upd/", "12", "http://h/upd/12/"},
        {"http://h", "upd/", "12/", "http://h/upd/12/"},
        {"http://h/", "upd/", "0", "http://h/upd/"},
        {"http://h/", "upd/", "", "http://h/upd/"},
        {"http://h:8080/base", "", "7", "http://h:8080/base/7/"},
    };
    for (const Url &u : urls)
        EXPECT_EQ(UpdateBaseUrl(u.server, u.path, u.cust), u.base) << u.server << " " << u.path << " " << u.cust;

    // Letters, digits, "_" and "." pass through unchanged. Space, "#" and "?" become upper-case
    // percent escapes, and so does each byte above 0x7F, one byte at a time.
    EXPECT_EQ(UrlPathSegment("lang_pack.sib"), "lang_pack.sib");
    EXPECT_EQ(UrlPathSegment("a b#1?.txt"), "a%20b%231%3F.txt");
    EXPECT_EQ(UrlPathSegment("\xE9t\xC3\xA9"), "%E9t%C3%A9");
}

TEST(UpdateIndex, SizeTexts)
{
    // Sizes may have surrounding spaces, leading zeros and one optional sign. Units, fractions,
    // other symbols, a lone sign and an empty text give no value. So does anything past INT64_MAX:
    // 9223372036854775807 parses, but one more does not.
    const std::pair<const char *, std::optional<int64_t>> sizes[] = {
        {"100", 100},
        {"0100", 100},
        {" 7 ", 7},
        {"0", 0},
        {"-5", -5},
        {"+5", 5},
        {"", {}},
        {"abc", {}},
        {"12kb", {}},
        {"1.5", {}},
        {"$10", {}},
        {"-", {}},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", {}},
    };
    for (const auto &[text, size] : sizes)
        EXPECT_EQ(ParseSizeText(text), size) << text;
}

TEST(UpdateIndex, OnlyPlainUniqueNamesAreInstallable)
{
    // IsInstallableName refuses path separators, "." and "..", empty names and control characters.
    // It also refuses the index's section names and the work file names in any case, and the
    // wizard's own name with ".new" added. The wizard's own name "Plimtrek" itself is accepted.
    const std::pair<const char *, bool> names[] = {
        {"Zelvo", true},
        {"Plimtrek", true},
        {"resdata.zlr", true},
        {"a b.txt", true},
        {"../evil", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"..", false},
        {".", false},
        {"", false},
        {"bad\nname", false},
        {"FILES", false},
        {"files", false},
        {"GeneralInformation", false},
        {"UPDATESERVERS", false},
        {"update.idx", false},
        {"UPDATE.IDX", false},
        {"remoteIndex.idx", false},
        {"~update", false},
        {"~backup", false},
        {"uninstall.log", false},
        {"Plimtrek.new", false},
        {"dup.txt", false},
    };
    // The server's list holds every name once, and "dup.txt" a second time in capitals.
    std::vector<UpdateFileRecord> remote;
    for (const auto &[name, installable] : names)
        remote.push_back({name, "1", "1"});
    // "DUP.TXT" makes "dup.txt" appear twice apart from case, which is why "dup.txt" alone fails
    // even though it is an ordinary name.
    remote.push_back({"DUP.TXT", "1", "1"});
    for (const auto &[name, installable] : names)
        EXPECT_EQ(IsInstallableName(name, remote, "Plimtrek"), installable) << name;
}

TEST(UpdateIndex, UninstallLogGetsEachPathOnce)
{
    struct Case {
        const char *what;
        std::string log;
        std::vector<std::string> paths;
        std::string result;
    };
    // A path is appended only if no line of the log, and no earlier new path, matches it without
    // regard to case. New lines reuse the log's existing line ending, or LF when the log has none.
    // A last line with no ending gets one first, so "/p/a" becomes "/p/a\n" before "/p/b\n" is
    // added.
    const Case cases[] = {
        {"CR LF kept", "/p/Zelvo\r\n/p/a\r\n", {"/p/ZELVO", "/p/b"}, "/p/Zelvo\r\n/p/a\r\n/p/b\r\n"},
        {"LF kept", "/p/a\n", {"/p/b", "/p/c", "/p/b"}, "/p/a\n/p/b\n/p/c\n"},
        {"no last line end", "/p/a", {"/p/b"}, "/p/a\n/p/b\n"},
        {"empty log", "", {"/p/a"}, "/p/a\n"},
        {"nothing new", "/p/a\r\n", {"/p/A"}, "/p/a\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddUninstallEntries(c.log, c.paths), c.result) << c.what;
}

TEST(UpdateIndex, IndexTextsShowUtf8OrLatin1)
{
    // Text that is valid UTF-8 is read as UTF-8. A byte sequence that is not valid UTF-8, such as
    // a lone 0xE9, is read as Latin-1 instead.
    EXPECT_EQ(IndexText("Zelvo\xE2\x84\xA2"), QString::fromUtf8("Zelvo\u2122"));
    EXPECT_EQ(IndexText("Caf\xE9"), QString::fromUtf8("Caf\u00E9"));
}

TEST_F(TempHomeTest, IndexFilesAreReadCappedAndWrittenInPlace)
{
    const std::string path = m_home.path() + "update.idx";
    TStreamIniFile index;
    // A missing file and an empty file both fail to load.
    EXPECT_FALSE(LoadIndexFile(path, index));
    std::ofstream(path) << "";
    EXPECT_FALSE(LoadIndexFile(path, index));

    // Written by the installer or the server's tools: a backslash is a backslash.
    std::ofstream(path) << "[GENERALINFORMATION]\napp_path=..\\new\nchange_log=C:\\new\\changes.txt\n"
                           "[FILES]\nFILE1=a\n";
    ::chmod(path.c_str(), 0640);
    // A ".tmp-" file left next to the index is removed when the index loads, as the check after
    // the load shows.
    std::ofstream(path + ".tmp-Kil1ed") << "a save killed mid-way";
    ASSERT_TRUE(LoadIndexFile(path, index));
    EXPECT_FALSE(std::ifstream(path + ".tmp-Kil1ed"));
    // Backslashes in values are kept as written and not treated as escape characters.
    EXPECT_EQ(ReadGeneralInfo(index).appPath, "..\\new");
    EXPECT_EQ(index.ReadString("GeneralInformation", "change_log", ""), "C:\\new\\changes.txt");
    AddInstalledFile(index, {"b", "2", "3"});
    // The save keeps the file's 0640 mode and writes lines ending in CR LF, as the search of the
    // raw file below shows.
    ASSERT_TRUE(SaveIndexFile(path, index));
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    TStreamIniFile again;
    ASSERT_TRUE(LoadIndexFile(path, again));
    // Loading the saved file gives back the same text, so a save and a load change nothing.
    EXPECT_EQ(again.GetText(), index.GetText());
    EXPECT_EQ(again.ReadString("GeneralInformation", "change_log", ""), "C:\\new\\changes.txt");
    EXPECT_NE(platform::readFile(path)->find("change_log=C:\\new\\changes.txt\r\n"), std::string::npos);

    // This file is longer than kMaxIndexBytes, so the load is refused. The refused load also
    // empties the target index instead of leaving the previous text in it.
    std::ofstream(path) << "[FILES]\n" << std::string(kMaxIndexBytes, ';');
    EXPECT_FALSE(LoadIndexFile(path, index));
    EXPECT_TRUE(index.ReadSections().empty());
}

} // namespace
