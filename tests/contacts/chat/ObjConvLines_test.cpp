// Conversation lines, history files and links.
#include "contacts/chat/ObjConvLines.h"
#include "core/text/ShownDateTime.h"
#include "core/text/TextCodec.h"
#include "platform/FileIo.h"
#include "platform/OfferedName.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TempHome.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

// 2026-12-13 10:00:00 plus minutes.
ConvDateTime convTestTime(int minutes) { return 46369.0 + (600 + minutes) / 1440.0; }

// Each test gets a fresh temporary home, and file is the history path for UID 42 inside it.
class ConvLinesTest : public TempHomeTest {
public:
    std::string file = TObjConvLines::GetHistoryFile(42);
    // Every object made here shares one clock that moves one minute per call, so the first stamped
    // line is at minute 1, the next at minute 2, and so on.
    TObjConvLines make()
    {
        return TObjConvLines([this] { return convTestTime(++clock); });
    }
    // An absent file reads as "<missing>", so tests can assert that nothing was written.
    std::string read() { return platform::readFile(file).value_or("<missing>"); }
    void writeHistory(int count)
    {
        // Line i is stamped at minute i and the names alternate, with odd lines under the second
        // name; each line ends in CRLF.
        std::string data;
        for (int i = 0; i < count; ++i)
            data += TObjConvLines::FormatHistoryLine(convTestTime(i), i % 2 ? "bob" : "ann",
                                                     "<b>line " + std::to_string(i) + "</b>")
                    + "\r\n";
        // The folder is the path up to its last '/', made before the atomic write so that write
        // has somewhere to go.
        platform::makeFolders(file.substr(0, file.rfind('/')));
        ASSERT_TRUE(platform::writeFileAtomically(file, data));
    }
    // Shared across every object from make(), so times keep rising even across separate readers
    // and writers.
    int clock = 0;
};

TEST(ConvLinesLinks, MakeLinksTable)
{
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"see www.x.com.", "see <a href=\"WEB:www.x.com\">www.x.com</a>."},
        {"go http://www.x.com/a?b=1 now", "go <a href=\"WEB:http://www.x.com/a?b=1\">http://www.x.com/a?b=1</a> now"},
        {"www.a.org and ftp://b.org", "www.a.org and <a href=\"WEB:ftp://b.org\">ftp://b.org</a>"},
        {"HTTPS://Up.Case/P!", "<a href=\"WEB:HTTPS://Up.Case/P\">HTTPS://Up.Case/P</a>!"},
        {"x www.a\"onmouseover=\"b&c y",
         "x <a href=\"WEB:www.a&quot;onmouseover=&quot;b&amp;c\">www.a\"onmouseover=\"b&c</a> y"},
        {"www.x.com  \r\n", "<a href=\"WEB:www.x.com\">www.x.com</a>"},
        {"a www.x.com\rb c", "a <a href=\"WEB:www.x.com\">www.x.com</a>\rb c"},
        {"no link here  ", "no link here  "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TObjConvLines::MakeLinks(c.text), c.expected) << c.text;
    // The URL stops before a quote or closing bracket; an absent prefix gives an empty string.
    EXPECT_EQ(TObjConvLines::FindUrl("ftp://", "a ftp://x.y'). b"), "ftp://x.y");
    EXPECT_EQ(TObjConvLines::FindUrl("ftp://", "nothing"), "");
}

