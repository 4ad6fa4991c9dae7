// Desktop entries, their quoting rules and the link and vCard handlers; see DesktopEntry.h.
#include "platform/DesktopEntry.h"

#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <unistd.h>

namespace platform {

namespace {

// An Exec argument containing any of these, or an empty one, is written in double quotes.
constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedEntry(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    // Trailing '\r' is stripped too, so files with CRLF line ends compare the same.
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A final newline adds no empty last line: "a\n" gives {"a"}, "a\n\nb" gives {"a", "", "b"}, and
// empty text gives none.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool isGroupLine(std::string_view line) { return !trimmedEntry(line).empty() && trimmedEntry(line).front() == '['; }

// Writes text unless the file already holds exactly that.
bool writeIfChanged(const std::string &path, const std::string &text, mode_t mode)
{
    removeLeftoverTemporaries(path); // of an earlier write killed mid-way
    // Leaving an identical file untouched keeps its modification time, so nothing watching the
    // file sees a change.
    if (const auto current = readFile(path, 1u << 20); current && *current == text)
        return true;
    return writeFileAtomically(path, text, mode);
}

std::string handlerEntry(const std::string &executablePath, std::string_view fieldCode, std::string_view mimeTypes,
                         std::string_view comment)
{
    std::string text = "[Desktop Entry]\nType=Application\nName=Zelvo\n";
    text += "Comment=" + escapeDesktopValue(comment) + "\n";
    // The field code is appended after quoting, so its '%' is not doubled and the launcher
    // substitutes it.
    text += "Exec=" + escapeDesktopValue(desktopExecLine({executablePath}) + " " + std::string(fieldCode)) + "\n";
    text += "Terminal=false\nNoDisplay=true\n";
    text += "MimeType=" + std::string(mimeTypes) + "\n";
    return text;
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view command)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inToken = false;
    bool inQuotes = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\')) {
                current.push_back(command[++i]);
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current.push_back(c);
            }
        } else if (isBlank(c)) {
            if (inToken)
                arguments.push_back(std::move(current));
            current.clear();
            inToken = false;
        } else {
            inToken = true;
            // A quote may open mid-token, so a"b c" becomes the one argument "ab c". An empty ""
            // still yields an empty argument because inToken is set, and an unclosed quote runs to
            // the end of the text.
            if (c == '"')
                inQuotes = true;
            else
                current.push_back(c);
        }
    }
    if (inToken)
        arguments.push_back(std::move(current));
    return arguments;
}

std::string quoteCommandArgument(std::string_view argument)
{
    // For example, a"b becomes "a\"b", which splitCommandLine reads back as a"b.
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string desktopExecLine(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments) {
        if (!line.empty())
            line.push_back(' ');
        // For example, {"/opt/my app/z", "100%"} gives "/opt/my app/z" 100%%.
        const bool quote = argument.empty() || argument.find_first_of(kExecReserved) != std::string::npos;
        if (quote)
            line.push_back('"');
        for (const char c : argument) {
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
                line.push_back('\\');
            line.push_back(c);
            if (c == '%')
                line.push_back('%');
        }
        if (quote)
            line.push_back('"');
    }
    return line;
}

std::string escapeDesktopValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Only a leading space needs \s, because readers trim blanks at the start of a value.
        // Spaces elsewhere stay literal.
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string unescapeDesktopValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        // An unknown escape keeps both characters, so "\x" reads back unchanged.
        default: out.push_back('\\'); out.push_back(value[i]);
        }
    }
    return out;
}

std::optional<std::string> desktopEntryValue(std::string_view fileText, std::string_view key)
{
    bool inEntryGroup = false;
    for (std::string_view line : lines(fileText)) {
        line = trimmedEntry(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any later group header ends the entry group, so keys of other groups are never
            // matched.
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup)
            continue;
        const size_t equals = line.find('=');
        // The first matching key wins. Key names are compared exactly after trimming, so a
        // localised key such as Name[de] does not match Name.
        if (equals != std::string_view::npos && trimmedEntry(line.substr(0, equals)) == key)
            return unescapeDesktopValue(trimmedEntry(line.substr(equals + 1)));
    }
    return std::nullopt;
}

