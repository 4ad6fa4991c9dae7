#pragma once
// Writing a zip container: used by the branding packer and by tests that build small
// archives. The file appears only when commit succeeds (written beside it, then renamed).

#include <string>
#include <string_view>

struct zip;

namespace platform {

enum class ZipMethod { Store, Deflate, Bzip2 };

class ZipWriter {
public:
    ZipWriter() = default;
    // Discards an archive that was not committed.
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Starts a new archive at path, replacing an existing file on commit.
    bool open(const std::string &path, std::string *error = nullptr);
    // Adds (or replaces) a member; the data is copied.
    bool add(const std::string &name, std::string_view data, ZipMethod method = ZipMethod::Deflate,
             std::string *error = nullptr);
    bool commit(std::string *error = nullptr);

private:
    zip *m_zip = nullptr;
};

} // namespace platform
