// The in-memory ini store.
#include "core/text/StreamIniFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

namespace {

using Names = std::vector<std::string>;

// Lines before the first section are dropped, and comment lines are skipped. Section names are
// trimmed inside and outside the brackets. Sections whose names differ only in case stay separate,
// but lookups ignore case and take the first matching section and entry. A line without "=" is a
// key with an empty value.
TEST(StreamIniFile, ReadsTrimmedEntriesAndSkipsWhatBelongsToNoSection)
{
    TStreamIniFile ini;
    ini.SetText("orphan=dropped\r\n"
                "; comment\r\n"
                "  [ Main ]  \r\n"
                " key = value \r\n"
                "bare line\r\n"
                "url=http://x/?a=b\r\n"
                "\r\n"
                "[main]\r\n"
                "key=second section\r\n"
                "[Other]\n"
                "KEY=1\n"
                "key=2\n");
    EXPECT_EQ(ini.ReadSections(), (Names{"Main", "main", "Other"}));
    EXPECT_EQ(ini.ReadString("MAIN", "KEY", "-"), "value"); // first section, first entry
    // "main" finds the first section, [ Main ], so the keys of the later [main] are not returned.
    EXPECT_EQ(ini.ReadSection("main"), (Names{"key", "bare line", "url"}));
    EXPECT_EQ(ini.ReadString("Main", "bare line", "-"), "");
    EXPECT_EQ(ini.ReadString("Main", "url", "-"), "http://x/?a=b"); // only the first "=" splits
    EXPECT_EQ(ini.ReadInteger("other", "key", 0), 1);
    // The orphan entry is unreachable, even through an empty section name.
    EXPECT_EQ(ini.ReadString("", "orphan", "-"), "-");
    EXPECT_EQ(ini.ReadSectionValues("Main"), (Names{"key=value", "bare line=", "url=http://x/?a=b"}));
}

TEST(StreamIniFile, NumbersFollowOneFixedForm)
{
    TStreamIniFile ini;
    struct Case {
        const char *text;
        int32_t expected;
    };
    // ReadInteger accepts decimal, "$" or "0x" hex read as a 32-bit pattern, a sign, and blanks.
    // Every other text returns the default 7.
    const Case cases[] = {{"0x1F", 31},
                          {"0X1f", 31},
                          {"$10", 16},
                          {"-12", -12},
                          {" 42 ", 42},
                          {"0xFFFFFFFF", -1},
                          {"2147483647", INT32_MAX},
                          {"-2147483648", INT32_MIN},
                          {"abc", 7},
                          {"", 7},
                          {"12abc", 7},
                          {"0x", 7},
                          {"2147483648", 7},
                          {"0x1FFFFFFFF", 7}};
    for (const Case &c : cases) {
        ini.WriteString("N", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("N", "v", 7), c.expected) << c.text;
    }
    ini.WriteBool("N", "t", true);
    ini.WriteBool("N", "f", false);
    EXPECT_EQ(ini.ReadString("N", "t", ""), "1");
    EXPECT_EQ(ini.ReadString("N", "f", ""), "0");
    ini.WriteString("N", "five", "5");
    // Booleans are written as "1" and "0". Any non-zero integer reads as true, and a missing key
    // returns the default.
    EXPECT_TRUE(ini.ReadBool("N", "five", false));
    EXPECT_TRUE(ini.ReadBool("N", "missing", true));

    // The user's locale never reaches the file.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A locale that writes decimal commas. If it is not installed, the call fails and the writes
    // run under the previous locale.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    ini.WriteFloat("N", "f", 1234.5);
    ini.WriteDate("N", "d", QDate(2024, 2, 29));
    ini.WriteTime("N", "t", QTime(13, 5, 9, 250));
    ini.WriteDateTime("N", "dt", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9, 250)));
    // Restored right after the writes, so no expectation below runs under the changed locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(ini.ReadString("N", "f", ""), "1234.5");
    EXPECT_EQ(ini.ReadString("N", "d", ""), "2024-02-29");
    // Times keep their milliseconds, and the date-time joins date and time with "T".
    EXPECT_EQ(ini.ReadString("N", "t", ""), "13:05:09.250");
    EXPECT_EQ(ini.ReadString("N", "dt", ""), "2024-02-29T13:05:09.250");

    TStreamIniFile back;
    // The written text is parsed into a fresh store, so the fixed forms must read back to equal
    // values.
    back.SetText(ini.GetText());
    EXPECT_EQ(back.ReadFloat("N", "f", 0), 1234.5);
    EXPECT_EQ(back.ReadDate("N", "d", {}), QDate(2024, 2, 29));
    EXPECT_EQ(back.ReadTime("N", "t", {}), QTime(13, 5, 9, 250));
    EXPECT_EQ(back.ReadDateTime("N", "dt", {}), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9, 250)));
    back.WriteString("N", "bad", "1,5");
    // "1,5" is neither a float nor a date in the fixed form, so both reads return their defaults.
    EXPECT_EQ(back.ReadFloat("N", "bad", -1), -1);
    EXPECT_EQ(back.ReadDate("N", "bad", QDate(2000, 1, 1)), QDate(2000, 1, 1));
}

