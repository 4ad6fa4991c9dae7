// IP pipe base, receive thread and client stream of the media link.
#include "voice/net/IpStream.h"

#include <algorithm>
#include <cstring>

namespace {
// Set while this thread runs a socket event of some IP pipe: a close asked from inside
// such an event must not stop the thread that is running it.
thread_local int t_ipInSocketEvent = 0;

bool ipIsFormat(uint8_t command)
{
    return command == cmd_inOutIPPacket_formatAudio || command == cmd_inOutIPPacket_formatAudio2;
}

bool ipIsAudio(uint8_t command) { return command == cmd_inOutIPPacket_audio || command == cmd_inOutIPPacket_audio2; }

// How long a close waits for the socket and receive threads: a close never takes long.
constexpr int kIpStopMs = 900;

// The codec number of iLBC in the priority lists, and how many lost packets in a row get
// an empty frame each.
constexpr uint8_t kCodecIlbc = 1;
constexpr uint32_t kMaxConcealedFrames = 3;
} // namespace

// Returns one socket pool shared by all pipes. The weak pointer keeps it only while some pipe
// holds it, so after the last holder lets go the next call makes a new pool; the mutex stops two
// first callers from making two pools.
std::shared_ptr<unaVcIdeSocks> unaSharedMediaSocks()
{
    static std::mutex lock;
    static std::weak_ptr<unaVcIdeSocks> shared;
    std::lock_guard<std::mutex> guard(lock);
    auto pool = shared.lock();
    if (!pool) {
        pool = std::make_shared<unaVcIdeSocks>();
        shared = pool;
    }
    return pool;
}

unavclInOutIpPipe::unavclInOutIpPipe(Scheduler *scheduler, std::shared_ptr<unaVcIdeSocks> pool)
    : unavclInOutPipe(scheduler), m_pool(std::move(pool))
{}

// m_alive goes false first, so work already posted through postToOwner is skipped when it runs.
// The pool's callback, which captures this, is then removed under the same lock that registerUnder
// uses.
unavclInOutIpPipe::~unavclInOutIpPipe()
{
    *m_alive = false;
    std::lock_guard<std::mutex> guard(m_registerLock);
    if (m_registeredId)
        m_pool->unregisterClient(m_registeredId);
    m_registeredId = 0;
}

// Work for the owner's thread. Without a scheduler it is dropped, and it runs only if the pipe is
// still alive when the scheduler reaches it.
void unavclInOutIpPipe::postToOwner(std::function<void()> fn)
{
    if (!scheduler())
        return;
    std::weak_ptr<bool> alive = m_alive;
    scheduler()->post([alive, fn = std::move(fn)] {
        const auto token = alive.lock();
        if (token && *token)
            fn();
    });
}

// Replaces any earlier registration with the pool, and 0 only unregisters. Socket events of that
// thread then reach OnSocketEvent.
void unavclInOutIpPipe::registerUnder(uint32_t threadId)
{
    std::lock_guard<std::mutex> guard(m_registerLock);
    if (m_registeredId)
        m_pool->unregisterClient(m_registeredId);
    m_registeredId = threadId;
    if (threadId)
        m_pool->registerClient(threadId, [this](unaSocketEvent e, uint32_t t, uint32_t c, const uint8_t *d,
                                                uint32_t n) { OnSocketEvent(e, t, c, d, n); });
}

void unavclInOutIpPipe::forgetThread()
{
    m_threadId.store(0);
    registerUnder(0);
}

bool unavclInOutIpPipe::inOwnSocketEvent() const { return t_ipInSocketEvent > 0; }

std::vector<uint8_t> unavclInOutIpPipe::ownFormat()
{
    std::lock_guard<std::mutex> guard(m_formatLock);
    return m_ownFormat;
}

std::vector<uint8_t> unavclInOutIpPipe::remoteFormat()
{
    std::lock_guard<std::mutex> guard(m_formatLock);
    return m_remoteFormat;
}

