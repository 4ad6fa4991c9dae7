#pragma once
// TChatView: the conversation view of a chat window. It shows each line as a heading above
// an indented body (or a notice), adds and drops lines without laying out the rest of the
// conversation again, answers only the emoticon pictures and opens only web and ftp
// links. The emoticon pictures are drawn once for every window.

#include <QPixmap>
#include <QString>
#include <QTextBrowser>

#include <deque>
#include <string>
#include <vector>

class QTextCursor;

// The emoticon list's picture that the emoticon button shows while emoticons are hidden.
inline constexpr int kChatEmoticonsHidden = 7;
// A picture of the emoticon list (18 x 18), shared: the emoticons 0..6 and
// kChatEmoticonsHidden; null for any other number.
QPixmap ChatEmoticonPixmap(int number);

// One line of the conversation as the view shows it: a notice, or a heading above the
// body. Each part is rich text of its own.
struct ChatViewLine {
    bool notice = false;
    QString heading;
    QString body;
};

class TChatView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr int kBodyIndent = 10;  // pixels
    static constexpr int kNoticeMargin = 4; // above and below a notice

    explicit TChatView(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    // The address a "WEB:" link (any case of the scheme) opens: http, https or ftp ("www."
    // gets "http://"); empty for anything else.
    static std::string WebTarget(const std::string &href);
    // Adds the lines after the others in one change of the document and drops the oldest
    // beyond maxLines; of more lines than that only the newest are added. The work is that
    // of the lines added and dropped, not of the conversation; the view then shows its end.
    void AppendLines(const std::vector<ChatViewLine> &lines, int maxLines);
    // Empties the view.
    void ClearLines();
    // The lines shown.
    int LineCount() const { return static_cast<int>(m_lineEnds.size()); }

protected:
    // A view showing its end keeps showing it when its size changes (the window comes up).
    void resizeEvent(QResizeEvent *event) override;

private:
    // atStart: the document is empty; the line's first part takes its one block.
    void insertLine(QTextCursor &cursor, const ChatViewLine &line, bool &atStart);
    void dropOldest(QTextCursor &cursor, int count);

    // For each line shown, the document's block count once it was added, counting the
    // blocks dropped since: its blocks end there.
    std::deque<long long> m_lineEnds;
    long long m_droppedBlocks = 0;
};
