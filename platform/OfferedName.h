#pragma once
// Checks for file names that come from outside (a peer's offer, an update index): a
// name may become part of a path only when it is one plain name.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Not empty, not "." or "..", no "/" or "\", no control characters, at most 255 bytes.
bool isPlainFileName(std::string_view name);

// The name a peer offered, made safe to seed a save dialog or a label: the part after
// the last "/" or "\", or "received_file" when that part is not a plain name or holds a
// bidirectional-text control (which could make "exe.txt" read as "txt.exe").
std::string SafeOfferedName(std::string_view offered);

// The name of a file a peer offers, as both kinds of offer (direct and peer-to-peer)
// show it and save it: the offered name's last part made safe (SafeOfferedName), in
// UTF-8. Empty when the offered name is not UTF-8: names travel in it, and such an offer
// is declined rather than shown garbled.
std::optional<std::string> OfferedFileName(std::string_view offered);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF. File names travel between peers in it.
bool isUtf8(std::string_view text);

// The mkstemp() template of a hidden temporary file beside path ("<folder>/<prefix><name>.XXXXXX",
// prefix "." by default), the name cut (at a character boundary) so that the whole stays a
// valid file name.
std::string TemporaryTemplateFor(std::string_view path, std::string_view prefix = ".");

} // namespace platform