TEST(ConvLinesParse, HistoryLineTable)
{
    const std::string good = TObjConvLines::FormatHistoryLine(convTestTime(5), "ann", "a &amp; <i>b</i>");
    // A line starts with a fixed-width date and time and a comma, 20 characters in all, whatever
    // the locale.
    EXPECT_EQ(good.substr(0, 20), "2026-12-13 10:05:00,");
    const auto entry = TObjConvLines::ParseHistoryLine(good);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Name, "ann");
    // Parsing strips markup tags and decodes entities, so stored HTML comes back as plain text.
    EXPECT_EQ(entry->Text, "a & b");
    EXPECT_DOUBLE_EQ(entry->DateTime, convTestTime(5));
    // Line breaks of a multi-line message survive; other markup goes.
    const auto lines = TObjConvLines::ParseHistoryLine(
        TObjConvLines::FormatHistoryLine(convTestTime(5), "ann", "<B>a</B><BR>b<br>c &amp; d"));
    ASSERT_TRUE(lines);
    // BR tags in either case become newlines; PlainTextHtml reverses this, escaping ampersands and
    // turning each newline back into a br tag.
    EXPECT_EQ(lines->Text, "a\nb\nc & d");
    EXPECT_EQ(TObjConvLines::PlainTextHtml(lines->Text), "a<br>b<br>c &amp; d");
    // A line ending in a comma after the name is a valid message with empty text.
    const auto empty = TObjConvLines::ParseHistoryLine("2026-12-13 10:05:00," + StrToBase64("ann") + ",");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Text, "");
    // Rejected lines include a missing text field, a day-first date, an impossible day, an encoded
    // field that is invalid or has a stray character, a fourth field and a cut-short time.
    for (const std::string &bad :
         {std::string("2026-12-13 10:05:00,YW5u"), std::string("13.12.2026 10:05:00,YW5u,YQ=="),
          std::string("2026-02-30 10:05:00,YW5u,YQ=="), std::string("2026-12-13 10:05:00,YW5,YQ=="),
          std::string("2026-12-13 10:05:00,YW5u,Y*==,"), std::string("2026-12-13 10:05:00,YW5u,YQ==,YQ=="),
          std::string("2026-12-13 10:05")})
        EXPECT_FALSE(TObjConvLines::ParseHistoryLine(bad)) << bad;
    // A date-time is a count of days from the epoch printed here, with the time as the fractional
    // part of a day.
    EXPECT_EQ(TObjConvLines::DateTimeToText(0), "1899-12-30 00:00:00");
    // 23:59:59 is 86399 of the 86400 seconds in a day, added as a fraction to the whole-day count.
    EXPECT_EQ(TObjConvLines::TextToDateTime("2026-12-13 23:59:59").value_or(0), 46369.0 + 86399.0 / 86400);
}

TEST_F(ConvLinesTest, EightLinesShowTheLastFiveThenTheRuleThenNewLines)
{
    writeHistory(8);
    TObjConvLines lines = make();
    lines.SaveHistory = true;
    lines.LoadHistory(file);
    ASSERT_EQ(lines.LineCount(), 6);
    EXPECT_EQ(lines.GetLine(0)->Text, "line 3");
    EXPECT_TRUE(lines.GetLine(0)->FromHistory);
    EXPECT_EQ(lines.LineName(0), "bob");
    EXPECT_EQ(lines.GetLine(4)->Text, "line 7");
    EXPECT_EQ(lines.GetLine(5)->Text, TObjConvLines::kHistoryRule);
    EXPECT_EQ(lines.GetLine(5)->IsNotice, 1);
    // Sent lines are appended to the file at once; notices are shown but never saved.
    lines.AddLineNow("ann", "<b>new</b>");
    lines.AddNotice("notice");
    EXPECT_EQ(lines.LineCount(), 8);
    const std::string data = read();
    EXPECT_EQ(data.substr(data.size() - 2), "\r\n");
    // The new line is stamped at minute 1 because it is the first clock tick of this object.
    EXPECT_NE(data.find(TObjConvLines::FormatHistoryLine(convTestTime(1), "ann", "<b>new</b>") + "\r\n"),
              std::string::npos);
    EXPECT_EQ(data.find("notice"), std::string::npos);
    // A second load of the same file changes nothing.
    lines.LoadHistory(file);
    EXPECT_EQ(lines.LineCount(), 8);

    // Clearing deletes the file but keeps the lines added since loading, starting with the rule.
    lines.ClearHistory();
    EXPECT_FALSE(lines.HasHistory());
    EXPECT_EQ(read(), "<missing>");
    ASSERT_EQ(lines.LineCount(), 3);
    EXPECT_EQ(lines.GetLine(0)->Text, TObjConvLines::kHistoryRule);
    EXPECT_EQ(lines.GetLine(1)->Text, "<b>new</b>");
}

