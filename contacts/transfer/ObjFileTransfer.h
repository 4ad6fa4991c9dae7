#pragma once
// The receiving end of a direct file transfer: after the user chose where to save, it
// listens on the first free TCP port from a base upward for the one connection of the
// offering client, reads its name and size lines and then exactly that many bytes into
// a temporary file, puts the file in place and confirms with "+OK RCVD". The window
// (dlg_FileTrans) owns it and shows what it reports.

#include "core/runtime/Scheduler.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TcpListener;
class TcpStream;
struct SocketAddress;
} // namespace platform

class TObjFileTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPortBase = 17800;
    static constexpr int kPortsTried = 1000;
    // Nobody connected in this time, or the connection went silent this long.
    static constexpr int kConnectTimeoutMs = 60000;
    static constexpr int kIdleTimeoutMs = 30000;
    static constexpr int kMaxLineBytes = 255;

    TObjFileTransfer(Scheduler &scheduler, QObject *parent = nullptr);
    ~TObjFileTransfer() override;

    // The offer's values; the CRC is kept, not compared (it covers the sender's path).
    std::string Session;
    std::string Checksum;
    bool Sender = false;
    int64_t ExpectedSize = 0;
    // The offer's sender: its "LOCAL_IP" and "GLOBAL_IP". A connection from any other
    // address is closed at once and the listener waits on.
    std::vector<std::string> PeerAddresses;
    // Where the file goes; set before Listen.
    std::string SaveToFile;
    int ListeningPort() const { return m_port; }
    void SetPortSearchBase(int base) { m_portBase = base; }

    // Listens on every address; false when no port was free (ListeningPort stays -1).
    bool Listen();
    // Closes the connection and the listener; a partly received file is removed.
    void CloseServer();

signals:
    void connected();
    void progressed(qint64 bytes);
    void fileDone();
    // The transfer ended without the file: nobody came, the peer went silent or broke
    // off, or it sent something other than was offered.
    void aborted();

private:
    void onNewConnection();
    bool isOfferedPeer(const platform::SocketAddress &address) const;
    void onReadyRead();
    void onDisconnected();
    void abort();
    bool openTemp();
    void finish();

    Scheduler &m_scheduler;
    std::unique_ptr<platform::TcpListener> m_server;
    // Deleted later, never inside its own signal.
    std::unique_ptr<platform::TcpStream> m_client;
    std::unique_ptr<Scheduler::Timer> m_timeout;
    int m_portBase = kDefaultPortBase;
    int m_port = -1;
    int m_linesRead = 0;
    bool m_dataPhase = false;
    bool m_ended = false;
    int64_t m_received = 0;
    int m_fd = -1;
    std::string m_tempPath;
};
