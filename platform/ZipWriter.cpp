// Writing zip containers over libzip; see ZipWriter.h.
#include "platform/ZipWriter.h"

#include <cstdlib>
#include <cstring>

#include <zip.h>

namespace platform {

namespace {

// A fixed member time keeps archives made from the same files byte-identical.
constexpr time_t kMemberTime = 1262304000; // 2010-01-01 00:00 UTC

void setWriteError(std::string *error, const std::string &what)
{
    if (error)
        *error = what;
}

std::string archiveError(zip_t *archive)
{
    const char *text = archive ? zip_strerror(archive) : nullptr;
    return text ? text : "unknown libzip error";
}

} // namespace

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipWriter::open(const std::string &path, std::string *error)
{
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    int code = 0;
    m_zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip) {
        zip_error_t details;
        zip_error_init_with_code(&details, code);
        setWriteError(error, path + ": " + zip_error_strerror(&details));
        zip_error_fini(&details);
        return false;
    }
    return true;
}

bool ZipWriter::add(const std::string &name, std::string_view data, ZipMethod method, std::string *error)
{
    if (!m_zip) {
        setWriteError(error, "no archive is open");
        return false;
    }
    // libzip takes ownership of the copy (and frees it) once the source is in use; an
    // empty member needs no buffer at all.
    void *copy = nullptr;
    if (!data.empty()) {
        copy = std::malloc(data.size());
        if (!copy) {
            setWriteError(error, "out of memory");
            return false;
        }
        std::memcpy(copy, data.data(), data.size());
    }
    zip_source_t *source = zip_source_buffer(m_zip, copy, data.size(), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        setWriteError(error, archiveError(m_zip));
        return false;
    }
    const zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        setWriteError(error, name + ": " + archiveError(m_zip));
        return false;
    }
    const zip_int32_t zipMethod = method == ZipMethod::Store   ? ZIP_CM_STORE
                                  : method == ZipMethod::Bzip2 ? ZIP_CM_BZIP2
                                                               : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), zipMethod, 9) != 0
        || zip_file_set_mtime(m_zip, static_cast<zip_uint64_t>(index), kMemberTime, 0) != 0) {
        setWriteError(error, name + ": " + archiveError(m_zip));
        return false;
    }
    return true;
}

bool ZipWriter::commit(std::string *error)
{
    if (!m_zip) {
        setWriteError(error, "no archive is open");
        return false;
    }
    if (zip_close(m_zip) != 0) {
        setWriteError(error, archiveError(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        return false;
    }
    m_zip = nullptr;
    return true;
}

} // namespace platform
