// Flat panel with corner pictures; see ArtPanel.h.
#include "ui/widgets/ArtPanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

// The highlight and shadow colours default to the palette's Light and Dark roles.
TArtPanel::TArtPanel(QWidget *parent)
    : QWidget(parent), m_colorHighlight(palette().color(QPalette::Light)),
      m_colorShadow(palette().color(QPalette::Dark))
{
    // Every pixel is painted here; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TArtPanel::SetAlignmentHorz(Qt::Alignment horizontal)
{
    // Only the horizontal bits are kept; the vertical placement comes from SetAlignmentVert.
    m_alignHorz = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void TArtPanel::SetAlignmentVert(TAlignmentVert vertical)
{
    m_alignVert = vertical;
    update();
}

void TArtPanel::SetColorHighlight(const QColor &color)
{
    m_colorHighlight = color;
    update();
}

void TArtPanel::SetColorShadow(const QColor &color)
{
    m_colorShadow = color;
    update();
}

void TArtPanel::SetEdgesTransparent(bool transparent)
{
    m_edgesTransparent = transparent;
    update();
}

void TArtPanel::setEdge(QImage &slot, const QImage &picture)
{
    // Shared until either side changes it.
    slot = picture;
    update();
}

void TArtPanel::SetEdgeTopLeft(const QImage &picture) { setEdge(m_edgeTopLeft, picture); }
void TArtPanel::SetEdgeTopRight(const QImage &picture) { setEdge(m_edgeTopRight, picture); }
void TArtPanel::SetEdgeBottomLeft(const QImage &picture) { setEdge(m_edgeBottomLeft, picture); }
void TArtPanel::SetEdgeBottomRight(const QImage &picture) { setEdge(m_edgeBottomRight, picture); }

void TArtPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TArtPanel::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TArtPanel::SetBevels(TBevelCut outer, TBevelCut inner, int width)
{
    m_bevelOuter = outer;
    m_bevelInner = inner;
    // Negative widths are clamped to 0 so the bevels never grow the area.
    m_bevelWidth = std::max(0, width);
    update();
}

void TArtPanel::SetBorderWidth(int width)
{
    m_borderWidth = std::max(0, width);
    update();
}

void TArtPanel::drawEdge(QPainter &painter, const QImage &picture, const QPoint &at) const
{
    if (!m_edgesTransparent) {
        painter.drawImage(at, picture);
        return;
    }
    // The colour of the picture's own bottom-left pixel is see-through.
    const QRgb key = picture.pixel(0, picture.height() - 1) & 0x00FFFFFF;
    // ARGB32 gives 32-bit QRgb scan lines and an alpha channel, so writing 0 makes a pixel
    // see-through.
    QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
        }
    }
    painter.drawImage(at, masked);
}

void TArtPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect area = rect();
    // The full fill comes first and covers every pixel, as WA_OpaquePaintEvent requires.
    p.fillRect(area, ColorToQColor(m_color));

    // The outer bevel, then the border width, then the inner bevel each shrink the area in turn.
    // The caption is drawn in what is left.
    if (m_bevelOuter != TBevelCut::bvNone)
        area = drawBevelRings(p, area, m_bevelWidth, bevelTopLeft(m_bevelOuter, m_colorHighlight, m_colorShadow),
                              bevelBottomRight(m_bevelOuter, m_colorHighlight, m_colorShadow));
    area.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    if (m_bevelInner != TBevelCut::bvNone)
        area = drawBevelRings(p, area, m_bevelWidth, bevelTopLeft(m_bevelInner, m_colorHighlight, m_colorShadow),
                              bevelBottomRight(m_bevelInner, m_colorHighlight, m_colorShadow));

    if (!m_caption.isEmpty()) {
        const Qt::Alignment vertical = m_alignVert == TAlignmentVert::tavTop      ? Qt::AlignTop
                                       : m_alignVert == TAlignmentVert::tavBottom ? Qt::AlignBottom
                                                                                  : Qt::AlignVCenter;
        // The caption is drawn on a single line with tabs expanded.
        const int align = static_cast<int>(m_alignHorz | vertical) | Qt::TextSingleLine | Qt::TextExpandTabs;
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(area, align, m_caption);
    }

    // The corner pictures sit 1 pixel inside the widget edge, whatever the bevels are. For
    // example, in a widget 100 wide, a top-right picture 10 wide is placed at x = 1 + 98 - 10 =
    // 89.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int right = inner.x() + inner.width();   // exclusive
    const int bottom = inner.y() + inner.height(); // exclusive
    if (!m_edgeTopLeft.isNull())
        drawEdge(p, m_edgeTopLeft, inner.topLeft());
    if (!m_edgeTopRight.isNull())
        drawEdge(p, m_edgeTopRight, QPoint(right - m_edgeTopRight.width(), inner.y()));
    if (!m_edgeBottomLeft.isNull())
        drawEdge(p, m_edgeBottomLeft, QPoint(inner.x(), bottom - m_edgeBottomLeft.height()));
    if (!m_edgeBottomRight.isNull())
        drawEdge(p, m_edgeBottomRight, QPoint(right - m_edgeBottomRight.width(), bottom - m_edgeBottomRight.height()));
}

// A background panel is flat, with no bevels, the page colour and opaque corner pictures.
TArtPanel *MakeArtBackground(QWidget *parent, const char *name)
{
    auto *panel = new TArtPanel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->SetBevels(TBevelCut::bvNone, TBevelCut::bvNone, 1);
    panel->SetColor(kPageColor);
    panel->SetEdgesTransparent(false);
    return panel;
}

// The panel fills the page with no margins or spacing.
TArtPanel *MakePagePanel(QWidget *page, const char *name)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TArtPanel *panel = MakeArtBackground(page, name);
    layout->addWidget(panel);
    return panel;
}

TArtPanel *MakeScrolledPagePanel(QWidget *page, const char *scrollerName, const char *name)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Because the scroller is resizable and has no horizontal bar, the panel takes the viewport's
    // width and scrolls only vertically.
    auto *scroller = new QScrollArea(page);
    scroller->setObjectName(QString::fromLatin1(scrollerName));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroller);
    TArtPanel *panel = MakeArtBackground(scroller, name);
    scroller->setWidget(panel);
    return panel;
}
