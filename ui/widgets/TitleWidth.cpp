// Window widths that fit their titles; see TitleWidth.h.
#include "ui/widgets/TitleWidth.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace {

// Four buttons, each about as wide as the bar is high, and the margins around the title.
constexpr int kFrameButtons = 4;
constexpr int kButtonPadding = 8;

} // namespace

QFont TitleBarFont()
{
    // Desktops without a title font of their own answer with the general font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return font;
}

int TitleBarFrameWidth()
{
    const int height = QFontMetrics(TitleBarFont()).height();
    return kFrameButtons * (height + kButtonPadding) + 2 * height;
}

int TitleBarWidth(const QString &title)
{
    return QFontMetrics(TitleBarFont()).horizontalAdvance(title) + TitleBarFrameWidth();
}
