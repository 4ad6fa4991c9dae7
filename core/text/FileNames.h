#pragma once
// Names for files: random ones for files that do not exist yet, and the names of files
// that peers offer.

#include <string>
#include <string_view>

// count capital letters drawn uniformly (a generator per thread); empty for count <= 0.
std::string RandomLetters(int count);
// folder of path + 32 random letters + extension of path, naming no existing file.
// Nothing is created.
std::string UniqueFileName(const std::string &path);

// The name of a file a peer offers, as both kinds of offer (direct and peer-to-peer)
// show it and save it, in UTF-8: the offered bytes read as UTF-8 or, when they are not,
// as the code page's text older clients send (Utf8OrAnsiToUtf8), then the last part made
// safe (platform::SafeOfferedName; "received_file" when it is no plain name).
std::string OfferedFileName(std::string_view offered);
