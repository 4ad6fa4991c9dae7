// The chat window's conversation view; see ChatView.h.
#include "ui/dialogs/ChatView.h"

#include "platform/Shell.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The emoticon button's picture while emoticons are hidden: a grey face, struck through.
void drawHiddenEmoticons(QPainter &painter)
{
    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    painter.setBrush(QColor(0xD8, 0xD8, 0xD8));
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x70, 0x70, 0x70));
    painter.drawEllipse(QRectF(5.5, 5.5, 2, 2.5));
    painter.drawEllipse(QRectF(10.5, 5.5, 2, 2.5));
    QPen line(QColor(0x70, 0x70, 0x70), 1.3);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    painter.drawLine(QPointF(6, 12), QPointF(12, 12));
    painter.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2.5, 15.5), QPointF(15.5, 2.5));
}

QPixmap drawChatEmoticon(int number)
{
    constexpr int size = 18;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (number == kChatEmoticonsHidden) {
        drawHiddenEmoticons(painter);
        return pixmap;
    }
    painter.setPen(QPen(QColor(0x8A, 0x6A, 0x00), 1));
    painter.setBrush(number == 4 ? QColor(0xFF, 0xD8, 0x40) : QColor(0xFF, 0xE0, 0x30));
    painter.drawEllipse(QRectF(1, 1, 16, 16));
    painter.setBrush(QColor(0x40, 0x30, 0x00));
    painter.setPen(Qt::NoPen);
    // Eyes: the winking face closes the right one.
    painter.drawEllipse(QRectF(5.5, 5.5, 2, 2.5));
    if (number == 3) {
        painter.setPen(QPen(QColor(0x40, 0x30, 0x00), 1.2));
        painter.drawLine(QPointF(10.5, 7), QPointF(12.5, 7));
        painter.setPen(Qt::NoPen);
    } else {
        painter.drawEllipse(QRectF(10.5, 5.5, 2, 2.5));
    }
    QPen mouth(QColor(0x40, 0x30, 0x00), 1.3);
    mouth.setCapStyle(Qt::RoundCap);
    painter.setPen(mouth);
    painter.setBrush(Qt::NoBrush);
    switch (number) {
    case 0:
    case 3: painter.drawArc(QRectF(5, 6, 8, 7), 200 * 16, 140 * 16); break;
    case 1:
    case 4: painter.drawArc(QRectF(5, 11, 8, 5), 20 * 16, 140 * 16); break;
    case 2: {
        QPainterPath path;
        path.moveTo(5, 10.5);
        path.arcTo(QRectF(5, 7, 8, 7), 180, 180);
        path.closeSubpath();
        painter.setBrush(QColor(0x80, 0x20, 0x10));
        painter.drawPath(path);
        break;
    }
    case 5: {
        painter.setBrush(QColor(0x80, 0x20, 0x10));
        painter.drawEllipse(QRectF(6.5, 11, 5, 3.5));
        break;
    }
    default:
        painter.setBrush(QColor(0x80, 0x20, 0x10));
        painter.drawEllipse(QRectF(7, 10.5, 4, 4.5));
        break;
    }
    if (number == 4) {
        // A tear.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x90, 0xE0));
        painter.drawEllipse(QRectF(4.5, 8.5, 2, 3));
    }
    return pixmap;
}

// The formats a line's parts get whatever their markup says: the peer's markup may open
// blocks of its own, and a block inserted at the end takes the format of the one before.
QTextBlockFormat chatBlockFormat(int indent, int margin)
{
    QTextBlockFormat format;
    format.setLeftMargin(indent);
    format.setRightMargin(0);
    format.setTopMargin(margin);
    format.setBottomMargin(margin);
    format.setIndent(0);
    format.setTextIndent(0);
    return format;
}

} // namespace

QPixmap ChatEmoticonPixmap(int number)
{
    if (number < 0 || number > kChatEmoticonsHidden)
        return {};
    // Main thread only, like every picture.
    static std::array<QPixmap, kChatEmoticonsHidden + 1> drawn;
    QPixmap &picture = drawn[static_cast<size_t>(number)];
    if (picture.isNull())
        picture = drawChatEmoticon(number);
    return picture;
}

