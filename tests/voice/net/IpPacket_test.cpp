// The media packet: header bytes, fragmentation and reassembly, sequence handling and
// the codec choice.
#include "voice/net/IpPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Each value is truncated to its low 8 bits.
std::vector<uint8_t> ipPacketBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

struct IpPacketCollector {
    std::vector<unavclReceivedPacket> packets;
    unavclIpPacketReassembler::PacketSink sink()
    {
        // Moves each delivered packet into the vector in the order the reassembler hands them
        // over.
        return [this](unavclReceivedPacket &&p) { packets.push_back(std::move(p)); };
    }
};

void ipPacketFeed(unavclIpPacketReassembler &r, const std::vector<uint8_t> &bytes, IpPacketCollector &c)
{
    r.ReassemblePackets(bytes.data(), bytes.size(), c.sink());
}

} // namespace

TEST(IpPacket, HeaderFixedBytesAndRoundTrip)
{
    // The cases fix the 8-byte header layout: command in byte 0, then checkWord and sequence as
    // little-endian 16-bit words, the fragment byte, and the length little-endian. For example,
    // 0xBEEF is written as EF BE.
    struct Case {
        unavclInOutIPPacket header;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{4, 0, 1, 0x80, 8}, ipPacketBytes({0x04, 0, 0, 0x01, 0, 0x80, 0x08, 0})},
        {{32, 0xBEEF, 0x1234, 0x05, 0x0102}, ipPacketBytes({0x20, 0xEF, 0xBE, 0x34, 0x12, 0x05, 0x02, 0x01})},
        {{71, 0xFFFF, 0xFFFF, 0xFF, 0xFFFF}, ipPacketBytes({0x47, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case &c : cases) {
        uint8_t written[8] = {};
        c.header.Write(written);
        EXPECT_EQ(std::vector<uint8_t>(written, written + 8), c.bytes);
        const unavclInOutIPPacket read = unavclInOutIPPacket::Read(c.bytes.data());
        EXPECT_EQ(read.command, c.header.command);
        EXPECT_EQ(read.checkWord, c.header.checkWord);
        EXPECT_EQ(read.sequence, c.header.sequence);
        EXPECT_EQ(read.fragment, c.header.fragment);
        EXPECT_EQ(read.length, c.header.length);
    }
}

TEST(IpPacket, CallerIdDatagramBytes)
{
    const uint8_t payload[8] = {0xd2, 0x04, 0, 0, 0x2e, 0x16, 0, 0}; // 1234, 5678
    // One datagram whose fragment byte 0x80 marks it as the last and only fragment, with length 8
    // followed by the two little-endian 32-bit numbers.
    const auto dgs = BuildMediaDatagrams(cmd_inOutIPPacket_callerId, 1, payload, 8);
    ASSERT_EQ(dgs.size(), 1u);
    // The check word goes on the wire low byte first.
    const uint8_t cw0 = kMediaCheckWord & 0xFF, cw1 = kMediaCheckWord >> 8;
    EXPECT_EQ(dgs[0], ipPacketBytes({0x04, cw0, cw1, 0x01, 0x00, 0x80, 0x08, 0x00, 0xd2, 0x04, 0x00, 0x00, 0x2e, 0x16,
                                     0x00, 0x00}));
    // An empty payload still makes one datagram, a bare header with length 0.
    const auto empty = BuildMediaDatagrams(cmd_inOutIPPacket_bye, 7, nullptr, 0);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], ipPacketBytes({0x02, cw0, cw1, 0x07, 0x00, 0x80, 0x00, 0x00}));
}