uint32_t unavclInOutIpPipe::SendPacket(uint32_t connectionId, uint16_t sequence, uint32_t len, const uint8_t *data,
                                       uint8_t command)
{
    // Senders are serialised; a sender that cannot get the gate within the timeout sends nothing
    // and gets 0.
    TimedLockGuard gate(m_sendGate, 50);
    if (!gate)
        return 0;
    // A reported limit of 0 means 8000, and anything larger is cut to 8000. For example, 1472
    // gives datagrams of 1472 bytes with 1464 bytes of payload each.
    const uint32_t maxDg = std::min(unaWSA::iMaxUdpDg() ? unaWSA::iMaxUdpDg() : kMediaMaxDatagram, kMediaMaxDatagram);
    const auto datagrams = BuildMediaDatagrams(command, sequence, data, len, maxDg);
    uint32_t sent = 0;
    // The thread id is read again for each datagram, so a close during a packet stops the rest. A
    // datagram that sends nothing also ends the packet.
    for (const auto &dg : datagrams) {
        const uint32_t threadId = m_threadId.load();
        if (!threadId)
            break;
        const uint32_t n = m_pool->SendData(threadId, dg.data(), 50, connectionId, static_cast<uint32_t>(dg.size()));
        sent += n;
        if (n == 0)
            break;
    }
    // Once the gate is taken, the statistics and m_onDataSent count the whole payload; the return
    // value counts the bytes actually sent, headers included.
    m_packetsSent.fetch_add(1);
    m_payloadSent.fetch_add(len);
    if (m_onDataSent)
        m_onDataSent(this, connectionId, data, len);
    return sent;
}

bool unavclInOutIpPipe::ApplyFormat(const uint8_t *record, uint32_t len, bool restoreActive, unavclInOutPipe *provider)
{
    // provider == this marks a format received from the peer, as HandlePacket passes it. It goes
    // to the base only when this pipe provides the format.
    if (provider == this) {
        if (isFormatProvider())
            unavclInOutPipe::ApplyFormat(record, len, restoreActive, provider);
        return true;
    }
    if (!record || len == 0)
        return true;
    {
        std::lock_guard<std::mutex> guard(m_formatLock);
        // Any other record is the own format. It is kept up to 154 bytes and sent to the peer at
        // once if the pipe is active.
        m_ownFormat.assign(record, record + std::min(len, kMediaFormatRecordMax));
    }
    if (IsActive())
        SendOwnFormat(0);
    return true;
}

void unavclInOutIpPipe::adjustOwnCodecList(uint8_t preferredCodec, bool alawOnly)
{
    std::lock_guard<std::mutex> guard(m_formatLock);
    // ALaw-only narrows the list to codec 2 alone, and the zeros never match in SelectCodec.
    // Records under 20 bytes stay untouched.
    if (AdjustCodecPrioList(m_ownFormat, preferredCodec) && alawOnly) {
        m_ownFormat[17] = 2;
        m_ownFormat[18] = 0;
        m_ownFormat[19] = 0;
    }
}

void unavclInOutIpPipe::SendOwnFormat(uint32_t connectionId)
{
    const auto own = ownFormat();
    if (!own.empty())
        SendCommand(connectionId, cmd_inOutIPPacket_formatAudio, static_cast<uint32_t>(own.size()), own.data());
}

bool unavclInOutIpPipe::DoOpen()
{
    unavclInOutPipe::DoOpen();
    // A pipe that already has a thread keeps it; only a new connection resets the counters.
    if (m_threadId.load())
        return true;
    m_startupError.store(false);
    m_packetsReceived.store(0);
    m_packetsSent.store(0);
    m_payloadSent.store(0);
    m_bytesReceived.store(0);
    m_chosenCodec.store(0);
    m_concealedFrames.store(0);
    const uint32_t id = Connect();
    if (!id)
        return false;
    m_threadId.store(id);
    // Registering before the thread is activated lets its first events, such as the connect, reach
    // OnSocketEvent.
    registerUnder(id);
    return m_pool->ActivateThread(id);
}

void unavclInOutIpPipe::DoClose()
{
    if (inOwnSocketEvent())
        return; // the socket thread is ending; its disconnect event cleans up
    // Outside a socket event, the bye goes out while the thread still runs; the thread then gets
    // kIpStopMs to end before it is forgotten.
    const uint32_t id = m_threadId.load();
    if (id) {
        SendBye();
        clearConnected();
        m_pool->StopThread(id, kIpStopMs);
        forgetThread();
    }
    unavclInOutPipe::DoClose();
}

void unavclInOutIpPipe::OnSocketEvent(unaSocketEvent event, uint32_t threadId, uint32_t connectionId,
                                      const uint8_t *data, uint32_t len)
{
    // The counter marks this thread as inside a socket event, for DoClose, and is lowered again
    // after the handler.
    ++t_ipInSocketEvent;
    if (m_onSocketEvent)
        m_onSocketEvent(this, connectionId, event, data, len);
    if (event == unaseThreadStartupError) {
        m_startupError.store(true);
        forgetThread();
        // The close is posted to the owner's thread. The thread id is already forgotten, so that
        // close does not try to stop this thread, and HandleSocketEvent still sees the startup
        // error.
        postToOwner([this] { Close(100); });
    }
    HandleSocketEvent(event, threadId, connectionId, data, len);
    --t_ipInSocketEvent;
}