TEST_F(ConvLinesTest, FilesThatAreMissingTornOrShared)
{
    // No history for UID 0 and none with SaveHistory off.
    EXPECT_EQ(TObjConvLines::GetHistoryFile(0), "");
    // A negative UID has no history file either, just like UID 0.
    EXPECT_EQ(TObjConvLines::GetHistoryFile(-7), "");
    {
        TObjConvLines off = make();
        off.LoadHistory(file);
        off.AddLineNow("ann", "hello");
        EXPECT_EQ(read(), "<missing>");
        EXPECT_FALSE(off.HasHistory());
    }
    // Two windows on one file, then a torn last line and a malformed line in the middle.
    TObjConvLines first = make(), second = make();
    first.SaveHistory = second.SaveHistory = true;
    // Both windows append to the same file, so their lines interleave in call order.
    first.LoadHistory(file);
    second.LoadHistory(file);
    first.AddLineNow("ann", "one");
    second.AddLineNow("bob", "two");
    first.AddLineNow("ann", "");
    std::string data = read();
    // A malformed line, then the first 30 characters of a line with no line end, as if a write had
    // been cut short.
    data += "garbage line\r\n" + TObjConvLines::FormatHistoryLine(convTestTime(0), "x", "torn").substr(0, 30);
    ASSERT_TRUE(platform::writeFileAtomically(file, data));
    TObjConvLines reader = make();
    reader.LoadHistory(file);
    // The reader skips the garbage line and the torn tail, loading only the whole lines it can
    // parse.
    ASSERT_EQ(reader.LineCount(), 4);
    EXPECT_EQ(reader.GetLine(0)->Text, "one");
    EXPECT_EQ(reader.GetLine(1)->Text, "two");
    EXPECT_EQ(reader.GetLine(2)->Text, "");
    EXPECT_EQ(reader.GetLine(2)->IsNotice, 1);
    // The torn line is cut off before the next one goes on.
    reader.SaveHistory = true;
    // Before appending, the writer cuts off the torn tail, so the new line starts on a line of its
    // own and parses back whole.
    reader.AddLineNow("bob", "after");
    TObjConvLines again = make();
    again.LoadHistory(file);
    ASSERT_EQ(again.LineCount(), 5);
    EXPECT_EQ(again.GetLine(3)->Text, "after");
}

TEST_F(ConvLinesTest, ALongHistoryIsReadBackFromItsEnd)
{
    // Lines of growing length over many read blocks, the last ones broken by a malformed
    // line, an empty one and a line longer than a block; the first line alone is short.
    std::string data = TObjConvLines::FormatHistoryLine(convTestTime(0), "ann", "first") + "\r\n";
    // Lines of i % 97 'x's plus i span many read blocks; the reader has to work backwards from the
    // end to find the last lines.
    for (int i = 1; i < 4000; ++i)
        data += TObjConvLines::FormatHistoryLine(convTestTime(i), "bob",
                                                 std::string(static_cast<size_t>(i % 97), 'x') + std::to_string(i))
                + "\r\n";
    // 200000 characters, longer than a read block, so one line spans several blocks.
    const std::string huge(200000, 'h');
    data += TObjConvLines::FormatHistoryLine(convTestTime(1), "ann", huge) + "\r\n";
    // A malformed line and an empty line, both skipped.
    data += "not,a,line\r\n\r\n";
    // The last line ends in LF alone and is still read as whole.
    data += TObjConvLines::FormatHistoryLine(convTestTime(2), "bob", "last") + "\n";
    platform::makeFolders(file.substr(0, file.rfind('/')));
    ASSERT_TRUE(platform::writeFileAtomically(file, data));
    TObjConvLines lines = make();
    lines.LoadHistory(file);
    ASSERT_EQ(lines.LineCount(), 6);
    // 3997 % 97 is 20, so this text is 20 'x's followed by 3997.
    EXPECT_EQ(lines.GetLine(0)->Text, std::string(3997 % 97, 'x') + "3997");
    EXPECT_EQ(lines.GetLine(1)->Text, std::string(3998 % 97, 'x') + "3998");
    EXPECT_EQ(lines.GetLine(2)->Text, std::string(3999 % 97, 'x') + "3999");
    EXPECT_EQ(lines.GetLine(3)->Text, huge);
    EXPECT_EQ(lines.GetLine(4)->Text, "last");
    EXPECT_TRUE(lines.HasHistory());

    // A file of fewer lines than are shown is read to its first line.
    for (const char *end : {"\r\n", ""}) {
        SCOPED_TRACE(end);
        const std::string two = TObjConvLines::FormatHistoryLine(convTestTime(0), "ann", "one") + "\r\n"
                                + TObjConvLines::FormatHistoryLine(convTestTime(1), "ann", "two") + end;
        ASSERT_TRUE(platform::writeFileAtomically(file, two));
        TObjConvLines few = make();
        few.LoadHistory(file);
        // Without its line end the last line was cut off while being written.
        ASSERT_EQ(few.LineCount(), *end ? 3 : 2);
        EXPECT_EQ(few.GetLine(0)->Text, "one");
    }
    // Nothing readable: no history and no rule.
    ASSERT_TRUE(platform::writeFileAtomically(file, "junk\r\nmore junk"));
    TObjConvLines none = make();
    none.LoadHistory(file);
    // With no parseable line at all, not even the rule is added.
    EXPECT_EQ(none.LineCount(), 0);
    EXPECT_FALSE(none.HasHistory());
}

