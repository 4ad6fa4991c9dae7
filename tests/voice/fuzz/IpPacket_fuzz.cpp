// libFuzzer target for the media packet reader: the input is cut into reads by its own
// first byte and fed to the reassembly in datagram and in stream mode; every whole packet
// that comes out is then taken as a remote format record for the codec choice.
#include "voice/net/IpPacket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = size_t(data[0]) * 37 + 1;
    std::vector<uint8_t> own(154, 0);
    AdjustCodecPrioList(own, data[0] & 3);
    for (bool stream : {false, true}) {
        unavclIpPacketReassembler reassembler(stream);
        const auto sink = [&own](unavclReceivedPacket &&packet) {
            if (packet.payload.size() != packet.header.length)
                __builtin_trap();
            const size_t len =
                packet.payload.size() < kMediaFormatRecordMax ? packet.payload.size() : kMediaFormatRecordMax;
            std::vector<uint8_t> remote(packet.payload.begin(),
                                        packet.payload.begin() + static_cast<std::ptrdiff_t>(len));
            const uint8_t codec = SelectCodec(own.data(), own.size(), remote.data(), remote.size());
            if (codec > 3)
                __builtin_trap();
        };
        for (size_t pos = 1; pos < size; pos += step) {
            const size_t len = size - pos < step ? size - pos : step;
            // An exact copy of each read, so that a read past it is seen.
            std::vector<uint8_t> chunk(data + pos, data + pos + len);
            reassembler.ReassemblePackets(chunk.data(), chunk.size(), sink);
        }
    }
    return 0;
}
