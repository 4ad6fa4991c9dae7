// Read-only zip access over libzip; see ZipArchive.h.
#include "platform/ZipArchive.h"

#include <zip.h>

namespace platform {

namespace {

void setError(ZipError *error, ZipError value)
{
    if (error)
        *error = value;
}

bool isAllowedMethod(zip_uint16_t method)
{
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE || method == ZIP_CM_BZIP2;
}

// Closes a member stream on every path; the close result reports a checksum failure.
struct MemberFile {
    zip_file_t *file = nullptr;
    ~MemberFile()
    {
        if (file)
            zip_fclose(file);
    }
    int closeNow()
    {
        const int result = zip_fclose(file);
        file = nullptr;
        return result;
    }
};

} // namespace

const char *zipErrorText(ZipError error)
{
    switch (error) {
    case ZipError::None: return "no error";
    case ZipError::CannotOpen: return "the file cannot be opened";
    case ZipError::NotAnArchive: return "not a zip archive, or a damaged one";
    case ZipError::NoSuchMember: return "no such member";
    case ZipError::Encrypted: return "the member is encrypted";
    case ZipError::UnsupportedCompression: return "the member uses an unsupported compression";
    case ZipError::TooLarge: return "the member is too large";
    case ZipError::Damaged: return "the member's data is damaged";
    }
    return "unknown error";
}

ZipReader::~ZipReader() { close(); }

bool ZipReader::open(const std::string &path, ZipError *error)
{
    close();
    int code = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (m_zip) {
        setError(error, ZipError::None);
        return true;
    }
    const bool cannotOpen = code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY;
    setError(error, cannotOpen ? ZipError::CannotOpen : ZipError::NotAnArchive);
    return false;
}

void ZipReader::close()
{
    if (m_zip) {
        // Read-only: discarding never writes anything back.
        zip_discard(m_zip);
        m_zip = nullptr;
    }
}

bool ZipReader::contains(const std::string &name) const
{
    return m_zip && zip_name_locate(m_zip, name.c_str(), 0) >= 0;
}

std::vector<std::string> ZipReader::memberNames() const
{
    std::vector<std::string> names;
    if (!m_zip)
        return names;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char *name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    }
    return names;
}

std::optional<std::string> ZipReader::read(const std::string &name, size_t maxBytes, ZipError *error) const
{
    if (!m_zip) {
        setError(error, ZipError::CannotOpen);
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(m_zip, name.c_str(), 0);
    if (index < 0) {
        setError(error, ZipError::NoSuchMember);
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0
        || (st.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD))
               != (ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD)) {
        setError(error, ZipError::Damaged);
        return std::nullopt;
    }
    if (st.encryption_method != ZIP_EM_NONE) {
        setError(error, ZipError::Encrypted);
        return std::nullopt;
    }
    if (!isAllowedMethod(st.comp_method) || !zip_compression_method_supported(st.comp_method, 0)) {
        setError(error, ZipError::UnsupportedCompression);
        return std::nullopt;
    }
    if (st.size > maxBytes) {
        setError(error, ZipError::TooLarge);
        return std::nullopt;
    }

    MemberFile member;
    member.file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!member.file) {
        setError(error, ZipError::Damaged);
        return std::nullopt;
    }
    std::string data(static_cast<size_t>(st.size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        const zip_int64_t n = zip_fread(member.file, data.data() + got, data.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // The member must end exactly at its declared size; libzip checks the CRC at the end.
    char extra;
    const bool atEnd = got == data.size() && zip_fread(member.file, &extra, 1) == 0;
    if (!atEnd || member.closeNow() != 0) {
        setError(error, ZipError::Damaged);
        return std::nullopt;
    }
    setError(error, ZipError::None);
    return data;
}

} // namespace platform
