#pragma once
// Ends the process right after a window's first paint when the environment asks for it
// ("ZELVO_EXIT_AFTER_FIRST_PAINT" set to anything), so that start-up can be timed from
// outside as a whole process. Header only and Qt Widgets only: the start benchmark's
// minimal reference program uses the same probe as the client.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

inline constexpr const char *kExitAfterFirstPaintVariable = "ZELVO_EXIT_AFTER_FIRST_PAINT";

class FirstPaintExit final : public QObject {
public:
    explicit FirstPaintExit(QObject *parent) : QObject(parent) {}

    // Watches the window when the variable is set; otherwise does nothing.
    static void installOn(QWidget &window)
    {
        if (std::getenv(kExitAfterFirstPaintVariable))
            window.installEventFilter(new FirstPaintExit(&window));
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // The paint and its flush to the screen finish before the posted call runs.
            // Leaving without the teardown keeps the figure to the start alone.
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};
