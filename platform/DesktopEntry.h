#pragma once
// XDG desktop entries: the quoting rules of their Exec lines and value strings, and the
// per-user entries that make Zelvo the handler of "zelvo:" links and of vCard files.
// Command texts in the registry's style ("path" ARG) are split and quoted here as well.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A command text split into arguments: blanks separate, double quotes group, and inside
// quotes \" stands for a quote and \\ for a backslash.
std::vector<std::string> splitCommandLine(std::string_view command);
// One argument in double quotes, readable again by splitCommandLine.
std::string quoteCommandArgument(std::string_view argument);

// An Exec value (before the string escaping of the file): arguments that hold reserved
// characters are quoted, and a literal "%" is doubled. Field codes are the caller's.
std::string desktopExecLine(const std::vector<std::string> &arguments);
// The escaping of a value string in a desktop file (\\, \n, \t, \r, \s at the start).
std::string escapeDesktopValue(std::string_view value);
std::string unescapeDesktopValue(std::string_view value);
// The value of key in the [Desktop Entry] group of a desktop file's text, unescaped.
std::optional<std::string> desktopEntryValue(std::string_view fileText, std::string_view key);

// Sets key=value in group of an ini-like text (mimeapps.list), keeping every other line.
std::string setIniLine(std::string_view text, std::string_view group, std::string_view key, std::string_view value);

// The running program's full path, from /proc.
std::string currentExecutablePath();

// $XDG_DATA_HOME/applications/, made when missing; empty when it cannot be had.
std::string applicationsDir();
inline constexpr std::string_view kLinkHandlerEntry = "zelvo.desktop";
inline constexpr std::string_view kVCardHandlerEntry = "zelvo-vcard.desktop";

// Writes the two desktop entries (links go to the program as one URL argument, vCard
// files as one path) and names them the defaults for x-scheme-handler/zelvo and
// text/vcard in $XDG_CONFIG_HOME/mimeapps.list. Files whose text would not change are
// left alone. False when any file could not be written.
bool registerLinkHandlers(const std::string &executablePath);

} // namespace platform
