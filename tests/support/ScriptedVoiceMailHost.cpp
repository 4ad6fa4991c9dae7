// The scripted voice-mail host; see ScriptedVoiceMailHost.h.
#include "tests/support/ScriptedVoiceMailHost.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ScriptedVoiceMailHost::ScriptedVoiceMailHost(std::vector<std::string> pieces, bool silent, int gapMs)
    : m_pieces(std::move(pieces)), m_silent(silent), m_gapMs(gapMs)
{
    // A zeroed address leaves sin_port 0, so bind takes a free port, which getsockname reads back.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_listen, 1);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once m_port and the listening socket are ready for serve().
    m_thread = std::thread([this] { serve(); });
}

ScriptedVoiceMailHost::~ScriptedVoiceMailHost()
{
    // m_ending is set first so a serve() past accept stops at its next check; shutting down the
    // listening socket ends an accept still waiting, so serve() returns at fd < 0.
    m_ending = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
}

std::string ScriptedVoiceMailHost::request() const
{
    std::lock_guard lock(m_mutex);
    return m_request;
}

void ScriptedVoiceMailHost::serve()
{
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    ++m_connections;
    // Reads exactly 9 bytes, or fewer if the client closes or fails first; request() then holds
    // what came.
    char buffer[9];
    size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    {
        std::lock_guard lock(m_mutex);
        m_request.assign(buffer, got);
    }
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        // Every piece but the first waits gapMs in 5 ms steps, checking m_ending: gapMs 12 sleeps
        // at waited 0, 5 and 10, about 15 ms.
        for (int waited = 0; i > 0 && waited < m_gapMs && !m_ending; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // MSG_NOSIGNAL makes a send to a closed client return an error instead of raising SIGPIPE.
        if (m_ending || ::send(fd, m_pieces[i].data(), m_pieces[i].size(), MSG_NOSIGNAL) < 0)
            break; // the client gave up
    }
    if (m_silent) {
        char ignored;
        ::recv(fd, &ignored, 1, 0); // until the client closes
    }
    ::close(fd);
}

std::string VoiceMailHeader(uint32_t size)
{
    // Byte 0 is 2, bytes 1-4 stay zero and bytes 5-8 hold size, most significant first: size 4
    // gives 00 00 00 04, 0x01020304 gives 01 02 03 04.
    std::string header(9, '\0');
    header[0] = 2;
    for (int i = 0; i < 4; ++i)
        header[5 + i] = static_cast<char>(size >> (24 - 8 * i));
    return header;
}
