#pragma once
// Small helpers over the system for the rest of the client: machine facts for the login,
// opening links and files, folders and file sizes, number texts and the idle time.
// The Linux work is done in platform/ (SystemInfo, Shell, IdleDetector); the clipboard
// and window raising need the GUI and live in platform/Desktop.h. Message boxes go
// through the prompt service of the user interface.

#include <cstdint>
#include <string>
#include <vector>

// Machine facts of the running system (platform::systemInfo()); the hub takes a
// platform::SystemInfo of its own so tests can fix them.
std::string GetLocalIp();
bool IsModemConnection();
int GetCpuMhz();
std::string GetOsText();
std::string GetMacAddressText();
// A stable text naming this user on this machine.
std::string GetUserSidText();

// Opens a local file or folder with its default application, or an http/https link in
// the browser (mailto too when allowMailto, for e-mail addresses). Anything else is
// refused. Returns whether the opener was started; callers may ignore it.
bool ShellOpen(const std::string &target, bool allowMailto = false);
// As ShellOpen, except that an executable lying in the program folder (the update
// wizard) is started directly, without arguments.
bool ShellRun(const std::string &path);
// Opens an http or https link in the user's browser; nothing happens for other texts.
bool OpenUrlInBrowser(const std::string &url);
// Opens the desktop's sound settings; false when no mixer program is installed.
bool ShowAudioProperties();

// The user's documents folder, made when missing, without a trailing "/".
std::string GetMyDocumentsFolder();
// Appends each part, each followed by "/" when it does not end with one, to result.
void JoinPath(const std::vector<std::string> &parts, std::string &result);
// Makes every missing folder along path (new ones private to the user); an empty path
// does nothing. Returns true; throws std::system_error naming the folder that could
// not be made.
bool ForceFolder(const std::string &path);
// Where a file dialog starts: path, made when missing; the home folder when path is
// empty or cannot be made, so that the dialog opens all the same.
std::string FolderToOffer(const std::string &path);
// Size in bytes of the regular file; throws std::system_error when it cannot be opened
// for reading or is not a file.
int64_t FileSizeByName(const std::string &name);

// Whole seconds since the user's last keyboard or mouse input (0 when unknown).
int IdleSeconds();

// "HH:MM:SS" with at least two digits per part (hours may have more); 59 gives
// "00:00:59", 3725 "01:02:05". Negative durations count as 0.
std::string FormatDuration(int64_t seconds);
// True when every character is "0" to "9"; true for an empty text.
bool IsDigits(const std::string &text);
// a * 100 / b truncated toward zero; 0 when b is 0.
int PercentOf(int64_t a, int64_t b);

// Attribute bits of a directory search: plain files are always found; hidden names
// (starting with ".") and folders only when asked for.
enum TFileAttr : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

class TObjMiscHelper {
public:
    // Appends to list the names (without folder) in the mask's folder that match its
    // last part ("*" and "?" wildcards), never "." or "..", in name order.
    void ListFiles(const std::string &mask, int attributes, std::vector<std::string> &list) const;
    // a div 2 - b div 2: the offset that centres a length b inside a length a.
    int CenterOffset(int a, int b) const;
};
