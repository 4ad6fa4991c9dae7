// Media packet header, fragmentation, reassembly and codec choice.
#include "voice/net/IpPacket.h"

#include <algorithm>
#include <cstring>

unavclInOutIPPacket unavclInOutIPPacket::Read(const uint8_t *src)
{
    unavclInOutIPPacket h;
    h.command = src[0];
    // Each 16-bit field is little-endian: bytes 0x34 0x12 read as 0x1234.
    h.checkWord = static_cast<uint16_t>(src[1] | (src[2] << 8));
    h.sequence = static_cast<uint16_t>(src[3] | (src[4] << 8));
    h.fragment = src[5];
    h.length = static_cast<uint16_t>(src[6] | (src[7] << 8));
    return h;
}

void unavclInOutIPPacket::Write(uint8_t *dst) const
{
    dst[0] = command;
    dst[1] = static_cast<uint8_t>(checkWord & 0xFF);
    dst[2] = static_cast<uint8_t>(checkWord >> 8);
    dst[3] = static_cast<uint8_t>(sequence & 0xFF);
    dst[4] = static_cast<uint8_t>(sequence >> 8);
    dst[5] = fragment;
    dst[6] = static_cast<uint8_t>(length & 0xFF);
    dst[7] = static_cast<uint8_t>(length >> 8);
}

// The bytes are never read: every payload gives kMediaCheckWord, so the check in reassembly
// compares header values only.
uint16_t MediaPacketCheckWord(const uint8_t *, size_t) { return kMediaCheckWord; }

std::vector<std::vector<uint8_t>> BuildMediaDatagrams(uint8_t command, uint16_t sequence, const uint8_t *data,
                                                      size_t len, uint32_t maxDatagram)
{
    // A platform that reports no usable datagram size would make no progress.
    if (maxDatagram <= kMediaHeaderSize || maxDatagram > kMediaMaxDatagram)
        maxDatagram = kMediaMaxDatagram;
    const size_t chunk = maxDatagram - kMediaHeaderSize;
    // Example: len 20000 with maxDatagram 8000 gives a chunk of 7992 and 3 fragments of 7992, 7992
    // and 4016 bytes. A len of 0 still gives one empty fragment.
    const size_t fragments = len == 0 ? 1 : (len + chunk - 1) / chunk;
    // Fragment indices have 7 bits, so the limit is 128 fragments, which is 1,022,976 payload
    // bytes at the largest chunk.
    if (fragments > static_cast<size_t>(kMediaFragmentSlots))
        return {};
    unavclInOutIPPacket header;
    header.command = command;
    header.checkWord = MediaPacketCheckWord(data, len);
    header.sequence = sequence;
    std::vector<std::vector<uint8_t>> out;
    out.reserve(fragments);
    size_t offset = 0;
    for (size_t index = 0; index < fragments; ++index) {
        const size_t part = std::min(chunk, len - offset);
        // The fragment that reaches the end of the payload gets bit 7 set; in the example above
        // the third fragment carries 0x82.
        header.fragment = static_cast<uint8_t>(index | (offset + part >= len ? 0x80 : 0));
        header.length = static_cast<uint16_t>(part);
        std::vector<uint8_t> dg(kMediaHeaderSize + part);
        header.Write(dg.data());
        if (part)
            std::memcpy(dg.data() + kMediaHeaderSize, data + offset, part);
        offset += part;
        out.push_back(std::move(dg));
    }
    return out;
}

void unavclIpPacketReassembler::Reset()
{
    m_rest.clear();
    clearSlots();
    // Sequence 1 is what the sender's first NextMediaSequence from 0 gives.
    m_expected = 1;
    m_lostSinceLast = 0;
}

void unavclIpPacketReassembler::clearSlots()
{
    for (int i = 0; i < kMediaFragmentSlots; ++i) {
        m_slots[i].clear();
        // shrink_to_fit releases the memory of large fragment sets, so 128 buffers are not kept at
        // their peak size.
        m_slots[i].shrink_to_fit();
        m_slotUsed[i] = false;
    }
    m_count = 0;
    m_lastIndex = 0;
    m_lastSeen = false;
}

void unavclIpPacketReassembler::ReassemblePackets(const uint8_t *data, size_t len, const PacketSink &sink)
{
    if (!m_stream) {
        // One datagram per call; what follows its first packet is not ours to guess at.
        parse(data, len, sink);
        return;
    }
    // Leftover bytes from the last call are joined with the new ones, so a datagram split across
    // calls is parsed whole. Whatever is still incomplete becomes the new rest.
    if (!m_rest.empty()) {
        std::vector<uint8_t> joined;
        joined.swap(m_rest);
        joined.insert(joined.end(), data, data + len);
        const size_t used = parse(joined.data(), joined.size(), sink);
        m_rest.assign(joined.begin() + static_cast<std::ptrdiff_t>(used), joined.end());
        return;
    }
    const size_t used = parse(data, len, sink);
    m_rest.assign(data + used, data + len);
}

