#pragma once
// Ends the update wizard's event loop on SIGTERM, SIGINT and SIGHUP instead of letting
// the signal kill it, so that the window's clean-up runs as when the user closes it and
// originals waiting in "~backup" go back into place. The signal handler only writes the
// signal's number to a socket pair; the main loop reads it and ends.

#include <QObject>

#include <csignal>
#include <iterator>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts back the handling the signals had before.
    ~TerminationSignals() override;

    // false when the handlers could not be set up (or another instance holds them).
    bool isActive() const { return m_active; }
    // The code the event loop ends with: 128 + the signal's number, as a shell reports
    // a program that a signal ended.
    static int exitCodeFor(int signal) { return 128 + signal; }

private:
    void onReadable();

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[std::size(kSignals)] = {};
    bool m_active = false;
    bool m_ending = false;
};
