// The chat window's participant list: rows by UID, selection, typing marks and the
// painted bands of a row.
#include "ui/widgets/ZelvoChatSession.h"
#include "ui/widgets/ZelvoUserPanel.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

std::vector<QPixmap> statusPictures(int count)
{
    std::vector<QPixmap> pictures;
    for (int i = 0; i < count; ++i) {
        QPixmap picture(24, 24);
        picture.fill(QColor(i * 40, 0, 0));
        pictures.push_back(picture);
    }
    return pictures;
}

TEST(ZelvoChatSession, RowsByUid)
{
    TZelvoChatSession list;
    list.SetStatusImages(statusPictures(3));
    list.resize(200, 300);
    EXPECT_TRUE(list.AddUser(5, 30, 1, 1, QStringLiteral("ann")));
    EXPECT_FALSE(list.AddUser(5, 31, 2, 2, QStringLiteral("other")));
    EXPECT_TRUE(list.AddUser(6, 30, 1, 2, QStringLiteral("bo")));
    EXPECT_TRUE(list.AddUser(7, 30, 1, 0, QStringLiteral("cy")));
    EXPECT_TRUE(list.AddUser(8, 30, 1, 1, QStringLiteral("di")));
    list.show();
    // Lets the show and layout events run so each row has its final position before y() is read
    // below.
    QCoreApplication::processEvents();
    ASSERT_EQ(list.Rows().size(), 4u);
    EXPECT_EQ(list.GetUsername(5), QStringLiteral("ann"));
    // A UID that was never added yields a null QString, not a failure.
    EXPECT_EQ(list.GetUsername(9), QString());
    // Top to bottom in the order of adding.
    for (size_t i = 1; i < list.Rows().size(); ++i)
        EXPECT_EQ(list.Rows()[i]->y(), list.Rows()[i - 1]->y() + TZelvoUserPanel::kRowHeight);

    // A status equal to the number of pictures shows none; a known one shows its picture.
    list.SetUserStatus(6, 3);
    // With three pictures the valid statuses are 0 to 2, so status 3 leaves the row with a null
    // picture.
    EXPECT_TRUE(list.FindPanel(6)->StatImg().isNull());
    list.SetUserStatus(6, 2);
    // Status 2 picks the third picture, whose red is 2 times 40 = 80.
    EXPECT_EQ(list.FindPanel(6)->StatImg().toImage().pixelColor(0, 0), QColor(80, 0, 0));

    list.SetUserTyping(7, true);
    EXPECT_EQ(list.FindPanel(7)->TypingText(), QStringLiteral("Typing..."));
    list.SetUserTyping(7, false);
    EXPECT_EQ(list.FindPanel(7)->TypingText(), QString());

    EXPECT_TRUE(list.RemoveUser(6));
    // Removing a UID that is already gone returns false and changes nothing, so the four rows
    // minus one leave three.
    EXPECT_FALSE(list.RemoveUser(6));
    EXPECT_EQ(list.Rows().size(), 3u);
}

TEST(ZelvoChatSession, Selection)
{
    TZelvoChatSession list;
    list.AddUser(5, 30, 1, 1, QStringLiteral("ann"));
    list.AddUser(6, 30, 1, 1, QStringLiteral("bo"));
    list.show();
    list.Select(6);
    EXPECT_TRUE(list.FindPanel(6)->Selected());
    // Select(-1) clears the mark on every row.
    list.Select(-1);
    EXPECT_FALSE(list.FindPanel(5)->Selected());
    EXPECT_FALSE(list.FindPanel(6)->Selected());

    // Hidden selection: a click selects nothing; showing it again brings back the one chosen.
    list.Select(5);
    list.SetHideSelection(true);
    EXPECT_FALSE(list.FindPanel(5)->Selected());
    // A real left click on row 6 while hidden must neither mark it nor replace the remembered
    // selection.
    QTest::mouseClick(list.FindPanel(6), Qt::LeftButton);
    EXPECT_FALSE(list.FindPanel(6)->Selected());
    list.SetHideSelection(false);
    EXPECT_TRUE(list.FindPanel(5)->Selected());
    EXPECT_EQ(list.SelectedPanel(), list.FindPanel(5));
}

TEST(ZelvoUserPanel, BandsAndFrame)
{
    struct Case {
        bool typing;
        int y;
        QColor colour;
    } cases[] = {
        // y 1 is band 10, y 34 band 245 of 256 over 36 rows.
        {false, 1, QColor(241, 241, 241)},
        {false, 34, QColor(216, 216, 216)},
        {true, 1, QColor(254, 233, 185)},
        {true, 34, QColor(254, 211, 110)},
    };
    for (const Case &c : cases) {
        QImage image(100, 36, QImage::Format_RGB32);
        // The two flags are typing and selected; each case paints a fresh unselected panel and
        // samples the middle column, x 50, at the row the case names.
        PaintUserPanel(image, c.typing, false);
        EXPECT_EQ(image.pixelColor(50, c.y), c.colour) << c.typing << " " << c.y;
    }
    QImage selected(100, 36, QImage::Format_RGB32);
    PaintUserPanel(selected, false, true);
    const QColor black(0, 0, 0);
    // The selected frame is dotted and inset by two pixels: x 2 and x 4 on row 2 are black while x
    // 3 between them is not, the left edge runs down at x 2, the right edge sits at x 97 of the
    // 100 wide image, and the inside at (50, 10) keeps its band colour.
    EXPECT_EQ(selected.pixelColor(2, 2), black);
    EXPECT_NE(selected.pixelColor(3, 2), black);
    EXPECT_EQ(selected.pixelColor(4, 2), black);
    EXPECT_EQ(selected.pixelColor(2, 4), black);
    EXPECT_EQ(selected.pixelColor(97, 2), black);
    EXPECT_NE(selected.pixelColor(50, 10), black);
}

} // namespace
