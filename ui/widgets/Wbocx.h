#pragma once
// Stand-in for the skinning control of the main window. The client never loads a skin
// library or skin file: the branding archive still names a skin, and the window keeps
// that name, but the only thing the rest of the client asks of the control is the pair
// of colours its header gradients run between.

#include "ui/widgets/TColor.h"

#include <string>

class TWbocx {
public:
    // Colour numbers the forms ask for: the begin and the end of a header gradient.
    static constexpr int kHeaderBeginColor = 15;
    static constexpr int kHeaderEndColor = 20;

    // Remembers the branding's skin name; nothing is loaded.
    void SetupSkin(const std::string &skinName) { m_skinName = skinName; }
    const std::string &SkinName() const { return m_skinName; }

    // White for the begin colour, light grey E8 E8 E8 for the end colour, so the
    // gradient headers keep their look; any other number gives white.
    static TColor Color(int number) { return number == kHeaderEndColor ? TColor(0x00E8E8E8) : kColorWhite; }

private:
    std::string m_skinName;
};
