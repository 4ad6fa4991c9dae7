#pragma once
// Writing a zip container: used by the branding packer (zlrpack) and by tests that build
// small archives; the programs only read archives (platform/ZipArchive.h). The file
// appears only when commit succeeds (written beside it, then renamed). Members are kept in
// memory until then.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class ZipMethod { Store, Deflate, Bzip2 };

class ZipWriter {
public:
    ZipWriter() = default;
    // Discards an archive that was not committed.
    ~ZipWriter() = default;
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Starts a new archive at path, replacing an existing file on commit.
    bool open(const std::string &path, std::string *error = nullptr);
    // Adds (or replaces) a member; the data is packed at once.
    bool add(const std::string &name, std::string_view data, ZipMethod method = ZipMethod::Deflate,
             std::string *error = nullptr);
    bool commit(std::string *error = nullptr);

private:
    struct Member {
        std::string name;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint32_t size = 0;
        std::string packed;
    };

    static void putMemberFields(std::string &out, const Member &member, uint16_t flags);

    bool m_open = false;
    std::string m_path;
    std::vector<Member> m_members;
};

} // namespace tools
