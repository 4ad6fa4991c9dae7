#pragma once
// The media packet: an 8-byte little-endian header (read and written byte by byte, so
// no struct layout or host byte order leaks onto the wire), fragmentation of a payload
// into datagrams, the reassembly of received bytes into whole packets, and the codec
// choice from both sides' format records. No sockets here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The check word both ends of the media link put into every packet. The packet check
// routine of this system yields one fixed value for every payload; the scripted media
// server in the tests uses this same constant.
constexpr uint16_t kMediaCheckWord = 0;

// Datagrams of the media link are at most this long, header included.
constexpr uint32_t kMediaMaxDatagram = 8000;
constexpr uint32_t kMediaHeaderSize = 8;
// Fragment slots per set: the fragment byte carries a 7-bit index.
constexpr int kMediaFragmentSlots = 128;
// Format records are kept up to this length; longer ones are cut.
constexpr uint32_t kMediaFormatRecordMax = 154;

enum : uint8_t {
    cmd_inOutIPPacket_hello = 1,
    cmd_inOutIPPacket_bye = 2,
    cmd_inOutIPPacket_bye2 = 3,
    cmd_inOutIPPacket_callerId = 4,
    cmd_inOutIPPacket_formatAudio = 16,
    cmd_inOutIPPacket_formatAudio2 = 17,
    cmd_inOutIPPacket_audio = 32,
    cmd_inOutIPPacket_audio2 = 33,
    cmd_inOutIPPacket_text = 34,
    cmd_inOutIPPacket_userData = 35,
    cmd_inOutIPPacket_dtmf0 = 36,
    cmd_inOutIPPacket_dtmf9 = 45,
    cmd_inOutIPPacket_dtmfStar = 46,
    cmd_inOutIPPacket_dtmfHash = 47,
    cmd_inOutIPPacket_rpack = 69,
    cmd_inOutIPPacket_idle = 71,
};

// One header; for a reassembled packet `length` is the whole payload length.
struct unavclInOutIPPacket {
    uint8_t command = 0;
    uint16_t checkWord = 0;
    uint16_t sequence = 0;
    uint8_t fragment = 0; // bits 0-6 the index, bit 7 the last fragment
    uint16_t length = 0;

    // Reads the header from 8 bytes at src.
    static unavclInOutIPPacket Read(const uint8_t *src);
    // Writes the header into 8 bytes at dst.
    void Write(uint8_t *dst) const;

    uint8_t fragmentIndex() const { return fragment & 0x7F; }
    bool isLastFragment() const { return (fragment & 0x80) != 0; }
};

// A whole packet as the receive side hands it on: header plus payload.
struct unavclReceivedPacket {
    unavclInOutIPPacket header;
    std::vector<uint8_t> payload;
    // Sequence numbers skipped since the packet handed on before this one: packets lost
    // on the way (or sets dropped for missing fragments). A late packet counts none.
    uint32_t lostBefore = 0;
};

// The check word of a payload (the fixed value, whatever the bytes).
uint16_t MediaPacketCheckWord(const uint8_t *data, size_t len);

// Splits a payload into datagrams of at most maxDatagram bytes (header included; values
// above kMediaMaxDatagram or at most the header size use kMediaMaxDatagram). An empty
// payload is one 8-byte datagram marked last. A payload that needs more than 128
// fragments cannot be carried and gives no datagrams.
std::vector<std::vector<uint8_t>> BuildMediaDatagrams(uint8_t command, uint16_t sequence, const uint8_t *data,
                                                      size_t len, uint32_t maxDatagram = kMediaMaxDatagram);

// The next send sequence number after `counter`: 1 .. 65535, 0, 1, ...
inline uint16_t NextMediaSequence(uint16_t counter) { return static_cast<uint16_t>(counter + 1); }

// Turns received bytes into whole packets. In datagram mode each call is one datagram:
// its first packet is taken and anything after it dropped. In stream mode bytes that do
// not yet make a whole datagram wait for the next call (at most one datagram's worth).
class unavclIpPacketReassembler {
public:
    using PacketSink = std::function<void(unavclReceivedPacket &&)>;

    explicit unavclIpPacketReassembler(bool streamMode) : m_stream(streamMode) {}

    void ReassemblePackets(const uint8_t *data, size_t len, const PacketSink &sink);
    // Back to the start of a connection: expected sequence 1, no rest, no fragments.
    void Reset();

    uint32_t checkErrors() const { return m_checkErrors; }
    uint32_t duplicateFragments() const { return m_duplicates; }
    uint32_t sequenceGaps() const { return m_gaps; }
    uint16_t expectedSequence() const { return m_expected; }
    size_t restSize() const { return m_rest.size(); }

private:
    // Parses whole datagrams from buf; returns the bytes consumed.
    size_t parse(const uint8_t *buf, size_t len, const PacketSink &sink);
    void takeDatagram(const uint8_t *dg, const unavclInOutIPPacket &header, const PacketSink &sink);
    void clearSlots();

    bool m_stream;
    std::vector<uint8_t> m_rest;
    std::vector<uint8_t> m_slots[kMediaFragmentSlots];
    bool m_slotUsed[kMediaFragmentSlots] = {};
    int m_count = 0;
    int m_lastIndex = 0;
    bool m_lastSeen = false;
    uint16_t m_expected = 1;
    uint32_t m_lostSinceLast = 0;
    uint32_t m_checkErrors = 0, m_duplicates = 0, m_gaps = 0;
};

// The codec both sides agree on: the leading list (the own one when the own priority,
// byte 16, is at least the remote one) gives its first codec that the other list holds
// anywhere (bytes 17-19); 0 when none does or a record is under 20 bytes.
uint8_t SelectCodec(const uint8_t *own, size_t ownLen, const uint8_t *remote, size_t remoteLen);

// Writes the codec list 1, 2, 3 (the preferred codec moved to the front when it is 2 or
// 3) into bytes 17-19 of an own record of at least 20 bytes; shorter records stay as
// they are. Returns whether it wrote.
bool AdjustCodecPrioList(std::vector<uint8_t> &ownRecord, uint8_t preferredCodec);
