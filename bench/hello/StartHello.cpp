// The smallest Qt Widgets program with a window: the reference the client's start is
// timed against. It shows one labelled window and, with the same probe as the client,
// ends after its first paint.
#include "ui/app/FirstPaintExit.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.resize(320, 200);
    FirstPaintExit::installOn(window);
    window.show();
    return app.exec();
}
