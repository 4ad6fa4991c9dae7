#pragma once
// The main-loop boundary shared by the client and the update wizard: an application
// class whose notify catches what a handler throws, logs it and carries on, so one failed
// handler never ends the program. A template over the Qt application class, because the
// programs use QApplication (Qt Widgets) and this library links Qt Gui only.

#include "core/runtime/FaultGuard.h"

#include <QEvent>
#include <QObject>

template <class QtApplication>
class GuardedApplication : public QtApplication {
public:
    using QtApplication::QtApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        bool result = false;
        if (!RunGuarded("main loop", [&] { result = QtApplication::notify(receiver, event); }))
            ++m_dropped;
        return result;
    }

    // How many exceptions the loop has dropped.
    int droppedExceptions() const { return m_dropped; }

private:
    int m_dropped = 0;
};
