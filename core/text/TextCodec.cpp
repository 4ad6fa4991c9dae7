// Base64 and Latin-1/UTF-8 conversion; see TextCodec.h.
#include "core/text/TextCodec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kSkip = 0xFE;    // "=": ignored wherever it stands
constexpr uint8_t kInvalid = 0xFF; // outside the alphabet: taken as the value 0xFF

constexpr std::array<uint8_t, 256> makeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto &v : table)
        v = kInvalid;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = kSkip;
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = makeDecodeTable();

// For the fast path: the value of each character already shifted to where its bits land
// in the three output bytes (the first byte lowest), one table per place in the group of
// four. Anything but an alphabet character sets bit 24, which no valid group reaches.
constexpr uint32_t kNotPlain = 1u << 24;

constexpr std::array<std::array<uint32_t, 256>, 4> makePlacedTables()
{
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (int c = 0; c < 256; ++c) {
        const uint32_t v = kDecode[static_cast<size_t>(c)];
        if (v >= 64) {
            for (auto &table : tables)
                table[static_cast<size_t>(c)] = kNotPlain;
            continue;
        }
        tables[0][static_cast<size_t>(c)] = v << 2;
        tables[1][static_cast<size_t>(c)] = (v >> 4) | ((v & 15) << 12);
        tables[2][static_cast<size_t>(c)] = ((v >> 2) << 8) | ((v & 3) << 22);
        tables[3][static_cast<size_t>(c)] = v << 16;
    }
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 4> kPlaced = makePlacedTables();

inline uint32_t placedGroup(const unsigned char *in)
{
    return kPlaced[0][in[0]] | kPlaced[1][in[1]] | kPlaced[2][in[2]] | kPlaced[3][in[3]];
}

// Writes the three bytes of a group; the fourth byte written is scratch that the next
// group or the final resize covers.
inline void storeGroup(char *o, uint32_t placed)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(placed), static_cast<unsigned char>(placed >> 8),
                                    static_cast<unsigned char>(placed >> 16), 0};
    std::memcpy(o, bytes, 4);
}

// Two output characters for every 12-bit value, so a group of three bytes takes two lookups.
constexpr std::array<std::array<char, 2>, 4096> makePairTable()
{
    std::array<std::array<char, 2>, 4096> table{};
    for (size_t v = 0; v < 4096; ++v)
        table[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return table;
}

constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairTable();

} // namespace

std::string StrToBase64(std::string_view text)
{
    const size_t n = text.size();
    if (n == 0)
        return {};
    std::string out((n + 2) / 3 * 4, '=');
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    char *o = out.data();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(o, kPairs[v >> 12].data(), 2);
        std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
        o += 4;
    }
    if (const size_t rest = n - i; rest > 0) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2)
            v |= uint32_t(in[i + 1]) << 8;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (rest == 2)
            o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::string Base64ToStr(std::string_view base64)
{
    std::string out;
    Base64DecodeInto(base64, out);
    return out;
}

void Base64DecodeInto(std::string_view base64, std::string &out)
{
    // Room for every group of four plus the leftover bytes and the scratch byte of the
    // last four-byte store.
    out.resize(base64.size() / 4 * 3 + 4);
    char *o = out.data();
    const auto *in = reinterpret_cast<const unsigned char *>(base64.data());
    const size_t n = base64.size();

    uint32_t acc = 0;
    int held = 0;
    size_t i = 0;
    while (i < n) {
        // Fast path: whole groups of four alphabet characters.
        if (held == 0) {
            while (i + 8 <= n) {
                const uint32_t first = placedGroup(in + i);
                const uint32_t second = placedGroup(in + i + 4);
                if ((first | second) & kNotPlain)
                    break;
                storeGroup(o, first);
                storeGroup(o + 3, second);
                o += 6;
                i += 8;
            }
            if (i + 4 <= n) {
                const uint32_t group = placedGroup(in + i);
                if (!(group & kNotPlain)) {
                    storeGroup(o, group);
                    o += 3;
                    i += 4;
                    continue;
                }
            }
        }
        // One character at a time through "=", characters outside the alphabet and the
        // end of the text.
        const uint8_t v = kDecode[in[i++]];
        if (v == kSkip)
            continue;
        acc = (acc << 6) | v;
        if (++held == 4) {
            o[0] = static_cast<char>(acc >> 16);
            o[1] = static_cast<char>(acc >> 8);
            o[2] = static_cast<char>(acc);
            o += 3;
            acc = 0;
            held = 0;
        }
    }
    if (held == 2) {
        *o++ = static_cast<char>(acc >> 4);
    } else if (held == 3) {
        *o++ = static_cast<char>(acc >> 10);
        *o++ = static_cast<char>(acc >> 2);
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

std::string Latin1ToUtf8(std::string_view text)
{
    size_t wide = 0;
    for (unsigned char c : text)
        wide += c >= 127;
    std::string out;
    out.resize(text.size() + wide);
    char *o = out.data();
    for (unsigned char c : text) {
        if (c >= 127) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(c);
        }
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view text)
{
    std::string out(text);
    Utf8ToLatin1InPlace(out);
    return out;
}

void Utf8ToLatin1InPlace(std::string &text)
{
    // A plain ASCII run stays as it is: skipped eight bytes at a time, and the whole
    // text when it is all ASCII, as most names are.
    const size_t n = text.size();
    size_t start = 0;
    for (uint64_t word = 0; start + 8 <= n; start += 8) {
        std::memcpy(&word, text.data() + start, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (start < n && static_cast<unsigned char>(text[start]) < 0x80)
        ++start;
    if (start == n)
        return;
    // Every step writes at most one byte for the one or two it reads.
    char *o = text.data() + start;
    for (size_t i = start; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c >= 0xC0 && c <= 0xCF) {
            const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            *o++ = static_cast<char>(((c << 6) | (next & 0x3F)) & 0xFF);
            ++i;
        } else {
            *o++ = static_cast<char>(0x80);
        }
    }
    text.resize(static_cast<size_t>(o - text.data()));
}
