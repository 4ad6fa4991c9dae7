#pragma once
// The client's application object. An exception that reaches the main loop is dropped
// there (GuardedApplication); the end of the desktop session (SIGTERM, SIGHUP, or the
// session manager's end of session) is announced by sessionEnding, after which the main
// window quits without asking anything.

#include "core/runtime/GuardedApplication.h"

#include <QApplication>

class TZelvoApplication : public GuardedApplication<QApplication> {
    Q_OBJECT
public:
    TZelvoApplication(int &argc, char **argv);
    ~TZelvoApplication() override;

    // Announces the end of the session as a signal would (tests, session manager).
    void endSession();

signals:
    void sessionEnding();

private:
    bool m_ending = false;
};
