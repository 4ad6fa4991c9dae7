// The client's application object; see ZelvoApplication.h.
#include "ui/app/ZelvoApplication.h"

#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to a descriptor; the main loop reads the other end.
int g_signalFds[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

} // namespace

TZelvoApplication::TZelvoApplication(int &argc, char **argv) : GuardedApplication<QApplication>(argc, argv)
{
    if (g_signalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) == 0) {
        m_signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this, &TZelvoApplication::onSignalPipe);
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signal, &action, nullptr);
    }
    // The session manager ends the session: no question, no saving, as for SIGTERM.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { endSession(); });
}

TZelvoApplication::~TZelvoApplication()
{
    if (m_signalNotifier) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signal, &action, nullptr);
        delete m_signalNotifier;
        ::close(g_signalFds[0]);
        ::close(g_signalFds[1]);
        g_signalFds[0] = g_signalFds[1] = -1;
    }
}

void TZelvoApplication::endSession()
{
    if (m_ending)
        return;
    m_ending = true;
    emit sessionEnding();
}

void TZelvoApplication::onSignalPipe()
{
    char bytes[16];
    while (::read(g_signalFds[1], bytes, sizeof bytes) > 0) {
    }
    endSession();
}
