// Windows-1252 text to and from QString and UTF-8; see AnsiText.h.
#include "core/text/AnsiText.h"

#include "platform/OfferedName.h"

#include <cstddef>

char AnsiByte(char32_t c)
{
    // ASCII and 0xA0-0xFF are their own bytes. Any other character is looked up in kHigh, where
    // index i stands for byte 0x80 + i; a character found nowhere becomes '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (size_t i = 0; i < ansi_detail::kHigh.size(); ++i) {
        if (ansi_detail::kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QString AnsiToQString(std::string_view text)
{
    // Each byte becomes exactly one UTF-16 unit, so the string is sized to the byte count and
    // filled in place.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (const char c : text)
        *o++ = AnsiChar(static_cast<unsigned char>(c));
    return out;
}

std::string QStringToAnsi(QStringView text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const char16_t *in = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        // A character beyond the 16-bit range is one "?", not one for each half of it.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1]))
            ++i;
        // Of a pair, only the high half reaches AnsiByte. A lone surrogate is looked up on its
        // own.
        out.push_back(AnsiByte(c));
    }
    return out;
}

std::string AnsiToUtf8(std::string_view text) { return AnsiToQString(text).toUtf8().toStdString(); }

std::string PeerUtf8ToAnsi(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The sender's step writes byte 127 in this overlong form; UTF-8 proper has none.
        if (lead == 0xC1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF) {
            out.push_back('\x7F');
            i += 2;
            continue;
        }
        // The lead byte's high bits give the length. The slice check rejects a stray continuation
        // byte or a broken sequence, and one failure returns the whole input untouched.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length > text.size() || !platform::isUtf8(text.substr(i, length)))
            return std::string(text);
        // For C2 80 the mask 0x7F >> 2 is 0x1F, so c starts as 0x02; then (0x02 << 6) | 0x00 =
        // 0x80, which is pushed as byte 0x80.
        char32_t c = lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        out.push_back(c <= 0xFF ? static_cast<char>(c) : AnsiByte(c));
        i += length;
    }
    return out;
}

std::string Utf8OrAnsiToUtf8(std::string_view text)
{
    // QString::toStdString yields UTF-8, so both branches answer UTF-8.
    return platform::isUtf8(text) ? std::string(text) : AnsiToQString(text).toStdString();
}
