#pragma once
// The single-byte text of the system's code page, Windows-1252, and the windows' text:
// user text (chat lines, names, topics, phonebook entries, passwords) is kept and sent as
// these bytes and shown and typed as QString. Windows-1252 is Latin-1 but for 0x80-0x9F,
// where it holds the euro sign, the typographic quotes and dashes, "…" and a few letters;
// the five bytes there that it leaves unassigned stay the same value both ways, so every
// byte comes back as it went.

#include <array>
#include <string>
#include <string_view>

#include <QString>
#include <QStringView>

namespace ansi_detail {
// The characters of 0x80-0x9F; an unassigned byte stands for the character of its own value.
inline constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace ansi_detail

// The character of one byte.
constexpr char16_t AnsiChar(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? ansi_detail::kHigh[byte - 0x80u] : byte;
}
// The byte of one character, or "?" for a character outside the code page.
char AnsiByte(char32_t codePoint);
// Every byte to its character.
QString AnsiToQString(std::string_view text);
// Every byte to its character in UTF-8 (a file of UTF-8 text, such as an address book).
std::string AnsiToUtf8(std::string_view text);
// Every character to its byte; one outside the code page (a surrogate pair counts as one)
// becomes "?".
std::string QStringToAnsi(QStringView text);
// The code page's bytes of a text another client sent as the UTF-8 of those bytes (each
// byte as the character of its value, byte 127 as C1 BF: the wire's Latin-1 to UTF-8
// step), so that "\x80" (the euro sign) comes back from C2 80. A character beyond U+00FF,
// which a client of another kind may send, becomes its byte in the code page, or "?".
// Text that is not such UTF-8 came as the bytes themselves and stays as it is.
std::string PeerUtf8ToAnsi(std::string_view text);
// Text that a peer's client or our own wrote, as UTF-8: kept when it is well-formed UTF-8,
// else read as the code page's bytes. A single-byte text almost never reads as UTF-8: its
// accented letters would have to stand in the exact pairs UTF-8 makes.
std::string Utf8OrAnsiToUtf8(std::string_view text);
