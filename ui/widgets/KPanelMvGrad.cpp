// Gradient panel painting; see KPanelMvGrad.h.
#include "ui/widgets/KPanelMvGrad.h"

#include "ui/widgets/Wbocx.h"

#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <QVBoxLayout>

#include <cmath>

// The product is formed in 64 bits, so a * b cannot overflow before the division. Rounding is to
// the nearest value, with halves away from zero. For example, 7 * 1 / 2 gives q 3 and r 1; 2 * 1
// >= 2, so the result is 4. Likewise -7 * 1 / 2 gives -3 rounded to -4, and any c of 0 gives 0.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long num = static_cast<long long>(a) * b;
    const long long q = num / c;
    const long long r = num % c;
    long long result = q;
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        result += ((num < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(result);
}

namespace {

// This takes the byte at bit position shift, 0 to 255.
int channel(TColor color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

} // namespace

// The three low bytes are blended one by one; the top byte of the result stays 0. For example, a
// byte going from 200 to 100 with k 1 and d 3 gets MulDiv(1, -100, 3) = -33, so it becomes 167.
TColor GradientStepColor(TColor begin, TColor end, int k, int d)
{
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const int from = channel(begin, shift);
        const int delta = channel(end, shift) - from;
        const int value = (from + MulDiv(k, delta, d)) & 0xFF;
        out |= static_cast<TColor>(value) << shift;
    }
    return out;
}

void PaintGradient(QImage &image, TColor begin, TColor end, TGradientStyle style, TColor background)
{
    const int w = image.width();
    const int h = image.height();
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    // Only the elliptic style uses this brush, since drawEllipse fills with the brush and the pen
    // is off.
    auto brush = [&](int k, int d) { p.setBrush(ColorToQColor(GradientStepColor(begin, end, k, d))); };

    switch (style) {
    case TGradientStyle::gsNone: p.fillRect(image.rect(), ColorToQColor(background)); break;
    case TGradientStyle::gsHorizontal:
        // The image is split into 256 bands, band k running from k*w/256 to (k+1)*w/256 and
        // coloured as step k of 255, so the last band is exactly the end colour. Narrower images
        // get empty bands, which are skipped. For w 100, bands 0 to 2 give x0 0, 0, 0 and x1 0, 0,
        // 1, so only band 2 is drawn there.
        for (int k = 0; k < 256; ++k) {
            const int x0 = k * w / 256;
            const int x1 = (k + 1) * w / 256;
            if (x1 > x0)
                p.fillRect(QRect(x0, 0, x1 - x0, h), ColorToQColor(GradientStepColor(begin, end, k, 255)));
        }
        break;
    case TGradientStyle::gsVertical:
        for (int k = 0; k < 256; ++k) {
            const int y0 = k * h / 256;
            const int y1 = (k + 1) * h / 256;
            if (y1 > y0)
                p.fillRect(QRect(0, y0, w, y1 - y0), ColorToQColor(GradientStepColor(begin, end, k, 255)));
        }
        break;
    case TGradientStyle::gsVerticalCenter: {
        const int half = h / 2;
        for (int k = 0; k <= half; ++k) {
            const QColor c = ColorToQColor(GradientStepColor(begin, end, k, half));
            p.fillRect(QRect(0, k, w, 1), c);
            p.fillRect(QRect(0, h - 1 - k, w, 1), c);
        }
        break;
    }
    case TGradientStyle::gsHorizontalCenter: {
        const int half = w / 2;
        for (int k = 0; k <= half; ++k) {
            const QColor c = ColorToQColor(GradientStepColor(begin, end, k, half));
            p.fillRect(QRect(k, 0, 1, h), c);
            p.fillRect(QRect(w - 1 - k, 0, 1, h), c);
        }
        break;
    }
    case TGradientStyle::gsElliptic: {
        // The ellipse starts a quarter of the size beyond each side and shrinks by three quarters
        // of the size over 155 steps. Each step is painted over the last, and after step 155 the
        // ellipse collapses to the centre.
        double left = -w / 4.0, top = -h / 4.0, right = 5.0 * w / 4.0, bottom = 5.0 * h / 4.0;
        const double dx = (3.0 * w / 4.0) / 155.0;
        const double dy = (3.0 * h / 4.0) / 155.0;
        for (int k = 0; k <= 155; ++k) {
            left += dx;
            top += dy;
            right -= dx;
            bottom -= dy;
            brush(k, 155);
            const int l = static_cast<int>(std::lround(left)), t = static_cast<int>(std::lround(top));
            p.drawEllipse(
                QRect(l, t, static_cast<int>(std::lround(right)) - l, static_cast<int>(std::lround(bottom)) - t));
        }
        break;
    }
    case TGradientStyle::gsRectangle: {
        // The rectangle shrinks by half the size over 255 steps toward the centre. Steps that
        // leave no area are skipped.
        double left = 0, top = 0, right = w, bottom = h;
        const double dx = (w / 2.0) / 255.0;
        const double dy = (h / 2.0) / 255.0;
        for (int k = 0; k <= 255; ++k) {
            left += dx;
            top += dy;
            right -= dx;
            bottom -= dy;
            const int l = static_cast<int>(std::lround(left)), t = static_cast<int>(std::lround(top));
            const int r = static_cast<int>(std::lround(right)), b = static_cast<int>(std::lround(bottom));
            if (r > l && b > t)
                p.fillRect(QRect(l, t, r - l, b - t), ColorToQColor(GradientStepColor(begin, end, k, 255)));
        }
        break;
    }
    }
}

// paintEvent covers every pixel, so Qt need not clear the background first.
TKPanelMvGrad::TKPanelMvGrad(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The outline may belong to the parent's parent (or be a window of its own): it goes with
// the panel.
TKPanelMvGrad::~TKPanelMvGrad() { delete m_outline; }

// The panel repaints only when the value changes; the same holds for the end colour and the style.
void TKPanelMvGrad::SetBeginColor(TColor color)
{
    if (color != m_beginColor) {
        m_beginColor = color;
        update();
    }
}

void TKPanelMvGrad::SetEndColor(TColor color)
{
    if (color != m_endColor) {
        m_endColor = color;
        update();
    }
}

void TKPanelMvGrad::SetGradientStyle(TGradientStyle style)
{
    if (style != m_style) {
        m_style = style;
        update();
    }
}

void TKPanelMvGrad::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TKPanelMvGrad::SetAlignment(Qt::Alignment horizontal)
{
    // Only the horizontal bits are kept, since the caption is always centred vertically.
    m_alignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void TKPanelMvGrad::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TKPanelMvGrad::SetBevels(TBevelCut outer, TBevelCut inner, int width)
{
    m_bevelOuter = outer;
    m_bevelInner = inner;
    // A negative width is raised to 0.
    m_bevelWidth = std::max(0, width);
    update();
}

// A width of 1 with an outer bevel only gives 1; with both bevels it gives 2. The caption is inset
// by this total when aligned left or right.
int TKPanelMvGrad::totalBevelWidth() const
{
    int total = 0;
    if (m_bevelInner != TBevelCut::bvNone)
        total += m_bevelWidth;
    if (m_bevelOuter != TBevelCut::bvNone)
        total += m_bevelWidth;
    return total;
}

void TKPanelMvGrad::paintEvent(QPaintEvent *)
{
    // Everything goes into an off-screen picture first, then onto the panel at once.
    QImage picture(size(), QImage::Format_RGB32);
    // A zero-sized panel gives a null image, and nothing is painted.
    if (picture.isNull())
        return;
    PaintGradient(picture, m_beginColor, m_endColor, m_style, m_color);

    QPainter p(&picture);
    const int w = width();
    const int h = height();
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(m_caption);
        const int y = (h - metrics.height()) / 2;
        int x = (w - textWidth) / 2;
        if (m_alignment & Qt::AlignLeft)
            x = totalBevelWidth();
        else if (m_alignment & Qt::AlignRight)
            x = w - textWidth - totalBevelWidth();
        // The rectangle is exactly the caption's width and one line high, so the text is never
        // wrapped.
        p.drawText(QRect(x, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   m_caption);
    }

    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    QRect ring = picture.rect();
    // The outer bevel is drawn on the whole picture, and its result is the rectangle the inner
    // bevel is then drawn on.
    if (m_bevelOuter != TBevelCut::bvNone)
        ring = drawBevelRings(p, ring, m_bevelWidth, bevelTopLeft(m_bevelOuter, highlight, shadow),
                              bevelBottomRight(m_bevelOuter, highlight, shadow));
    if (m_bevelInner != TBevelCut::bvNone)
        drawBevelRings(p, ring, m_bevelWidth, bevelTopLeft(m_bevelInner, highlight, shadow),
                       bevelBottomRight(m_bevelInner, highlight, shadow));
    // The image painter is finished before the picture is copied onto the panel.
    p.end();

    QPainter(this).drawImage(0, 0, picture);
}

QWidget *TKPanelMvGrad::moveTarget() const
{
    switch (m_moveWho) {
    case TWhoToMove::mwNone: return nullptr;
    case TWhoToMove::mwSelf: return const_cast<TKPanelMvGrad *>(this);
    case TWhoToMove::mwParent: return parentWidget();
    }
    return nullptr;
}

void TKPanelMvGrad::mousePressEvent(QMouseEvent *event)
{
    // Presses other than the left button, and a second press during a drag, go on to QWidget as
    // usual.
    QWidget *target = event->button() == Qt::LeftButton && !m_dragging ? moveTarget() : nullptr;
    if (!target) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press grabs the mouse for the panel until the release. A window is moved by its
    // frame on the screen, anything else within its parent, where the outline is drawn.
    m_dragging = true;
    // Screen coordinates are used so that the offset does not change when the moved widget or the
    // panel itself moves.
    m_dragStart = event->globalPosition().toPoint();
    m_dragTarget = target;
    const bool window = target->isWindow();
    // For a window, frameGeometry is used to match pos() and move(), which also go by its frame.
    m_dragFrom = window ? target->frameGeometry() : target->geometry();
    delete m_outline;
    // A window's outline has no parent, so it is a window of its own, placed in screen coordinates
    // like m_dragFrom.
    m_outline = new QRubberBand(QRubberBand::Rectangle, window ? nullptr : target->parentWidget());
    m_outline->setObjectName(QStringLiteral("dragOutline"));
    m_outline->setGeometry(m_dragFrom);
    if (!window)
        m_outline->raise(); // above the moved widget's siblings
    m_outline->show();
    event->accept();
}

void TKPanelMvGrad::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_outline)
        m_outline->setGeometry(m_dragFrom.translated(event->globalPosition().toPoint() - m_dragStart));
    event->accept();
}

void TKPanelMvGrad::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button let go ends a drag.
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The target moves by the same offset the outline shows.
    endDrag(event->globalPosition().toPoint() - m_dragStart);
    event->accept();
}

