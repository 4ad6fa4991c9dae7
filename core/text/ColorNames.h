#pragma once
// Colour values and their texts in the branding and stored settings: the colour names
// (clBtnFace, clRed, ...) and number forms (decimal, "$" or "0x" hexadecimal), and the one
// conversion to and from Qt colours. A colour value holds red in the low byte; system
// colours are 0xFF000000 plus the system colour index, and any negative value is read as
// a system colour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QPalette>

using TColor = int32_t;

constexpr TColor kSystemColorFlag = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = kSystemColorFlag | 15;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A colour name (any letter case) or a number; nothing when the text is neither.
std::optional<TColor> StringToColor(std::string_view text);
// The colour's name when it has one, else "$" and eight hexadecimal digits.
std::string ColorToString(TColor color);

bool IsSystemColor(TColor color);
// The colour as Qt shows it: system colours come from the palette, clNone and clDefault
// give an invalid colour (the caller keeps its own).
QColor ColorToQColor(TColor color, const QPalette &palette = QPalette());
// A Qt colour as a plain colour value (its alpha is dropped).
TColor ColorFromQColor(const QColor &color);
