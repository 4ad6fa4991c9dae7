#pragma once
// The running instance's end of the hand-over: a Unix-domain socket driven by the main
// loop that takes the command line of a later start (message layout in InstanceGuard.h).
// Only peers of this user are heard; every length is checked against the block, a peer
// gets a few seconds to send, and each good argument list reaches the callback on the
// main thread after the sender has had its answer.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

class HandOverListener : public QObject {
public:
    using Callback = std::function<void(std::vector<std::string> arguments)>;

    explicit HandOverListener(Callback callback, QObject *parent = nullptr);
    ~HandOverListener() override;

    // Listens at socketPath, replacing a socket that is there (left by an instance that
    // died, or taken over from a running one: the latest listener is the one reached).
    // Anything there that is not a socket is left alone and listening fails.
    bool listen(const std::string &socketPath);
    void close();
    bool isListening() const { return m_fd >= 0; }

    // How long one peer may take to send its message.
    void setPeerTimeout(int milliseconds) { m_peerTimeoutMs = milliseconds; }

private:
    class Connection;

    void acceptPending();
    void finish(Connection *connection, std::optional<std::vector<std::string>> arguments);

    Callback m_callback;
    std::string m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_peerTimeoutMs = 3000;
    std::unique_ptr<QObject> m_notifier;
    std::vector<Connection *> m_connections;
};

} // namespace platform
