// One participant row; see ZelvoUserPanel.h.
#include "ui/widgets/ZelvoUserPanel.h"

#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/PanelBevel.h"
#include "ui/widgets/TColor.h"
#include "ui/widgets/ZelvoChatSession.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

constexpr TColor kUserPanelTypingTop = 0xBCEAFE;
constexpr TColor kUserPanelTypingBottom = 0x6BD2FE;
constexpr TColor kUserPanelTop = 0xF2F2F2;
constexpr TColor kUserPanelBottom = 0xD7D7D7;

// This takes the byte at shift: 0 for red, 8 for green, 16 for blue. So c = 0, 1, 2 gives r, g, b
// in the order QColor expects.
int userPanelChannel(TColor color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

} // namespace

void PaintUserPanel(QImage &image, bool typing, bool selected)
{
    const TColor top = typing ? kUserPanelTypingTop : kUserPanelTop;
    const TColor bottom = typing ? kUserPanelTypingBottom : kUserPanelBottom;
    const int height = image.height();
    QPainter painter(&image);
    for (int i = 0; i < 256; ++i) {
        int rgb[3];
        for (int c = 0; c < 3; ++c) {
            const int from = userPanelChannel(top, 8 * c);
            // Each channel runs from the top colour at i = 0 to the bottom colour at i = 255.
            // Going from 200 to 100, i = 128 gives about 200 - 50 = 150.
            rgb[c] = (from + MulDiv(i, userPanelChannel(bottom, 8 * c) - from, 255)) & 0xFF;
        }
        // Band i covers the rows i·height/256 up to (i+1)·height/256. A 36-row panel leaves most
        // bands empty, and those are skipped, so each pixel row is filled by exactly one band.
        const int y0 = MulDiv(i, height, 256);
        const int y1 = MulDiv(i + 1, height, 256);
        if (y1 > y0)
            painter.fillRect(0, y0, image.width(), y1 - y0, QColor(rgb[0], rgb[1], rgb[2]));
    }
    // The raised bevel, one pixel wide, uses the application palette's Light and Dark colours.
    const QPalette palette = QApplication::palette();
    const QColor highlight = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    drawBevelRings(painter, image.rect(), 1, bevelTopLeft(TBevelCut::bvRaised, highlight, shadow),
                   bevelBottomRight(TBevelCut::bvRaised, highlight, shadow));
    // The painter is ended before the pixel writes below, so they do not happen while a painter is
    // active on the same image.
    painter.end();
    if (!selected)
        return;
    // Every other pixel of each side, starting with a set one.
    const QRect frame = image.rect().adjusted(2, 2, -2, -2);
    const QRgb black = qRgb(0, 0, 0);
    // The frame sits two pixels inside the edge, within the bevel. On a 200-pixel-wide row it runs
    // from x 2 to 197 and sets 2, 4, …, 196 on the top and bottom lines.
    for (int x = frame.left(); x <= frame.right(); x += 2)
        image.setPixel(x, frame.top(), black);
    for (int y = frame.top(); y <= frame.bottom(); y += 2)
        image.setPixel(frame.left(), y, black);
    for (int x = frame.left(); x <= frame.right(); x += 2)
        image.setPixel(x, frame.bottom(), black);
    for (int y = frame.top(); y <= frame.bottom(); y += 2)
        image.setPixel(frame.right(), y, black);
}

TZelvoUserPanel::TZelvoUserPanel(TZelvoChatSession &list, QWidget *parent) : QWidget(parent), m_list(list)
{
    // StrongFocus lets both Tab and clicks focus the row. paintEvent covers every pixel, so Qt
    // need not clear the background first.
    setFixedHeight(kRowHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_picture = new QLabel(this);
    // The 24×24 status picture sits at 6,6. The name starts at x 36, and the typing mark sits
    // under it at y 18.
    m_picture->setGeometry(6, 6, 24, 24);
    m_name = new QLabel(this);
    m_name->move(36, 6);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_typingLabel = new QLabel(this);
    m_typingLabel->move(36, 18);
    for (QLabel *label : {m_picture, m_name, m_typingLabel}) {
        // A user name is the peer's text: never markup.
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TranslucentBackground);
        // The filter lets a press on any label focus the row as well.
        label->installEventFilter(this);
    }
}

void TZelvoUserPanel::SetSelected(bool selected)
{
    // Unchanged values return early, so no repaint is scheduled.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void TZelvoUserPanel::SetTyping(bool typing)
{
    if (typing == m_typing)
        return;
    m_typing = typing;
    // The mark's text and the gradient both depend on m_typing, so both are refreshed.
    ShowTypingText();
    update();
}

void TZelvoUserPanel::ShowTypingText()
{
    // The list's text shows only while typing, and the label is resized to fit it or shrinks to
    // nothing.
    m_typingLabel->setText(m_typing ? m_list.TypingText() : QString());
    m_typingLabel->adjustSize();
}

QString TZelvoUserPanel::TypingText() const { return m_typingLabel->text(); }

void TZelvoUserPanel::SetStatus(int32_t status)
{
    // m_status starts at -1, so a first SetStatus(-1) sets no pixmap.
    if (status == m_status)
        return;
    m_status = status;
    // A status without a picture in the list gets a null pixmap, which clears the label.
    m_picture->setPixmap(m_list.GetStatusImage(status));
}

QPixmap TZelvoUserPanel::StatImg() const { return m_picture->pixmap(); }

void TZelvoUserPanel::SetUsername(const QString &name)
{
    if (name == m_username)
        return;
    m_username = name;
    m_name->setText(name);
    m_name->adjustSize();
}

void TZelvoUserPanel::paintEvent(QPaintEvent *)
{
    // The whole background is rebuilt into an opaque image on each paint and then drawn in one go.
    QImage image(size(), QImage::Format_RGB32);
    PaintUserPanel(image, m_typing, m_selected);
    QPainter(this).drawImage(0, 0, image);
}

void TZelvoUserPanel::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The list's Select then clears the other rows and marks this one.
    if (OnSelected)
        OnSelected(UID);
}

void TZelvoUserPanel::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Losing focus unmarks only this row; the list's m_selected still points here.
    m_selected = false;
    update();
}

void TZelvoUserPanel::mousePressEvent(QMouseEvent *event)
{
    // The focus is taken first, so the row is already selected when the base handler runs.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool TZelvoUserPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A press on a child label focuses the row but is not consumed, so the label still gets it.
    if (event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}
