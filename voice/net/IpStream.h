#pragma once
// The network pipe of a call: the IP pipe base (sending with fragmentation, the base
// handling of received packets, the codec choice), its receive thread (reassembly and the
// per-connection filters) and the client stream (caller id, hello, acknowledgements, the
// mute keep-alive, DTMF and bye). Sockets and their threads are Socks.h's.
//
// Threads: socket events arrive on the pool's threads, received packets are handled on
// the receive thread, the two timers and every close that a packet or an event asks for
// run on the Scheduler's thread.

#include "core/runtime/Scheduler.h"
#include "voice/base/Sync.h"
#include "voice/base/VoiceThread.h"
#include "voice/net/IpPacket.h"
#include "voice/net/Socks.h"
#include "voice/pipes/InOutPipe.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum tunavclProtoType { unapt_TCP = 0, unapt_UDP = 1 };

using tunavclTextDataEvent =
    std::function<void(unavclInOutPipe *sender, uint32_t connectionId, const std::string &data)>;
using tunavclUserDataEvent =
    std::function<void(unavclInOutPipe *sender, uint32_t connectionId, const uint8_t *data, uint32_t len)>;
using tunavclPacketEvent =
    std::function<void(unavclInOutPipe *sender, uint32_t connectionId, const unavclReceivedPacket &packet)>;
using tunavclSocketEvent = std::function<void(unavclInOutPipe *sender, uint32_t connectionId, unaSocketEvent event,
                                              const uint8_t *data, uint32_t len)>;
using tunavclCodecSelEvent = std::function<void(bool lowBandwidth, bool speex)>;
using tunavclConnectEvent = std::function<void(unavclInOutPipe *sender, uint32_t connectionId, bool connected)>;

// The pool all IP pipes of the process share (made by the first, freed with the last).
std::shared_ptr<unaVcIdeSocks> unaSharedMediaSocks();

class unavclInOutIpPipe : public unavclInOutPipe {
public:
    unavclInOutIpPipe(Scheduler *scheduler, std::shared_ptr<unaVcIdeSocks> pool);
    ~unavclInOutIpPipe() override;

    std::string port() const { return m_port; }
    void setPort(const std::string &v) { m_port = v; }
    tunavclProtoType proto() const { return m_proto; }
    void setProto(tunavclProtoType v) { m_proto = v; }
    std::string bindTo() const { return m_bindTo; }
    void setBindTo(const std::string &v) { m_bindTo = v; }
    void setOnTextData(tunavclTextDataEvent h) { m_onTextData = std::move(h); }
    void setOnUserData(tunavclUserDataEvent h) { m_onUserData = std::move(h); }
    void setOnPacketEvent(tunavclPacketEvent h) { m_onPacketEvent = std::move(h); }
    void setOnSocketEvent(tunavclSocketEvent h) { m_onSocketEvent = std::move(h); }
    void setOnDataSent(tunavclUserDataEvent h) { m_onDataSent = std::move(h); }

    uint32_t SendPacket(uint32_t connectionId, uint16_t sequence, uint32_t len, const uint8_t *data, uint8_t command);
    bool ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive, unavclInOutPipe *provider) override;
    void SendOwnFormat(uint32_t connectionId);

    uint64_t packetsReceived() const { return m_packetsReceived.load(); }
    uint64_t packetsSent() const { return m_packetsSent.load(); }
    uint64_t payloadBytesSent() const { return m_payloadSent.load(); }
    uint64_t bytesReceived() const { return m_bytesReceived.load(); }
    // Empty iLBC frames handed to the consumers in place of lost packets.
    uint64_t concealedFrames() const { return m_concealedFrames.load(); }
    bool startupError() const { return m_startupError.load(); }
    uint32_t socketThreadId() const { return m_threadId.load(); }
    std::vector<uint8_t> ownFormat();
    std::vector<uint8_t> remoteFormat();

    uint32_t DoWrite(const uint8_t *, uint32_t, unavclInOutPipe *) override { return 0; }
    uint32_t DoRead(uint8_t *, uint32_t) override { return 0; }
    uint32_t GetAvailableDataLen(int) override { return 0; }

protected:
    virtual uint32_t SendCommand(uint32_t connectionId, uint8_t command, uint32_t len, const uint8_t *data) = 0;
    void OnSocketEvent(unaSocketEvent event, uint32_t threadId, uint32_t connectionId, const uint8_t *data,
                       uint32_t len);
    virtual void SendBye() = 0;
    // Runs on the receive thread.
    virtual bool HandlePacket(const unavclReceivedPacket &packet, uint32_t connectionId);
    virtual uint32_t Connect() = 0;
    virtual bool HandleSocketEvent(unaSocketEvent, uint32_t, uint32_t, const uint8_t *, uint32_t) { return true; }
    // The codec choice once a remote format arrived; the stream reports it.
    virtual void codecChosen(uint8_t) {}
    virtual uint8_t clientPrio() const { return 0; }
    virtual void clearConnected() {}
    // The own record's codec list in the preferred order; with alawOnly A-law alone
    // (02 00 00), for a client that can run no other codec.
    void adjustOwnCodecList(uint8_t preferredCodec, bool alawOnly = false);

    bool DoOpen() override;
    void DoClose() override;
    bool IsActive() override { return m_threadId.load() != 0; }
    bool EnterDevice(int timeout) override { return m_poolGate.acquire(timeout); }
    void LeaveDevice() override { m_poolGate.release(); }

    void registerUnder(uint32_t threadId);
    void forgetThread();
    // Runs fn on the scheduler's thread unless the pipe is gone by then.
    void postToOwner(std::function<void()> fn);
    unaVcIdeSocks &pool() { return *m_pool; }
    bool inOwnSocketEvent() const;

    std::atomic<uint32_t> m_threadId{0};

