// Windows-1252 text to and from QString and UTF-8; see AnsiText.h.
#include "core/text/AnsiText.h"

#include "platform/OfferedName.h"

#include <cstddef>

char AnsiByte(char32_t c)
{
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
        out.push_back(AnsiByte(c));
    }
    return out;
}

std::string AnsiToUtf8(std::string_view text) { return AnsiToQString(text).toUtf8().toStdString(); }

std::string Utf8OrAnsiToUtf8(std::string_view text)
{
    return platform::isUtf8(text) ? std::string(text) : AnsiToQString(text).toStdString();
}
