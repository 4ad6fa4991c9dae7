#pragma once
// Where Zelvo's files live on Linux: the program folder (programs, branding archive,
// translation pack, plug-ins), the per-user config folder (registry stand-in,
// bipersist.dat, DebugLog.dat), the per-user data folder (temporary files, history,
// call log, news store) and the private runtime folder (lock file, hand-over socket).
// Folders are made on first use; an empty result means the folder cannot be had.

#include <string>

namespace platform {

// The folder of the running program, with a trailing "/". ZELVO_PROGRAM_DIR overrides it
// (tests and development runs), as does setProgramDir.
std::string programDir();
void setProgramDir(const std::string &folder);

// $XDG_CONFIG_HOME/zelvo/ (default ~/.config/zelvo/), mode 0700, trailing "/".
std::string configDir();
// $XDG_DATA_HOME/zelvo/ (default ~/.local/share/zelvo/), mode 0700, trailing "/".
std::string dataDir();
// $XDG_RUNTIME_DIR/zelvo/ (mode 0700), else /tmp/zelvo-<uid>/ when it is ours and private.
std::string runtimeDir();
// The user's documents folder, trailing "/".
std::string documentsDir();
// $HOME with a trailing "/".
std::string homeDir();

// The XDG base folders themselves ($XDG_CONFIG_HOME, $XDG_DATA_HOME, with their
// defaults below $HOME), trailing "/"; nothing is made. Autostart entries, desktop
// entries and mimeapps.list live there beside other programs' files.
std::string configHome();
std::string dataHome();

} // namespace platform
