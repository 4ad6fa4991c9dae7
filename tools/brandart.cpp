// Draws Zelvo's branding pictures into assets/branding/: the program icon, the logos, the
// about-box and wizard banners, the tab corner picture and the unknown-profile picture.
// Run it (target branding_art) after changing the artwork; the build packs its output.
// Everything is drawn from shapes, so no font or outside artwork is involved.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

// The palette: the two teals run the gradients of the mark and the banners, ink colours the
// wordmark on light ground, and the accent fills the presence dot and the banners' bottom strips.
const QColor kTealLight(0x17, 0x97, 0xBA);
const QColor kTealDark(0x0A, 0x55, 0x6E);
const QColor kInk(0x1E, 0x37, 0x48);
const QColor kAccent(0xF5, 0xA6, 0x23);
// The tab colour of settings.dat; the corner picture has no transparency, so it is drawn on it.
const QColor kPanel(0xF4, 0xF6, 0xF8);

// Premultiplied ARGB keeps transparency while painting; with the default fill a picture starts
// fully transparent.
QImage canvas(int width, int height, QColor fill = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The mark: a teal disc with a white "Z" stroke and an amber presence dot.
void drawMark(QPainter &p, const QRectF &r, bool onDark = false)
{
    // Every measure is a fraction of the rectangle's width s, on both axes, so the mark scales
    // with the picture.
    const qreal s = r.width();
    QLinearGradient disc(r.topLeft(), r.bottomRight());
    // On a dark background the disc is translucent white instead of teal, so the gradient behind
    // it shows through.
    disc.setColorAt(0, onDark ? QColor(0xFF, 0xFF, 0xFF, 0x38) : kTealLight);
    disc.setColorAt(1, onDark ? QColor(0xFF, 0xFF, 0xFF, 0x18) : kTealDark);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(r.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02));

    // The stroke never falls below 1.6 px; at 16 px it is 1.84, so the floor only acts below about
    // 14 px.
    QPen zPen(Qt::white, std::max<qreal>(1.6, s * 0.115), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(zPen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    // Traced in order the four points draw the Z: the top bar left to right, the diagonal back to
    // bottom left, then the bottom bar.
    const QPointF z[] = {at(0.31, 0.33), at(0.69, 0.33), at(0.31, 0.67), at(0.69, 0.67)};
    p.drawPolyline(z, 4);

    const qreal dot = s * 0.15;
    const QPointF centre = at(0.80, 0.20);
    // The dot's ring sets it off from the disc: white on the teal disc, dark teal on the
    // translucent one.
    p.setPen(QPen(onDark ? kTealDark : Qt::white, std::max<qreal>(1.0, s * 0.045)));
    p.setBrush(kAccent);
    p.drawEllipse(centre, dot, dot);
}

// "ZELVO" in geometric strokes; returns the width drawn.
qreal drawWordmark(QPainter &p, QPointF origin, qreal height, QColor color)
{
    // Letters are 0.7 of the height wide with 0.3 between them, and O is 1.15 letters wide. At
    // height 30 that is four times 21 + 9, 120, plus 24.15, about 144, so appLogo's wordmark from
    // x 74 ends near 218 of its 220.
    const qreal stroke = height * 0.17;
    const qreal w = height * 0.70;
    const qreal gap = height * 0.30;
    // A stroke is centred on its path, so points sit half a stroke inside the box and the outer
    // edges meet it.
    const qreal in = stroke / 2;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    qreal x = origin.x();
    const qreal top = origin.y() + in;
    const qreal bottom = origin.y() + height - in;
    const auto letter = [&](std::initializer_list<QPointF> points) {
        std::vector<QPointF> line(points);
        p.drawPolyline(line.data(), static_cast<int>(line.size()));
    };
    // Z
    letter({{x + in, top}, {x + w - in, top}, {x + in, bottom}, {x + w - in, bottom}});
    x += w + gap;
    // E
    letter({{x + w - in, top}, {x + in, top}, {x + in, bottom}, {x + w - in, bottom}});
    // The middle bar of E stops at 0.82 of the width.
    letter({{x + in, (top + bottom) / 2}, {x + w * 0.82 - in, (top + bottom) / 2}});
    x += w + gap;
    // L
    letter({{x + in, top}, {x + in, bottom}, {x + w - in, bottom}});
    x += w + gap;
    // V: flat ends and a bevelled point, each pulled in by what the slant adds, so the
    // letter keeps the height of the others.
    QPen slanted(color, stroke, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    p.setPen(slanted);
    const qreal overhang = in * 0.35;
    letter({{x + in * 0.6, origin.y() + overhang},
            {x + w / 2, origin.y() + height - overhang},
            {x + w - in * 0.6, origin.y() + overhang}});
    // The square-capped pen is restored for the O.
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    x += w + gap;
    // O
    p.drawEllipse(QRectF(x + in, top, w * 1.15 - stroke, bottom - top));
    x += w * 1.15;
    return x - origin.x();
}

// Concentric arcs spreading from a corner, like a voice travelling outwards.
void drawWaves(QPainter &p, QPointF centre, qreal first, qreal step, int count, QColor color, qreal width)
{
    p.setBrush(Qt::NoBrush);
    // Alpha fades linearly: ring i keeps (1 - i / count) of it, so with 8 rings the last keeps 1/8
    // and none disappears.
    for (int i = 0; i < count; ++i) {
        QColor c = color;
        c.setAlphaF(color.alphaF() * (1.0 - qreal(i) / count));
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        const qreal radius = first + i * step;
        p.drawEllipse(centre, radius, radius);
    }
}

QImage programIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    prepare(p);
    drawMark(p, QRectF(0, 0, size, size));
    return image;
}

QImage appLogo()
{
    QImage image = canvas(220, 64);
    QPainter p(&image);
    prepare(p);
    drawMark(p, QRectF(4, 4, 56, 56));
    drawWordmark(p, QPointF(74, 17), 30, kInk);
    return image;
}

QImage alertLogo()
{
    QImage image = canvas(48, 48);
    QPainter p(&image);
    prepare(p);
    drawMark(p, QRectF(1, 1, 46, 46));
    return image;
}

QImage aboutBox()
{
    QImage image = canvas(300, 120);
    QPainter p(&image);
    prepare(p);
    QLinearGradient sky(0, 0, 300, 120);
    sky.setColorAt(0, kTealLight);
    sky.setColorAt(1, kTealDark);
    p.fillRect(image.rect(), sky);
    // The rings are centred on the bottom-right corner, so only the quarter inside the picture
    // shows.
    drawWaves(p, QPointF(300, 120), 40, 22, 8, QColor(255, 255, 255, 60), 2.0);
    drawMark(p, QRectF(24, 28, 64, 64), true);
    drawWordmark(p, QPointF(106, 44), 32, Qt::white);
    p.fillRect(QRectF(0, 116, 300, 4), kAccent);
    return image;
}

QImage updateBanner()
{
    QImage image = canvas(164, 314);
    QPainter p(&image);
    prepare(p);
    QLinearGradient column(0, 0, 0, 314);
    column.setColorAt(0, kTealLight);
    column.setColorAt(1, kTealDark);
    p.fillRect(image.rect(), column);
    drawWaves(p, QPointF(164, 314), 30, 20, 9, QColor(255, 255, 255, 55), 2.0);
    drawMark(p, QRectF(42, 28, 80, 80), true);

    // An arrow coming down into a tray: new program files arriving.
    const QPen pen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The shaft ends at 202 and the head's point at 204, just above the tray's open top at 206.
    p.drawLine(QPointF(82, 142), QPointF(82, 202));
    const QPointF head[] = {{60, 182}, {82, 204}, {104, 182}};
    p.drawPolyline(head, 3);
    const QPointF tray[] = {{48, 206}, {48, 226}, {116, 226}, {116, 206}};
    p.drawPolyline(tray, 4);
    p.fillRect(QRectF(0, 310, 164, 4), kAccent);
    return image;
}

QImage tabCorner()
{
    // Drawn straight onto the panel colour, then stored as RGB32, since this bitmap carries no
    // transparency.
    QImage image = canvas(160, 120, kPanel);
    QPainter p(&image);
    prepare(p);
    drawWaves(p, QPointF(160, 120), 26, 16, 8, QColor(kTealLight.red(), kTealLight.green(), kTealLight.blue(), 70),
              3.0);
    return image.convertToFormat(QImage::Format_RGB32);
}

// A head circle and a shoulder curve on a soft radial glow; the result is stored without alpha, as
// JPEG needs.
QImage unknownProfile()
{
    QImage image = canvas(96, 96, QColor(0xDD, 0xE5, 0xEA));
    QPainter p(&image);
    prepare(p);
    QRadialGradient glow(QPointF(48, 30), 70);
    glow.setColorAt(0, QColor(0xEE, 0xF3, 0xF6));
    glow.setColorAt(1, QColor(0xCF, 0xDA, 0xE1));
    p.fillRect(image.rect(), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9F, 0xB2, 0xBF));
    p.drawEllipse(QPointF(48, 38), 17, 17);
    QPainterPath shoulders;
    // Two mirrored curves rise from the bottom edge at x 14 and 82 and meet at 48, 60 under the
    // head; closing the path runs along the bottom edge.
    shoulders.moveTo(14, 96);
    shoulders.cubicTo(16, 66, 32, 60, 48, 60);
    shoulders.cubicTo(64, 60, 80, 66, 82, 96);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return image.convertToFormat(QImage::Format_RGB32);
}

// An icon file of 32-bit bitmaps (with their transparency masks), one per size.
QByteArray iconFile(const std::vector<QImage> &images)
{
    // The icon file is a 6-byte header (reserved 0, type 1, image count), one 16-byte directory
    // entry per image, then the bodies in the same order, all numbers little-endian.
    QByteArray out;
    const auto put16 = [&](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xFFFF));
        put16(quint16(v >> 16));
    };

    std::vector<QByteArray> bodies;
    for (const QImage &source : images) {
        // Non-premultiplied ARGB, so the colour bytes written below are not scaled by their alpha.
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width(), h = image.height();
        // Mask rows hold 1 bit per pixel padded to 32 bits: 24 px gives (24 + 31) / 32 * 4 = 4
        // bytes, 48 px gives 8.
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray body;
        QBuffer buffer(&body);
        buffer.open(QIODevice::WriteOnly);
        const auto b16 = [&](quint16 v) {
            char c[2];
            qToLittleEndian(v, c);
            buffer.write(c, 2);
        };
        const auto b32 = [&](quint32 v) {
            char c[4];
            qToLittleEndian(v, c);
            buffer.write(c, 4);
        };
        // A 40-byte bitmap header: width, height, one plane, 32 bits per pixel, no compression,
        // the pixel and mask byte count, then zero resolution and palette fields.
        b32(40);
        b32(quint32(w));
        // The height counts the colour bitmap and the mask together, hence twice the picture's
        // height.
        b32(quint32(h * 2));
        b16(1);
        b16(32);
        b32(0);
        // For 16 px: 16 * 16 * 4 + 4 * 16 = 1088 bytes, so the body is 1128 with the header.
        b32(quint32(w * h * 4 + maskStride * h));
        b32(0);
        b32(0);
        b32(0);
        b32(0);
        // Rows go bottom-up, as bitmaps store them, each pixel as blue, green, red, alpha.
        for (int y = h - 1; y >= 0; --y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const char bgra[4] = {char(qBlue(row[x])), char(qGreen(row[x])), char(qRed(row[x])),
                                      char(qAlpha(row[x]))};
                buffer.write(bgra, 4);
            }
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray mask(maskStride, '\0');
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                // A set bit, most significant first, marks a fully transparent pixel; partly
                // transparent pixels rely on their alpha alone.
                if (qAlpha(row[x]) == 0)
                    mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
            }
            buffer.write(mask);
        }
        bodies.push_back(body);
    }

    put16(0);
    put16(1);
    put16(quint16(images.size()));
    // The bodies start after the header and the directory: for the six sizes main passes, 6 + 16 *
    // 6 = 102.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int w = images[i].width(), h = images[i].height();
        // Width and height get one byte each, and sizes of 256 or more are written as 0; the two
        // zero bytes are the colour count and a reserved field.
        out.append(char(w >= 256 ? 0 : w)).append(char(h >= 256 ? 0 : h)).append('\0').append('\0');
        put16(1);
        put16(32);
        put32(quint32(bodies[i].size()));
        put32(offset);
        offset += quint32(bodies[i].size());
    }
    for (const QByteArray &body : bodies)
        out.append(body);
    return out;
}

