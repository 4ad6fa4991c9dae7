// Index files of the update wizard; see UpdateIndex.h.
#include "updater/UpdateIndex.h"

#include "core/text/StrUtils.h"
#include "platform/FileIo.h"
#include "platform/OfferedName.h"
#include "updater/UpdateHelpers.h"

#include <QStringDecoder>

#include <charconv>

#include <sys/stat.h>

namespace {

// These are the unreserved URL characters: letters, digits, "-", ".", "_" and "~". UrlPathSegment
// percent-encodes every other byte.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

} // namespace

UpdateGeneralInfo ReadGeneralInfo(const TStreamIniFile &index)
{
    UpdateGeneralInfo info;
    // The trailing "/" is added here so that UpdateBaseUrl can append updatePath directly; an
    // empty value stays empty.
    info.updatePath = AddUrlSlash(index.ReadString(kGeneralSection, "update_path", ""));
    info.appName = index.ReadString(kGeneralSection, "app_name", "");
    info.appPath = index.ReadString(kGeneralSection, "app_path", "");
    info.exeName = index.ReadString(kGeneralSection, "exename", "");
    info.custId = index.ReadString(kGeneralSection, "cust_id", "");
    return info;
}

std::vector<UpdateServerRecord> ReadServerList(const TStreamIniFile &index)
{
    std::vector<UpdateServerRecord> servers;
    // ReadSection gives the keys, each of which names a server; the key's value is that server's
    // URL.
    for (const std::string &name : index.ReadSection(kServersSection))
        servers.push_back({name, index.ReadString(kServersSection, name, "")});
    return servers;
}

void ReadFileList(const TStreamIniFile &index, std::vector<UpdateFileRecord> &list)
{
    list.clear();
    // Keys such as "FILE1" are only handles: the value is the file name, which also names the
    // section holding that file's size and crc.
    for (const std::string &key : index.ReadSection(kFilesSection)) {
        UpdateFileRecord record;
        record.Name = index.ReadString(kFilesSection, key, "");
        record.Size = index.ReadString(record.Name, "size", "0");
        record.Crc = index.ReadString(record.Name, "crc", "0");
        list.push_back(std::move(record));
    }
}

std::vector<UpdateFileRecord> FindChangedFiles(const std::vector<UpdateFileRecord> &local,
                                               const std::vector<UpdateFileRecord> &remote)
{
    std::vector<UpdateFileRecord> changed;
    for (const UpdateFileRecord &candidate : remote) {
        const UpdateFileRecord *installed = nullptr;
        for (const UpdateFileRecord &record : local) {
            if (record.Name == candidate.Name) {
                installed = &record;
                break;
            }
        }
        // A local record with size "100" and crc "AB" against a remote one with "100" and "ab"
        // counts as changed, because the texts are compared exactly.
        if (!installed || installed->Crc != candidate.Crc || installed->Size != candidate.Size)
            changed.push_back(candidate);
    }
    return changed;
}

void AddInstalledFile(TStreamIniFile &index, const UpdateFileRecord &record)
{
    bool listed = false;
    // The search ignores case, so "App.exe" and "app.exe" share one entry.
    for (const std::string &key : index.ReadSection(kFilesSection)) {
        if (SameText(index.ReadString(kFilesSection, key, ""), record.Name)) {
            listed = true;
            break;
        }
    }
    if (!listed) {
        // Keys may have gaps (entries removed by hand); a count would overwrite one.
        int number = 1;
        // With FILE1 and FILE3 present, the new entry goes under FILE2.
        while (index.ValueExists(kFilesSection, "FILE" + std::to_string(number)))
            ++number;
        index.WriteString(kFilesSection, "FILE" + std::to_string(number), record.Name);
    }
    // size and crc are written whether or not an entry was added, so a reinstalled file's section
    // is brought up to date.
    index.WriteString(record.Name, "size", record.Size);
    index.WriteString(record.Name, "crc", record.Crc);
}

std::string ResolveAppPath(const std::string &wizardFolder, const std::string &appPath)
{
    if (appPath.empty())
        return AddUrlSlash(wizardFolder);
    if (appPath.starts_with("../"))
        return AddUrlSlash(AddUrlSlash(ParentDir(wizardFolder)) + appPath.substr(3));
    // appPath is appended directly, which is why wizardFolder must end with "/".
    return AddUrlSlash(wizardFolder + appPath);
}

