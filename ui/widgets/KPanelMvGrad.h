#pragma once
// TKPanelMvGrad: a background panel that paints a colour gradient behind its caption
// and bevels. The forms use it for their white-to-light-grey header boxes, none of them
// draggable; with MoveWho set, a left-button drag moves the panel or its parent, showing
// an outline of where it goes until the button is let go.

#include "ui/widgets/PanelBevel.h"
#include "ui/widgets/TColor.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QFrame;
class QImage;
class QHideEvent;
class QMouseEvent;
class QRubberBand;
class QVBoxLayout;

enum class TGradientStyle {
    gsNone,
    gsHorizontal,
    gsVertical,
    gsVerticalCenter,
    gsHorizontalCenter,
    gsElliptic,
    gsRectangle
};

// What a left-button drag on the panel moves: nothing, the panel, or its parent (a
// window by its frame).
enum class TWhoToMove { mwNone, mwSelf, mwParent };

// a * b / c rounded to nearest, halves away from zero (0 when c is 0).
int MulDiv(int a, int b, int c);

// Colour of step k of a gradient with d steps: each byte begin + k * (end - begin) / d,
// rounded to nearest, low byte kept.
TColor GradientStepColor(TColor begin, TColor end, int k, int d);

// Draws the gradient of style over the whole image (gsNone fills it with background).
void PaintGradient(QImage &image, TColor begin, TColor end, TGradientStyle style, TColor background);

class TKPanelMvGrad : public QWidget {
    Q_OBJECT
public:
    explicit TKPanelMvGrad(QWidget *parent = nullptr);
    ~TKPanelMvGrad() override;

    TWhoToMove MoveWho() const { return m_moveWho; }
    void SetMoveWho(TWhoToMove who) { m_moveWho = who; }

    TColor BeginColor() const { return m_beginColor; }
    void SetBeginColor(TColor color);
    TColor EndColor() const { return m_endColor; }
    void SetEndColor(TColor color);
    TGradientStyle GradientStyle() const { return m_style; }
    void SetGradientStyle(TGradientStyle style);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment horizontal);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    void SetBevels(TBevelCut outer, TBevelCut inner, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A panel hidden during a drag gets no release: the drag ends there, moving nothing.
    void hideEvent(QHideEvent *event) override;

private:
    int totalBevelWidth() const;
    // The widget a drag moves; null when MoveWho moves nothing or there is no parent.
    QWidget *moveTarget() const;
    // Ends a drag; the moved widget goes by moved (nothing for a null point).
    void endDrag(QPoint moved);

    TColor m_beginColor = 0x00808000; // red 0, green 128, blue 128
    TColor m_endColor = 0x00008000;   // green 128
    TGradientStyle m_style = TGradientStyle::gsVertical;
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    TColor m_color = 0x00F0F0F0;
    TBevelCut m_bevelOuter = TBevelCut::bvRaised;
    TBevelCut m_bevelInner = TBevelCut::bvNone;
    int m_bevelWidth = 1;
    TWhoToMove m_moveWho = TWhoToMove::mwNone;
    // The drag: where the button went down (screen), the moved widget's rectangle then,
    // in its parent (or, for a window, on the screen), and the outline showing where it goes.
    bool m_dragging = false;
    QPoint m_dragStart;
    QRect m_dragFrom;
    QPointer<QWidget> m_dragTarget;
    QPointer<QRubberBand> m_outline;
};

// The header box a dialog opens with: object name "infoBox", a one-pixel flat bevel and
// the skin's header gradient from top to bottom.
TKPanelMvGrad *MakeDialogHeaderPanel(QWidget *parent);
// The top-line bevel under a header box: object name "Bevel1", a sunken line.
QFrame *MakeHeaderBevel(QWidget *parent);
// A dialog's header box with that bevel under it, without a gap, for its layout.
QVBoxLayout *MakeHeaderBlock(TKPanelMvGrad *header);
