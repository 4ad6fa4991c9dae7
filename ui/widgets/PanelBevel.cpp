// Bevel rings of the background panels; see PanelBevel.h.
#include "ui/widgets/PanelBevel.h"

#include <QPainter>

QRect drawBevelRings(QPainter &painter, const QRect &rect, int width, const QColor &topLeft, const QColor &bottomRight)
{
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();   // inclusive
    const int bottom = rect.bottom(); // inclusive
    // Each ring is two open polylines whose last point is not drawn: up the left edge
    // and across the top in one colour, then down the right edge and back along the
    // bottom in the other. So the bottom-left corner keeps the first colour and the
    // top-right corner takes the second.
    for (int i = 0; i < width; ++i) {
        const int l = left + i, t = top + i, r = right - i, b = bottom - i;
        if (l > r || t > b)
            break;
        painter.setPen(topLeft);
        painter.drawLine(l, b, l, t);
        if (r - 1 >= l)
            painter.drawLine(l, t, r - 1, t);
        painter.setPen(bottomRight);
        painter.drawLine(r, t, r, b);
        if (r - 1 >= l + 1)
            painter.drawLine(r - 1, b, l + 1, b);
    }
    return rect.adjusted(width, width, -width, -width);
}