bool unavclInOutIpPipe::HandlePacket(const unavclReceivedPacket &packet, uint32_t connectionId)
{
    m_packetsReceived.fetch_add(1);
    // Received bytes count the 8-byte header once per reassembled packet, not once per fragment.
    m_bytesReceived.fetch_add(packet.payload.size() + kMediaHeaderSize);
    if (m_onPacketEvent)
        m_onPacketEvent(this, connectionId, packet);
    const uint8_t command = packet.header.command;
    const uint32_t len = static_cast<uint32_t>(packet.payload.size());
    if (ipIsFormat(command)) {
        if (len == 0)
            return false;
        std::vector<uint8_t> remote(packet.payload.begin(),
                                    packet.payload.begin() + std::min(len, kMediaFormatRecordMax));
        std::vector<uint8_t> own;
        {
            std::lock_guard<std::mutex> guard(m_formatLock);
            m_remoteFormat = remote;
            // The priority goes only into an own record long enough to carry it.
            if (m_ownFormat.size() >= 20)
                m_ownFormat[16] = clientPrio();
            own = m_ownFormat;
        }
        const bool result = ApplyFormat(remote.data(), static_cast<uint32_t>(remote.size()), true, this);
        PropagateActive(IsActive(), 100);
        // Without an own format no codec is chosen, and m_chosenCodec keeps its value.
        if (own.empty())
            return result;
        const uint8_t codec = SelectCodec(own.data(), own.size(), remote.data(), remote.size());
        m_chosenCodec.store(codec);
        codecChosen(codec);
        return result;
    }
    if (ipIsAudio(command)) {
        if (len) {
            // On iLBC each lost packet becomes an empty frame of the same size in front of
            // this one (the payload's last bit set: the codec's own "nothing here" mark),
            // so the decoder conceals it in order. A longer run of losses is not bridged:
            // past three frames concealment only fades out, and the real audio is better.
            if (m_chosenCodec.load() == kCodecIlbc && packet.lostBefore > 0) {
                std::vector<uint8_t> empty(len, 0);
                empty.back() = 0x01;
                // Example: on iLBC with lostBefore 5 and a 38-byte packet, three 38-byte frames
                // ending in 0x01 go out before the real one.
                for (uint32_t i = 0; i < std::min(packet.lostBefore, kMaxConcealedFrames); ++i) {
                    m_concealedFrames.fetch_add(1);
                    OnNewData(empty.data(), len, this);
                }
            }
            std::vector<uint8_t> block = packet.payload;
            OnNewData(block.data(), len, this);
        }
        return true;
    }
    if (command == cmd_inOutIPPacket_text) {
        // An empty text is not passed on, but user data is passed on even when empty. Other
        // commands need nothing more here.
        if (m_onTextData && len)
            m_onTextData(this, connectionId, std::string(packet.payload.begin(), packet.payload.end()));
        return true;
    }
    if (command == cmd_inOutIPPacket_userData) {
        if (m_onUserData)
            m_onUserData(this, connectionId, packet.payload.data(), len);
        return true;
    }
    return true;
}

// Stops the receive thread before the members it uses are destroyed.
unavclIpPacketsStack::~unavclIpPacketsStack() { stop(-1); }

// Runs on the socket thread: whole packets are queued under the lock, and the receive thread is
// woken outside it. Data is dropped before Start and while the stack is not running.
void unavclIpPacketsStack::Feed(const uint8_t *data, uint32_t len)
{
    if (!isRunning())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_reassembler)
            return;
        m_reassembler->ReassemblePackets(data, len,
                                         [this](unavclReceivedPacket &&p) { m_queue.push_back(std::move(p)); });
    }
    wake();
}

uint16_t unavclIpPacketsStack::nextSequence()
{
    // The compare-exchange loop gives each concurrent sender its own number, the one after the
    // value it replaced; 65535 turns to 0.
    uint16_t current = m_sendSequence.load();
    while (!m_sendSequence.compare_exchange_weak(current, NextMediaSequence(current))) {
    }
    return NextMediaSequence(current);
}

uint32_t unavclIpPacketsStack::checkErrors()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reassembler ? m_reassembler->checkErrors() : 0;
}

uint32_t unavclIpPacketsStack::duplicateFragments()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reassembler ? m_reassembler->duplicateFragments() : 0;
}

uint32_t unavclIpPacketsStack::sequenceGaps()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reassembler ? m_reassembler->sequenceGaps() : 0;
}