TChatView::TChatView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(10);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        const std::string target = WebTarget(url.toString(QUrl::FullyEncoded).toStdString());
        if (!target.empty())
            platform::openLink(target, false, true);
    });
}

QVariant TChatView::loadResource(int type, const QUrl &name)
{
    // Only our own pictures: no local files, nothing from the network.
    if (type != QTextDocument::ImageResource)
        return {};
    bool ok = false;
    const int number = name.toString().toInt(&ok);
    // The emoticons' own pictures; the button's picture is no emoticon.
    const QPixmap picture = ok && number != kChatEmoticonsHidden ? ChatEmoticonPixmap(number) : QPixmap();
    if (picture.isNull())
        return {};
    return picture;
}

void TChatView::AppendLines(const std::vector<ChatViewLine> &lines, int maxLines)
{
    const size_t keep = static_cast<size_t>(std::max(maxLines, 0));
    const size_t first = lines.size() > keep ? lines.size() - keep : 0;
    // Nothing shown now would stay: start again.
    if (lines.size() - first >= keep && !m_lineEnds.empty())
        ClearLines();
    QTextCursor cursor(document());
    // One change of the document: it is laid out once, not once for every line.
    cursor.beginEditBlock();
    // An empty view has one empty block, which the first part takes.
    bool atStart = m_lineEnds.empty();
    for (size_t i = first; i < lines.size(); ++i) {
        insertLine(cursor, lines[i], atStart);
        m_lineEnds.push_back(document()->blockCount() + m_droppedBlocks);
    }
    if (m_lineEnds.size() > keep)
        dropOldest(cursor, static_cast<int>(m_lineEnds.size() - keep));
    cursor.endEditBlock();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TChatView::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextBrowser::resizeEvent(event);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TChatView::insertLine(QTextCursor &cursor, const ChatViewLine &line, bool &atStart)
{
    const auto part = [&](const QString &html, const QTextBlockFormat &format) {
        cursor.movePosition(QTextCursor::End);
        if (atStart)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format, QTextCharFormat());
        atStart = false;
        const int start = cursor.position();
        cursor.insertHtml(html);
        // Every block of the part, whatever its markup opened, gets the part's place; the
        // cells of a table (a notice's frame) keep their own.
        const int end = cursor.position();
        for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            QTextCursor in(block);
            if (!in.currentTable())
                in.mergeBlockFormat(format);
        }
        cursor.movePosition(QTextCursor::End);
    };
    if (line.notice) {
        part(line.body, chatBlockFormat(0, kNoticeMargin));
        return;
    }
    part(line.heading, chatBlockFormat(0, 0));
    part(line.body, chatBlockFormat(kBodyIndent, 0));
}

void TChatView::dropOldest(QTextCursor &cursor, int count)
{
    // The oldest lines' blocks are the first ones of the document.
    const int blocks = static_cast<int>(m_lineEnds[static_cast<size_t>(count) - 1] - m_droppedBlocks);
    cursor.setPosition(0);
    cursor.setPosition(document()->findBlockByNumber(blocks).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_droppedBlocks += blocks;
    m_lineEnds.erase(m_lineEnds.begin(), m_lineEnds.begin() + count);
}

void TChatView::ClearLines()
{
    clear();
    m_lineEnds.clear();
    m_droppedBlocks = 0;
}

std::string TChatView::WebTarget(const std::string &href)
{
    // The view hands the target over as a URL, whose scheme is lower case ("web:...").
    std::string lower = href;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (href.size() <= 4 || !lower.starts_with("web:"))
        return {};
    std::string target = href.substr(4);
    lower.erase(0, 4);
    if (lower.starts_with("www.")) {
        target = "http://" + target;
        lower = "http://" + lower;
    }
    if (!lower.starts_with("http://") && !lower.starts_with("https://") && !lower.starts_with("ftp://"))
        return {};
    return target;
}
