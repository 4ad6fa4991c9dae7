// Gradient and bitmap panels, checked pixel by pixel.
#include "ui/widgets/ArtPanel.h"
#include "ui/widgets/KPanelMvGrad.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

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

// A mouse event as the window system would deliver it to the panel: the position in
// the panel and on the screen.
void sendMouse(TKPanelMvGrad &panel, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(local), QPointF(panel.mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&panel, &event);
}

// The outline of a drag: a rubber band in the moved widget's parent, or one of its own
// on the screen for a window.
QWidget *dragOutline()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->objectName() == QStringLiteral("dragOutline") && widget->isVisible())
            return widget;
    return nullptr;
}

// A panel at (10, 10) in a box at (50, 40) in a window: a left-button drag by (20, 15)
// shows where the moved widget would go and moves it there on release.
TEST(GradientPanel, DraggingMovesWhatMoveWhoNames)
{
    enum class Moved { Nothing, Panel, Box, Window };
    struct Case {
        const char *name;
        TWhoToMove who;
        bool inWindow; // the panel sits straight in the window, not in the box
        Qt::MouseButton button;
        QPoint moveBy;
        bool outline; // one shows while the button is down
        Moved moved;
    };
    const QPoint by(20, 15);
    const Case cases[] = {
        {"nothing to move", TWhoToMove::mwNone, false, Qt::LeftButton, by, false, Moved::Nothing},
        {"the panel", TWhoToMove::mwSelf, false, Qt::LeftButton, by, true, Moved::Panel},
        {"its parent", TWhoToMove::mwParent, false, Qt::LeftButton, by, true, Moved::Box},
        {"its window", TWhoToMove::mwParent, true, Qt::LeftButton, by, true, Moved::Window},
        {"the right button", TWhoToMove::mwSelf, false, Qt::RightButton, by, false, Moved::Nothing},
        {"no movement", TWhoToMove::mwSelf, false, Qt::LeftButton, {}, true, Moved::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(200, 100, 300, 200);
        auto *box = new QWidget(&window);
        box->setGeometry(50, 40, 200, 120);
        auto *panel = new TKPanelMvGrad(c.inWindow ? &window : box);
        panel->setGeometry(10, 10, 100, 30);
        panel->SetMoveWho(c.who);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A window moves by its frame, which the platform may put around it.
        const QPoint panelAt = panel->pos(), boxAt = box->pos(), windowAt = window.pos();
        const QRect moving = c.moved == Moved::Window        ? window.frameGeometry()
                             : c.who == TWhoToMove::mwParent ? box->geometry()
                                                             : panel->geometry();

        sendMouse(*panel, QEvent::MouseButtonPress, {5, 5}, c.button, c.button);
        sendMouse(*panel, QEvent::MouseMove, QPoint(5, 5) + c.moveBy / 2, Qt::NoButton, c.button);
        sendMouse(*panel, QEvent::MouseMove, QPoint(5, 5) + c.moveBy, Qt::NoButton, c.button);
        QWidget *outline = dragOutline();
        if (!c.outline) {
            EXPECT_EQ(outline, nullptr);
        } else {
            ASSERT_NE(outline, nullptr);
            EXPECT_EQ(outline->geometry(), moving.translated(c.moveBy));
            EXPECT_EQ(outline->isWindow(), c.moved == Moved::Window);
        }
        // Nothing moves before the button is let go.
        EXPECT_EQ(panel->pos(), panelAt);
        EXPECT_EQ(box->pos(), boxAt);
        EXPECT_EQ(window.pos(), windowAt);
        sendMouse(*panel, QEvent::MouseButtonRelease, QPoint(5, 5) + c.moveBy, c.button, Qt::NoButton);
        EXPECT_EQ(dragOutline(), nullptr);
        EXPECT_EQ(panel->pos(), panelAt + (c.moved == Moved::Panel ? by : QPoint()));
        EXPECT_EQ(box->pos(), boxAt + (c.moved == Moved::Box ? by : QPoint()));
        EXPECT_EQ(window.pos(), windowAt + (c.moved == Moved::Window ? by : QPoint()));
    }
}

// Hidden in the middle of a drag, the panel gets no release: the drag ends, moving nothing.
TEST(GradientPanel, ADragEndsWhenThePanelIsHidden)
{
    QWidget window;
    window.resize(300, 200);
    auto *panel = new TKPanelMvGrad(&window);
    panel->setGeometry(10, 10, 100, 30);
    panel->SetMoveWho(TWhoToMove::mwSelf);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sendMouse(*panel, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(*panel, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::LeftButton);
    ASSERT_NE(dragOutline(), nullptr);
    panel->hide();
    EXPECT_EQ(dragOutline(), nullptr);
    panel->show();
    sendMouse(*panel, QEvent::MouseButtonRelease, {40, 40}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(panel->pos(), QPoint(10, 10));
}

} // namespace
