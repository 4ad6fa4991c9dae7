// Names from outside: the plain-name check and the offered-name clean-up.

#include "platform/OfferedName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// A plain name is one path part of 1 to 255 bytes, with no slash or backslash and no control byte
// such as newline, tab or DEL. Only the exact names "." and ".." are refused, so "..x" passes.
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

// SafeOfferedName keeps what follows the last slash or backslash. It gives "received_file" when
// that part is empty, a dot name, not UTF-8, longer than 255 bytes, or holds a C0 or C1 control or
// one of the bidirectional marks tested here.
TEST(OfferedName, OfferedNamesKeepTheirLastPartOrFallBack)
{
    // The length limit applies after the folder is stripped, so the 256-byte last part after "d/"
    // still falls back. U+00A0 is kept because it sits just past the C1 range, which makes it the
    // edge being checked.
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
        {"nel\xC2\x85.txt", "received_file"},         // a C1 control
        {"r\xE9sum\xE9.txt", "received_file"},        // not UTF-8
        {"nbsp\xC2\xA0.txt", "nbsp\xC2\xA0.txt"},     // the first character after the C1 controls
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {std::string(255, 'n'), std::string(255, 'n')},
        {"d/" + std::string(256, 'n'), "received_file"},
    };
    for (const auto &[offered, safe] : names)
        EXPECT_EQ(platform::SafeOfferedName(offered), safe) << offered;
}

// isUtf8 is strict: it refuses overlong forms, surrogates, code points above U+10FFFF, stray
// continuation bytes, and sequences that are cut short or broken. Empty text is valid.
TEST(OfferedName, Utf8Check)
{
    const std::pair<std::string, bool> texts[] = {
        {"", true},
        {"plain.bin", true},
        {"r\xC3\xA9sum\xC3\xA9.bin", true},
        {"\xE2\x82\xAC", true},      // euro sign
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"r\xE9sum\xE9.bin", false}, // Latin-1
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong "/"
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},             // a lone continuation byte
        {"\xE2\x82x", false},        // a broken sequence
    };
    for (const auto &[text, valid] : texts)
        EXPECT_EQ(platform::isUtf8(text), valid) << text;
}

// The template is "." plus the name plus ".XXXXXX" in the same folder, with "./" used when the
// path has none. The name is cut so that the whole stays within 255 bytes: 1 + 247 + 7 = 255.
TEST(OfferedName, TemporaryTemplatesStayValidNames)
{
    const std::string e = "\xC3\xA9";
    std::string accents;
    // Each "é" takes two bytes, so the name is 250 bytes. The limit would allow 247, but 247 would
    // split a character, so the cut stops at 246, which is 123 whole characters.
    for (int i = 0; i < 125; ++i)
        accents += e; // 250 bytes
    const std::pair<std::string, std::string> paths[] = {
        {"/in/a.bin", "/in/.a.bin.XXXXXX"},
        {"a.bin", "./.a.bin.XXXXXX"},
        {"/a.bin", "/.a.bin.XXXXXX"},
        {"/in/" + std::string(255, 'n'), "/in/." + std::string(247, 'n') + ".XXXXXX"},
        // Cut before a character, never inside one.
        {"/in/" + accents, "/in/." + accents.substr(0, 246) + ".XXXXXX"},
    };
    for (const auto &[path, made] : paths) {
        EXPECT_EQ(platform::TemporaryTemplateFor(path), made) << path;
        // rfind('/') + 1 takes the part after the last slash. Every expected template has a slash,
        // including the "./" case.
        const std::string name = made.substr(made.rfind('/') + 1);
        // Each template's last part, with XXXXXX still in place, must itself pass as a plain UTF-8
        // name.
        EXPECT_TRUE(platform::isPlainFileName(name) && platform::isUtf8(name)) << path;
    }
}
