#pragma once
// The update wizard's index files ("update.idx" and the server's copy) and the rules that
// turn them into work: which files changed, where a file goes, the download URLs, and the
// records written after each installed file. Pure functions over TStreamIniFile and
// texts; reading and writing the files themselves is LoadIndexFile and SaveIndexFile.

#include "core/text/StreamIniFile.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kGeneralSection = "GENERALINFORMATION";
inline constexpr std::string_view kServersSection = "UPDATESERVERS";
inline constexpr std::string_view kFilesSection = "FILES";

// Files and folders of the wizard, in its own folder unless said otherwise.
inline constexpr std::string_view kLocalIndexName = "update.idx";
inline constexpr std::string_view kRemoteIndexName = "remoteIndex.idx";
inline constexpr std::string_view kUpdateFolderName = "~update";
inline constexpr std::string_view kBackupFolderName = "~backup";
inline constexpr std::string_view kResourceFileName = "resdata.zlr";
inline constexpr std::string_view kUninstallLogName = "uninstall.log"; // in the application folder
// A new copy of the wizard itself waits under its name plus this until the wizard ends.
inline constexpr std::string_view kNewWizardSuffix = ".new";

// An index is a small text; anything far larger is not one.
inline constexpr size_t kMaxIndexBytes = 16u << 20;

struct UpdateFileRecord {
    std::string Name;
    std::string Size;
    std::string Crc;

    bool operator==(const UpdateFileRecord &) const = default;
};

struct UpdateServerRecord {
    std::string Name;
    std::string Url;

    bool operator==(const UpdateServerRecord &) const = default;
};

// The "GENERALINFORMATION" values the wizard takes from the local index; updatePath
// already ends with "/" unless it is empty.
struct UpdateGeneralInfo {
    std::string updatePath;
    std::string appName;
    std::string appPath;
    std::string exeName;
    std::string custId;
};

UpdateGeneralInfo ReadGeneralInfo(const TStreamIniFile &index);
// Every entry of "UPDATESERVERS" in file order: the key names the server, the value is its URL.
std::vector<UpdateServerRecord> ReadServerList(const TStreamIniFile &index);
// Replaces list by one record per "FILES" entry, in file order, with the "size" and
// "crc" of the file's own section ("0" when missing).
void ReadFileList(const TStreamIniFile &index, std::vector<UpdateFileRecord> &list);

// The remote records, in order, that have no local record of the same name (exact case,
// the first one counts) or whose size or check text differs from it. The texts are
// compared as they stand: "100" and "0100" differ.
std::vector<UpdateFileRecord> FindChangedFiles(const std::vector<UpdateFileRecord> &local,
                                               const std::vector<UpdateFileRecord> &remote);

// Notes an installed file in the index (in memory): a "FILES" entry when no entry names it
// yet (compared without regard to case), under the smallest free "FILE<n>" key, and its
// section's "size" and "crc".
void AddInstalledFile(TStreamIniFile &index, const UpdateFileRecord &record);

// The application folder for app_path, with a trailing "/": empty gives the wizard's
// folder, "../rest" the rest below the wizard folder's parent, anything else the text
// below the wizard's folder. wizardFolder ends with "/".
std::string ResolveAppPath(const std::string &wizardFolder, const std::string &appPath);

// Where a server keeps the updates: its URL, the update path, and the customer number
// as a folder unless it is empty or "0".
std::string UpdateBaseUrl(const std::string &serverUrl, const std::string &updatePath, const std::string &custId);
// A file name as one URL path segment, every byte outside the safe set percent-encoded.
std::string UrlPathSegment(std::string_view name);

// A size text as a number: optional sign and decimal digits, blanks around allowed.
std::optional<int64_t> ParseSizeText(std::string_view text);

// Whether a name from the server's "FILES" may become a file: a plain file name, none
// of the index's own section names or the wizard's work files (compared without regard
// to case), and named only once in remoteFiles (also without regard to case, as the
// index's sections are).
bool IsInstallableName(std::string_view name, const std::vector<UpdateFileRecord> &remoteFiles,
                       std::string_view wizardFileName);

// logText with each path appended as a line unless a line already holds it (compared
// without regard to case). The text's own line ends are kept and used for new lines.
std::string AddUninstallEntries(std::string_view logText, const std::vector<std::string> &paths);

// A text of an index for the screen: UTF-8 when it is valid UTF-8, else Latin-1.
QString IndexText(std::string_view text);

// Reads an index file; false (and an empty index) when it cannot be read, is empty or
// is larger than kMaxIndexBytes. Temporary files that a killed save left beside it go first.
bool LoadIndexFile(const std::string &path, TStreamIniFile &index);
// Writes the index through a temporary file and a rename, keeping the file's mode
// (0644 for a new one).
bool SaveIndexFile(const std::string &path, const TStreamIniFile &index, std::string *error = nullptr);
