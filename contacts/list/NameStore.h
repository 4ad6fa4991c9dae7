#pragma once
// NameStore: the names of a contact list side by side in one UTF-16 buffer, each known by
// its place and length there. A list of thousands of contacts then holds its names in
// one allocation instead of one string each, and lets them all go at once. A name that
// is replaced or dropped stays in the buffer as waste until the owner compacts it.

#include "core/text/AnsiText.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

class NameStore {
public:
    // A name in the store; the empty name takes no room.
    struct Ref {
        uint32_t at = 0;
        uint32_t size = 0;
    };

    // Bytes of the code page, one character each.
    Ref addAnsi(std::string_view bytes)
    {
        const Ref ref = place(bytes.size());
        char16_t *out = m_chars.data() + ref.at;
        for (size_t i = 0; i < ref.size; ++i)
            out[i] = AnsiChar(static_cast<unsigned char>(bytes[i]));
        return ref;
    }

    // text must not lie in this store: adding may move the buffer.
    Ref add(QStringView text)
    {
        const Ref ref = place(static_cast<size_t>(text.size()));
        std::copy_n(text.utf16(), ref.size, m_chars.data() + ref.at);
        return ref;
    }

    QStringView view(Ref ref) const { return QStringView(m_chars.data() + ref.at, static_cast<qsizetype>(ref.size)); }
    // A string of its own; null for the empty name.
    QString text(Ref ref) const { return ref.size ? view(ref).toString() : QString(); }

    // The name is no longer used: its room counts as waste.
    void drop(Ref ref) { m_waste += ref.size; }
    // True once waste is most of the buffer and worth a compaction.
    bool wasteful() const { return m_waste > kSmallWaste && m_waste * 2 > m_chars.size(); }

    void reserve(size_t chars) { m_chars.reserve(m_chars.size() + chars); }
    void clear()
    {
        m_chars.clear();
        m_chars.shrink_to_fit();
        m_waste = 0;
    }
    void swap(NameStore &other) noexcept
    {
        m_chars.swap(other.m_chars);
        std::swap(m_waste, other.m_waste);
    }

private:
    static constexpr size_t kSmallWaste = 4096;

    // Room for size more characters at the end. A name that would not fit the 32-bit
    // places (over four thousand million characters of names) is kept empty.
    Ref place(size_t size)
    {
        if (size == 0 || size > std::numeric_limits<uint32_t>::max() - m_chars.size())
            return {};
        const Ref ref{static_cast<uint32_t>(m_chars.size()), static_cast<uint32_t>(size)};
        m_chars.resize(m_chars.size() + size);
        return ref;
    }

    std::u16string m_chars;
    size_t m_waste = 0;
};
