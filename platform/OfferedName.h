#pragma once
// Checks for file names that come from outside (a peer's offer, an update index): a
// name may become part of a path only when it is one plain name.

#include <string>
#include <string_view>

namespace platform {

// Not empty, not "." or "..", no "/" or "\", no control characters, at most 255 bytes.
bool isPlainFileName(std::string_view name);

// The name a peer offered (in UTF-8), made safe to seed a save dialog or a label: the
// part after the last "/" or "\", or "received_file" when that part is not a plain name,
// not well-formed UTF-8, or holds a C1 control (U+0080-U+009F) or a bidirectional-text
// control (which could make "exe.txt" read as "txt.exe").
std::string SafeOfferedName(std::string_view offered);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF. Text from peers is taken as UTF-8 only when it is.
bool isUtf8(std::string_view text);

// The mkstemp() template of a hidden temporary file beside path ("<folder>/<prefix><name>.XXXXXX",
// prefix "." by default), the name cut (at a character boundary) so that the whole stays a
// valid file name.
std::string TemporaryTemplateFor(std::string_view path, std::string_view prefix = ".");

} // namespace platform
