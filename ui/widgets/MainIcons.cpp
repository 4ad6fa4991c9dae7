// The client's drawn pictures; see MainIcons.h.
#include "ui/widgets/MainIcons.h"

#include "contacts/list/Contact.h"
#include "ui/widgets/DeferredIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace {

// The colour of every glyph that glyphColor does not name, and the fill of the group triangles.
const QColor kBrand(0x1E, 0x78, 0x96);
// One colour per presence state, 0 offline to 4 on the phone, indexed by the clamped status; its
// length also sizes StatusIcon's cache.
const QColor kStatusColors[] = {QColor(0x9A, 0xA0, 0xA6), QColor(0x2E, 0xA0, 0x4F), QColor(0xF2, 0xA9, 0x00),
                                QColor(0xD9, 0x3A, 0x2F), QColor(0x3B, 0x78, 0xE7)};

// Glyphs are drawn in a 16 x 16 box.
void person(QPainter &p, QPointF at, double scale)
{
    // The head sits 3.2 * scale above at, and the body is a dome closed along its base; with at
    // (6.4, 9.6) and scale 1 the head is centred at (6.4, 6.4) and the body spans x 1.8 to 11.0
    // down to y 14.6. Pen and brush are the caller's, which is how Contacts draws a faded rear
    // figure and a full front one.
    p.drawEllipse(QPointF(at.x(), at.y() - 3.2 * scale), 2.6 * scale, 2.6 * scale);
    QPainterPath body;
    body.moveTo(at.x() - 4.6 * scale, at.y() + 5.0 * scale);
    body.cubicTo(at.x() - 4.6 * scale, at.y() - 0.6 * scale, at.x() + 4.6 * scale, at.y() - 0.6 * scale,
                 at.x() + 4.6 * scale, at.y() + 5.0 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void handset(QPainter &p, const QColor &color)
{
    // The grip is an arc and the ear and mouth pieces are two rounded pads. drawArc counts angles
    // in sixteenths of a degree, so the arc runs from 25 to 155 degrees over the top of its
    // circle. The painter is left with no pen and a brush of color.
    QPen pen(color, 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(2.5, 3.5, 11, 11), 25 * 16, 130 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1.5, 7.0, 4.2, 3.4), 1.2, 1.2);
    p.drawRoundedRect(QRectF(10.3, 7.0, 4.2, 3.4), 1.2, 1.2);
}

void plus(QPainter &p, QPointF at, double half, const QColor &color)
{
    // Each arm reaches half to either side of at, so half 2.6 gives a cross 5.2 units wide.
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(at.x() - half, at.y()), QPointF(at.x() + half, at.y()));
    p.drawLine(QPointF(at.x(), at.y() - half), QPointF(at.x(), at.y() + half));
}

