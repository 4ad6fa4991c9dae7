#pragma once
// The bevel rings and caption placement both background panels share.

#include <QColor>
#include <QRect>

class QPainter;

enum class TBevelCut { bvNone, bvLowered, bvRaised };

// Draws width rings inside rect: left and top edges in topLeft, right and bottom edges
// in bottomRight. Returns rect shrunk by width on every side.
QRect drawBevelRings(QPainter &painter, const QRect &rect, int width, const QColor &topLeft, const QColor &bottomRight);

// The colours of a bevel's top-left and bottom-right edges for a cut.
inline QColor bevelTopLeft(TBevelCut cut, const QColor &highlight, const QColor &shadow)
{
    return cut == TBevelCut::bvLowered ? shadow : highlight;
}
inline QColor bevelBottomRight(TBevelCut cut, const QColor &highlight, const QColor &shadow)
{
    return cut == TBevelCut::bvLowered ? highlight : shadow;
}
