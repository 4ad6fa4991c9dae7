// The voice-mail download against a scripted host on 127.0.0.1: the request bytes, whole
// and piecewise answers, and every way a download can fail without leaving a file.
#include "core/text/StrUtils.h"
#include "core/voicemail/VoiceMailDownload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Accepts one connection, records the 9 request bytes, then sends its pieces in turn
// (waiting for nothing between them) and closes, or with silent set keeps the line open
// until the test ends.
class VmScriptedHost {
public:
    VmScriptedHost(std::vector<std::string> pieces, bool silent) : m_pieces(std::move(pieces)), m_silent(silent)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~VmScriptedHost()
    {
        m_end = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    std::string request() const { return m_request; }

private:
    void serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        char buffer[9];
        size_t got = 0;
        while (got < sizeof buffer) {
            const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        m_request.assign(buffer, got);
        for (const std::string &piece : m_pieces)
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (m_silent) {
            char ignored;
            ::recv(fd, &ignored, 1, 0); // until the client closes
        }
        ::close(fd);
    }

    std::vector<std::string> m_pieces;
    bool m_silent;
    int m_listen = -1;
    int m_port = 0;
    std::string m_request;
    std::atomic<bool> m_end{false};
    std::thread m_thread;
};

std::string vmHeader(uint32_t size)
{
    std::string header(9, '\0');
    header[0] = 2;
    for (int i = 0; i < 4; ++i)
        header[5 + i] = static_cast<char>(size >> (24 - 8 * i));
    return header;
}

struct VmOutcome {
    std::optional<TVoiceMailDownload::Result> result;
    uint32_t size = 0;
};

VmOutcome vmRun(TVoiceMailDownload &download, int port, const std::string &target)
{
    VmOutcome outcome;
    download.OnSize = [&](uint32_t size) { outcome.size = size; };
    download.OnDone = [&](TVoiceMailDownload::Result result, const std::string &) { outcome.result = result; };
    EXPECT_TRUE(download.Start("127.0.0.1", port, 0xddfffbee, 305419896, target));
    EXPECT_FALSE(download.Start("127.0.0.1", port, 1, 1, target)); // one at a time
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.result.has_value(); }, 10000));
    return outcome;
}

} // namespace

TEST(VoiceMailDownload, RequestBytesAndIds)
{
    EXPECT_EQ(static_cast<uint32_t>(StringHashCode("+46701234567")), 0xddfffbeeu);
    const std::array<uint8_t, 9> expected{0x01, 0xdd, 0xff, 0xfb, 0xee, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(VoiceMailRequest(static_cast<uint32_t>(StringHashCode("+46701234567")), 305419896), expected);

    struct Case {
        std::string id;
        bool safe;
    };
    const Case cases[] = {{"../x", false},   {"a/b", false},
                          {"]", false},      {"a\nb", false},
                          {".x", false},     {std::string(129, 'a'), false},
                          {"", false},       {std::string(128, 'a'), true},
                          {"msg-01.2", true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsSafeVoiceMailId(c.id), c.safe) << c.id;
}

TEST(VoiceMailDownload, WholeAndPiecewiseAnswersGiveThePayload)
{
    QTemporaryDir folder;
    const std::string payload = "RIFF" + std::string(250, 'w');
    const std::vector<std::vector<std::string>> scripts = {
        {vmHeader(254) + payload},
        {vmHeader(254).substr(0, 4), vmHeader(254).substr(4) + payload.substr(0, 100), payload.substr(100)},
    };
    for (const auto &script : scripts) {
        VmScriptedHost host(script, false);
        TVoiceMailDownload download;
        const std::string target = (folder.path() + QStringLiteral("/m1.wvf")).toStdString();
        const VmOutcome outcome = vmRun(download, host.port(), target);
        EXPECT_EQ(outcome.result, TVoiceMailDownload::Result::Done);
        EXPECT_EQ(outcome.size, 254u);
        EXPECT_EQ(host.request(), std::string("\x01\xdd\xff\xfb\xee\x12\x34\x56\x78", 9));
        QFile file(QString::fromStdString(target));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), payload);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target + ".part")));
        QFile::remove(QString::fromStdString(target));
    }
}

TEST(VoiceMailDownload, FailuresLeaveNoFile)
{
    QTemporaryDir folder;
    const std::string target = (folder.path() + QStringLiteral("/m2.wvf")).toStdString();
    struct Case {
        const char *what;
        std::vector<std::string> pieces;
        bool silent;
        TVoiceMailDownload::Result result;
    };
    const Case cases[] = {
        {"short then closed", {vmHeader(100) + std::string(40, 'x')}, false, TVoiceMailDownload::Result::Failed},
        {"header cut off", {vmHeader(100).substr(0, 5)}, false, TVoiceMailDownload::Result::Failed},
        {"silent", {}, true, TVoiceMailDownload::Result::Failed},
        {"silent mid-download", {vmHeader(100) + "abc"}, true, TVoiceMailDownload::Result::Failed},
        {"oversize", {vmHeader(64u * 1024 * 1024 + 1)}, false, TVoiceMailDownload::Result::Failed},
        {"empty", {vmHeader(0)}, false, TVoiceMailDownload::Result::Failed},
    };
    for (const Case &c : cases) {
        VmScriptedHost host(c.pieces, c.silent);
        TVoiceMailDownload::Options options;
        options.idleTimeoutMs = 300;
        TVoiceMailDownload download(options);
        EXPECT_EQ(vmRun(download, host.port(), target).result, c.result) << c.what;
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << c.what;
    }
    // Nothing listens: refused.
    int port = 0;
    {
        VmScriptedHost gone({}, false);
        port = gone.port();
    }
    TVoiceMailDownload refused;
    EXPECT_EQ(vmRun(refused, port, target).result, TVoiceMailDownload::Result::ConnectFailed);

    // Aborted while waiting: no callback, no file.
    VmScriptedHost silent({vmHeader(100) + "abc"}, true);
    TVoiceMailDownload aborted;
    bool called = false;
    aborted.OnDone = [&](TVoiceMailDownload::Result, const std::string &) { called = true; };
    std::optional<uint32_t> size;
    aborted.OnSize = [&](uint32_t s) { size = s; };
    ASSERT_TRUE(aborted.Start("127.0.0.1", silent.port(), 1, 2, target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return size.has_value(); }, 10000));
    aborted.Abort();
    EXPECT_FALSE(aborted.Busy());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    QTest::qWait(0);
    EXPECT_FALSE(called);
}