std::string UpdateBaseUrl(const std::string &serverUrl, const std::string &updatePath, const std::string &custId)
{
    std::string url = AddUrlSlash(serverUrl) + updatePath;
    if (!custId.empty() && custId != "0")
        url += AddUrlSlash(custId);
    return url;
}

std::string UrlPathSegment(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // Each byte becomes two uppercase hex digits, high nibble first: a space (0x20)
            // becomes "%20", and each byte of a UTF-8 character is encoded on its own.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<int64_t> ParseSizeText(std::string_view text)
{
    const std::string trimmed = TrimText(text);
    std::string_view digits = trimmed;
    bool negative = false;
    // The sign is taken off here and applied after parsing, because from_chars does not accept
    // '+'.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    // The digits must fill the whole rest of the text: "12a" or a value beyond int64_t gives
    // nullopt.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

bool IsInstallableName(std::string_view name, const std::vector<UpdateFileRecord> &remoteFiles,
                       std::string_view wizardFileName)
{
    if (!platform::isPlainFileName(name))
        return false;
    const std::string newWizard = std::string(wizardFileName) + std::string(kNewWizardSuffix);
    const std::string_view reserved[] = {kGeneralSection,   kServersSection,   kFilesSection,
                                         kLocalIndexName,   kRemoteIndexName,  kUpdateFolderName,
                                         kBackupFolderName, kUninstallLogName, newWizard};
    // The reserved names are refused without regard to case, so "UPDATE.IDX" cannot overwrite the
    // index.
    for (const std::string_view word : reserved)
        if (SameText(name, word))
            return false;
    int count = 0;
    // Every match is counted rather than stopping at the first. "a.dll" listed as well as "A.DLL"
    // gives a count of 2 and is refused, since both would share one section.
    for (const UpdateFileRecord &record : remoteFiles)
        count += SameText(record.Name, name);
    return count == 1;
}

std::string AddUninstallEntries(std::string_view logText, const std::vector<std::string> &paths)
{
    std::vector<std::string> lines;
    // Splitting on "\n" and dropping a "\r" before it makes lines compare the same under either
    // line end; no empty line is produced after a final "\n".
    for (size_t start = 0; start < logText.size();) {
        size_t end = logText.find('\n', start);
        if (end == std::string_view::npos)
            end = logText.size();
        std::string_view line = logText.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    // One CRLF anywhere in the log makes every new line CRLF; otherwise new lines end with "\n",
    // as they do for an empty log.
    const std::string lineEnd = logText.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string text(logText);
    for (const std::string &path : paths) {
        bool present = false;
        for (const std::string &line : lines)
            present = present || SameText(line, path);
        if (present)
            continue;
        // A log that does not end with a line end gets one first, so the path starts its own line.
        if (!text.empty() && text.back() != '\n')
            text += lineEnd;
        text += path + lineEnd;
        // Recording the added path means a path given twice in paths is appended only once.
        lines.push_back(path);
    }
    return text;
}

QString IndexText(std::string_view text)
{
    // A stateless decoder converts the whole text in one call. When hasError reports invalid
    // UTF-8, each byte is taken as Latin-1, which cannot fail.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!decoder.hasError())
        return decoded;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool LoadIndexFile(const std::string &path, TStreamIniFile &index)
{
    // The index is cleared first, so a failed load leaves it empty rather than holding earlier
    // content.
    index.Clear();
    // A save killed mid-way leaves its temporary file beside the index.
    platform::removeLeftoverTemporaries(path);
    const std::optional<std::string> text = platform::readFile(path, kMaxIndexBytes);
    if (!text || text->empty())
        return false;
    index.SetText(*text);
    return true;
}

bool SaveIndexFile(const std::string &path, const TStreamIniFile &index, std::string *error)
{
    struct stat st {};
    // An existing file keeps its permission bits. When stat fails, as for a file not yet written,
    // the mode is 0644.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    return platform::writeFileAtomically(path, index.GetText(), mode, error);
}
