#pragma once
// TObjConvLines: the lines of one chat conversation, the contact's history file (one
// appended line per chat line: date-time, Base64 name, Base64 HTML text) and its export
// as a stand-alone HTML page; plus the link routines for outgoing chat texts. Texts are
// Latin-1 byte strings. Showing the lines is the chat window's job. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Date-times are days since 30 December 1899, the fraction the time of day.
using ConvDateTime = double;

struct ALine {
    ConvDateTime DateTime = 0;
    int32_t IsNotice = 0;
    std::string Name;
    std::string Text;
    bool FromHistory = false;
};

// One line of a history file, read back: the text reduced to plain text.
struct HistoryEntry {
    ConvDateTime DateTime = 0;
    std::string Name;
    std::string Text;
};

// The words of the exported history page, UTF-8; "[TIME]" in generated stands for the
// time of the export.
struct HistoryPageTexts {
    std::string title = "Chat History";
    std::string generated = "Generated: [TIME]";
};

class TObjConvLines {
public:
    // now gives the current date-time (the local clock when empty).
    explicit TObjConvLines(std::function<ConvDateTime()> now = {});
    // Writes the lines still waiting (see WriteLater).
    ~TObjConvLines();
    TObjConvLines(const TObjConvLines &) = delete;
    TObjConvLines &operator=(const TObjConvLines &) = delete;

    // The history file of a user: "<uid>.hist" in the data folder's "History" folder;
    // empty for a UID of 0 or less, which keeps no history.
    static std::string GetHistoryFile(int32_t uid);

    // Loads the last five readable lines of the file once, followed by a grey rule.
    void LoadHistory(const std::string &fileName);
    bool HasHistory() const { return m_hasHistory; }
    void ClearHistory();
    const std::string &HistoryFile() const { return m_historyFile; }
    bool SaveHistory = false;
    // When set, lines for the history file wait in memory until WriteHistory: an owner
    // that gets many lines at once writes them in one go.
    bool WriteLater = false;
    void WriteHistory();
    bool HistoryWaiting() const { return !m_unwritten.empty(); }

    void AddLine(std::string_view name, std::string_view text, bool fromHistory, ConvDateTime dateTime);
    void AddLineNow(std::string_view name, std::string_view text);
    void AddNotice(std::string_view text);

    int LineCount() const { return static_cast<int>(m_lines.size()); }
    std::string LineName(int index) const;
    const ALine *GetLine(int index) const;
    void ClearLines() { m_lines.clear(); }
    // Drops the oldest lines beyond count (the history file keeps them).
    void KeepNewest(int count);

    // Writes the history file as an HTML page in UTF-8, which it declares, a line at a
    // time whatever the history's size; false when the file does not exist or cannot be
    // read, or the page cannot be written.
    bool ExportHtml(const std::string &historyFile, const std::string &outputFile,
                    const HistoryPageTexts &texts = {}) const;

    // Link routines: the first address with prefix in text (empty when none); the text
    // with the last found address made a "WEB:" link.
    static std::string FindUrl(std::string_view prefix, std::string_view text);
    static std::string MakeLinks(std::string_view text);

    // One history line, its text reduced to plain text with each "<br>" kept as "\n";
    // nothing when it is torn or malformed.
    static std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);
    // Plain text from history as HTML: escaped, line breaks as "<br>".
    static std::string PlainTextHtml(std::string_view text);
    static std::string FormatHistoryLine(ConvDateTime dateTime, std::string_view name, std::string_view text);
    // "YYYY-MM-DD hh:mm:ss", the same on every locale and free of commas.
    static std::string DateTimeToText(ConvDateTime dateTime);
    static std::optional<ConvDateTime> TextToDateTime(std::string_view text);
    static ConvDateTime LocalNow();

    static constexpr int kHistoryLinesShown = 5;
    static constexpr const char *kHistoryRule = "<hr size=\"1\" noshade color=\"gray\">";

private:
    std::function<ConvDateTime()> m_now;
    std::string m_historyFile;
    bool m_hasHistory = false; // the file holds at least one readable line
    std::string m_unwritten;   // history lines not written yet, joined by CR LF
    // The oldest leave at the front, one at a time while a flood comes in.
    std::deque<ALine> m_lines;
};