void unavclIpPacketsStack::Start(bool streamMode, uint32_t connection)
{
    // Reset before the loop runs: the caller sends its first packet right after this.
    stop(1000);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A fresh reassembler expects sequence 1 and holds no rest from the last connection.
        m_reassembler = std::make_unique<unavclIpPacketReassembler>(streamMode);
        m_queue.clear();
    }
    // With the counter at 0, the first packet sent carries 1, which matches the peer's fresh
    // reassembler.
    m_sendSequence.store(0);
    formatSent.store(false);
    remoteFormatSeen.store(false);
    connectionId.store(connection);
    start(10000);
}

void unavclIpPacketsStack::execute()
{
    // Each round drains the queue and checks for a stop before every packet. The lock is held only
    // to take a packet, so Feed is not blocked while a packet is handled.
    while (sleep(100)) {
        for (;;) {
            if (shouldStop())
                return;
            unavclReceivedPacket packet;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_queue.empty())
                    break;
                packet = std::move(m_queue.front());
                m_queue.pop_front();
            }
            const uint8_t command = packet.header.command;
            // A format packet lets through the audio handled after it on this connection; Start
            // clears the flag.
            if (ipIsFormat(command))
                remoteFormatSeen.store(true);
            // Audio before any remote format cannot be decoded: it is dropped.
            if (ipIsAudio(command) && !remoteFormatSeen.load())
                continue;
            m_owner.HandlePacket(packet, connectionId.load());
        }
    }
}

TunavclIPOutStream::TunavclIPOutStream(Scheduler *scheduler, std::shared_ptr<unaVcIdeSocks> pool)
    : unavclInOutIpPipe(scheduler, std::move(pool)), m_receiver(std::make_unique<unavclIpPacketsStack>(*this))
{
    m_helloTimer = scheduler->repeatingTimer([this] { onHelloTimer(); });
    m_keepAliveTimer = scheduler->repeatingTimer([this] { onKeepAliveTimer(); });
}

TunavclIPOutStream::~TunavclIPOutStream()
{
    destroyPipe();
    m_receiver->stop(-1);
}

void TunavclIPOutStream::SetIdle(bool value)
{
    m_idle.store(value);
    // While idle, the keep-alive timer repeats with period 10000 and sends idle packets; leaving
    // idle stops it.
    if (value)
        m_keepAliveTimer->start(10000);
    else
        m_keepAliveTimer->stop();
}

void TunavclIPOutStream::SendDtmf(int key)
{
    // Keys 0-11 map to commands 36-47, so 10 sends dtmfStar (46) and 11 sends dtmfHash (47).
    // Nothing is sent while unconnected.
    if (!m_connected.load() || key < 0 || key > 11)
        return;
    SendCommand(m_connectionId.load(), static_cast<uint8_t>(cmd_inOutIPPacket_dtmf0 + key), 0, nullptr);
}

void TunavclIPOutStream::SendCallerId()
{
    SendCommand(m_connectionId.load(), cmd_inOutIPPacket_callerId, 8, m_callerIdPayload);
}

uint32_t TunavclIPOutStream::DoWrite(const uint8_t *data, uint32_t len, unavclInOutPipe *)
{
    // Audio waits until idle is off, a connection exists and the server's format has arrived;
    // until then 0 bytes are reported written.
    if (m_idle.load() || !m_connected.load() || !m_formatAck.load())
        return 0;
    return SendCommand(m_connectionId.load(), cmd_inOutIPPacket_audio, len, data);
}

uint32_t TunavclIPOutStream::SendCommand(uint32_t, uint8_t command, uint32_t len, const uint8_t *data)
{
    // No audio before the server has our format: it could not decode it.
    if (ipIsAudio(command) && !m_receiver->formatSent.load())
        return len;
    // Every command goes to the receiver's connection and takes the next sequence number, so all
    // commands share one numbering.
    const uint32_t sent = SendPacket(m_receiver->connectionId.load(), m_receiver->nextSequence(), len, data, command);
    // A format counts as sent only when some bytes went out, and audio is held back until then.
    if (ipIsFormat(command) && sent > 0)
        m_receiver->formatSent.store(true);
    return sent;
}

void TunavclIPOutStream::SendBye() { SendCommand(m_connectionId.load(), cmd_inOutIPPacket_bye, 0, nullptr); }

uint32_t TunavclIPOutStream::Connect()
{
    // Uses IP protocol number 17 for UDP and 6 for TCP; DoOpen treats a returned id of 0 as
    // failure.
    return pool().CreateConnection(m_host, port(), bindTo(), false, proto() == unapt_UDP ? 17 : 6, nullptr);
}

