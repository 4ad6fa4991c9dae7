#pragma once
// How wide a window must be for its title to show whole. The window manager draws the
// frame, not we: the title is measured in the desktop's title font, in bold as the common
// window managers draw it, beside room for the frame's buttons (window icon, minimise,
// maximise, close) and the margins around the title.

#include <QFont>

class QString;

// The desktop's title font, in bold.
QFont TitleBarFont();
// What the frame's buttons and margins take of the title bar's width.
int TitleBarFrameWidth();
// The window width at which title shows whole.
int TitleBarWidth(const QString &title);