TEST(IpPacket, LargePayloadFragmentsAndReassembles)
{
    std::vector<uint8_t> payload(20000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7 + 3);
    // The 20000 bytes split into 7992 + 7992 + 4016. The fragment byte holds the index, and 0x80
    // is added on the last one, so the third fragment is 0x82.
    const auto dgs = BuildMediaDatagrams(cmd_inOutIPPacket_audio, 1, payload.data(), payload.size(), 65507);
    ASSERT_EQ(dgs.size(), 3u);
    const uint8_t expectedFragment[3] = {0x00, 0x01, 0x82};
    const size_t expectedLength[3] = {7992, 7992, 4016};
    for (int i = 0; i < 3; ++i) {
        const auto h = unavclInOutIPPacket::Read(dgs[i].data());
        EXPECT_EQ(h.fragment, expectedFragment[i]);
        EXPECT_EQ(h.length, expectedLength[i]);
        EXPECT_EQ(dgs[i].size(), expectedLength[i] + 8);
    }
    // Both modes join the three fragments into one packet of length 20000. All fragments share
    // sequence 1, so the next expected sequence is 2.
    for (bool stream : {false, true}) {
        unavclIpPacketReassembler r(stream);
        IpPacketCollector c;
        for (const auto &dg : dgs)
            ipPacketFeed(r, dg, c);
        ASSERT_EQ(c.packets.size(), 1u);
        EXPECT_EQ(c.packets[0].header.length, 20000);
        EXPECT_EQ(c.packets[0].header.command, cmd_inOutIPPacket_audio);
        EXPECT_EQ(c.packets[0].payload, payload);
        EXPECT_EQ(r.sequenceGaps(), 0u);
        EXPECT_EQ(r.expectedSequence(), 2);
    }
    // Fragments out of order still join in index order.
    unavclIpPacketReassembler r(false);
    IpPacketCollector c;
    // The last fragment followed by the first does not complete the set, so nothing is delivered
    // until the middle fragment arrives.
    ipPacketFeed(r, dgs[2], c);
    ipPacketFeed(r, dgs[0], c);
    EXPECT_TRUE(c.packets.empty());
    ipPacketFeed(r, dgs[1], c);
    ASSERT_EQ(c.packets.size(), 1u);
    EXPECT_EQ(c.packets[0].payload, payload);
}

TEST(IpPacket, StreamModeJoinsAndSplitsReads)
{
    const uint8_t a[3] = {1, 2, 3}, b[5] = {9, 8, 7, 6, 5};
    auto first = BuildMediaDatagrams(cmd_inOutIPPacket_audio, 1, a, 3)[0];
    auto second = BuildMediaDatagrams(cmd_inOutIPPacket_text, 2, b, 5)[0];
    // Two whole packets in one buffer, as a single stream read can deliver them.
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());

    unavclIpPacketReassembler r(true);
    IpPacketCollector c;
    ipPacketFeed(r, both, c);
    ASSERT_EQ(c.packets.size(), 2u);
    EXPECT_EQ(c.packets[1].payload, std::vector<uint8_t>(b, b + 5));

    // One packet split inside its header, then inside its payload.
    for (size_t cut : {size_t(3), size_t(10)}) {
        unavclIpPacketReassembler split(true);
        IpPacketCollector sc;
        // The second packet is 13 bytes, so a cut at 3 falls inside its header and a cut at 10
        // inside its payload. restSize holds the cut bytes until the rest arrives.
        split.ReassemblePackets(second.data(), cut, sc.sink());
        EXPECT_TRUE(sc.packets.empty());
        EXPECT_EQ(split.restSize(), cut);
        split.ReassemblePackets(second.data() + cut, second.size() - cut, sc.sink());
        ASSERT_EQ(sc.packets.size(), 1u);
        EXPECT_EQ(sc.packets[0].payload, std::vector<uint8_t>(b, b + 5));
        EXPECT_EQ(split.restSize(), 0u);
    }

    // Datagram mode takes the first packet of a datagram and keeps nothing.
    unavclIpPacketReassembler udp(false);
    IpPacketCollector uc;
    // In datagram mode the second packet in the buffer is discarded.
    ipPacketFeed(udp, both, uc);
    EXPECT_EQ(uc.packets.size(), 1u);
    EXPECT_EQ(udp.restSize(), 0u);
    // Five bytes is shorter than a header, and nothing is kept from it.
    udp.ReassemblePackets(second.data(), 5, uc.sink());
    EXPECT_EQ(udp.restSize(), 0u);
}

