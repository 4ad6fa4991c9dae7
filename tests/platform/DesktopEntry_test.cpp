// Desktop entries: command-line quoting, Exec lines and the link handlers.
#include "platform/DesktopEntry.h"
#include "platform/FileIo.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAndQuotesRoundTrip)
{
    struct Case {
        std::string command;
        Args arguments;
    };
    const Case cases[] = {
        {"\"/opt/zelvo/zelvo\" SILENT", {"/opt/zelvo/zelvo", "SILENT"}},
        {"  plain   words\t", {"plain", "words"}},
        {"\"a b\"c \"\"", {"a bc", ""}},
        {R"("say \"hi\" \\ now" x\y)", {R"(say "hi" \ now)", R"(x\y)"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::splitCommandLine(c.command), c.arguments) << c.command;

    // Each path, including an empty one and one that ends in a backslash, must come back unchanged
    // after quoteCommandArgument and a split, with SILENT as a separate second argument.
    for (const std::string path : {"/plain", "/with space/and \"quote\"", "/back\\slash\\", ""}) {
        const std::string command = platform::quoteCommandArgument(path) + " SILENT";
        EXPECT_EQ(platform::splitCommandLine(command), (Args{path, "SILENT"})) << command;
    }
}

// An argument is bare unless it has a space or a character the shell treats specially. Quoted
// arguments put a backslash before $, `, " and \, and every % becomes %% whether or not the
// argument is quoted. An empty argument becomes "".
TEST(DesktopEntry, ExecLinesFollowTheQuotingRules)
{
    struct Case {
        Args arguments;
        std::string exec;
    };
    const Case cases[] = {
        {{"/usr/bin/zelvo", "SILENT"}, "/usr/bin/zelvo SILENT"},
        {{"/opt/my apps/zelvo"}, "\"/opt/my apps/zelvo\""},
        {{"/opt/$HOME`x`/\"q\"\\z"}, "\"/opt/\\$HOME\\`x\\`/\\\"q\\\"\\\\z\""},
        {{"/opt/100%/zelvo"}, "/opt/100%%/zelvo"},
        {{"/a", ""}, "/a \"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::desktopExecLine(c.arguments), c.exec);

    // In the file, the string escaping comes on top of the Exec quoting.
    EXPECT_EQ(platform::escapeDesktopValue("\"/a\\\\b\" x"), "\"/a\\\\\\\\b\" x");
    // The escaping must round-trip leading spaces, tabs, line breaks, carriage returns and
    // backslashes.
    for (const std::string value : {" lead", "tab\there", "line\nbreak\r", "back\\slash", "plain"})
        EXPECT_EQ(platform::unescapeDesktopValue(platform::escapeDesktopValue(value)), value);
    // Only keys in the [Desktop Entry] group count, and comment lines are skipped. Spaces around
    // '=' and at the end are dropped before unescaping, so "\sa\\b " becomes " a\b": \s keeps the
    // leading space.
    EXPECT_EQ(platform::desktopEntryValue("[Other]\nExec=no\n[Desktop Entry]\n# c\nExec = \\sa\\\\b \n", "Exec"),
              " a\\b");
    // A key that is absent from the group gives no value, not an empty one.
    EXPECT_FALSE(platform::desktopEntryValue("[Desktop Entry]\nName=x\n", "Exec"));
}

TEST(DesktopEntry, IniLineIsSetKeepingEverythingElse)
{
    const std::string text = "# comment\n[Added Associations]\ntext/vcard=other.desktop;\n\n"
                             "[Default Applications]\ntext/html=firefox.desktop\ntext/vcard=contacts.desktop\n";
    // The key is replaced only in the named group. The same key in [Added Associations] stays
    // untouched.
    EXPECT_EQ(platform::setIniLine(text, "Default Applications", "text/vcard", "zelvo-vcard.desktop"),
              "# comment\n[Added Associations]\ntext/vcard=other.desktop;\n\n"
              "[Default Applications]\ntext/html=firefox.desktop\ntext/vcard=zelvo-vcard.desktop\n");
    // A new key goes after the group's last line, before the blank line that separates it from the
    // next group.
    EXPECT_EQ(platform::setIniLine("[Default Applications]\na=b\n\n[Other]\nc=d\n", "Default Applications", "x", "y"),
              "[Default Applications]\na=b\nx=y\n\n[Other]\nc=d\n");
    // A missing group is appended after a blank line, and the final line break that was missing is
    // added first.
    EXPECT_EQ(platform::setIniLine("[Other]\nc=d", "Default Applications", "x", "y"),
              "[Other]\nc=d\n\n[Default Applications]\nx=y\n");
    EXPECT_EQ(platform::setIniLine("", "G", "k", "v"), "[G]\nk=v\n");
}

class LinkHandlerTest : public TempHomeTest {};

// Both handler entries must name the program, and both must become defaults next to the entries
// already in mimeapps.list.
TEST_F(LinkHandlerTest, EntriesNameTheProgramAndBecomeTheDefaults)
{
    const std::string mimeApps = m_home.path() + "config/mimeapps.list";
    ASSERT_TRUE(platform::writeFileAtomically(mimeApps, "[Default Applications]\ntext/html=firefox.desktop\n", 0644));

    // The space in the program path makes the Exec value quoted.
    ASSERT_TRUE(platform::registerLinkHandlers("/opt/Zelvo App/zelvo"));
    const std::string folder = m_home.path() + "data/applications/";
    EXPECT_EQ(platform::readFile(folder + "zelvo.desktop"),
              "[Desktop Entry]\nType=Application\nName=Zelvo\nComment=Open zelvo: links\n"
              "Exec=\"/opt/Zelvo App/zelvo\" %u\nTerminal=false\nNoDisplay=true\n"
              "MimeType=x-scheme-handler/zelvo;\n");
    EXPECT_EQ(platform::readFile(folder + "zelvo-vcard.desktop"),
              "[Desktop Entry]\nType=Application\nName=Zelvo\nComment=Import vCard files into Zelvo\n"
              "Exec=\"/opt/Zelvo App/zelvo\" %f\nTerminal=false\nNoDisplay=true\n"
              "MimeType=text/vcard;\n");
    const std::string expectedMimeApps = "[Default Applications]\ntext/html=firefox.desktop\n"
                                         "x-scheme-handler/zelvo=zelvo.desktop\ntext/vcard=zelvo-vcard.desktop\n";
    EXPECT_EQ(platform::readFile(mimeApps), expectedMimeApps);

    // Every start registers again; a moved program is picked up, nothing is doubled.
    ASSERT_TRUE(platform::registerLinkHandlers("/usr/bin/zelvo"));
    // The second registration rewrites Exec. The new path has no space, so it stays bare.
    EXPECT_EQ(platform::desktopEntryValue(*platform::readFile(folder + "zelvo.desktop"), "Exec"), "/usr/bin/zelvo %u");
    // mimeapps.list is unchanged because setIniLine replaces the existing lines rather than adding
    // copies.
    EXPECT_EQ(platform::readFile(mimeApps), expectedMimeApps);
}

} // namespace
