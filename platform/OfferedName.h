#pragma once
// Checks for file names that come from outside (a peer's offer, an update index): a
// name may become part of a path only when it is one plain name.

#include <string>
#include <string_view>

namespace platform {

// Not empty, not "." or "..", no "/" or "\", no control characters, at most 255 bytes.
bool isPlainFileName(std::string_view name);

// The name a peer offered, made safe to seed a save dialog or a label: the part after
// the last "/" or "\", or "received_file" when that part is not a plain name or holds a
// bidirectional-text control (which could make "exe.txt" read as "txt.exe").
std::string SafeOfferedName(std::string_view offered);

} // namespace platform