void drawGlyph(QPainter &p, TGlyph glyph, const QColor &color)
{
    // Glyphs start as filled shapes with no pen; the cases that stroke set their own pen. Each
    // call draws one glyph on the fresh painter of paint, so what a case leaves in the painter
    // goes no further.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The shared stroke of the FileTransfers arrows.
    const QPen line(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case TGlyph::Overview: {
        QPainterPath house;
        // The outline runs from the roof's peak round the eaves and walls, with the door cut
        // between x 6.4 and 9.6 up to y 10.5.
        house.moveTo(8, 1.5);
        house.lineTo(15, 8);
        house.lineTo(13, 8);
        house.lineTo(13, 14.5);
        house.lineTo(9.6, 14.5);
        house.lineTo(9.6, 10.5);
        house.lineTo(6.4, 10.5);
        house.lineTo(6.4, 14.5);
        house.lineTo(3, 14.5);
        house.lineTo(3, 8);
        house.lineTo(1, 8);
        house.closeSubpath();
        p.drawPath(house);
        break;
    }
    case TGlyph::Contacts:
    case TGlyph::Users: {
        // The rear figure is drawn first, at 0.55 opacity and scale 0.8, so the full front figure
        // drawn after it overlaps it.
        QColor back = color;
        back.setAlphaF(0.55);
        p.setBrush(back);
        person(p, QPointF(10.8, 8.6), 0.8);
        p.setBrush(color);
        person(p, QPointF(6.4, 9.6), 1.0);
        break;
    }
    // Pending and AddUser differ only in where the plus sits: top right or level with the figure's
    // middle.
    case TGlyph::Pending:
        person(p, QPointF(6.4, 9.6), 1.0);
        plus(p, QPointF(12.4, 5.0), 2.6, color);
        break;
    case TGlyph::AddUser:
        person(p, QPointF(6.4, 9.6), 1.0);
        plus(p, QPointF(12.6, 9.0), 2.6, color);
        break;
    case TGlyph::Phonebook:
        p.drawRoundedRect(QRectF(3, 1.5, 11, 13), 1.5, 1.5);
        // The spine and label are painted white over the filled book.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.6, 1.5, 1.0, 13));
        p.drawRoundedRect(QRectF(7.4, 4.2, 4.6, 1.6), 0.6, 0.6);
        break;
    case TGlyph::News:
        p.drawEllipse(QPointF(3.8, 12.2), 1.9, 1.9);
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Both quarter arcs (0 to 90 degrees) share a centre near the dot's, (3.75, 12.25), with
        // radii 7.75 and 13.25.
        p.drawArc(QRectF(-4.0, 4.5, 15.5, 15.5), 0, 90 * 16);
        p.drawArc(QRectF(-9.5, -1.0, 26.5, 26.5), 0, 90 * 16);
        break;
    case TGlyph::Dialpad:
        // A 3 x 3 grid with one more key under the middle column (row 3, column 1): ten dots, at x
        // 3.5, 8 and 12.5.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                if (row < 3 || col == 1)
                    p.drawEllipse(QPointF(3.5 + col * 4.5, 2.2 + row * 3.9), 1.5, 1.5);
        break;
    case TGlyph::FileTransfers:
        // Two shafts with their heads, one pointing up at x 5 and one pointing down at x 11.
        p.setPen(line);
        p.drawLine(QPointF(5, 2.5), QPointF(5, 13.5));
        p.drawLine(QPointF(2, 5.5), QPointF(5, 2.5));
        p.drawLine(QPointF(8, 5.5), QPointF(5, 2.5));
        p.drawLine(QPointF(11, 2.5), QPointF(11, 13.5));
        p.drawLine(QPointF(8, 10.5), QPointF(11, 13.5));
        p.drawLine(QPointF(14, 10.5), QPointF(11, 13.5));
        break;
    case TGlyph::Phone: handset(p, color); break;
    case TGlyph::MissedCall:
        handset(p, color);
        // handset leaves no pen, so the line under it gets its own.
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4.5, 11), QPointF(8, 14), QPointF(11.5, 10.5)}));
        break;
    case TGlyph::Login: {
        // A ring stroked open, a shaft from its edge to the right border and two teeth hanging
        // from the shaft.
        p.setPen(QPen(color, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(5, 8), 3.2, 3.2);
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(QPointF(8.2, 8), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 8), QPointF(12.5, 11));
        p.drawLine(QPointF(14.5, 8), QPointF(14.5, 10.5));
        break;
    }
    case TGlyph::VoiceMail:
        p.setPen(QPen(color, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4.2, 8.5), 2.7, 2.7);
        p.drawEllipse(QPointF(11.8, 8.5), 2.7, 2.7);
        // The joining line runs along the bottoms of both rings: 8.5 + 2.7 = 11.2.
        p.drawLine(QPointF(4.2, 11.2), QPointF(11.8, 11.2));
        break;
    case TGlyph::Prepaid:
        p.drawRoundedRect(QRectF(1, 3, 14, 10), 1.8, 1.8);
        // The stripe and the small bar are painted white over the filled card.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1, 5.4, 14, 1.8));
        p.drawRoundedRect(QRectF(3, 9.4, 4.5, 1.5), 0.5, 0.5);
        break;
    case TGlyph::Search:
        p.setPen(QPen(color, 1.9));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        // The handle starts just outside the ring's stroke on its 45-degree line and runs to the
        // box's corner.
        p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
        break;
    case TGlyph::PhoneLog:
        p.setPen(QPen(color, 1.7));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
        p.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(8, 4.2));
        p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
        break;
    case TGlyph::UdpUnreachable:
    case TGlyph::UdpReachable:
        // Bars 4, 8 and 12 high, all standing on y 14.5; both UDP states draw the same bars, and
        // only glyphColor tells them apart.
        for (int bar = 0; bar < 3; ++bar) {
            const double height = 4.0 + bar * 4.0;
            p.drawRoundedRect(QRectF(2.0 + bar * 4.6, 14.5 - height, 3.0, height), 0.8, 0.8);
        }
        break;
    case TGlyph::Block:
        // A "no entry" sign.
        p.setPen(QPen(color, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.0, 6.0);
        p.drawLine(QPointF(3.8, 12.2), QPointF(12.2, 3.8));
        break;
    case TGlyph::Close:
        p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case TGlyph::Topic: {
        // A speech bubble with a line of text.
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.0, 2.0, 14.0, 9.5), 2.2, 2.2);
        bubble.moveTo(4.0, 11.0);
        bubble.lineTo(3.5, 15.0);
        bubble.lineTo(8.0, 11.0);
        bubble.closeSubpath();
        // simplified merges the rounded box and its tail into one outline, so the part where they
        // overlap fills as one shape.
        p.drawPath(bubble.simplified());
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3.6, 5.0, 8.8, 1.4), 0.5, 0.5);
        p.drawRoundedRect(QRectF(3.6, 7.6, 5.8, 1.4), 0.5, 0.5);
        break;
    }
    case TGlyph::Profile:
    case TGlyph::PhonebookEntry:
        // An identity card: a face and two lines.
        p.drawRoundedRect(QRectF(0.8, 2.5, 14.4, 11.0), 1.6, 1.6);
        // The face is drawn white at scale 0.62 inside the filled card, and the two lines come
        // after it.
        p.setBrush(Qt::white);
        person(p, QPointF(5.2, 8.6), 0.62);
        p.drawRoundedRect(QRectF(9.0, 5.6, 4.6, 1.3), 0.5, 0.5);
        p.drawRoundedRect(QRectF(9.0, 8.6, 3.4, 1.3), 0.5, 0.5);
        break;
    case TGlyph::HangUp:
        // The handset laid down.
        p.translate(8, 9);
        p.rotate(180);
        p.translate(-8, -8);
        handset(p, color);
        break;
    case TGlyph::Padlock:
        p.setPen(QPen(color, 1.8));
        p.setBrush(Qt::NoBrush);
        // The shackle is the top half of an ellipse; its short legs reach into the body, which is
        // filled after them and covers their ends.
        p.drawArc(QRectF(4.5, 1.5, 7.0, 9.0), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 6.0), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 6.0), QPointF(11.5, 7.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(2.5, 7.0, 11.0, 8.0), 1.4, 1.4);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 10.6), 1.3, 1.3);
        break;
    case TGlyph::Sms: {
        // A mobile phone with a message on its screen.
        p.drawRoundedRect(QRectF(3.5, 0.5, 9.0, 15.0), 1.8, 1.8);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.8, 2.4, 6.4, 9.4));
        p.drawEllipse(QPointF(8, 13.6), 0.9, 0.9);
        p.setBrush(color);
        // Three dots at x 6, 8 and 10, across the middle of the white screen.
        for (int dot = 0; dot < 3; ++dot)
            p.drawEllipse(QPointF(6.0 + dot * 2.0, 7.1), 0.8, 0.8);
        break;
    }
    }
}

