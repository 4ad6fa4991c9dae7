// The translation pack: its source and pack forms, the checks, and the pack the build makes.
#include "core/brand/LangPack.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

namespace {

QString textOf(const LangPack &pack, int language, const char *key)
{
    const QString *text = pack.text(language, key);
    return text ? *text : QStringLiteral("<none>");
}

TEST(LangPack, SourceReadsAndRoundTripsThroughThePackForm)
{
    const std::string source = "\xEF\xBB\xBF# texts\r\n"
                               "[1]\r\n"
                               "LANGUAGE_NAME = ENGLISH\r\n"
                               "  info_hits   =   [HITS] users found  \r\n"
                               "msg_two = first line\\nsecond\\tline\r\n"
                               "path = Software\\Zelvo and \\\\ one\r\n"
                               "padded = \\s kept \\s\r\n"
                               "eq = a = b\r\n"
                               "; another comment\n"
                               "[2]\n"
                               "LANGUAGE_NAME = SWEDISH\n"
                               "info_hits = [HITS] användare hittades\n";
    LangPack pack;
    QStringList problems;
    // true reads the source form and false the pack form; problems gets one message for each bad
    // line.
    ASSERT_TRUE(pack.parse(source, "en.lang", true, &problems)) << problems.join('\n').toStdString();
    EXPECT_EQ(pack.languageNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(pack.language(1)->name, "ENGLISH");
    EXPECT_EQ(textOf(pack, 1, "info_hits"), "[HITS] users found");
    EXPECT_EQ(textOf(pack, 1, "msg_two"), "first line\nsecond\tline");
    EXPECT_EQ(textOf(pack, 1, "path"), "Software\\Zelvo and \\ one");
    // \s keeps a blank that trimming would remove, so the value \s kept \s becomes two spaces,
    // kept, and two spaces.
    EXPECT_EQ(textOf(pack, 1, "padded"), "  kept  ");
    // Only the first equals sign splits the key from the text.
    EXPECT_EQ(textOf(pack, 1, "eq"), "a = b");
    EXPECT_EQ(textOf(pack, 2, "info_hits"), QString::fromUtf8("[HITS] användare hittades"));
    EXPECT_EQ(textOf(pack, 2, "msg_two"), "<none>");
    EXPECT_EQ(textOf(pack, 3, "info_hits"), "<none>");

    LangPack again;
    // Round trip: the pack text written by toPackText must read back with the same names, key
    // order and texts.
    ASSERT_TRUE(again.parse(pack.toPackText(), "pack", false, &problems)) << problems.join('\n').toStdString();
    for (int language : {1, 2}) {
        EXPECT_EQ(again.language(language)->name, pack.language(language)->name);
        EXPECT_EQ(again.language(language)->order, pack.language(language)->order);
        for (const std::string &key : pack.language(language)->order)
            EXPECT_EQ(*again.text(language, key), *pack.text(language, key)) << key;
    }
    // A source is not a pack: the pack form needs its header line.
    EXPECT_FALSE(LangPack().parse(source, "en.lang", false, &problems));
}

TEST(LangPack, TextsKeepEveryCharacterThroughThePackForm)
{
    // U+FEFF, the byte-order mark, is a character of a text like any other, first or not;
    // only the file's own first one is no text.
    const std::string bom = "\xEF\xBB\xBF";
    const QString mark(QChar(0xFEFF));
    const struct {
        const char *what;
        std::string written;
        QString text;
    } cases[] = {
        {"a mark first", bom, mark},
        {"two marks first", bom + bom, mark + mark},
        {"a mark before a word", bom + "ord", mark + "ord"},
        {"a mark inside", "o" + bom + "rd", "o" + mark + "rd"},
        {"a kept blank before a mark", "\\s" + bom, " " + mark},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LangPack pack;
        // One byte-order mark is put before the section, and it is dropped as the file's own;
        // every mark in the value stays in the text.
        ASSERT_TRUE(pack.parse(bom + "[1]\nk=" + c.written + "\n", "src", true));
        EXPECT_EQ(textOf(pack, 1, "k"), c.text);
        LangPack again;
        ASSERT_TRUE(again.parse(pack.toPackText(), "pack", false));
        EXPECT_EQ(textOf(again, 1, "k"), c.text);
        // Writing the pack a second time gives identical text, so the pack form is stable.
        EXPECT_EQ(again.toPackText(), pack.toPackText());
    }
}

TEST(LangPack, BadLinesAreSkippedAndNamedWithTheirLine)
{
    const std::string source = "orphan = before any section\n"  // 1
                               "[1]\n"                          // 2
                               "good = kept\n"                  // 3
                               "no equals sign\n"               // 4
                               "bad key! = x\n"                 // 5
                               "good = second one is ignored\n" // 6
                               "latin = caf\xE9\n"              // 7: not UTF-8
                               "[one]\n"                        // 8
                               "lost = in a bad section\n"      // 9
                               "[1]\n"                          // 10: again
                               "later = still read\n";          // 11
    LangPack pack;
    QStringList problems;
    // Parsing fails if any line is bad, but the good lines are still kept.
    EXPECT_FALSE(pack.parse(source, "x.lang", true, &problems));
    // Eight problems: the repeated [1] header is reported, yet the key after it is still read into
    // language 1, and a duplicate key keeps its first text.
    ASSERT_EQ(problems.size(), 8) << problems.join('\n').toStdString();
    const char *lines[] = {
        "x.lang:1:", "x.lang:4:", "x.lang:5:", "x.lang:6:", "x.lang:7:", "x.lang:8:", "x.lang:9:", "x.lang:10:"};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(problems[i].startsWith(lines[i])) << problems[i].toStdString();
    EXPECT_EQ(textOf(pack, 1, "good"), "kept");
    EXPECT_EQ(textOf(pack, 1, "later"), "still read");
    // A value that is not valid UTF-8 loses its key.
    EXPECT_EQ(textOf(pack, 1, "latin"), "<none>");
    // Keys under an invalid section header are dropped along with it.
    EXPECT_EQ(textOf(pack, 1, "lost"), "<none>");
}

TEST(LangPack, MergeRefusesALanguageGivenTwice)
{
    LangPack english, swedish, more;
    english.parse("[1]\na = A\n", "en", true);
    swedish.parse("[2]\na = Å\n", "sv", true);
    more.parse("[1]\nb = B\n", "more", true);
    LangPack pack;
    QStringList problems;
    EXPECT_TRUE(pack.merge(english, &problems));
    EXPECT_TRUE(pack.merge(swedish, &problems));
    // A language already present refuses the whole merge. Nothing from more is added, and exactly
    // one problem is reported.
    EXPECT_FALSE(pack.merge(more, &problems));
    EXPECT_EQ(problems.size(), 1);
    EXPECT_EQ(pack.languageNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(textOf(pack, 1, "b"), "<none>");
}

TEST(LangPack, CheckFindsEveryKindOfFault)
{
    // Each key lists the placeholders its callers fill. The progress placeholders carry a ?, and
    // the English text Done, which has none, passes. Count's [NR], by contrast, is reported when
    // it is missing.
    static const LangKeyEntry keys[] = {
        {"plain", ""},
        {"count", "[NR]"},
        {"pair", "[NAME] [STAT]"},
        {"progress", "?[SIZE] ?[PERCENT]"},
    };
    const int languages[] = {1, 2};

    LangPack good;
    ASSERT_TRUE(
        good.parse("[1]\nplain = Hi\ncount = [nr] left\npair = [NAME] is [STAT]\nprogress = Done\n"
                   "[2]\nplain = Hej\ncount = [NR] kvar\npair = [STAT]: [NAME]\nprogress = [SIZE] ([PERCENT] %)\n",
                   "good", true));
    // Placeholders match in any case: the English count text uses [nr].
    EXPECT_TRUE(CheckLangPack(good, keys, languages).isEmpty())
        << CheckLangPack(good, keys, languages).join('\n').toStdString();

    const struct {
        const char *swedish;
        const char *problem;
    } cases[] = {
        {"count = [NR] kvar\npair = [NAME] [STAT]\nprogress = x\n", "[2] plain: missing"},
        {"plain =\ncount = [NR] kvar\npair = [NAME] [STAT]\nprogress = x\n", "[2] plain: empty text"},
        {"plain = Hej\ncount = kvar\npair = [NAME] [STAT]\nprogress = x\n", "[2] count: lacks [NR]"},
        {"plain = Hej [NAME]\ncount = [NR]\npair = [NAME] [STAT]\nprogress = x\n",
         "[2] plain: [NAME] is not a placeholder of this key"},
        {"plain = Hej\ncount = [NR]\npair = [NAMN] [STAT]\nprogress = x\n", "[2] pair: lacks [NAME]"},
        {"plain = Hej\ncount = [NR]\npair = [NAME] [STAT]\nprogress = [TOTAL]\n",
         "[2] progress: [TOTAL] is not a placeholder of this key"},
        {"plain = Hej\ncount = [NR]\npair = [NAME] [STAT]\nprogress = x\nextra = y\n",
         "[2] extra: not a key the client looks up"},
    };
    for (const auto &c : cases) {
        LangPack pack;
        // English is complete in every case, so any fault comes from language 2.
        pack.parse(std::string("[1]\nplain = Hi\ncount = [NR]\npair = [NAME] [STAT]\nprogress = x\n[2]\n") + c.swedish,
                   "t", true);
        const QStringList problems = CheckLangPack(pack, keys, languages);
        EXPECT_TRUE(problems.contains(QString::fromUtf8(c.problem))) << c.problem << "\n"
                                                                     << problems.join('\n').toStdString();
    }

    LangPack onlyEnglish;
    onlyEnglish.parse("[1]\nplain = Hi\ncount = [NR]\npair = [NAME] [STAT]\nprogress = x\n", "t", true);
    // A missing language gives one problem and no per-key reports for it.
    EXPECT_EQ(CheckLangPack(onlyEnglish, keys, languages), QStringList{"language 2 is missing"});
}

TEST(LangPack, PlaceholdersAreFoundInAnyCase)
{
    // [1], [ x ] and [b c] are not placeholders. Found ones come back upper-cased, in the order
    // they appear.
    EXPECT_EQ(PlaceholdersOf("[NR_NEW] of [nr_tot], [1] and [ x ] are not"), (QStringList{"[NR_NEW]", "[NR_TOT]"}));
    EXPECT_TRUE(PlaceholdersOf("a [b c] #13 text").isEmpty());
}

// The pack the build writes next to the programs holds every key the client looks up,
// in both languages, each text with the placeholders its callers fill.
TEST(BuiltLanguagePack, HasEveryKeyInBothLanguages)
{
    LangPack pack;
    QStringList problems;
    // Reads the pack placed beside the test program; the test fails if the build did not write it
    // there.
    ASSERT_TRUE(pack.loadFile(platform::programDir() + "lang_pack.sib", &problems))
        << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    const int languages[] = {1, 2};
    // Checks against LangKeyTable, the full key table the client looks up.
    const QStringList faults = CheckLangPack(pack, LangKeyTable(), languages);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_EQ(pack.language(1)->name, "ENGLISH");
    EXPECT_EQ(pack.language(2)->name, "SWEDISH");
    // The same key says different things in the two languages (no untranslated copy).
    EXPECT_NE(*pack.text(1, LangKey::btn_login), *pack.text(2, LangKey::btn_login));
}

} // namespace
