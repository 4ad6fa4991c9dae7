// Gradient and bitmap panels, checked pixel by pixel.
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/KPanelMvGrad.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr TColor kLightGrey = 15263976; // E8 E8 E8

QImage render(QWidget &widget)
{
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

TEST(GradientStepColor, EndpointsAndRounding)
{
    EXPECT_EQ(GradientStepColor(kColorWhite, kLightGrey, 0, 255), kColorWhite);
    EXPECT_EQ(GradientStepColor(kColorWhite, kLightGrey, 255, 255), kLightGrey);
    // 255 - 23 * 128 / 255 = 255 - 11.55: rounds to 243.
    EXPECT_EQ(GradientStepColor(kColorWhite, kLightGrey, 128, 255) & 0xFF, 243);
    // Each byte on its own: red up, blue down.
    EXPECT_EQ(GradientStepColor(0x00FF0000, 0x000000FF, 255, 255), 0x000000FF);
    EXPECT_EQ(GradientStepColor(0x00FF0000, 0x000000FF, 0, 0), 0x00FF0000); // no steps
}

TEST(GradientPanel, VerticalWhiteToLightGrey)
{
    TKPanelMvGrad panel;
    panel.SetBevels(TBevelCut::bvNone, TBevelCut::bvNone, 0);
    panel.SetBeginColor(kColorWhite);
    panel.SetEndColor(kLightGrey);
    panel.resize(40, 100);
    const QImage image = render(panel);
    EXPECT_EQ(image.pixelColor(5, 0), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(5, 99), QColor(0xE8, 0xE8, 0xE8));
    // Rows never get lighter going down, and the middle is in between.
    for (int y = 1; y < 100; ++y)
        ASSERT_LE(image.pixelColor(5, y).red(), image.pixelColor(5, y - 1).red()) << y;
    EXPECT_GT(image.pixelColor(5, 50).red(), 0xE8);
    EXPECT_LT(image.pixelColor(5, 50).red(), 0xFF);
}

TEST(GradientPanel, CentreStylesReachEndColourInTheMiddle)
{
    QImage image(21, 11, QImage::Format_RGB32);
    PaintGradient(image, 0x00000000, 0x00FFFFFF, TGradientStyle::gsVerticalCenter, 0);
    EXPECT_EQ(image.pixelColor(3, 0), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(3, 10), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(3, 5), QColor(255, 255, 255));
    PaintGradient(image, 0x00000000, 0x00FFFFFF, TGradientStyle::gsHorizontalCenter, 0);
    EXPECT_EQ(image.pixelColor(0, 3), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(10, 3), QColor(255, 255, 255));
    PaintGradient(image, 0x00000000, 0x00FFFFFF, TGradientStyle::gsNone, 0x000000FF);
    EXPECT_EQ(image.pixelColor(7, 7), QColor(255, 0, 0));
}

TEST(GradientPanel, RaisedBevelHasHighlightTopLeft)
{
    TKPanelMvGrad panel;
    panel.SetGradientStyle(TGradientStyle::gsNone);
    panel.SetColor(0x00808080);
    panel.SetBevels(TBevelCut::bvRaised, TBevelCut::bvNone, 2);
    panel.resize(30, 20);
    const QImage image = render(panel);
    const QRgb highlight = panel.palette().color(QPalette::Light).rgb();
    const QRgb shadow = panel.palette().color(QPalette::Dark).rgb();
    ASSERT_NE(highlight, shadow);
    EXPECT_EQ(image.pixel(0, 10), highlight);
    EXPECT_EQ(image.pixel(1, 10), highlight);
    EXPECT_EQ(image.pixel(15, 0), highlight);
    EXPECT_EQ(image.pixel(29, 10), shadow);
    EXPECT_EQ(image.pixel(28, 10), shadow);
    EXPECT_EQ(image.pixel(15, 19), shadow);
    EXPECT_EQ(image.pixel(15, 10), qRgb(0x80, 0x80, 0x80));
}

TEST(ArtPanel, CornerPictureSitsInsideOnePixelMarginWithTransparency)
{
    TArtPanel panel;
    panel.SetBevels(TBevelCut::bvNone, TBevelCut::bvNone, 0);
    panel.SetColor(16511726); // EE F2 FB
    panel.resize(100, 50);

    QImage corner(10, 10, QImage::Format_RGB32);
    corner.fill(QColor(0, 255, 0)); // its bottom-left pixel's colour is the see-through one
    QPainter(&corner).fillRect(QRect(2, 2, 4, 4), QColor(255, 0, 0));
    panel.SetEdgeBottomRight(corner);

    QImage image = render(panel);
    const QColor background(0xEE, 0xF2, 0xFB);
    EXPECT_EQ(image.pixelColor(89 + 3, 39 + 3), QColor(255, 0, 0)); // the red square
    EXPECT_EQ(image.pixelColor(89, 39), background);                // green left out
    EXPECT_EQ(image.pixelColor(89 + 1, 39 + 1), background);

    panel.SetEdgesTransparent(false);
    image = render(panel);
    EXPECT_EQ(image.pixelColor(89, 39), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(98, 48), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(99, 49), background); // the one-pixel margin
    EXPECT_EQ(image.pixelColor(88, 39), background);
}

} // namespace
