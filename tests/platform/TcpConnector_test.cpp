// Outgoing connections: by address and by name, to the next address when one refuses,
// every way an attempt fails, and an abort that silences it.
#include "platform/HostLookup.h"
#include "platform/TcpConnector.h"
#include "platform/TcpListener.h"
#include "platform/TcpStream.h"
#include "tests/support/FreePorts.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::HostLookup;
using platform::HostLookupResult;
using platform::SocketAddress;
using platform::TcpConnector;
using platform::TcpListener;
using platform::TcpStream;

// What a connector reported, in order.
struct Reports {
    // Records each signal in the order it arrives and keeps the failure code. The lambdas capture
    // this, so the object must stay in place while the connector can emit.
    explicit Reports(TcpConnector &connector)
    {
        QObject::connect(&connector, &TcpConnector::resolved, [this] { events.push_back("resolved"); });
        QObject::connect(&connector, &TcpConnector::connected, [this] { events.push_back("connected"); });
        QObject::connect(&connector, &TcpConnector::failed, [this](int code) {
            events.push_back("failed");
            error = code;
        });
    }
    bool waitForEnd()
    {
        // Runs the event loop for up to 30 seconds, until the last event is connected or failed,
        // the two ways an attempt ends.
        return QTest::qWaitFor(
            [&] { return !events.empty() && (events.back() == "connected" || events.back() == "failed"); }, 30000);
    }
    std::vector<std::string> events;
    std::optional<int> error;
};

// Every name resolves to 127.0.0.2 and then 127.0.0.1, so a listener on 127.0.0.1 alone
// refuses the first address.
HostLookupResult twoAddresses(const std::string &)
{
    HostLookupResult result;
    result.addresses = {*SocketAddress::fromText("127.0.0.2"), *SocketAddress::fromText("127.0.0.1")};
    return result;
}

TEST(TcpConnector, ConnectsByAddressAndByNameAndTheStreamCarriesData)
{
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0)) << listener.errorText();
    // The hosts cover a numeric address, a name left to the normal lookup, and a name answered by
    // the installed resolver, whose first address is refused.
    for (const char *host : {"127.0.0.1", "localhost", "to.be.resolved"}) {
        SCOPED_TRACE(host);
        if (std::string(host) == "to.be.resolved")
            HostLookup::setResolver(&twoAddresses);
        TcpConnector connector;
        Reports reports(connector);
        connector.connectToHost(host, listener.port());
        // No signal is emitted from inside connectToHost. Results arrive only through the event
        // loop.
        EXPECT_TRUE(reports.events.empty()); // never inside the call
        ASSERT_TRUE(reports.waitForEnd());
        // The resolver is cleared once the attempt has ended, so only the third host uses it.
        HostLookup::setResolver(nullptr);
        ASSERT_EQ(reports.events, (std::vector<std::string>{"resolved", "connected"})) << connector.errorText();
        std::unique_ptr<TcpStream> ours = connector.takeStream();
        ASSERT_TRUE(ours);
        EXPECT_FALSE(connector.isBusy());
        EXPECT_EQ(ours->peerAddress().text(), "127.0.0.1");

        std::unique_ptr<TcpStream> theirs;
        // The accepting side is polled until the listener hands out its end. Then one line goes
        // each way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (theirs = listener.nextPendingConnection()) != nullptr; }, 30000));
        ours->write("ping\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return theirs->canReadLine(); }, 30000));
        EXPECT_EQ(theirs->readLine(100), "ping\n");
        theirs->write("pong\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ours->canReadLine(); }, 30000));
        EXPECT_EQ(ours->readLine(100), "pong\n");
    }
}

TEST(TcpConnector, FailuresAreReportedWithTheirError)
{
    // A port expected to have no listener, so a connect to it is refused.
    const int closed = FreePortsBelowEphemeralRange();
    struct Case {
        const char *host;
        int port;
        std::vector<std::string> events;
        int error;
    };
    // Only the refused connection reaches resolved and carries an errno. A name that cannot
    // resolve, port 0 and a port above 65535 fail with no resolved and code 0.
    const Case cases[] = {
        {"127.0.0.1", closed, {"resolved", "failed"}, ECONNREFUSED},
        {"nothing.invalid", 1070, {"failed"}, 0},
        {"127.0.0.1", 0, {"failed"}, 0},
        {"127.0.0.1", 70000, {"failed"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        TcpConnector connector;
        Reports reports(connector);
        connector.connectToHost(c.host, c.port);
        EXPECT_TRUE(reports.events.empty());
        ASSERT_TRUE(reports.waitForEnd());
        EXPECT_EQ(reports.events, c.events);
        EXPECT_EQ(reports.error, c.error);
        // After any failure the connector has error text, holds no stream and is idle.
        EXPECT_FALSE(connector.errorText().empty());
        EXPECT_FALSE(connector.takeStream());
        EXPECT_FALSE(connector.isBusy());
    }
}

TEST(TcpConnector, AbortSilencesTheAttemptInEveryPhase)
{
    // A listener whose accept queue is full: the kernel drops further SYNs, so a connect
    // to it neither succeeds nor fails for a long time.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // The filler's nonblocking connect fills the zero-length queue. Polling for POLLOUT for up to
    // 5 seconds makes sure it completed before the connector tries.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(filler, reinterpret_cast<sockaddr *>(&address), length);
    pollfd wait{filler, POLLOUT, 0};
    ASSERT_EQ(::poll(&wait, 1, 5000), 1);

    TcpConnector connector;
    Reports reports(connector);
    connector.connectToHost("127.0.0.1", ntohs(address.sin_port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.events.empty(); }, 30000));
    // Only resolved has come, so the attempt is stuck connecting and the connector is busy.
    EXPECT_EQ(reports.events, std::vector<std::string>{"resolved"});
    EXPECT_TRUE(connector.isBusy());
    connector.abort(); // while connecting
    // Since nothing is emitted inside connectToHost, this new attempt is still looking up when
    // abort is called.
    connector.connectToHost("127.0.0.1", ntohs(address.sin_port));
    connector.abort(); // while looking up
    EXPECT_FALSE(connector.isBusy());
    // Twenty event loop turns give any leftover lookup or connect result a chance to be delivered;
    // none may appear after either abort.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(reports.events, std::vector<std::string>{"resolved"});
    ::close(filler);
    ::close(listener);
}

} // namespace
