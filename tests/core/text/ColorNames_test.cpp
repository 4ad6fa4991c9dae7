// Colour names, number forms and the conversion to and from Qt colours.
#include "core/text/ColorNames.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorNames, NamesAndNumberForms)
{
    const struct {
        const char *text;
        std::optional<TColor> color;
    } cases[] = {
        {"clBtnFace", clBtnFace},   {"CLBTNFACE", clBtnFace}, // names match in any case
        {"clRed", 0x0000FF},                                  // red lives in the low byte
        {"clNavy", 0x800000},       {"clWindow", TColor(0xFF000005)},
        {"clNone", clNone},         {"16777215", 0xFFFFFF},
        {"$00FF8000", 0xFF8000},    {"0x0000ff", 0x0000FF},
        {" $FF00000F ", clBtnFace}, // blanks around are ignored
        {"-16777201", clBtnFace},   // the same system colour written in decimal
        {"clBtnFac", std::nullopt}, {"red", std::nullopt},
        {"#FF0000", std::nullopt},  {"$123456789", std::nullopt}, // more than 32 bits
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;

    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
    EXPECT_EQ(StringToColor(ColorToString(0x123456)), 0x123456);
}

TEST(ColorNames, QtColours)
{
    EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(0x804020), QColor(0x20, 0x40, 0x80));
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_EQ(ColorFromQColor(QColor(0x20, 0x40, 0x80)), 0x804020);
    EXPECT_EQ(ColorFromQColor(ColorToQColor(0x00FF8000)), 0x00FF8000);

    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(clBtnFace, palette), QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(*StringToColor("clWindow"), palette), QColor(4, 5, 6));
}

} // namespace