size_t unavclIpPacketReassembler::parse(const uint8_t *buf, size_t len, const PacketSink &sink)
{
    size_t pos = 0;
    // A header whose length runs past the buffer stops the loop, and those bytes stay unconsumed.
    while (len - pos >= kMediaHeaderSize) {
        const unavclInOutIPPacket header = unavclInOutIPPacket::Read(buf + pos);
        const size_t size = size_t(header.length) + kMediaHeaderSize;
        if (size > len - pos)
            break;
        takeDatagram(buf + pos, header, sink);
        pos += size;
        if (!m_stream)
            break;
    }
    return pos;
}

void unavclIpPacketReassembler::takeDatagram(const uint8_t *dg, const unavclInOutIPPacket &header,
                                             const PacketSink &sink)
{
    if (header.sequence != m_expected) {
        ++m_gaps;
        // Ahead of the expected number by less than half the range: that many packets
        // went missing. Further "ahead" is a late packet from behind.
        const uint16_t ahead = static_cast<uint16_t>(header.sequence - m_expected);
        // Example: expected is 10 and 13 arrives, so 3 are counted lost; if 8 arrives, ahead is
        // 65534 and none are counted. Either way the partial set is dropped and counting restarts
        // at the new number.
        if (ahead < 0x8000)
            m_lostSinceLast += ahead;
        clearSlots();
        m_expected = header.sequence;
    }
    const int slot = header.fragmentIndex();
    // A repeated fragment index keeps the first copy and only counts a duplicate.
    if (!m_slotUsed[slot]) {
        m_slots[slot].assign(dg, dg + kMediaHeaderSize + header.length);
        m_slotUsed[slot] = true;
        ++m_count;
    } else {
        ++m_duplicates;
    }
    if (header.isLastFragment()) {
        m_lastIndex = slot;
        m_lastSeen = true;
    }
    // The set is taken up only when its last fragment has been seen and the count equals that
    // index plus one; for example, last index 2 needs three fragments.
    if (!m_lastSeen || m_lastIndex + 1 != m_count)
        return;

    size_t total = 0;
    bool complete = true;
    uint16_t lastCheck = 0;
    // A slot below the count can still be empty when a fragment beyond the last index was stored;
    // the set is then dropped.
    for (int i = 0; i < m_count; ++i) {
        if (!m_slotUsed[i]) {
            complete = false;
            break;
        }
        total += m_slots[i].size() - kMediaHeaderSize;
        lastCheck = unavclInOutIPPacket::Read(m_slots[i].data()).checkWord;
    }
    if (complete) {
        unavclReceivedPacket packet;
        packet.payload.reserve(total);
        for (int i = 0; i < m_count; ++i)
            packet.payload.insert(packet.payload.end(), m_slots[i].begin() + kMediaHeaderSize, m_slots[i].end());
        const uint16_t check = MediaPacketCheckWord(packet.payload.data(), packet.payload.size());
        // The header's length field cannot describe a longer whole packet.
        if (check == lastCheck && total <= 0xFFFF) {
            packet.header = header;
            packet.header.length = static_cast<uint16_t>(total);
            packet.header.checkWord = check;
            // The losses counted since the last handed-on packet travel with this packet, and the
            // count restarts at 0.
            packet.lostBefore = m_lostSinceLast;
            m_lostSinceLast = 0;
            sink(std::move(packet));
        } else {
            ++m_checkErrors;
        }
    }
    // Whether the set was complete or not, it is cleared and the next sequence is expected, so a
    // dropped set adds no loss count.
    clearSlots();
    m_expected = static_cast<uint16_t>(m_expected + 1);
}

uint8_t SelectCodec(const uint8_t *own, size_t ownLen, const uint8_t *remote, size_t remoteLen)
{
    if (!own || !remote || ownLen < 20 || remoteLen < 20)
        return 0;
    // On equal priorities the own list leads. Example: own list 3,1,2 and remote list 2,0,0 gives
    // 2, the first lead entry the other list holds; zeros in the lead are skipped.
    const bool ownLeads = own[16] >= remote[16];
    const uint8_t *lead = ownLeads ? own + 17 : remote + 17;
    const uint8_t *other = ownLeads ? remote + 17 : own + 17;
    for (int i = 0; i < 3; ++i) {
        if (lead[i] == 0)
            continue;
        for (int j = 0; j < 3; ++j)
            if (other[j] == lead[i])
                return lead[i];
    }
    return 0;
}

bool AdjustCodecPrioList(std::vector<uint8_t> &ownRecord, uint8_t preferredCodec)
{
    if (ownRecord.size() < 20)
        return false;
    // Preferred 2 gives 2,1,3, preferred 3 gives 3,1,2, and anything else gives 1,2,3; the other
    // bytes of the record are untouched.
    uint8_t list[3] = {1, 2, 3};
    if (preferredCodec == 2) {
        list[0] = 2;
        list[1] = 1;
    } else if (preferredCodec == 3) {
        list[0] = 3;
        list[1] = 1;
        list[2] = 2;
    }
    std::memcpy(ownRecord.data() + 17, list, 3);
    return true;
}