TEST(IpPacket, SequenceWrapGapsDuplicatesAndCheckErrors)
{
    unavclIpPacketReassembler r(false);
    IpPacketCollector c;
    const uint8_t x = 1;
    for (uint32_t seq : {1u, 2u}) // in order: no gaps
        ipPacketFeed(r, BuildMediaDatagrams(32, static_cast<uint16_t>(seq), &x, 1)[0], c);
    EXPECT_EQ(r.sequenceGaps(), 0u);
    // A jump from 2 to 65535 counts as a single gap, however many numbers it skips.
    ipPacketFeed(r, BuildMediaDatagrams(32, 65535, &x, 1)[0], c); // a jump: one gap
    EXPECT_EQ(r.sequenceGaps(), 1u);
    // 0 is what NextMediaSequence gives after 65535, so it counts as in order.
    ipPacketFeed(r, BuildMediaDatagrams(32, 0, &x, 1)[0], c); // the wrap: no gap
    EXPECT_EQ(r.sequenceGaps(), 1u);
    EXPECT_EQ(c.packets.size(), 4u);

    // A duplicate first fragment, then a set left unfinished by the next number.
    std::vector<uint8_t> big(9000, 0x55);
    // 9000 bytes take two fragments, 7992 + 1008.
    const auto dgs = BuildMediaDatagrams(32, 1, big.data(), big.size());
    ASSERT_EQ(dgs.size(), 2u);
    ipPacketFeed(r, dgs[0], c);
    // The repeated first fragment is counted once as a duplicate and is not stored a second time.
    ipPacketFeed(r, dgs[0], c);
    EXPECT_EQ(r.duplicateFragments(), 1u);
    EXPECT_EQ(r.sequenceGaps(), 1u); // 1 follows the wrap's 0
    // Sequence 2 arriving while set 1 lacks a fragment abandons that set. Only the one-byte packet
    // 2 is delivered, which makes five packets.
    ipPacketFeed(r, BuildMediaDatagrams(32, 2, &x, 1)[0], c);
    EXPECT_EQ(r.sequenceGaps(), 2u); // the unfinished set is dropped once
    EXPECT_EQ(c.packets.size(), 5u);

    // A check word that is not ours drops the packet.
    auto bad = BuildMediaDatagrams(32, 3, &x, 1)[0];
    // Changing the low check-word byte makes the packet count as a check error, and it is not
    // delivered. The expected sequence still moves past its number, 3, to 4.
    bad[1] ^= 0x5A;
    ipPacketFeed(r, bad, c);
    EXPECT_EQ(r.checkErrors(), 1u);
    EXPECT_EQ(c.packets.size(), 5u);
    EXPECT_EQ(r.expectedSequence(), 4);
}

TEST(IpPacket, EachPacketCarriesHowManyWentMissingBeforeIt)
{
    unavclIpPacketReassembler r(false);
    IpPacketCollector c;
    const uint8_t x = 1;
    auto feed = [&](uint16_t seq) { ipPacketFeed(r, BuildMediaDatagrams(32, seq, &x, 1)[0], c); };
    feed(1);
    feed(2);
    feed(5); // 3 and 4 lost
    // 6 loses its second fragment, 7 is lost: both count before 8.
    std::vector<uint8_t> big(9000, 0x55);
    ipPacketFeed(r, BuildMediaDatagrams(32, 6, big.data(), big.size())[0], c);
    feed(8);
    feed(3);     // late, from behind: nothing is missing because of it
    feed(4);
    feed(65533); // far "ahead" is behind: a stray old packet
    feed(65534);
    feed(1);     // 65535 and 0 lost across the wrap
    // The delivered packets are 1, 2, 5, 8, 3, 4, 65533, 65534 and 1, since the unfinished 6 is
    // never delivered. Packet 5 carries 2 for 3 and 4, packet 8 carries 2 for 6 and 7, and the
    // final 1 carries 2 for 65535 and 0.
    std::vector<uint32_t> lost;
    for (const auto &p : c.packets)
        lost.push_back(p.lostBefore);
    EXPECT_EQ(lost, (std::vector<uint32_t>{0, 0, 2, 2, 0, 0, 0, 0, 2}));
}