QColor glyphColor(TGlyph glyph)
{
    // MissedCall, Block and HangUp share one colour, Padlock and each UDP state have their own,
    // and every other glyph takes kBrand.
    switch (glyph) {
    case TGlyph::MissedCall:
    case TGlyph::Block:
    case TGlyph::HangUp: return QColor(0xD9, 0x3A, 0x2F);
    case TGlyph::Padlock: return QColor(0xB8, 0x86, 0x0B);
    case TGlyph::UdpUnreachable: return QColor(0xB0, 0xB4, 0xB8);
    case TGlyph::UdpReachable: return QColor(0x2E, 0xA0, 0x4F);
    default: return kBrand;
    }
}

QPixmap paint(int size, const std::function<void(QPainter &)> &draw)
{
    // Pictures are drawn in the 16-unit box at any size: for size 24 the scale is 1.5, so the
    // point (8, 8) lands on (12, 12). The transparent fill leaves only the drawn shapes opaque.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pixmap;
}

// An icon drawn when something first shows it, not when it is made: the window's menus,
// tabs and tool bars hold dozens of them, and most stay unseen for a while. Once drawn
// it is the same icon of three sizes as before, which every call asks.
QIcon drawnIcon(std::function<QPixmap(int size)> draw)
{
    // draw is moved into the lambda, and each of the three sizes is drawn afresh in the 16-unit
    // box scaled to that size.
    return DeferredIcon([draw = std::move(draw)] {
        QIcon icon;
        for (int size : {16, 24, 32})
            icon.addPixmap(draw(size));
        return icon;
    });
}

} // namespace