TEST(StreamIniFile, WhatIsWrittenReadsBackUnchanged)
{
    const std::string awkward[] = {
        "http://feeds.example.com/rss?a=b&c=d",
        "multi\r\nline\nvalue",
        "  padded  ",
        "\tTab",
        "back\\slash",
        "\\x41 not an escape",
        "[looks like a section]",
        "; looks like a comment",
        "=starts with equals",
        "",
        "\xE5\xE4\xF6 Latin-1",
        "C:\\new\\temp",
        "key=with?query",
        "what?",
    };
    TStreamIniFile ini;
    for (const std::string &text : awkward) {
        ini.WriteString("FEEDS", text, "v");
        // Each text is used as a key in FEEDS and as a section name whose "key" holds the text
        // itself. An empty text cannot name a section, so "x" is used instead.
        ini.WriteString(text.empty() ? "x" : text, "key", text);
    }
    ini.WriteBinaryStream("BIN", "b", std::string("\x00\x01\xFE", 3));

    std::stringstream stream;
    // The save goes through a stream and is read back. Identical GetText output shows that nothing
    // is lost or reordered.
    ini.UpdateFile(stream);
    TStreamIniFile back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.GetText(), ini.GetText());
    for (const std::string &text : awkward) {
        EXPECT_TRUE(back.ValueExists("FEEDS", text)) << text;
        EXPECT_EQ(back.ReadString(text.empty() ? "x" : text, "key", "-"), text) << text;
    }
    // Keys keep the order they were written in.
    EXPECT_EQ(back.ReadSection("FEEDS").front(), awkward[0]);
    EXPECT_EQ(back.ReadBinaryStream("BIN", "b"), std::string("\x00\x01\xFE", 3));
    // Plain text stays plain: a call-forward number cache keeps its readable form.
    TStreamIniFile cache;
    cache.WriteString("NUMBERCACHE", "+46701234567", "");
    // Plain output is a section header, then its entries, then a blank line, each ending in CRLF.
    EXPECT_EQ(cache.GetText(), "[NUMBERCACHE]\r\n+46701234567=\r\n\r\n");
}

// Other clients of the account and the update server write plain ini text: a backslash
// there is a backslash.
TEST(StreamIniFile, TextsFromElsewhereAreReadAsTheirBytesSay)
{
    struct Case {
        const char *line; // in section [S]
        const char *name;
        const char *value;
    };
    const Case cases[] = {
        {"path=C:\\new\\rates.txt", "path", "C:\\new\\rates.txt"},
        {"share=\\\\server\\x41\\", "share", "\\\\server\\x41\\"},
        {"a\\=b\\r", "a\\", "b\\r"},
        {"\\x3D=\\n", "\\x3D", "\\n"},
        {" key = value ", "key", "value"},
        {"url=http://x/?a=b", "url", "http://x/?a=b"},
    };
    for (const Case &c : cases) {
        TStreamIniFile ini;
        // Each case gets a fresh store, and the orphan line must not disturb the section that
        // follows.
        ini.SetText(std::string("orphan=dropped\r\n[S]\r\n") + c.line + "\r\n");
        // Without the marker, backslashes are literal and neither "\x3D" nor "\n" is decoded. The
        // first "=" splits the line even right after a backslash, so "a\=b\r" gives key "a\" and
        // value "b\r".
        EXPECT_EQ(ini.ReadSection("S"), Names{c.name}) << c.line;
        EXPECT_EQ(ini.ReadString("S", c.name, "-"), c.value) << c.line;
    }

    // The marker counts only on the first line.
    TStreamIniFile late;
    // After the section header the marker switches nothing on, so "\n" stays as two characters.
    late.SetText(std::string("[S]\r\n") + std::string(TStreamIniFile::kEscapeMarker) + "\r\nv=a\\nb\r\n");
    EXPECT_EQ(late.ReadString("S", "v", ""), "a\\nb");
    TStreamIniFile marked;
    // On the first line the marker turns "\n" into a line feed and "\\" into one backslash.
    marked.SetText(std::string(TStreamIniFile::kEscapeMarker) + "\n[S]\nv=a\\nb\\\\c\n");
    EXPECT_EQ(marked.ReadString("S", "v", ""), "a\nb\\c");
}

