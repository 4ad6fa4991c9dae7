// Command-line options and start words.
#include "ui/main/CmdOptions.h"

#include <gtest/gtest.h>

namespace {

// The program path goes first in every parsed line, as argv[0] does; in the ordering test it also
// appears as a last plain argument and adds no tag.
const std::string kProgram = "/opt/zelvo/Zelvo";

TEST(CmdOptions, TableOfOptions)
{
    // Each case holds the arguments that follow the program path and the fields it should produce;
    // a port of -1 and empty strings are what an absent or rejected option leaves.
    struct Case {
        std::vector<std::string> arguments;
        std::string host;
        int port;
        std::string user;
        std::string password;
        bool hidden;
    };
    // Only a mode value equal to silent in any case sets hidden: Silent2 does not, and the start
    // word SILENT in the last case leaves hidden false.
    const Case cases[] = {
        {{"--port=8081", "--host=fe.test", "--mode=silent"}, "fe.test", 8081, "", "", true},
        {{"--port=80x"}, "", -1, "", "", false},                     // not all digits
        {{"--PoRt=1"}, "", 1, "", "", false},                        // names in any case
        {{"--port=99999"}, "", -1, "", "", false},                   // no such port
        {{"--port=123456789012"}, "", -1, "", "", false},            // would not even fit a number
        {{"--port="}, "", -1, "", "", false},                        // empty value
        {{"--port"}, "", -1, "", "", false},                         // no "="
        {{"port=80"}, "", -1, "", "", false},                        // no dashes
        {{"--=x"}, "", -1, "", "", false},                           // no name after the dashes
        {{"--user=anna", "--user=bert"}, "", -1, "anna", "", false}, // the first one counts
        {{"--USER=Anna", "--Password=a<b&c=d"}, "", -1, "Anna", "a<b&c=d", false},
        {{"--mode=Silent2"}, "", -1, "", "", false},
        {{"--Mode=sIlEnT"}, "", -1, "", "", true},
        {{"SILENT", "ALLOW_MULTI", "zelvo://123"}, "", -1, "", "", false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> line{kProgram};
        line.insert(line.end(), c.arguments.begin(), c.arguments.end());
        const TCmdOptions options = ParseCommandLine(line);
        // The first argument labels each failure, which tells the cases apart because no two cases
        // share it.
        const std::string what = c.arguments.front();
        EXPECT_EQ(options.host, c.host) << what;
        EXPECT_EQ(options.port, c.port) << what;
        EXPECT_EQ(options.user, c.user) << what;
        EXPECT_EQ(options.password, c.password) << what;
        EXPECT_EQ(options.hidden, c.hidden) << what;
    }
}

TEST(CmdOptions, OptionsEventKeepsEveryOptionInOrder)
{
    // The plain "x", the empty "--port=" and the trailing program path add no tag. Both user
    // options are kept in order, though the user field takes only the first, and names come back
    // upper-cased.
    const TCmdOptions options =
        ParseCommandLine({kProgram, "--user=a", "x", "--user=b", "--Extra=1", "--port=", kProgram});
    ASSERT_TRUE(options.options);
    EXPECT_EQ(options.options->Id(), -1);
    std::vector<std::string> names;
    for (const auto &tag : options.options->Tags())
        names.push_back(std::string(tag->Name()) + "=" + std::string(tag->Value()));
    EXPECT_EQ(names, (std::vector<std::string>{"USER=a", "USER=b", "EXTRA=1"}));
}

TEST(CmdOptions, ValuesBecomeLatin1)
{
    // The two UTF-8 bytes of "Å" must become the single Latin-1 byte 0xC5.
    const TCmdOptions options = ParseCommandLine({kProgram, "--user=\xC3\x85sa"}); // "Åsa" in UTF-8
    EXPECT_EQ(options.user, "\xC5sa");
}

TEST(StartWords, ExactAndCaseSensitive)
{
    // A start word counts only as a whole argument in upper case: lowercase, inside an option or
    // with a trailing space, it leaves the flag false.
    EXPECT_TRUE(ScanStartWords({"SILENT"}).silent);
    EXPECT_FALSE(ScanStartWords({"silent"}).silent);
    EXPECT_FALSE(ScanStartWords({"--mode=SILENT"}).silent);
    EXPECT_TRUE(ScanStartWords({"x", "ALLOW_MULTI"}).allowMulti);
    EXPECT_FALSE(ScanStartWords({"ALLOW_MULTI "}).allowMulti);
}

} // namespace
