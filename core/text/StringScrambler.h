#pragma once
// The reversible scramble that every stored setting name and text value goes through:
// a byte-wise XOR with a 16-bit key stream fed back by the scrambled bytes, then a
// 6-bit packing (low bits first) into the Base64 alphabet without padding.
// The constants are fixed for good: stored settings depend on them.

#include <string>
#include <string_view>

std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);