QPixmap StatusPixmap(int status, int size)
{
    // The colour takes the clamped state while the switch below takes status as given; -3, for
    // example, takes the colour of 0 and, like 0, gets no mark.
    const QColor color = kStatusColors[std::clamp(status, 0, 4)];
    // Captures color and status by reference; paint calls the lambda before it returns.
    return paint(size, [&](QPainter &p) {
        // A rim stroked round the coloured disc.
        p.setPen(QPen(Qt::white, 1.4));
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        switch (status) {
        case 2: // away: a clock hand
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 4.6), QPointF(8, 8.2));
            p.drawLine(QPointF(8, 8.2), QPointF(10.6, 9.6));
            break;
        case 3: // busy: a bar
            p.drawRoundedRect(QRectF(4.4, 7.0, 7.2, 2.0), 0.8, 0.8);
            break;
        case 4: // on the phone
            // At scale 0.55 the handset's 16-unit box spans 8.8 units, from x 3.6 to 12.4, which
            // sits inside the disc; save and restore put the transform back.
            p.save();
            p.translate(3.6, 3.8);
            p.scale(0.55, 0.55);
            handset(p, Qt::white);
            p.restore();
            break;
        default: break;
        }
    });
}

QIcon StatusIcon(int status)
{
    // Drawn once per state and size, then shared (main thread only).
    static std::array<QIcon, std::size(kStatusColors)> drawn;
    // Any status maps to one of five cache slots, so StatusIcon(9) returns the icon of 4.
    const int state = std::clamp(status, 0, 4);
    QIcon &icon = drawn[static_cast<size_t>(state)];
    if (icon.isNull())
        icon = drawnIcon([state](int size) { return StatusPixmap(state, size); });
    return icon;
}

QPixmap ContactPicturePixmap(int index, int size)
{
    // The tree's presence pictures are StatusPixmap's, so they look the same as the status icons.
    if (index >= 0 && index <= 4)
        return StatusPixmap(index, size);
    switch (index) {
    case 5: // blocked: a red disc crossed by a white bar
        return paint(size, [](QPainter &p) {
            p.setPen(QPen(Qt::white, 1.4));
            p.setBrush(QColor(0xB0, 0x1E, 0x1E));
            p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
            p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4.2, 11.8), QPointF(11.8, 4.2));
        });
    case 6: // group collapsed: a triangle pointing right
    case 7: // group expanded: a triangle pointing down
        // index is captured by value: it chooses the triangle's direction when the picture is
        // drawn.
        return paint(size, [index](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBrand);
            QPolygonF triangle;
            if (index == 6)
                triangle << QPointF(5, 3.5) << QPointF(12, 8) << QPointF(5, 12.5);
            else
                triangle << QPointF(3.5, 5) << QPointF(12.5, 5) << QPointF(8, 12);
            p.drawPolygon(triangle);
        });
    default: return {};
    }
}

QIcon ContactPictureIcon(int index)
{
    // The tree asks for a picture per painted row and the menus per item: each picture
    // is drawn once per size and shared (main thread only).
    static std::array<QIcon, ContactPicture::kGroupExpanded + 1> drawn;
    // An index outside the cache gets a null icon, and nothing is stored for it.
    if (index < 0 || index >= static_cast<int>(drawn.size()))
        return {};
    QIcon &icon = drawn[static_cast<size_t>(index)];
    if (icon.isNull())
        icon = drawnIcon([index](int size) { return ContactPicturePixmap(index, size); });
    return icon;
}

QPixmap GlyphPixmap(TGlyph glyph, int size)
{
    // Each glyph is drawn in its own colour from glyphColor.
    return paint(size, [glyph](QPainter &p) { drawGlyph(p, glyph, glyphColor(glyph)); });
}

QIcon GlyphIcon(TGlyph glyph)
{
    // Drawn once per glyph and shared (main thread only): a new icon for every call would
    // also leave a new entry in Qt's pixmap cache each time a tab or button shows it.
    static std::map<TGlyph, QIcon> drawn;
    // operator[] inserts a null icon on a glyph's first use, and the check below fills it.
    QIcon &icon = drawn[glyph];
    if (icon.isNull())
        icon = drawnIcon([glyph](int size) { return GlyphPixmap(glyph, size); });
    return icon;
}
