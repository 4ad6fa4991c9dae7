// Icons made on first use, and the client style whose standard icons are made that way.
#include "ui/app/ZelvoStyle.h"
#include "ui/widgets/DeferredIcon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fills every pixel of a 16x16 pixmap with one colour, so the centre pixel read by centre() always
// shows that colour.
QIcon solidIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// For a 16x16 pixmap this reads (8, 8), away from the edges.
QRgb centre(const QPixmap &pixmap) { return pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2); }

TEST(DeferredIcon, MadeOnceWhenFirstDrawnAndSharedByEveryCopy)
{
    int made = 0;
    // The counter is captured by reference, so the test can see how often the factory ran; it must
    // stay 0 until a picture is asked for.
    const QIcon icon = DeferredIcon([&made] {
        ++made;
        return solidIcon(Qt::red);
    });
    // Handing it out, copying it and asking whether it is there make nothing.
    QIcon copy = icon;
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(copy.isNull());
    EXPECT_EQ(made, 0);

    // Pixmaps from both the copy and the original, plus availableSizes and paint, still leave the
    // count at 1, so every copy uses the one made icon.
    EXPECT_EQ(centre(copy.pixmap(16, 16)), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(icon.pixmap(16, 16)), QColor(Qt::red).rgb());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Painted into (2, 2)-(17, 17) of the white 20x20 canvas, so (10, 10) lies inside the icon and
    // must be red.
    icon.paint(&painter, QRect(2, 2, 16, 16));
    painter.end();
    EXPECT_EQ(canvas.pixel(10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(made, 1);
}

TEST(DeferredIcon, APictureAddedToACopyStaysWithThatCopy)
{
    const QIcon icon = DeferredIcon([] { return solidIcon(Qt::red); });
    QIcon copy = icon;
    QPixmap big(32, 32);
    big.fill(Qt::blue);
    // QIcon is implicitly shared, so adding a pixmap detaches the copy; the original must keep
    // giving red at 32x32.
    copy.addPixmap(big);
    EXPECT_EQ(centre(copy.pixmap(32, 32)), QColor(Qt::blue).rgb());
    EXPECT_EQ(centre(icon.pixmap(32, 32)), QColor(Qt::red).rgb());
}

TEST(ZelvoStyle, StandardIconsAreThoseOfTheWrappedStyle)
{
    TZelvoStyle style;
    // A fresh instance of the application's current style, created by name, gives the reference
    // icons to compare against.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
    ASSERT_TRUE(plain);
    for (QStyle::StandardPixmap which :
         {QStyle::SP_DialogCancelButton, QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ArrowDown}) {
        const QIcon deferred = style.standardIcon(which);
        EXPECT_FALSE(deferred.isNull()) << which;
        // Compared as QImage, so the pixel data must match exactly and not just the sizes.
        EXPECT_EQ(deferred.pixmap(16, 16).toImage(), plain->standardIcon(which).pixmap(16, 16).toImage()) << which;
    }
}

} // namespace
