// Conversation lines, history files and links; see ObjConvLines.h.
#include "contacts/chat/ObjConvLines.h"

#include "core/text/DateTimeText.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <algorithm>

#include <unistd.h>

namespace {

// A history larger than this is not read (a chat history of ordinary use stays far below).
constexpr size_t kConvMaxHistoryBytes = 32u << 20;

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

// The file's lines without their line ends; empty lines dropped.
std::vector<std::string> convReadLines(const std::string &fileName, bool &exists)
{
    std::vector<std::string> lines;
    const std::optional<std::string> data = platform::readFile(fileName, kConvMaxHistoryBytes);
    exists = data.has_value();
    if (!data)
        return lines;
    size_t start = 0;
    while (start < data->size()) {
        size_t end = data->find('\n', start);
        const bool complete = end != std::string::npos;
        if (!complete)
            end = data->size();
        std::string line = data->substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A last line without its line end was cut off while being written.
        if (complete && !line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace

TObjConvLines::TObjConvLines(std::function<ConvDateTime()> now) : m_now(std::move(now))
{
    if (!m_now)
        m_now = &TObjConvLines::LocalNow;
}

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
    entry.Text = HtmlToPlainText(text);
    return entry;
}

void TObjConvLines::LoadHistory(const std::string &fileName)
{
    if (fileName == m_historyFile)
        return;
    m_historyFile = fileName;
    if (fileName.empty())
        return;
    bool exists = false;
    std::vector<std::string> lines = convReadLines(fileName, exists);
    if (!exists)
        return;
    m_lines.clear();
    m_history.clear();
    std::vector<HistoryEntry> entries;
    for (std::string &line : lines) {
        std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (!entry)
            continue;
        entries.push_back(std::move(*entry));
        m_history.push_back(std::move(line));
    }
    const size_t first = entries.size() > kHistoryLinesShown ? entries.size() - kHistoryLinesShown : 0;
    for (size_t i = first; i < entries.size(); ++i)
        AddLine(entries[i].Name, entries[i].Text, true, entries[i].DateTime);
    if (!m_history.empty())
        AddNotice(kHistoryRule);
}

void TObjConvLines::ClearHistory()
{
    // unlink removes a symbolic link itself, never what it points to.
    if (!m_historyFile.empty())
        ::unlink(m_historyFile.c_str());
    m_history.clear();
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
    std::string record = FormatHistoryLine(dateTime, name, text);
    const size_t slash = m_historyFile.rfind('/');
    if (slash != std::string::npos)
        platform::makeFolders(m_historyFile.substr(0, slash));
    // A line that cannot be written is lost for the history only; the conversation goes on.
    if (platform::appendLine(m_historyFile, record))
        m_history.push_back(std::move(record));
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

bool TObjConvLines::ExportHtml(const std::string &historyFile, const std::string &outputFile) const
{
    bool exists = false;
    const std::vector<std::string> lines = convReadLines(historyFile, exists);
    if (!exists)
        return false;
    std::string page;
    const auto put = [&page](std::string_view text) {
        page += text;
        page += "\r\n";
    };
    put("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><title>Chat History</title>");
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
    put("<p Class=\"Med\"><b>Chat History</b></p>");
    put("<i>Generated: " + DateTimeToText(m_now()) + "</i><p>");
    put("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" id=\"chat1\">");
    std::string reference;
    for (const std::string &line : lines) {
        const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
        if (!entry)
            continue;
        if (reference.empty())
            reference = entry->Name;
        const std::string name = EscapeHtml(entry->Name);
        put("<tr><th width=\"100%\" class=\"" + std::string(entry->Name == reference ? "NameRow" : "NameRow2") + "\">"
            + DateTimeToText(entry->DateTime) + "&nbsp;&ndash;&nbsp;<a href=\"zelvo://" + convPercentEncode(entry->Name)
            + "\">" + name + "</a></th></tr><tr><td Class=\"TextRow\">" + EscapeHtml(entry->Text)
            + "</td></tr><tr><td>&nbsp;</td></tr>");
    }
    put("</table></body></html>");
    return platform::writeFileAtomically(outputFile, page);
}

std::string TObjConvLines::FindUrl(std::string_view prefix, std::string_view text)
{
    const size_t at = AnsiLowerCase(text).find(AnsiLowerCase(prefix));
    if (prefix.empty() || at == std::string::npos)
        return {};
    size_t end = text.find(' ', at);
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
