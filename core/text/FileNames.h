#pragma once
// Random names for files that do not exist yet.

#include <string>

// count capital letters drawn uniformly (a generator per thread); empty for count <= 0.
std::string RandomLetters(int count);
// folder of path + 32 random letters + extension of path, naming no existing file.
// Nothing is created.
std::string UniqueFileName(const std::string &path);
