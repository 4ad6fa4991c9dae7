#pragma once
// The main-loop boundary shared by the client and the update wizard: an application
// class whose notify catches what a handler throws, logs it and carries on, so one failed
// handler never ends the program. A template over the Qt application class, because the
// programs use QApplication (Qt Widgets) and this library links Qt Gui only.

#include <QEvent>
#include <QObject>

#include <exception>

// Logs one exception the main loop dropped; what is null when it was no std::exception.
void LogDroppedException(const char *what);

template <class QtApplication>
class GuardedApplication : public QtApplication {
public:
    using QtApplication::QtApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QtApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            ++m_dropped;
            LogDroppedException(error.what());
        } catch (...) {
            ++m_dropped;
            LogDroppedException(nullptr);
        }
        return false;
    }

    // How many exceptions the loop has dropped.
    int droppedExceptions() const { return m_dropped; }

private:
    int m_dropped = 0;
};
