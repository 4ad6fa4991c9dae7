// Writing zip containers; see ZipWriter.h. The layout is the plain one: local headers
// with their data, the central directory, the end record; no extra fields, no data
// descriptors, no zip64 (a member or archive past 4 GiB is refused).
#include "platform/ZipWriter.h"

#include "platform/FileIo.h"
#include "platform/ZipFormat.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace platform {

namespace zf = zipformat;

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
        packed = zf::deflateRaw(data);
    } else {
        member.method = zf::kMethodBzip2;
        packed = zf::bzip2(data);
    }
    if (!packed || !fits32(packed->size())) {
        setWriteError(error, name
                                 + (member.method == zf::kMethodBzip2 && !zf::bzip2Available()
                                        ? ": bzip2 is not available (libbz2 cannot be opened)"
                                        : ": the data cannot be packed"));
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
    if (!writeFileAtomically(m_path, out, 0644, &why)) {
        setWriteError(error, m_path + ": " + why);
        return false;
    }
    m_open = false;
    m_members.clear();
    return true;
}

} // namespace platform