private:
    std::shared_ptr<unaVcIdeSocks> m_pool;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::string m_port;
    tunavclProtoType m_proto = unapt_UDP;
    std::string m_bindTo = "0.0.0.0";
    tunavclTextDataEvent m_onTextData;
    tunavclUserDataEvent m_onUserData, m_onDataSent;
    tunavclPacketEvent m_onPacketEvent;
    tunavclSocketEvent m_onSocketEvent;
    std::mutex m_formatLock;
    std::vector<uint8_t> m_ownFormat, m_remoteFormat;
    TimedLock m_sendGate, m_poolGate;
    std::atomic<uint64_t> m_packetsReceived{0}, m_packetsSent{0}, m_payloadSent{0}, m_bytesReceived{0};
    std::atomic<bool> m_startupError{false};
    std::atomic<uint8_t> m_chosenCodec{0};
    std::atomic<uint64_t> m_concealedFrames{0};
    uint32_t m_registeredId = 0;
    std::mutex m_registerLock;
};

class TunavclIPOutStream;

// The receive thread of one stream: reassembly, the packet queue and the two filters.
class unavclIpPacketsStack : public VoiceThread {
public:
    explicit unavclIpPacketsStack(TunavclIPOutStream &owner) : m_owner(owner) {}
    ~unavclIpPacketsStack() override;
    // Fresh counters, filters and reassembly for a new connection, then the loop.
    void Start(bool streamMode, uint32_t connection);
    // Data of one socket data event; dropped when the thread does not run.
    void Feed(const uint8_t *data, uint32_t len);
    uint16_t nextSequence();
    std::atomic<uint32_t> connectionId{0};
    std::atomic<bool> formatSent{false};
    std::atomic<bool> remoteFormatSeen{false};
    uint32_t checkErrors();
    uint32_t duplicateFragments();
    uint32_t sequenceGaps();

protected:
    void execute() override;

private:
    TunavclIPOutStream &m_owner;
    std::mutex m_lock;
    std::unique_ptr<unavclIpPacketReassembler> m_reassembler;
    std::deque<unavclReceivedPacket> m_queue;
    std::atomic<uint16_t> m_sendSequence{0};
};

class TunavclIPOutStream : public unavclInOutIpPipe {
public:
    explicit TunavclIPOutStream(Scheduler *scheduler, std::shared_ptr<unaVcIdeSocks> pool = unaSharedMediaSocks());
    ~TunavclIPOutStream() override;

    std::string host() const { return m_host; }
    void setHost(const std::string &v) { m_host = v; }
    uint8_t PreferredCodec = 0;
    uint8_t ClientPrio = 0;
    int32_t CallID = 0;
    int32_t CallKEY = 0;
    bool SendRPData = false;
    // Offer A-law alone: no other codec can run here.
    bool ALawOnly = false;
    void setCodecSelected(tunavclCodecSelEvent h) { m_codecSelected = std::move(h); }
    void setOnClientConnect(tunavclConnectEvent h) { m_onClientConnect = std::move(h); }
    void setOnClientDisconnect(tunavclConnectEvent h) { m_onClientDisconnect = std::move(h); }
    // The link went down under a connection that stood, without a close or a bye: the
    // server closed it or the network failed it. Runs on the socket thread.
    void setOnConnectionLost(std::function<void()> h) { m_onConnectionLost = std::move(h); }
    bool Idle() const { return m_idle.load(); }
    void SetIdle(bool value);

    void SendDtmf(int key);
    void SendCallerId();
    bool isConnected() const { return m_connected.load(); }
    bool callerIdAcknowledged() const { return m_callerIdAck.load(); }
    bool formatAcknowledged() const { return m_formatAck.load(); }
    bool helloTimerActive() const { return m_helloTimer->isActive(); }
    bool keepAliveTimerActive() const { return m_keepAliveTimer->isActive(); }
    uint32_t connectionId() const { return m_connectionId.load(); }
    unavclIpPacketsStack &receiver() { return *m_receiver; }

    uint32_t DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *provider) override;

protected:
    uint32_t SendCommand(uint32_t connectionId, uint8_t command, uint32_t len, const uint8_t *data) override;
    void SendBye() override;
    bool HandlePacket(const unavclReceivedPacket &packet, uint32_t connectionId) override;
    uint32_t Connect() override;
    bool HandleSocketEvent(unaSocketEvent event, uint32_t threadId, uint32_t connectionId, const uint8_t *data,
                           uint32_t len) override;
    void codecChosen(uint8_t codec) override;
    uint8_t clientPrio() const override { return ClientPrio; }
    void clearConnected() override { m_connected.store(false); }

private:
    friend class unavclIpPacketsStack;
    void onHelloTimer();
    void onKeepAliveTimer();

    std::string m_host;
    tunavclCodecSelEvent m_codecSelected;
    tunavclConnectEvent m_onClientConnect, m_onClientDisconnect;
    std::function<void()> m_onConnectionLost;
    std::unique_ptr<Scheduler::Timer> m_helloTimer, m_keepAliveTimer;
    std::atomic<uint32_t> m_connectionId{0};
    std::atomic<bool> m_connected{false}, m_callerIdAck{false}, m_formatAck{false}, m_helloReceived{false};
    std::atomic<bool> m_idle{false};
    uint8_t m_callerIdPayload[8] = {};
    std::unique_ptr<unavclIpPacketsStack> m_receiver;
};