bool TunavclIPOutStream::HandlePacket(const unavclReceivedPacket &packet, uint32_t connectionId)
{
    // The base handles the payload first. This switch then advances the handshake: rpack
    // acknowledges the caller id, a hello is answered with the own format, and the server's format
    // ends the hello timer.
    const bool result = unavclInOutIpPipe::HandlePacket(packet, connectionId);
    switch (packet.header.command) {
    case cmd_inOutIPPacket_hello:
        // A hello that arrives before the caller id is acknowledged is ignored.
        if (m_callerIdAck.load()) {
            m_helloReceived.store(true);
            SendOwnFormat(connectionId);
        }
        break;
    case cmd_inOutIPPacket_bye:
    case cmd_inOutIPPacket_bye2:
        // The receive thread cannot stop the socket thread that feeds it: the owner does.
        m_connected.store(false);
        postToOwner([this] { Close(100); });
        break;
    case cmd_inOutIPPacket_formatAudio:
        if (m_callerIdAck.load()) {
            m_formatAck.store(true);
            // The hello timer is stopped through the owner's thread, like its start.
            postToOwner([this] { m_helloTimer->stop(); });
        }
        break;
    case cmd_inOutIPPacket_rpack:
        m_callerIdAck.store(true);
        m_connected.store(true);
        break;
    default: break;
    }
    return result;
}

void TunavclIPOutStream::codecChosen(uint8_t codec)
{
    if (!m_codecSelected)
        return;
    if (codec == 1)
        m_codecSelected(true, false);
    else if (codec == 3)
        m_codecSelected(true, true);
    else
        m_codecSelected(false, false);
}

bool TunavclIPOutStream::HandleSocketEvent(unaSocketEvent event, uint32_t, uint32_t connectionId, const uint8_t *data,
                                           uint32_t len)
{
    switch (event) {
    case unaseClientConnect: {
        m_connectionId.store(connectionId);
        m_connected.store(true);
        // A mute the user set before the link came up holds: the call starts muted.
        m_callerIdAck.store(false);
        m_formatAck.store(false);
        m_helloReceived.store(false);
        // TCP links get stream reassembly because bytes may arrive split or joined; UDP gets one
        // datagram per call.
        m_receiver->Start(proto() == unapt_TCP, connectionId);
        if (m_onClientConnect)
            m_onClientConnect(this, connectionId, true);
        // The codec list is set before the caller id and the hellos, so the format sent in answer
        // to a hello carries it.
        adjustOwnCodecList(PreferredCodec, ALawOnly);
        const int32_t id = CallID, key = CallKEY;
        for (int i = 0; i < 4; ++i) {
            // CallID comes first, then CallKEY, each little-endian: an id of 0x01020304 gives the
            // bytes 04 03 02 01.
            m_callerIdPayload[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
            m_callerIdPayload[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * i));
        }
        if (SendRPData)
            SendCallerId();
        else
            m_callerIdAck.store(true);
        postToOwner([this] { m_helloTimer->start(400); });
        break;
    }
    case unaseClientData: m_receiver->Feed(data, len); break;
    case unaseClientDisconnect: {
        postToOwner([this] {
            m_helloTimer->stop();
            m_keepAliveTimer->stop();
        });
        if (m_onClientDisconnect)
            m_onClientDisconnect(this, connectionId, false);
        m_receiver->stop(kIpStopMs);
        m_receiver->connectionId.store(0);
        // exchange reads and clears the flag in one step, so only a disconnect that still finds it
        // set takes the lost-link path.
        const bool wasConnected = m_connected.exchange(false);
        forgetThread();
        if (wasConnected) {
            // Neither Close nor a bye ended it (both clear the flag first): the link was
            // lost under its owner, who is told.
            if (m_onConnectionLost)
                m_onConnectionLost();
            postToOwner([this] { Close(100); });
        }
        break;
    }
    default: break;
    }
    return true;
}

void TunavclIPOutStream::onHelloTimer()
{
    // Each tick repeats the step the handshake is waiting on: the caller id until rpack, then a
    // hello until the server's format arrives; after that it sends nothing.
    if (!m_connected.load())
        return;
    if (!m_callerIdAck.load())
        SendCallerId();
    else if (!m_formatAck.load())
        SendCommand(m_connectionId.load(), cmd_inOutIPPacket_hello, 0, nullptr);
}

void TunavclIPOutStream::onKeepAliveTimer()
{
    if (m_idle.load())
        SendCommand(m_connectionId.load(), cmd_inOutIPPacket_idle, 0, nullptr);
}
