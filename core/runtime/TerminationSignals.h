#pragma once
// SIGTERM, SIGINT and SIGHUP handed to the main loop instead of killing the program, so
// that both programs end through their normal clean-up (the wizard puts originals back,
// the client saves its window and releases its lock). The signal handler only writes
// the signal's number to a socket pair; the main loop reads it and calls the handler once.

#include <QObject>

#include <csignal>
#include <functional>
#include <iterator>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    // onSignal runs on the main thread for the first signal only; the handlers stay in
    // place afterwards, so a second signal cannot cut the clean-up short.
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    // Puts back the handling the signals had before.
    ~TerminationSignals() override;

    // false when the handlers could not be set up (or another instance holds them).
    bool isActive() const { return m_active; }
    // The exit code for a signal: 128 + its number, as a shell reports a program that a
    // signal ended.
    static int exitCodeFor(int signal) { return 128 + signal; }

private:
    void onReadable();

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    int m_readFd = -1;
    int m_writeFd = -1;
    std::function<void(int)> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[std::size(kSignals)] = {};
    bool m_active = false;
    bool m_ending = false;
};
