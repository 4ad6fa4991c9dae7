#pragma once
// Free routines on 8-bit texts (Latin-1 byte strings) shared by the whole client:
// replacing, splitting, finding by position, hashing, small formatters and checks.
// Positions are 1-based and lengths are byte counts, as every caller expects.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Case mapping of the system's 8-bit code page (Latin-1): ASCII letters and the
// accented letters 0xC0-0xDE / 0xE0-0xFE (but for the multiplication and division signs).
unsigned char AnsiUpperChar(unsigned char c);
unsigned char AnsiLowerChar(unsigned char c);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// True when both texts are equal regardless of letter case (Latin-1 mapping).
bool SameText(std::string_view a, std::string_view b);
// The text without leading and trailing characters at or below the blank.
std::string TrimText(std::string_view text);

// The process-wide decimal separator used when numbers are written for the user and
// read back from the server ("." until someone sets it).
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Every occurrence of token replaced by value, scanning left to right without
// re-scanning inserted text. With caseSensitive false, letters match in any case.
std::string ReplaceAll(std::string_view source, std::string_view token, std::string_view value, bool caseSensitive);

// Fills target with the pieces between separators; an empty last piece is dropped.
void SplitByChar(std::string_view text, char separator, std::vector<std::string> &target);

// First position at or after start holding ch; 0 when absent.
int CharPosFrom(std::string_view text, char ch, int start);
// First position at or after start where pattern occurs within the first textLength
// bytes of text; 0 when absent.
int StrPosFrom(std::string_view text, std::string_view pattern, int textLength, int patternLength, int start);
// count bytes from start, cut at the end of the text.
std::string MidText(std::string_view text, int start, int count);

// Sum of b[i] * 31^(n-1-i) modulo 2^32, read as a signed number.
int32_t StringHashCode(std::string_view text);

// "1.5 MB" / "0.5 KB" with one decimal (a half rounds up, see FormatFloatFixed) and the
// process decimal separator.
std::string FormatFileSize(int32_t byteCount);

// Plain text made safe inside HTML: & < > " escaped.
std::string EscapeHtml(std::string_view text);
// Everything between angle brackets dropped, then the entities decoded.
std::string HtmlToPlainText(std::string_view html);
// A colour value with red in the low byte as "#RRGGBB".
std::string ColorToHtml(uint32_t color);
// First character upper-cased (ASCII letters only).
std::string UpperFirst(std::string_view text);
// True when the text is not a plausible e-mail address.
bool IsInvalidEmail(std::string_view text);
// Phone numbers without blanks and dashes.
std::string RemoveSpacesAndDashes(std::string_view text);