TEST(IpPacket, SendSequenceWraps)
{
    // Sequence numbers are 16-bit, so 65535 is followed by 0.
    EXPECT_EQ(NextMediaSequence(0), 1);
    EXPECT_EQ(NextMediaSequence(65534), 65535);
    EXPECT_EQ(NextMediaSequence(65535), 0);
}

TEST(IpPacket, SelectCodecCases)
{
    // Byte 16 is the list's priority and bytes 17 to 19 are three codec numbers; a record needs at
    // least 20 bytes to have a list.
    auto record = [](int prio, int a, int b, int cc) {
        std::vector<uint8_t> r(20, 0);
        r[16] = static_cast<uint8_t>(prio);
        r[17] = static_cast<uint8_t>(a);
        r[18] = static_cast<uint8_t>(b);
        r[19] = static_cast<uint8_t>(cc);
        return r;
    };
    // The list with the higher priority leads, and the own list leads on a tie. The result is the
    // first codec in the leading list that the other list also has, and 0 when there is none. For
    // example, own (9; 2,1,3) against remote (5; 1,3,0) skips 2, which the remote lacks, and picks
    // 1.
    struct Case {
        std::vector<uint8_t> own, remote;
        uint8_t expected;
    } cases[] = {
        {record(0, 1, 2, 3), record(255, 2, 0, 0), 2},        // remote leads, A-law only
        {record(0, 1, 2, 3), record(0, 2, 1, 3), 1},          // equal priorities: own list leads
        {record(5, 1, 2, 3), record(9, 3, 2, 1), 3},          // remote leads
        {record(9, 2, 1, 3), record(5, 1, 3, 0), 1},          // own leads, its first shared codec
        {record(0, 1, 2, 3), record(0, 4, 5, 0), 0},          // nothing in common
        {record(0, 1, 2, 3), std::vector<uint8_t>(19, 1), 0}, // short remote: no list
    };
    for (const Case &c : cases)
        EXPECT_EQ(SelectCodec(c.own.data(), c.own.size(), c.remote.data(), c.remote.size()), c.expected);
}

TEST(IpPacket, AdjustCodecPrioListCases)
{
    struct Case {
        uint8_t preferred;
        uint8_t list[3];
    } cases[] = {{0, {1, 2, 3}}, {1, {1, 2, 3}}, {2, {2, 1, 3}}, {3, {3, 1, 2}}, {4, {1, 2, 3}}};
    for (const Case &c : cases) {
        // Whatever bytes 17 to 19 held, they come out as 1, 2, 3 with the preferred codec moved to
        // the front. A preferred value of 0 or 4 leaves 1, 2, 3.
        std::vector<uint8_t> record(154, 0xAA);
        ASSERT_TRUE(AdjustCodecPrioList(record, c.preferred));
        EXPECT_EQ(record[16], 0xAA); // the priority is left alone
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 17, record.begin() + 20),
                  std::vector<uint8_t>(c.list, c.list + 3));
    }
    // A record shorter than 20 bytes is refused and left unchanged.
    std::vector<uint8_t> shortRecord(19, 0xAA);
    EXPECT_FALSE(AdjustCodecPrioList(shortRecord, 2));
    EXPECT_EQ(shortRecord, std::vector<uint8_t>(19, 0xAA));
}
