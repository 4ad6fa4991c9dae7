#pragma once
// The clipboard and window raising, over Qt's desktop integration (needs a
// QGuiApplication). Texts are Latin-1, as everywhere in the client.

#include <string>

class QWindow;

namespace platform {

// Replaces the clipboard's content with the plain text.
void setClipboardText(const std::string &text);
// The clipboard's plain text as Latin-1 (characters outside it become "?"); empty when
// it holds none.
std::string clipboardText();

// Shows the window normally when it is minimised or hidden, raises it and asks the window
// manager to activate it; false when there is no window. Window managers may refuse
// focus stealing, as they should; the window is then at least raised and marked urgent.
bool forceForegroundWindow(QWindow *window);

} // namespace platform
