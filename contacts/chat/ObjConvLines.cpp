// Conversation lines, history files and links; see ObjConvLines.h.
#include "contacts/chat/ObjConvLines.h"

#include "core/text/AnsiText.h"
#include "core/text/DateTimeText.h"
#include "core/text/ShownDateTime.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest history line the export takes: far above any the window writes (a kept
// line of at most 32 KiB and a short name, in Base64). A longer one (left by a damaged
// file) is skipped like any other line that does not parse.
constexpr size_t kConvMaxExportedLine = size_t(1) << 20;

bool convIsBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return false;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0 || !(std::isalnum(c) || c == '+' || c == '/'))
            return false;
    }
    return padding <= 2;
}

std::string convPercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// A file's lines read front to back through a buffer of fixed size: the file is never
// held whole, whatever its size. Line ends are LF, a CR before one is dropped; empty
// lines, lines longer than maxLine and a last line without its line end (cut off while
// being written) are skipped.
class ConvLineReader {
public:
    ConvLineReader(const std::string &fileName, size_t maxLine) : m_maxLine(maxLine)
    {
        m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ConvLineReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ConvLineReader(const ConvLineReader &) = delete;
    ConvLineReader &operator=(const ConvLineReader &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Hands every line to take, in file order; false when reading failed on the way.
    bool forEach(const std::function<void(std::string_view)> &take)
    {
        if (m_fd < 0)
            return false;
        std::string block(64 * 1024, '\0');
        std::string line;
        bool tooLong = false;
        for (;;) {
            const ssize_t n = ::read(m_fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            std::string_view rest(block.data(), static_cast<size_t>(n));
            for (;;) {
                const size_t end = rest.find('\n');
                const std::string_view piece = rest.substr(0, end);
                tooLong = tooLong || line.size() + piece.size() > m_maxLine + 1; // + 1: a CR
                if (!tooLong)
                    line.append(piece);
                if (end == std::string_view::npos)
                    break;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!tooLong && !line.empty())
                    take(line);
                line.clear();
                tooLong = false;
                rest.remove_prefix(end + 1);
            }
        }
    }

private:
    size_t m_maxLine;
    int m_fd = -1;
};

// The last `wanted` lines of the file that parse, oldest first, read back from its end in
// blocks: a chat window shows a few lines, whatever the size of the history. Empty lines
// and a last line without its line end (cut off while being written) are skipped.
std::vector<HistoryEntry> convReadLastEntries(const std::string &fileName, size_t wanted, bool &exists)
{
    std::vector<HistoryEntry> found;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    exists = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!exists) {
        if (fd >= 0)
            ::close(fd);
        return found;
    }
    const auto consider = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            return;
        if (std::optional<HistoryEntry> entry = TObjConvLines::ParseHistoryLine(line))
            found.push_back(std::move(*entry));
    };
    constexpr off_t kBlock = 64 * 1024;
    off_t position = info.st_size;
    std::string carry;    // the end part of a line whose start lies in an earlier block
    bool tornTail = true; // the text after the file's last line end is not a line
    bool failed = false;
    while (position > 0 && found.size() < wanted && !failed) {
        const off_t size = std::min(kBlock, position);
        position -= size;
        std::string block(static_cast<size_t>(size), '\0');
        for (size_t done = 0; done < block.size();) {
            const ssize_t n =
                ::pread(fd, block.data() + done, block.size() - done, position + static_cast<off_t>(done));
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (failed)
            break;
        block += carry;
        size_t stop = block.size();
        while (found.size() < wanted) {
            const size_t lineEnd = stop == 0 ? std::string::npos : block.rfind('\n', stop - 1);
            if (lineEnd == std::string::npos)
                break;
            if (!tornTail)
                consider(std::string_view(block).substr(lineEnd + 1, stop - lineEnd - 1));
            tornTail = false;
            stop = lineEnd;
        }
        carry = block.substr(0, stop);
    }
    // The file's first line, once every later one has been seen.
    if (position == 0 && !failed && !tornTail && found.size() < wanted)
        consider(carry);
    ::close(fd);
    std::reverse(found.begin(), found.end());
    return found;
}

} // namespace

TObjConvLines::TObjConvLines(std::function<ConvDateTime()> now) : m_now(std::move(now))
{
    if (!m_now)
        m_now = &TObjConvLines::LocalNow;
}

TObjConvLines::~TObjConvLines() { WriteHistory(); }

std::string TObjConvLines::GetHistoryFile(int32_t uid)
{
    if (uid <= 0)
        return {};
    const std::string data = platform::dataDir();
    if (data.empty())
        return {};
    return data + "History/" + std::to_string(uid) + ".hist";
}

ConvDateTime TObjConvLines::LocalNow() { return LocalNowDayDateTime(); }

std::string TObjConvLines::DateTimeToText(ConvDateTime dateTime) { return DayDateTimeToText(dateTime); }

