#pragma once
// Colour values as the branding archive and the stored settings give them: one 32-bit
// number with red in the low byte, then green, then blue (the same TColor as the
// branding's colour texts, core/text/ColorNames.h). The panels take plain colours only.

#include "core/text/ColorNames.h"

#include <QColor>

#include <cstdint>

constexpr TColor kColorWhite = 0x00FFFFFF;

inline QColor toQColor(TColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

inline TColor fromQColor(const QColor &color)
{
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
           (static_cast<TColor>(color.blue()) << 16);
}