std::string setIniLine(std::string_view text, std::string_view group, std::string_view key, std::string_view value)
{
    const std::string newLine = std::string(key) + "=" + std::string(value);
    const std::string header = "[" + std::string(group) + "]";
    std::vector<std::string> out;
    bool inGroup = false;
    bool groupSeen = false;
    bool done = false;
    size_t lastInGroup = 0;
    for (std::string_view line : lines(text)) {
        if (isGroupLine(line)) {
            inGroup = trimmedEntry(line) == header;
            // lastInGroup starts at the header, so a key added to an empty group goes directly
            // below it.
            if (inGroup && !groupSeen) {
                groupSeen = true;
                lastInGroup = out.size();
            }
            out.emplace_back(line);
            continue;
        }
        // Only the first matching key line is replaced. The rest of the file, including '\r' at
        // line ends, is copied through unchanged.
        if (inGroup && !done) {
            const size_t equals = line.find('=');
            if (equals != std::string_view::npos && trimmedEntry(line.substr(0, equals)) == key) {
                out.push_back(newLine);
                done = true;
                continue;
            }
            if (!trimmedEntry(line).empty())
                lastInGroup = out.size();
        }
        out.emplace_back(line);
    }
    if (!done) {
        if (groupSeen) {
            // A missing key goes after the last non-blank line seen in a matching group. For
            // example, "[Default Applications]\na=b\n\n[Other]\n" with c=d puts "c=d" between
            // "a=b" and the blank line.
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastInGroup) + 1, newLine);
        } else {
            // A missing group is appended at the end, set off by one blank line unless the text
            // already ends in one.
            if (!out.empty() && !trimmedEntry(out.back()).empty())
                out.emplace_back();
            out.push_back(header);
            out.push_back(newLine);
        }
    }
    std::string result;
    for (const std::string &line : out) {
        result += line;
        result += '\n';
    }
    return result;
}

std::string currentExecutablePath()
{
    char buffer[4096];
    // readlink writes no terminator, so the string is built from the returned length. Failure
    // gives an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string applicationsDir()
{
    const std::string folder = dataHome() + "applications/";
    return makeFolders(folder, 0755) ? folder : std::string();
}

bool registerLinkHandlers(const std::string &executablePath)
{
    const std::string folder = applicationsDir();
    if (folder.empty() || executablePath.empty())
        return false;
    bool ok = writeIfChanged(folder + std::string(kLinkHandlerEntry),
                             handlerEntry(executablePath, "%u", "x-scheme-handler/zelvo;", "Open zelvo: links"), 0644);
    // The write is evaluated before "&& ok", so the vCard entry is still written when the link
    // entry failed.
    ok = writeIfChanged(folder + std::string(kVCardHandlerEntry),
                        handlerEntry(executablePath, "%f", "text/vcard;", "Import vCard files into Zelvo"), 0644)
         && ok;

    const std::string configFolder = configHome();
    if (!makeFolders(configFolder, 0700))
        return false;
    const std::string mimeApps = configFolder + "mimeapps.list";
    // Other programs' associations live in the same file: one we cannot read is left alone.
    const auto current = readFile(mimeApps, 1u << 20);
    if (!current && ::access(mimeApps.c_str(), F_OK) == 0)
        return false;
    // A file that does not exist yet starts out empty and is created with just the two
    // associations.
    std::string text = current.value_or(std::string());
    // The value is the entry's file name, which the desktop looks up in the applications folder.
    text = setIniLine(text, "Default Applications", "x-scheme-handler/zelvo", kLinkHandlerEntry);
    text = setIniLine(text, "Default Applications", "text/vcard", kVCardHandlerEntry);
    return writeIfChanged(mimeApps, text, 0644) && ok;
}

} // namespace platform