TEST(StreamIniFile, EscapesOnlyWhenPlainTextWouldNotReadBack)
{
    // A backslash reads back from plain text: written as it is, no marker.
    TStreamIniFile plain;
    // No entry needs escapes, so backslashes and "?" are written unchanged and no marker is added.
    plain.WriteString("Paths", "C:\\new", "\\\\server\\share\\n");
    plain.WriteString("Paths", "what?", "x?y");
    const std::string plainText = "[Paths]\r\nC:\\new=\\\\server\\share\\n\r\nwhat?=x?y\r\n\r\n";
    EXPECT_EQ(plain.GetText(), plainText);
    TStreamIniFile plainBack;
    plainBack.SetText(plainText);
    EXPECT_EQ(plainBack.ReadString("Paths", "C:\\new", ""), "\\\\server\\share\\n");

    // A line break or an "=" in a name needs escapes: then every backslash is escaped too.
    TStreamIniFile escaped;
    // The "=" in the key is written as \x3D, the backslash is doubled, and CR LF become \r\n, all
    // after a marker line.
    escaped.WriteString("Paths", "feed?id=1", "C:\\new");
    escaped.WriteString("Paths", "note", "two\r\nlines");
    EXPECT_EQ(escaped.GetText(), std::string(TStreamIniFile::kEscapeMarker)
                                     + "\r\n[Paths]\r\nfeed?id\\x3D1=C:\\\\new\r\nnote=two\\r\\nlines\r\n\r\n");
    TStreamIniFile escapedBack;
    escapedBack.SetText(escaped.GetText());
    EXPECT_EQ(escapedBack.ReadSection("Paths"), (Names{"feed?id=1", "note"}));
    EXPECT_EQ(escapedBack.ReadString("Paths", "feed?id=1", ""), "C:\\new");
    EXPECT_EQ(escapedBack.ReadString("Paths", "note", ""), "two\r\nlines");
    // Once the line break is gone the store is plain again.
    escapedBack.DeleteKey("Paths", "note");
    escapedBack.DeleteKey("Paths", "feed?id=1");
    escapedBack.WriteString("Paths", "p", "C:\\new");
    EXPECT_EQ(escapedBack.GetText(), "[Paths]\r\np=C:\\new\r\n\r\n");
}

TEST(StreamIniFile, EditsKeepOrderAndLoadingReplacesEverything)
{
    TStreamIniFile ini;
    ini.SetText("[A]\r\none=1\r\ntwo=2\r\n[B]\r\nx=y\r\n");
    // Keys match in any case, and an existing entry keeps its spelling and position. New keys go
    // to the end of their section, and new sections go to the end of the store.
    ini.WriteString("a", "ONE", "uno"); // replaced in place, name as it was
    ini.WriteString("A", "three", "3");
    ini.WriteString("C", "new", "n");
    EXPECT_EQ(ini.GetText(), "[A]\r\none=uno\r\ntwo=2\r\nthree=3\r\n\r\n[B]\r\nx=y\r\n\r\n[C]\r\nnew=n\r\n\r\n");
    // Deleting a key and erasing a section also match in any case.
    ini.DeleteKey("A", "TWO");
    ini.EraseSection("b");
    EXPECT_EQ(ini.ReadSections(), (Names{"A", "C"}));
    EXPECT_EQ(ini.ReadSection("A"), (Names{"one", "three"}));
    EXPECT_FALSE(ini.SectionExists("B"));

    std::istringstream empty;
    // Loading replaces everything, so an empty stream leaves no sections.
    ini.LoadFromStream(empty);
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.SetText("[A]\r\nk=v\r\n");
    // A null stream also clears the store.
    ini.LoadFromStream(nullptr);
    EXPECT_EQ(ini.GetText(), "");

    // Reading starts at the stream's start, wherever it stood.
    std::istringstream stream("[S]\r\nk=v\r\n");
    // Position 5 lies inside the first line. Loading still reads from the start of the stream.
    stream.seekg(5);
    ini.LoadFromStream(stream);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
}

} // namespace
