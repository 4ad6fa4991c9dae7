// Writing zip containers; see ZipWriter.h. The layout is the plain one: local headers
// with their data, the central directory, the end record; no extra fields, no data
// descriptors, no zip64 (a member or archive past 4 GiB is refused).
#include "tools/ZipWriter.h"

#include "platform/FileIo.h"
#include "platform/ZipFormat.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace tools {

namespace zf = platform::zipformat;

namespace {

// A fixed member time keeps archives made from the same files byte-identical:
// 2010-01-01 00:00 in MS-DOS form.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = ((2010 - 1980) << 9) | (1 << 5) | 1;
// Made by: Unix, format 6.3; needed: 1.0 to store, 2.0 to deflate, 4.6 for bzip2.
constexpr uint16_t kMadeBy = (3 << 8) | 63;

uint16_t versionNeeded(uint16_t method)
{
    return method == zf::kMethodBzip2 ? 46 : method == zf::kMethodDeflate ? 20 : 10;
}

void setWriteError(std::string *error, const std::string &what)
{
    if (error)
        *error = what;
}

bool fits32(uint64_t value) { return value < std::numeric_limits<uint32_t>::max(); }

// Both codecs take 32-bit counts; a member of the container cannot be larger anyway.
bool fitsCodec(size_t count) { return count <= std::numeric_limits<unsigned int>::max(); }

// A raw deflate stream (no zlib header), as zip members carry it.
std::optional<std::string> deflateRaw(std::string_view data)
{
    if (!fitsCodec(data.size()))
        return std::nullopt;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(::deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    ::deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<std::string> bzip2(std::string_view data)
{
    if (!fitsCodec(zf::maxPackedSize(data.size())))
        return std::nullopt;
    // libbz2's own bound: 1 % more than the input plus 600 bytes.
    unsigned int length = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::string out(length, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char *>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0)
        != BZ_OK)
        return std::nullopt;
    out.resize(length);
    return out;
}

} // namespace

// The fields a local header and a directory record share, from "version needed" to the
// extra field's length (none).
void ZipWriter::putMemberFields(std::string &out, const Member &m, uint16_t flags)
{
    zf::put16(out, versionNeeded(m.method));
    zf::put16(out, flags);
    zf::put16(out, m.method);
    zf::put16(out, kDosTime);
    zf::put16(out, kDosDate);
    zf::put32(out, m.crc);
    zf::put32(out, static_cast<uint32_t>(m.packed.size()));
    zf::put32(out, m.size);
    zf::put16(out, static_cast<uint16_t>(m.name.size()));
    zf::put16(out, 0);
}

bool ZipWriter::open(const std::string &path, std::string *error)
{
    if (path.empty()) {
        setWriteError(error, "no archive path");
        return false;
    }
    m_path = path;
    m_members.clear();
    m_open = true;
    return true;
}

bool ZipWriter::add(const std::string &name, std::string_view data, ZipMethod method, std::string *error)
{
    if (!m_open) {
        setWriteError(error, "no archive is open");
        return false;
    }
    if (name.empty() || name.size() > 0xFFFF || !fits32(data.size())) {
        setWriteError(error, name + ": the name or the size does not fit a zip member");
        return false;
    }
    Member member;
    member.name = name;
    member.size = static_cast<uint32_t>(data.size());
    member.crc = zf::crc32Of(data);
    // An empty member has nothing to pack.
    std::optional<std::string> packed;
    if (method == ZipMethod::Store || data.empty()) {
        member.method = zf::kMethodStore;
        packed = std::string(data);
    } else if (method == ZipMethod::Deflate) {
        member.method = zf::kMethodDeflate;
        packed = deflateRaw(data);
    } else {
        member.method = zf::kMethodBzip2;
        packed = bzip2(data);
    }
    if (!packed || !fits32(packed->size())) {
        setWriteError(error, name + ": the data cannot be packed");
        return false;
    }
    member.packed = std::move(*packed);
    const auto same =
        std::find_if(m_members.begin(), m_members.end(), [&](const Member &known) { return known.name == name; });
    if (same != m_members.end())
        *same = std::move(member);
    else
        m_members.push_back(std::move(member));
    return true;
}

bool ZipWriter::commit(std::string *error)
{
    if (!m_open) {
        setWriteError(error, "no archive is open");
        return false;
    }
    if (m_members.size() >= 0xFFFF) {
        setWriteError(error, "too many members for a zip archive");
        return false;
    }
    std::string out;
    std::string directory;
    for (const Member &m : m_members) {
        if (!fits32(out.size())) {
            setWriteError(error, "the archive does not fit 4 GiB");
            return false;
        }
        // UTF-8 names outside ASCII are marked as such.
        const bool ascii = std::all_of(m.name.begin(), m.name.end(), [](char c) { return (c & 0x80) == 0; });
        const uint16_t flags = ascii ? 0 : zf::kFlagUtf8Name;
        const auto offset = static_cast<uint32_t>(out.size());

        zf::put32(out, zf::kLocalSignature);
        putMemberFields(out, m, flags);
        out += m.name;
        out += m.packed;

        zf::put32(directory, zf::kCentralSignature);
        zf::put16(directory, kMadeBy);
        putMemberFields(directory, m, flags);
        zf::put16(directory, 0);              // comment
        zf::put16(directory, 0);              // start disk
        zf::put16(directory, 0);              // internal attributes
        zf::put32(directory, 0100644u << 16); // a plain file, rw-r--r--
        zf::put32(directory, offset);
        directory += m.name;
    }
    if (!fits32(out.size() + directory.size())) {
        setWriteError(error, "the archive does not fit 4 GiB");
        return false;
    }
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    zf::put32(out, zf::kEndSignature);
    zf::put16(out, 0); // this disk
    zf::put16(out, 0); // the directory's disk
    zf::put16(out, static_cast<uint16_t>(m_members.size()));
    zf::put16(out, static_cast<uint16_t>(m_members.size()));
    zf::put32(out, static_cast<uint32_t>(directory.size()));
    zf::put32(out, directoryOffset);
    zf::put16(out, 0); // comment

    std::string why;
    if (!platform::writeFileAtomically(m_path, out, 0644, &why)) {
        setWriteError(error, m_path + ": " + why);
        return false;
    }
    m_open = false;
    m_members.clear();
    return true;
}

} // namespace tools
