// Termination signals handed to the main loop; see TerminationSignals.h.
#include "core/runtime/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may use only this; -1 while no instance is active.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto number = static_cast<unsigned char>(signal);
        // Non-blocking: with the socket full an earlier signal is still unread, which
        // ends the loop all the same.
        [[maybe_unused]] const ssize_t n = ::send(fd, &number, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    int fds[2];
    if (g_writeFd.load() >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    g_writeFd.store(m_writeFd);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
    m_active = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_active)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    g_writeFd.store(-1);
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void TerminationSignals::onReadable()
{
    unsigned char buffer[64];
    ssize_t n;
    int signal = 0;
    while ((n = ::recv(m_readFd, buffer, sizeof buffer, 0)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && signal == 0)
            signal = buffer[0];
    // The handlers stay while the clean-up runs: a second signal must not cut it short.
    if (signal == 0 || m_ending)
        return;
    m_ending = true;
    if (m_onSignal)
        m_onSignal(signal);
}
