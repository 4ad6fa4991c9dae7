// Machine facts from Linux; see SystemInfo.h.
#include "platform/SystemInfo.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

std::string trimmedCopy(std::string_view text)
{
    // Only space, tab, CR and LF are trimmed; any other byte stays.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::vector<InterfaceAddress> listInterfaceAddresses()
{
    std::vector<InterfaceAddress> result;
    ifaddrs *list = nullptr;
    // When the list cannot be read, the result is empty and the callers return empty text.
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // Entries without an address or a name are skipped.
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        InterfaceAddress address;
        address.name = entry->ifa_name;
        address.isUp = (entry->ifa_flags & IFF_UP) != 0;
        address.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // Linux lists an interface once per address family, so one interface can give an IPv4
        // entry and a separate link-layer entry. IPv6 and other families are dropped, since
        // neither choice reads them.
        if (entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                address.ipv4 = text;
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto *ll = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
            // The reported length is clamped to the array's size, so the copy never reads beyond
            // sll_addr.
            const size_t length = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
            address.hardware.assign(ll->sll_addr, ll->sll_addr + length);
        } else {
            continue;
        }
        result.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return result;
}

class LinuxSystemInfo final : public SystemInfo {
public:
    std::string localIp() const override { return firstLocalIpv4(listInterfaceAddresses()); }

    // Always false: no Linux source is consulted.
    bool isModemConnection() const override { return false; }

    int cpuMhz() const override
    {
        // The read is capped at 4 MiB; a read that fails gives 0.
        const auto cpuinfo = readFile("/proc/cpuinfo", 4u << 20);
        return cpuinfo ? cpuMhzFromCpuinfo(*cpuinfo) : 0;
    }

    std::string osText() const override
    {
        utsname names{};
        if (::uname(&names) != 0)
            return std::string();
        // Example: sysname "Linux" and release "6.1.0" give "Linux (version 6.1.0)". When uname
        // fails, the text is empty.
        return std::string(names.sysname) + " (version " + names.release + ")";
    }

    std::string macAddressText() const override { return firstMacAddressText(listInterfaceAddresses()); }

    // The user's id on this machine: the numeric uid qualified by the machine id, so the
    // same uid on two machines gives two ids.
    std::string userIdText() const override
    {
        std::string machine;
        // The machine id is read from /etc first and then from the D-Bus copy; a file that is
        // missing or blank after trimming moves on to the next.
        for (const char *file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            if (const auto id = readFile(file, 4096)) {
                machine = trimmedCopy(*id);
                if (!machine.empty())
                    break;
            }
        }
        if (machine.empty()) {
            // The host name is the fallback. Passing one byte less than the buffer leaves the
            // zeroed last byte as a terminator even if the name is cut short.
            char host[256] = {};
            if (::gethostname(host, sizeof host - 1) == 0)
                machine = host;
        }
        // uid 1000 gives "1000@" followed by the machine text; when every source fails, the result
        // is just "1000@".
        return std::to_string(::getuid()) + "@" + machine;
    }
};

} // namespace

const SystemInfo &systemInfo()
{
    // One instance is built on the first call and returned by each later call; its methods read
    // the system again on every call, and nothing is cached.
    static const LinuxSystemInfo info;
    return info;
}

std::string firstLocalIpv4(const std::vector<InterfaceAddress> &addresses)
{
    // The system's listing order decides which interface wins; the first match is returned.
    for (const InterfaceAddress &address : addresses) {
        if (address.isUp && !address.isLoopback && !address.ipv4.empty())
            return address.ipv4;
    }
    return std::string();
}

std::string firstMacAddressText(const std::vector<InterfaceAddress> &addresses)
{
    for (const InterfaceAddress &address : addresses) {
        // Only Ethernet-style addresses; an all-zero one (some virtual links) names nothing.
        if (address.isLoopback || address.hardware.size() != 6)
            continue;
        bool allZero = true;
        for (uint8_t byte : address.hardware)
            allZero = allZero && byte == 0;
        if (allZero)
            continue;
        std::string text;
        for (uint8_t byte : address.hardware) {
            char part[4];
            // Each byte becomes two upper-case hex digits, with '-' between them: bytes 0x00 and
            // 0x1a give "00-1A". Four bytes hold two digits and the terminator.
            std::snprintf(part, sizeof part, "%02X", byte);
            if (!text.empty())
                text += '-';
            text += part;
        }
        return text;
    }
    return std::string();
}

int cpuMhzFromCpuinfo(std::string_view cpuinfo)
{
    size_t start = 0;
    // The text is walked line by line; a last line without a newline is still read, and start
    // passes the size so the loop ends.
    while (start < cpuinfo.size()) {
        size_t end = cpuinfo.find('\n', start);
        if (end == std::string_view::npos)
            end = cpuinfo.size();
        const std::string_view line = cpuinfo.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        // The key is compared after trimming, so "cpu MHz\t\t: 2400.000" matches. Only the first
        // matching line is used.
        if (colon == std::string_view::npos || trimmedCopy(line.substr(0, colon)) != "cpu MHz")
            continue;
        // from_chars, not strtod: the program runs under the user's locale, whose decimal
        // separator may not be the point the kernel writes.
        const std::string value = trimmedCopy(line.substr(colon + 1));
        double mhz = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), mhz);
        // The whole value must parse, be finite and lie between 0 and 1e6; otherwise 0 is returned
        // at once without looking at later processors.
        if (error != std::errc() || rest != value.data() + value.size() || !std::isfinite(mhz) || mhz < 0 || mhz > 1e6)
            return 0;
        // The value is rounded to the nearest whole number: 2399.5 gives 2400, and 2399.4 gives
        // 2399.
        return static_cast<int>(std::lround(mhz));
    }
    return 0;
}

} // namespace platform
