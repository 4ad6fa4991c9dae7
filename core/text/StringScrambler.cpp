// Settings scrambler; see StringScrambler.h.
#include "core/text/StringScrambler.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr uint16_t kSeed = 0x4E1D;
constexpr uint16_t kMul = 0x6B35;
constexpr uint16_t kAdd = 0x2F91;

constexpr char kScramblerAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse lookup of kScramblerAlphabet. Bytes outside the alphabet keep 0, so they unpack the same
// as 'A'.
constexpr std::array<uint8_t, 256> makeValues()
{
    std::array<uint8_t, 256> table{};
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kScramblerAlphabet[i])] = i;
    return table;
}

constexpr std::array<uint8_t, 256> kValues = makeValues();

uint16_t nextState(uint16_t state, unsigned char scrambled)
{
    // The state is fed with the scrambled byte rather than the plain one, so UnscrambleText can
    // advance the same sequence from the bytes it reads before undoing the XOR.
    return static_cast<uint16_t>((static_cast<uint32_t>(state + scrambled) * kMul + kAdd) & 0xFFFF);
}

} // namespace

std::string ScrambleText(std::string_view text)
{
    std::string xored(text.size(), '\0');
    uint16_t state = kSeed;
    for (size_t i = 0; i < text.size(); ++i) {
        // The key byte is the high byte of the 16-bit state.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ (state >> 8));
        xored[i] = static_cast<char>(c);
        state = nextState(state, c);
    }

    std::string out;
    // Three bytes become four characters and a tail of n bytes becomes n+1; for example 4 bytes
    // give 4 + 2 = 6 characters.
    out.reserve((text.size() * 4 + 2) / 3);
    for (size_t i = 0; i < xored.size(); i += 3) {
        const size_t n = std::min<size_t>(3, xored.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k)
            v |= uint32_t(static_cast<unsigned char>(xored[i + k])) << (8 * k);
        for (size_t k = 0; k <= n; ++k)
            out.push_back(kScramblerAlphabet[(v >> (6 * k)) & 63]);
    }
    return out;
}

std::string UnscrambleText(std::string_view text)
{
    std::string packed;
    packed.reserve(text.size() * 3 / 4 + 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const size_t n = std::min<size_t>(4, text.size() - i);
        // A lone trailing character holds fewer than eight bits and is dropped.
        if (n < 2)
            break;
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k)
            v |= uint32_t(kValues[static_cast<unsigned char>(text[i + k])]) << (6 * k);
        // n characters give n-1 bytes, the inverse of the n+1 in ScrambleText.
        for (size_t k = 0; k + 1 < n; ++k)
            packed.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    }

    uint16_t state = kSeed;
    for (char &ch : packed) {
        const auto c = static_cast<unsigned char>(ch);
        ch = static_cast<char>(c ^ (state >> 8));
        // Advances with c, the byte before the XOR, which is the scrambled byte that ScrambleText
        // fed into nextState.
        state = nextState(state, c);
    }
    return packed;
}
