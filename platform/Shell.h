#pragma once
// Opening links, files and folders with the desktop's default applications, and starting
// programs. Everything goes through QProcess with each
// target as one argument, never through a shell; links are handed on only when their
// scheme is one a browser (or mail program, or file manager for ftp) handles.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True for an http or https link with a host, a mailto link when allowMailto, or an ftp
// link with a host when allowFtp; no control characters anywhere.
bool isOpenableLink(std::string_view url, bool allowMailto = false, bool allowFtp = false);

// Hands an openable link (Latin-1) to xdg-open; false when refused or not started.
bool openLink(const std::string &url, bool allowMailto = false, bool allowFtp = false);

// Opens an existing local file or folder with its default application through xdg-open.
bool openLocalPath(const std::string &path);

// Starts a program directly, detached, in workingFolder (empty: the program's own folder),
// each argument passed as given; false when it is no executable file or did not start.
bool startProgram(const std::string &path, const std::vector<std::string> &arguments = {},
                  const std::string &workingFolder = {});

// Opens the desktop's sound settings (the first of the known mixers that is installed);
// false when none is.
bool openSoundSettings();
// Whether one of those sound settings programs is installed.
bool soundSettingsInstalled();

} // namespace platform
