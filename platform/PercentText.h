#pragma once
// "%HH" escaping of bytes inside our own line-based text files: the caller says which
// bytes must be escaped, every other byte stays as it is.

#include <string>
#include <string_view>

namespace platform {

// The value of one hexadecimal digit; -1 for any other character.
int hexDigitValue(char c);

// Appends text to out with every byte for which mustEscape is true written as "%HH"
// (capital hex digits).
void appendPercentEncoded(std::string &out, std::string_view text, bool (*mustEscape)(unsigned char));

// Every "%HH" turned back into its byte; a "%" not followed by two hex digits is kept.
std::string percentDecoded(std::string_view text);

} // namespace platform
