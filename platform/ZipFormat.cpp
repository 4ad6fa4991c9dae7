// Codecs of zip members; see ZipFormat.h.
#include "platform/ZipFormat.h"

#include "platform/SharedLibrary.h"

#include <bzlib.h>
#include <zlib.h>

#include <limits>

namespace platform::zipformat {

namespace {

// The libbz2 functions bunzip2 calls. ZELVO_LIBRARY_TABLE builds the Bzip2Api table and the
// libbz2() accessor from this list, with the sonames given. A new libbz2 call has to be listed
// here before it can be made through bz.
#define ZELVO_BZIP2API_FUNCTIONS(X)                                                                                    \
    X(BZ2_bzDecompressInit)                                                                                            \
    X(BZ2_bzDecompress)                                                                                                \
    X(BZ2_bzDecompressEnd)

ZELVO_LIBRARY_TABLE(Bzip2Api, libbz2, ZELVO_BZIP2API_FUNCTIONS, "libbz2.so.1.0", "libbz2.so.1")

// Both codecs take 32-bit counts; a member of the container cannot be larger anyway.
bool fitsCodec(size_t count) { return count <= std::numeric_limits<unsigned int>::max(); }

} // namespace

// Starts from zlib's initial CRC value, so an empty view gives 0. A CRC-32 fits in 32 bits, so
// narrowing uLong to uint32_t keeps it whole.
uint32_t crc32Of(std::string_view data)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // crc32_z takes a size_t count, so no chunking is needed for large members.
    crc = ::crc32_z(crc, reinterpret_cast<const Bytef *>(data.data()), data.size());
    return static_cast<uint32_t>(crc);
}

bool bzip2Available() { return libbz2().ok; }

Decoded inflateRaw(std::string_view packed, size_t size, std::string &out)
{
    if (!fitsCodec(packed.size()) || !fitsCodec(size))
        return Decoded::Damaged;
    z_stream stream{};
    // -MAX_WBITS selects raw deflate, the bare stream a zip member holds, with no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Decoded::Damaged;
    out.assign(size, '\0');
    // One byte past the declared size shows a stream that would give more than it says.
    unsigned char spare = 0;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    bool usedSpare = false;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Once out is full, output goes to the one-byte spare. With size 100, a stream that writes
        // a 101st byte ends with total_out at 101 and is Damaged. A stream that ends at 80 bytes
        // is Damaged too. Input that runs out before the stream's end makes inflate return
        // Z_BUF_ERROR, which ends the loop.
        if (stream.avail_out == 0) {
            if (usedSpare)
                break;
            usedSpare = true;
            stream.next_out = &spare;
            stream.avail_out = 1;
        }
        rc = ::inflate(&stream, Z_NO_FLUSH);
    }
    // avail_in must be 0 as well, so bytes after the end of the stream also make the member
    // Damaged. Whenever the result is not Ok, out holds only partial data.
    const bool exact = rc == Z_STREAM_END && stream.total_out == size && stream.avail_in == 0;
    ::inflateEnd(&stream);
    return exact ? Decoded::Ok : Decoded::Damaged;
}

Decoded bunzip2(std::string_view packed, size_t size, std::string &out)
{
    const Bzip2Api &bz = libbz2();
    // Unavailable rather than Damaged lets the caller tell a missing libbz2 from a bad member.
    if (!bz.ok)
        return Decoded::Unavailable;
    if (!fitsCodec(packed.size()) || !fitsCodec(size))
        return Decoded::Damaged;
    bz_stream stream{};
    // Verbosity 0 and small 0: no diagnostics, and libbz2's faster decoder that uses more memory.
    if (bz.BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return Decoded::Damaged;
    out.assign(size, '\0');
    char spare = 0;
    stream.next_in = const_cast<char *>(packed.data());
    stream.avail_in = static_cast<unsigned int>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<unsigned int>(size);
    bool usedSpare = false;
    int rc = BZ_OK;
    for (;;) {
        if (stream.avail_out == 0) {
            if (usedSpare)
                break;
            usedSpare = true;
            stream.next_out = &spare;
            stream.avail_out = 1;
        }
        // BZ2_bzDecompress keeps returning BZ_OK when it can make no progress, so the counts
        // before each call are kept to spot a stall.
        const unsigned int inBefore = stream.avail_in;
        const unsigned int outBefore = stream.avail_out;
        rc = bz.BZ2_bzDecompress(&stream);
        if (rc != BZ_OK)
            break;
        // Input used up without the end of the stream: the member is cut short.
        if (stream.avail_in == inBefore && stream.avail_out == outBefore)
            break;
    }
    // libbz2 reports the output count as two 32-bit halves. Joined, the count is checked as in
    // inflateRaw: a byte written into the spare makes it size + 1.
    const uint64_t produced = (uint64_t(stream.total_out_hi32) << 32) | stream.total_out_lo32;
    const bool exact = rc == BZ_STREAM_END && produced == size && stream.avail_in == 0;
    bz.BZ2_bzDecompressEnd(&stream);
    return exact ? Decoded::Ok : Decoded::Damaged;
}

} // namespace platform::zipformat
