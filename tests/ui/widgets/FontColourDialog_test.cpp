// The font dialog with a colour choice: the sizes it is given only, the style and colour
// it starts with, a click on a colour, and the sample following what is chosen; a picture
// of the dialog lands in the build folder.
#include "ui/widgets/FontColourDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

FontDialogTexts fontTexts()
{
    return {"Font", "Font:", "Font style:", "Size:", "Colour:", "Sample", "Regular", "Italic", "Bold", "Bold Italic"};
}

TEST(FontColourDialog, OffersTheGivenSizesAndStartsFromTheFontItIsGiven)
{
    const FontChoice start{QStringLiteral("DejaVu Sans"), 13, true, false, QColor(0x80, 0x00, 0x00)};
    TFontColourDialog dialog(nullptr, fontTexts(), start, {8, 9, 10, 11, 12, 13, 14});
    QStringList sizes;
    for (int i = 0; i < dialog.SizeList().count(); ++i)
        sizes << dialog.SizeList().item(i)->text();
    EXPECT_EQ(sizes, (QStringList{"8", "9", "10", "11", "12", "13", "14"}));
    const FontChoice choice = dialog.Choice();
    EXPECT_EQ(choice.family, dialog.FamilyBox().currentFont().family());
    EXPECT_EQ(choice.pointSize, 13);
    EXPECT_TRUE(choice.bold);
    EXPECT_FALSE(choice.italic);
    EXPECT_EQ(choice.colour, QColor(0x80, 0x00, 0x00));
    EXPECT_EQ(dialog.ColourButtons().size(), 16u) << "maroon is one of the sixteen";
    EXPECT_EQ(dialog.windowTitle(), "Font");

    // A size outside the list starts at the nearest one; a colour of its own gets a button.
    TFontColourDialog other(nullptr, fontTexts(), {QStringLiteral("DejaVu Sans"), 30, false, true, QColor(1, 2, 3)},
                            {8, 9, 10, 11, 12, 13, 14});
    EXPECT_EQ(other.Choice().pointSize, 14);
    EXPECT_TRUE(other.Choice().italic);
    ASSERT_EQ(other.ColourButtons().size(), 17u);
    EXPECT_TRUE(other.ColourButtons().back()->isChecked());
    EXPECT_EQ(other.Choice().colour, QColor(1, 2, 3));
}

TEST(FontColourDialog, TheChosenColourStyleAndSizeShowInTheSample)
{
    TFontColourDialog dialog(nullptr, fontTexts(), {QStringLiteral("DejaVu Sans"), 10, false, false, Qt::black},
                             {8, 9, 10, 11, 12, 13, 14});
    dialog.show();
    QAbstractButton *navy = dialog.findChild<QAbstractButton *>(QStringLiteral("colour_000080"));
    ASSERT_NE(navy, nullptr);
    QTest::mouseClick(navy, Qt::LeftButton);
    dialog.StyleList().setCurrentRow(3);
    dialog.SizeList().setCurrentRow(4);
    const FontChoice choice = dialog.Choice();
    EXPECT_EQ(choice.colour, QColor(0x00, 0x00, 0x80));
    EXPECT_TRUE(choice.bold);
    EXPECT_TRUE(choice.italic);
    EXPECT_EQ(choice.pointSize, 12);
    EXPECT_EQ(dialog.Sample().palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x80));
    EXPECT_TRUE(dialog.Sample().font().bold());
    EXPECT_TRUE(dialog.Sample().font().italic());
    EXPECT_EQ(dialog.Sample().font().pointSize(), 12);
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/font-dialog.png"), "PNG"));
}

} // namespace
