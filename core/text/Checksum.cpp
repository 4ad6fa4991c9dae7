// CRC-32 and the file check value; see Checksum.h. The CRC is zlib's: the same reflected
// table CRC, computed faster than a table of our own.
#include "core/text/Checksum.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

void Crc32Update(const void *buffer, size_t count, uint32_t &crc)
{
    // zlib complements the register before and after; ours is the raw register, which the
    // peer-to-peer trailer uses as it stands (started at 0, never complemented).
    crc = ~static_cast<uint32_t>(::crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef *>(buffer), count));
}

uint32_t Crc32OfText(std::string_view text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (!text.empty())
        Crc32Update(text.data(), text.size(), crc);
    return ~crc;
}

std::string FileCheckValue(const std::string &fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + fileName);
    unsigned char head[8192];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "cannot read " + fileName);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);

    std::string text = fileName;
    text.reserve(fileName.size() + got * 3);
    for (size_t i = 0; i < got; ++i)
        text += std::to_string(head[i]);
    return std::to_string(Crc32OfText(text));
}
