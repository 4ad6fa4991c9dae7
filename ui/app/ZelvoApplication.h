#pragma once
// The client's application object. An exception that reaches the main loop is dropped
// there, so one failed handler never ends the program; and the end of the desktop
// session (SIGTERM, SIGHUP, or the session manager's end of session) is announced by
// sessionEnding, after which the main window quits without asking anything.

#include <QApplication>

class QSocketNotifier;

class TZelvoApplication : public QApplication {
    Q_OBJECT
public:
    TZelvoApplication(int &argc, char **argv);
    ~TZelvoApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // How many exceptions the loop has dropped.
    int droppedExceptions() const { return m_dropped; }
    // Announces the end of the session as a signal would (tests, session manager).
    void endSession();

signals:
    void sessionEnding();

private:
    void onSignalPipe();

    QSocketNotifier *m_signalNotifier = nullptr;
    int m_dropped = 0;
    bool m_ending = false;
};
