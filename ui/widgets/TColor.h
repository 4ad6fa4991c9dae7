#pragma once
// Colour values of the panels: the TColor of the branding archive and the stored
// settings (red in the low byte). The panels take plain colours only; converting to and
// from Qt's colours is core/text/ColorNames.h.

#include "core/text/ColorNames.h"

constexpr TColor kColorWhite = 0x00FFFFFF;