void TKPanelMvGrad::hideEvent(QHideEvent *event)
{
    // A null offset ends the drag and moves nothing.
    if (m_dragging)
        endDrag(QPoint());
    QWidget::hideEvent(event);
}

void TKPanelMvGrad::endDrag(QPoint moved)
{
    m_dragging = false;
    // m_outline is a QPointer, so it becomes null once the outline is deleted, and a later delete
    // does nothing.
    delete m_outline;
    QWidget *target = m_dragTarget;
    m_dragTarget = nullptr;
    // m_dragTarget is a QPointer, so a target destroyed during the drag is null here and nothing
    // moves. A zero offset also skips the move.
    if (target && !moved.isNull())
        target->move(target->pos() + moved);
}

TKPanelMvGrad *MakeDialogHeaderPanel(QWidget *parent)
{
    auto *panel = new TKPanelMvGrad(parent);
    panel->setObjectName(QStringLiteral("infoBox"));
    // Both bevels are bvNone, so the width of 1 draws nothing and the caption is not inset.
    panel->SetBevels(TBevelCut::bvNone, TBevelCut::bvNone, 1);
    panel->SetGradientStyle(TGradientStyle::gsVertical);
    panel->SetBeginColor(TWbocx::Color(TWbocx::kHeaderBeginColor));
    panel->SetEndColor(TWbocx::Color(TWbocx::kHeaderEndColor));
    return panel;
}

QFrame *MakeHeaderBevel(QWidget *parent)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

QVBoxLayout *MakeHeaderBlock(TKPanelMvGrad *header)
{
    auto *block = new QVBoxLayout;
    block->setSpacing(0);
    block->addWidget(header);
    // The bevel is made a child of the header's parent, so it is a sibling of the header for the
    // same layout to stack.
    block->addWidget(MakeHeaderBevel(header->parentWidget()));
    return block;
}
