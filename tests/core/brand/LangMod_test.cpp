// The language module: texts of the active language, missing keys, placeholder filling.
#include "core/brand/LangMod.h"

#include "platform/FileIo.h"

#include "tests/support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Counts the warnings of the language module while it lives.
class WarningCounter {
public:
    // Resets the count and installs the handler, keeping the previous handler so it can be
    // restored. s_count is static because a Qt message handler is a plain function, so only one
    // counter should be alive at a time.
    WarningCounter()
    {
        s_count = 0;
        m_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &)
    {
        // Only warnings in the zelvo.lang category are counted. Every other message is dropped and
        // not passed on to the previous handler.
        if (type == QtWarningMsg && context.category && QByteArray(context.category) == "zelvo.lang")
            ++s_count;
    }
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

class LangModTest : public TempHomeTest {
protected:
    // Adds the header line that SetLanguageFile requires; each call overwrites the same file.
    std::string writePack(const std::string &body)
    {
        const std::string path = m_home.path() + "lang_pack.sib";
        EXPECT_TRUE(platform::writeFileAtomically(path, std::string(kLangPackHeader) + "\n" + body));
        return path;
    }
};

TEST_F(LangModTest, TextsFollowTheActiveLanguage)
{
    TLangMod lang;
    // Language 1 is active right after loading, as the checks below show.
    ASSERT_TRUE(lang.SetLanguageFile(writePack("[1]\nbtn_login = Log in\n[2]\nbtn_login = Logga in\n")));
    QSignalSpy changed(&lang, &TLangMod::languageChanged);
    EXPECT_EQ(lang.ActiveLanguage(), 1);
    EXPECT_EQ(lang.GetText(LangKey::btn_login), "Log in");

    EXPECT_TRUE(lang.SetActiveLanguage(2));
    EXPECT_EQ(lang.GetText(LangKey::btn_login), "Logga in");
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the number of the new language.
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);

    // Setting the same language again tells nobody; a language the client lacks is refused.
    EXPECT_TRUE(lang.SetActiveLanguage(2));
    EXPECT_FALSE(lang.SetActiveLanguage(3));
    EXPECT_FALSE(lang.SetActiveLanguage(0));
    EXPECT_EQ(lang.ActiveLanguage(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(TLangMod::LanguageName(1), "ENGLISH");
    EXPECT_EQ(TLangMod::LanguageName(2), "SWEDISH");
}

TEST_F(LangModTest, MissingKeyGivesEmptyTextAndIsLoggedOnce)
{
    TLangMod lang;
    {
        // Before any pack is loaded, a missing text raises no warning.
        WarningCounter beforeAnyPack;
        EXPECT_EQ(lang.GetText(LangKey::btn_login), QString());
        EXPECT_EQ(beforeAnyPack.count(), 0);
    }
    ASSERT_TRUE(lang.SetLanguageFile(writePack("[1]\nbtn_ok = OK\n[2]\n")));
    WarningCounter warnings;
    EXPECT_EQ(lang.GetText(LangKey::btn_login), QString());
    // The same missing key asked for twice warns only once.
    EXPECT_EQ(lang.GetText(LangKey::btn_login), QString());
    EXPECT_EQ(warnings.count(), 1);
    lang.SetActiveLanguage(2);
    EXPECT_EQ(lang.GetText(LangKey::btn_ok), QString()); // no fallback to another language
    // A miss in language 2 warns again, so the count reaches 2.
    EXPECT_EQ(warnings.count(), 2);
}

TEST_F(LangModTest, UnreadablePackLeavesEveryTextEmpty)
{
    TLangMod lang;
    EXPECT_FALSE(lang.SetLanguageFile(m_home.path() + "missing.sib"));
    EXPECT_EQ(lang.GetText(LangKey::btn_ok), QString());

    ASSERT_TRUE(platform::writeFileAtomically(m_home.path() + "other.sib", "[1]\nbtn_ok = OK\n"));
    EXPECT_FALSE(lang.SetLanguageFile(m_home.path() + "other.sib")); // no header: not a pack
    EXPECT_EQ(lang.GetText(LangKey::btn_ok), QString());

    // A good pack loaded after a bad one is used.
    EXPECT_TRUE(lang.SetLanguageFile(writePack("[1]\nbtn_ok = OK\n")));
    // The failed loads left nothing behind that blocks this later good pack.
    EXPECT_EQ(lang.GetText(LangKey::btn_ok), "OK");
}

TEST_F(LangModTest, CharacterCountText)
{
    TLangMod lang;
    ASSERT_TRUE(lang.SetLanguageFile(writePack("[1]\nfld_char_cnt = [val1] of [VAL2] characters\n"
                                               "[2]\nfld_char_cnt = [VAL2] tecken, [VAL1] använda\n")));
    // The arguments are (total, used): 140 fills [VAL2] and 12 fills [VAL1], with the tokens
    // matched in whatever case they are written.
    EXPECT_EQ(lang.GetCharCountText(140, 12), "12 of 140 characters");
    lang.SetActiveLanguage(2);
    // The Swedish text puts the tokens in the other order; values follow the tokens, not their
    // position.
    EXPECT_EQ(lang.GetCharCountText(1024, 0), QString::fromUtf8("1024 tecken, 0 använda"));
}

TEST(ReplacePlaceholder, MatchesInAnyCaseEveryTime)
{
    // Covers repeated tokens in mixed case, a value that contains the token, no match, an empty
    // token and an empty text.
    const struct {
        const char *text;
        const char *token;
        const char *value;
        const char *result;
    } cases[] = {
        {"Call [NAME] now", "[NAME]", "Åsa", "Call Åsa now"},
        {"[name] and [Name] and [NAME]", "[NAME]", "Bo", "Bo and Bo and Bo"},
        {"[NR][NR]", "[nr]", "[NR]", "[NR][NR]"}, // inserted text is not scanned again
        {"no placeholder", "[NR]", "5", "no placeholder"},
        {"keeps [NR]", "", "5", "keeps [NR]"},
        {"", "[NR]", "5", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplacePlaceholder(QString::fromUtf8(c.text), QString::fromUtf8(c.token), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.result))
            << c.text;
}

} // namespace