std::optional<ConvDateTime> TObjConvLines::TextToDateTime(std::string_view text) { return TextToDayDateTime(text); }

std::string TObjConvLines::FormatHistoryLine(ConvDateTime dateTime, std::string_view name, std::string_view text)
{
    return DateTimeToText(dateTime) + "," + StrToBase64(name) + "," + StrToBase64(text);
}

std::optional<HistoryEntry> TObjConvLines::ParseHistoryLine(std::string_view line)
{
    std::vector<std::string> pieces;
    SplitByChar(line, ',', pieces);
    // An empty text leaves its field empty, and the splitter drops an empty last piece.
    if (pieces.size() == 2 && !line.empty() && line.back() == ',')
        pieces.emplace_back();
    if (pieces.size() != 3)
        return std::nullopt;
    const std::optional<ConvDateTime> dateTime = TextToDateTime(pieces[0]);
    if (!dateTime || !convIsBase64(pieces[1]) || !convIsBase64(pieces[2]))
        return std::nullopt;
    HistoryEntry entry;
    entry.DateTime = *dateTime;
    entry.Name = Base64ToStr(pieces[1]);
    std::string text = Base64ToStr(pieces[2]);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    // The line breaks of a multi-line message survive the reduction to plain text.
    text = ReplaceAll(text, "<br>", "\n", false);
    entry.Text = HtmlToPlainText(text);
    return entry;
}

std::string TObjConvLines::PlainTextHtml(std::string_view text)
{
    return ReplaceAll(EscapeHtml(text), "\n", "<br>", true);
}

void TObjConvLines::LoadHistory(const std::string &fileName)
{
    if (fileName == m_historyFile)
        return;
    m_historyFile = fileName;
    if (fileName.empty())
        return;
    bool exists = false;
    const std::vector<HistoryEntry> entries = convReadLastEntries(fileName, kHistoryLinesShown, exists);
    if (!exists)
        return;
    m_lines.clear();
    for (const HistoryEntry &entry : entries)
        AddLine(entry.Name, entry.Text, true, entry.DateTime);
    m_hasHistory = !entries.empty();
    if (m_hasHistory)
        AddNotice(kHistoryRule);
}

void TObjConvLines::ClearHistory()
{
    // unlink removes a symbolic link itself, never what it points to.
    if (!m_historyFile.empty())
        ::unlink(m_historyFile.c_str());
    m_unwritten.clear();
    m_hasHistory = false;
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), [](const ALine &line) { return line.FromHistory; }),
                  m_lines.end());
}

void TObjConvLines::AddLine(std::string_view name, std::string_view text, bool fromHistory, ConvDateTime dateTime)
{
    ALine line;
    line.IsNotice = name.empty() || text.empty() ? 1 : 0;
    line.DateTime = dateTime;
    line.Name = std::string(name);
    line.Text = std::string(text);
    line.FromHistory = fromHistory;
    m_lines.push_back(std::move(line));
    if (!SaveHistory || fromHistory || m_historyFile.empty())
        return;
    if (!m_unwritten.empty())
        m_unwritten += "\r\n";
    m_unwritten += FormatHistoryLine(dateTime, name, text);
    if (!WriteLater)
        WriteHistory();
}

void TObjConvLines::WriteHistory()
{
    if (m_unwritten.empty() || m_historyFile.empty())
        return;
    // The folder is made when the first line finds none (or it went since).
    bool written = platform::appendLine(m_historyFile, m_unwritten);
    if (const size_t slash = m_historyFile.rfind('/'); !written && slash != std::string::npos) {
        platform::makeFolders(m_historyFile.substr(0, slash));
        written = platform::appendLine(m_historyFile, m_unwritten);
    }
    m_unwritten.clear();
    // Lines that cannot be written are lost for the history only; the conversation goes on.
    if (written)
        m_hasHistory = true;
}

void TObjConvLines::AddLineNow(std::string_view name, std::string_view text) { AddLine(name, text, false, m_now()); }

void TObjConvLines::AddNotice(std::string_view text)
{
    ALine line;
    line.IsNotice = 1;
    line.Text = std::string(text);
    m_lines.push_back(std::move(line));
}

void TObjConvLines::KeepNewest(int count)
{
    if (count >= 0 && LineCount() > count)
        m_lines.erase(m_lines.begin(), m_lines.end() - count);
}

std::string TObjConvLines::LineName(int index) const
{
    const ALine *line = GetLine(index);
    return line ? line->Name : std::string();
}

const ALine *TObjConvLines::GetLine(int index) const
{
    if (index < 0 || index >= LineCount())
        return nullptr;
    return &m_lines[static_cast<size_t>(index)];
}

