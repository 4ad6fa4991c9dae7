#pragma once
// TArtPanel: a flat background panel with bevels, a caption aligned both ways and
// optional pictures in its four corners. The main window's login, overview, phone and
// dial-pad pages stand on four of them.

#include "ui/widgets/PanelBevel.h"
#include "ui/widgets/TColor.h"

#include <QImage>
#include <QString>
#include <QWidget>

enum class TAlignmentVert { tavTop, tavCenter, tavBottom };

class TArtPanel : public QWidget {
    Q_OBJECT
public:
    explicit TArtPanel(QWidget *parent = nullptr);

    void SetAlignmentHorz(Qt::Alignment horizontal);
    void SetAlignmentVert(TAlignmentVert vertical);
    void SetColorHighlight(const QColor &color);
    void SetColorShadow(const QColor &color);
    void SetEdgesTransparent(bool transparent);
    void SetEdgeTopLeft(const QImage &picture);
    void SetEdgeTopRight(const QImage &picture);
    void SetEdgeBottomLeft(const QImage &picture);
    void SetEdgeBottomRight(const QImage &picture);
    void SetCaption(const QString &caption);
    void SetColor(TColor color);
    void SetBevels(TBevelCut outer, TBevelCut inner, int width);
    void SetBorderWidth(int width);

    TColor Color() const { return m_color; }
    bool EdgesTransparent() const { return m_edgesTransparent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setEdge(QImage &slot, const QImage &picture);
    void drawEdge(QPainter &painter, const QImage &picture, const QPoint &at) const;

    Qt::Alignment m_alignHorz = Qt::AlignHCenter;
    TAlignmentVert m_alignVert = TAlignmentVert::tavCenter;
    QColor m_colorHighlight;
    QColor m_colorShadow;
    bool m_edgesTransparent = true;
    QImage m_edgeTopLeft, m_edgeTopRight, m_edgeBottomLeft, m_edgeBottomRight;
    QString m_caption;
    TColor m_color = 0x00F0F0F0;
    TBevelCut m_bevelOuter = TBevelCut::bvRaised;
    TBevelCut m_bevelInner = TBevelCut::bvNone;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
};

// The pages' background until the branding archive names its own (EE F2 FB).
inline constexpr TColor kPageColor = 16511726;
// A page's background panel with its object name: no bevels, the pages' colour, edges
// painted over; placing it is the caller's.
TArtPanel *MakeArtBackground(QWidget *parent, const char *name);
// The same panel filling page (a widget without a layout yet) through a layout without
// margins.
TArtPanel *MakePagePanel(QWidget *page, const char *name);
// The same, inside a frameless scroll area (named scrollerName) that fills page: the panel
// takes the page's width and height, and a vertical scroll bar shows only while the page
// is shorter than the panel's content.
TArtPanel *MakeScrolledPagePanel(QWidget *page, const char *scrollerName, const char *name);
