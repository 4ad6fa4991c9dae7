#pragma once
// Base64 (standard alphabet, "=" padding, no line breaks) and the Latin-1 <-> UTF-8
// conversion applied to every TRANS value that carries user text. Both are wire
// behaviour: peers depend on the exact bytes, including the odd corners noted below.

#include <string>
#include <string_view>

std::string StrToBase64(std::string_view text);
// Lenient decoder: every "=" is skipped wherever it stands; a character outside the
// alphabet counts as the value 0xFF and corrupts its group instead of stopping.
std::string Base64ToStr(std::string_view base64);
// The same decoding into out (its text replaced, its storage reused), for loops that
// decode many values.
void Base64DecodeInto(std::string_view base64, std::string &out);

// Bytes 127-255 become two bytes (127 included); 0-126 stay.
std::string Latin1ToUtf8(std::string_view text);
// Lead bytes C0-CF take the next byte; every other byte of 0x80 and up becomes 0x80.
std::string Utf8ToLatin1(std::string_view text);
// The same conversion in place (the text only shrinks).
void Utf8ToLatin1InPlace(std::string &text);