bool TObjConvLines::ExportHtml(const std::string &historyFile, const std::string &outputFile,
                               const HistoryPageTexts &texts) const
{
    // The history is read and the page written a line at a time: a history has no size
    // limit, the memory they take has.
    ConvLineReader history(historyFile, kConvMaxExportedLine);
    if (!history.isOpen())
        return false;
    platform::AtomicFileWriter page(outputFile);
    const auto put = [&page](std::string_view text) {
        page.write(text);
        page.write("\r\n");
    };
    const std::string title = EscapeHtml(texts.title);
    put("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>"
        + title + "</title>");
    put("<style type=\"text/css\">");
    put("body, table, td, th, a, span, div, p { font-family: verdana; font-size: 10px; color: #49567E; "
        "text-decoration: none; }");
    put("a:hover { font-family: verdana;\tfont-size: 10px; color: #49567E; text-decoration: underline;\t}");
    put(".Med { font-size: 14px; }");
    put(".Med a { font-size: 14px; }");
    put(".Med a:hover { font-size: 14px; }");
    put(".Norm { font-size: 11px; }");
    put(".Norm a { font-size: 11px; }");
    put(".Norm a:hover { font-size: 11px; }");
    put(".NameRow { font-size: 11px; color: #004db9; background: #ffecd1; text-align: left; font-weight: normal; }");
    put(".NameRow a { font-size: 11px; color: #004db9; }");
    put(".NameRow a:hover { font-size: 11px; color: #004db9; }");
    put(".NameRow2 { font-size: 11px; color: #004db9; background: #bfd2ed; text-align: left; font-weight: normal; }");
    put(".NameRow2 a { font-size: 11px; color: #004db9;}");
    put(".NameRow2 a:hover { font-size: 11px; color: #004db9;}");
    put(".TextRow { font-size: 10px; padding-left: 5px; padding-right: 5px; text-align: left; }");
    put(".TextRow a {font-size: 10px;}");
    put(".TextRow a:hover { font-size: 10px;}");
    put(".row { padding-top: 10px;}");
    put("</style></head><body>");
    put("<p Class=\"Med\"><b>" + title + "</b></p>");
    // A person reads the page: its dates are written as the chat window shows them, in the
    // language of the moment; the history keeps its fixed form.
    const auto shown = [](ConvDateTime dateTime) { return EscapeHtml(ShownDateTime(dateTime).toStdString()); };
    put("<i>" + ReplaceAll(EscapeHtml(texts.generated), "[TIME]", shown(m_now()), true) + "</i><p>");
    put("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" id=\"chat1\">");
    std::string reference;
    const bool read = history.forEach([&](std::string_view line) {
        const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (!entry)
            return;
        if (reference.empty())
            reference = entry->Name;
        const std::string name = EscapeHtml(Utf8OrAnsiToUtf8(entry->Name));
        put("<tr><th width=\"100%\" class=\"" + std::string(entry->Name == reference ? "NameRow" : "NameRow2") + "\">"
            + shown(entry->DateTime) + "&nbsp;&ndash;&nbsp;<a href=\"zelvo://" + convPercentEncode(entry->Name) + "\">"
            + name + "</a></th></tr><tr><td Class=\"TextRow\">" + PlainTextHtml(Utf8OrAnsiToUtf8(entry->Text))
            + "</td></tr><tr><td>&nbsp;</td></tr>");
    });
    put("</table></body></html>");
    return read && page.commit();
}

std::string TObjConvLines::FindUrl(std::string_view prefix, std::string_view text)
{
    const size_t at = AnsiLowerCase(text).find(AnsiLowerCase(prefix));
    if (prefix.empty() || at == std::string::npos)
        return {};
    // An address also ends where a line of a multi-line message does.
    size_t end = text.find_first_of(" \r\n", at);
    if (end == std::string_view::npos)
        end = text.size();
    std::string address(text.substr(at, end - at));
    static constexpr std::string_view kTrailing = ".;!\")]}?'>";
    while (!address.empty() && kTrailing.find(address.back()) != std::string_view::npos)
        address.pop_back();
    return address;
}

std::string TObjConvLines::MakeLinks(std::string_view text)
{
    std::vector<std::string> found;
    for (const std::string_view prefix : {"www.", "http://", "https://", "ftp://"}) {
        std::string address = FindUrl(prefix, text);
        if (!address.empty())
            found.push_back(std::move(address));
    }
    if (found.empty())
        return std::string(text);
    // Each address starts again from the input, so only the last one found is linked.
    std::string result(text);
    for (const std::string &address : found) {
        std::string href;
        for (const char c : address) {
            if (c == '"')
                href += "&quot;";
            else if (c == '&')
                href += "&amp;";
            else
                href += c;
        }
        result = ReplaceAll(text, address, "<a href=\"WEB:" + href + "\">" + address + "</a>", true);
    }
    while (!result.empty() && static_cast<unsigned char>(result.back()) <= ' ')
        result.pop_back();
    return result;
}
