// Names from outside: the plain-name check and the offered-name clean-up.

#include "platform/OfferedName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(OfferedName, PlainFileNames)
{
    const std::pair<std::string, bool> names[] = {
        {"Zelvo", true},
        {"lang_pack.sib", true},
        {"a b.txt", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../evil", false},
        {"sub/file", false},
        {"sub\\file", false},
        {"/etc/passwd", false},
        {"bad\nname", false},
        {"tab\tname", false},
        {"del\x7f", false},
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
    };
    for (const auto &[name, plain] : names)
        EXPECT_EQ(platform::isPlainFileName(name), plain) << name;
}

TEST(OfferedName, OfferedNamesKeepTheirLastPartOrFallBack)
{
    const std::pair<std::string, std::string> names[] = {
        {"report.pdf", "report.pdf"},
        {"C:\\Users\\x\\report.pdf", "report.pdf"},
        {"/home/x/../report.pdf", "report.pdf"},
        {"mixed/dir\\name.txt", "name.txt"},
        {"..", "received_file"},
        {"a/..", "received_file"},
        {"dir/", "received_file"},
        {"", "received_file"},
        {"bell\a.txt", "received_file"},
        {"cr\r\n.txt", "received_file"},
        {"evil\xE2\x80\xAEtxt.exe", "received_file"}, // right-to-left override
        {"iso\xE2\x81\xA6x", "received_file"},        // first-strong isolate
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {std::string(255, 'n'), std::string(255, 'n')},
        {"d/" + std::string(256, 'n'), "received_file"},
    };
    for (const auto &[offered, safe] : names)
        EXPECT_EQ(platform::SafeOfferedName(offered), safe) << offered;
}
