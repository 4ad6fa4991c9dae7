// Clipboard and window raising; see Desktop.h.
#include "platform/Desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QWindow>

namespace platform {

void setClipboardText(const std::string &text)
{
    // Without a running application there is no clipboard, and the text is silently dropped.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromLatin1(text));
}

std::string clipboardText()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toLatin1().toStdString() : std::string();
}

bool forceForegroundWindow(QWindow *window)
{
    if (!window)
        return false;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->requestActivate();
    if (!window->isActive())
        window->alert(0);
    return true;
}

} // namespace platform
