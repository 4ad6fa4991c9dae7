// Colour names and number forms of the branding settings; see ColorNames.h.
#include "core/text/ColorNames.h"

#include "core/text/NumberText.h"

#include "core/text/StrUtils.h"

#include <cstdio>

namespace {

// One entry of kColors: a name and its colour value.
struct NamedColor {
    const char *name;
    TColor value;
};

// A system colour: the flag marks the value, and ColorToQColor reads the index back from the low
// byte.
constexpr TColor sys(int index) { return kSystemColorFlag | index; }

// Every colour name; the first name of a value is its name.
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", sys(10)},
    {"clActiveCaption", sys(2)},
    {"clAppWorkSpace", sys(12)},
    {"clBackground", sys(1)},
    {"clBtnFace", sys(15)},
    {"clBtnHighlight", sys(20)},
    {"clBtnShadow", sys(16)},
    {"clBtnText", sys(18)},
    {"clCaptionText", sys(9)},
    {"clDefault", clDefault},
    {"clGradientActiveCaption", sys(27)},
    {"clGradientInactiveCaption", sys(28)},
    {"clGrayText", sys(17)},
    {"clHighlight", sys(13)},
    {"clHighlightText", sys(14)},
    {"clHotLight", sys(26)},
    {"clInactiveBorder", sys(11)},
    {"clInactiveCaption", sys(3)},
    {"clInactiveCaptionText", sys(19)},
    {"clInfoBk", sys(24)},
    {"clInfoText", sys(23)},
    {"clMenu", sys(4)},
    {"clMenuBar", sys(30)},
    {"clMenuHighlight", sys(29)},
    {"clMenuText", sys(7)},
    {"clNone", clNone},
    {"clScrollBar", sys(0)},
    {"cl3DDkShadow", sys(21)},
    {"cl3DLight", sys(22)},
    {"clWindow", sys(5)},
    {"clWindowFrame", sys(6)},
    {"clWindowText", sys(8)},
};

// The palette roles closest to the system colours; the rest fall back to the window colour.
QPalette::ColorRole roleOf(int index, QPalette::ColorGroup &group)
{
    // Every role comes from the Active group except clGrayText, which is the Disabled group's text
    // colour. An index with no case, such as clActiveCaption's 2, gives Window.
    group = QPalette::Active;
    switch (index) {
    case 5: return QPalette::Base; // clWindow
    case 7:
    case 8: return QPalette::WindowText; // clMenuText, clWindowText
    case 13:
    case 29: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Mid;                              // clBtnShadow
    case 17: group = QPalette::Disabled; return QPalette::Text; // clGrayText
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light; // clBtnHighlight
    case 21: return QPalette::Shadow;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;
    case 15: return QPalette::Button; // clBtnFace
    default: return QPalette::Window;
    }
}

} // namespace

std::optional<TColor> StringToColor(std::string_view text)
{
    // Names are matched after trimming, by SameText and in table order. Text that names no colour
    // goes to TextToInt, and its result, or nothing, is the answer.
    const std::string trimmed = TrimText(text);
    for (const NamedColor &color : kColors) {
        if (SameText(trimmed, color.name))
            return color.value;
    }
    return TextToInt(trimmed);
}

std::string ColorToString(TColor color)
{
    // The first entry with the value wins, so a value listed under two names always comes back as
    // the earlier name.
    for (const NamedColor &named : kColors) {
        if (named.value == color)
            return named.name;
    }
    char buffer[16];
    // A value with no name is written as "$" and eight hex digits: 0x123456 gives "$00123456".
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(color));
    return buffer;
}

bool IsSystemColor(TColor color) { return color < 0; }

QColor ColorToQColor(TColor color, const QPalette &palette)
{
    // A system colour becomes the palette's colour for its role, so it follows the theme: sys(5),
    // clWindow, gives the Active Base colour.
    if (IsSystemColor(color)) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = roleOf(color & 0xFF, group);
        return palette.color(group, role);
    }
    // clNone and clDefault have no colour of their own and give an invalid QColor.
    if (color == clNone || color == clDefault)
        return QColor();
    const uint32_t value = static_cast<uint32_t>(color);
    // The low byte is red, then green, then blue: 0x0000FF (clRed) gives QColor(255, 0, 0).
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TColor ColorFromQColor(const QColor &color)
{
    // Reverses that packing. Alpha is dropped, and the result is never negative, so it never reads
    // as a system colour.
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8)
           | (static_cast<TColor>(color.blue()) << 16);
}