TEST_F(ConvLinesTest, AHistoryKilledWhileBeingWrittenKeepsOnlyWholeLines)
{
    // A line of over 4000 characters, so each append needs several writes and a kill can land
    // inside one.
    const std::string text = "<b>" + std::string(4000, 'w') + "</b>"; // a line of several writes
    // The formatted line plus its two-byte CRLF, the amount the file grows per message.
    const uintmax_t lineBytes = TObjConvLines::FormatHistoryLine(convTestTime(0), "ann", text).size() + 2;
    for (int kill = 0; kill < 3; ++kill) {
        // Each writer is killed once it has added ten lines, or waits for it after a
        // thousand.
        const uintmax_t from = fileSizeOf(file);
        // Three rounds, each writer killed once the file has grown by ten whole lines since the
        // round began.
        ASSERT_TRUE(killWriterWhen(
            [&] {
                TObjConvLines writer = make();
                writer.LoadHistory(file);
                writer.SaveHistory = true;
                for (int line = 0; line < 1000; ++line)
                    writer.AddLineNow("ann", text);
                waitForTheKill();
            },
            [&] { return fileSizeOf(file) >= from + 10 * lineBytes; }));
    }
    // Whatever the kills cut, every line read back is whole, and so is the next one.
    TObjConvLines reader = make();
    reader.LoadHistory(file);
    // Exactly kHistoryLinesShown whole lines load, plus the rule, whatever the kills tore.
    ASSERT_EQ(reader.LineCount(), TObjConvLines::kHistoryLinesShown + 1);
    for (int i = 0; i < TObjConvLines::kHistoryLinesShown; ++i)
        EXPECT_EQ(reader.GetLine(i)->Text, std::string(4000, 'w'));
    reader.SaveHistory = true;
    reader.AddLineNow("bob", "after");
    const std::string data = read();
    size_t start = 0;
    // Every CRLF-terminated piece of the file must parse after the new line is added.
    for (size_t end; (end = data.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_TRUE(TObjConvLines::ParseHistoryLine(data.substr(start, end - start)).has_value());
    // No bytes follow the last CRLF, so the torn tail was cut off before "after" went on.
    EXPECT_EQ(start, data.size());
}

// The process's locale, as the language sets it, for one test.
class LocaleForTest {
public:
    // m_before is built before this body runs, so it holds the previous default locale, which the
    // destructor restores.
    explicit LocaleForTest(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleForTest() { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

TEST_F(ConvLinesTest, ExportClassesAndEscaping)
{
    // The page is read by a person: its dates are written as the chat window shows them,
    // while the history keeps its fixed form.
    const LocaleForTest american(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto shown = [](int minutes) { return ShownDateTime(convTestTime(minutes)).toStdString(); };
    // The shown date must differ from the fixed history form, otherwise the check that no
    // fixed-form date is on the page would prove nothing.
    ASSERT_NE(shown(1).substr(0, 8), "2026-12-");
    TObjConvLines lines = make();
    // With no history file yet there is nothing to export, so ExportHtml reports failure.
    EXPECT_FALSE(lines.ExportHtml(file, m_home.path() + "out.html"));
    lines.SaveHistory = true;
    lines.LoadHistory(file);
    // A name with markup is escaped in the link text and percent-encoded in the link target.
    lines.AddLineNow("a<b>", "x");
    lines.AddLineNow("b \"c\"", "1 &amp;amp; \"2\"");
    lines.AddLineNow("a<b>", "y<BR>z");
    const std::string out = m_home.path() + "out.html";
    ASSERT_TRUE(lines.ExportHtml(file, out));
    const std::string page = platform::readFile(out).value_or("");
    // Text that is already entity-escaped is not escaped a second time, while bare quotes are
    // escaped.
    EXPECT_NE(page.find("<td Class=\"TextRow\">1 &amp;amp; &quot;2&quot;</td>"), std::string::npos);
    const std::string firstRow = "<tr><th width=\"100%\" class=\"NameRow\">" + shown(1)
                                 + "&nbsp;&ndash;&nbsp;<a href=\"zelvo://a%3Cb%3E\">a&lt;b&gt;</a></th></tr><tr><td "
                                   "Class=\"TextRow\">x</td></tr><tr><td>&nbsp;</td></tr>\r\n";
    EXPECT_NE(page.find(firstRow), std::string::npos) << page;
    // Successive rows alternate between the NameRow and NameRow2 classes.
    EXPECT_NE(page.find("class=\"NameRow2\">" + shown(2)
                        + "&nbsp;&ndash;&nbsp;<a href=\"zelvo://b%20%22c%22\">b &quot;c&quot;</a>"),
              std::string::npos);
    EXPECT_NE(page.find("class=\"NameRow\">" + shown(3)), std::string::npos);
    // A BR tag in the text comes out as a lower-case br tag.
    EXPECT_NE(page.find("<td Class=\"TextRow\">y<br>z</td>"), std::string::npos);
    // The generated time is the next clock tick, minute 4, after the three messages at minutes 1
    // to 3.
    EXPECT_NE(page.find("<i>Generated: " + shown(4) + "</i><p>"), std::string::npos);
    EXPECT_EQ(page.find("2026-12-13"), std::string::npos);
    // The history file still begins with its fixed-form date.
    EXPECT_EQ(read().substr(0, 20), "2026-12-13 10:01:00,");
    // The page ends with its closing tags and a CRLF.
    EXPECT_EQ(page.substr(page.size() - 24), "</table></body></html>\r\n");
}

TEST_F(ConvLinesTest, ExportIsUtf8ThroughoutAndSaysSo)
{
    TObjConvLines lines = make();
    lines.SaveHistory = true;
    lines.LoadHistory(file);
    // Our own lines are Latin-1; a peer's client may have written UTF-8.
    lines.AddLineNow("\xd6sa", "F\xf6rsta");
    lines.AddLineNow("bj\xc3\xb6rn", "andra \xc3\xa5\xc3\xa4\xc3\xb6");
    const std::string out = m_home.path() + "out.html";
    // An optional title and a generated-line template whose [TIME] is replaced with the shown
    // time.
    ASSERT_TRUE(lines.ExportHtml(file, out, {"Chatthistorik <\xc3\xa5>", "Skapad: [TIME]"}));
    const std::string page = platform::readFile(out).value_or("");
    // Latin-1 bytes are converted and UTF-8 bytes are kept, so the whole page is valid UTF-8.
    EXPECT_TRUE(platform::isUtf8(page));
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"), std::string::npos);
    // The charset must come before the title so the title's own bytes are read as UTF-8.
    EXPECT_LT(page.find("charset=utf-8"), page.find("<title>"));
    EXPECT_NE(page.find("<title>Chatthistorik &lt;\xc3\xa5&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<b>Chatthistorik &lt;\xc3\xa5&gt;</b>"), std::string::npos);
    // Minute 3, because the two messages used ticks 1 and 2.
    EXPECT_NE(page.find("<i>Skapad: " + ShownDateTime(convTestTime(3)).toStdString() + "</i>"), std::string::npos);
    EXPECT_NE(page.find(">\xc3\x96sa</a>"), std::string::npos);
    EXPECT_NE(page.find("<td Class=\"TextRow\">F\xc3\xb6rsta</td>"), std::string::npos);
    EXPECT_NE(page.find(">bj\xc3\xb6rn</a>"), std::string::npos);
    EXPECT_NE(page.find("<td Class=\"TextRow\">andra \xc3\xa5\xc3\xa4\xc3\xb6</td>"), std::string::npos);
}

} // namespace