bool save(const QString &folder, const QString &name, const QByteArray &data)
{
    // Returns false, after a message on standard error, if the file cannot be opened or not every
    // byte is written.
    QFile file(folder + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "brandart: cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// Encodes into memory first, so an encoding failure is reported apart from a write failure and
// leaves no file written; quality -1 keeps the format's default.
bool save(const QString &folder, const QString &name, const QImage &image, const char *format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) {
        std::fprintf(stderr, "brandart: cannot encode %s\n", qPrintable(name));
        return false;
    }
    return save(folder, name, data);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the image plug-ins (JPEG) are found through it
    // Exit code 2 for wrong usage, 1 if any picture failed, 0 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: brandart <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<QImage> sizes;
    // All six sizes go into the one icon file, smallest first.
    for (int size : {16, 24, 32, 48, 64, 128})
        sizes.push_back(programIcon(size));

    bool ok = save(folder, "program_icon.ico", iconFile(sizes));
    // save is called before && ok is tested, so one failure does not stop the remaining pictures
    // from being written.
    ok = save(folder, "app_logo.png", appLogo(), "PNG") && ok;
    ok = save(folder, "about_box.png", aboutBox(), "PNG") && ok;
    ok = save(folder, "alert_logo.png", alertLogo(), "PNG") && ok;
    ok = save(folder, "update_box.png", updateBanner(), "PNG") && ok;
    ok = save(folder, "img_tab_bg.bmp", tabCorner(), "BMP") && ok;
    ok = save(folder, "usr_prof_unknown.jpg", unknownProfile(), "JPG", 90) && ok;
    return ok ? 0 : 1;
}
