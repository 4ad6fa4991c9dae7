#pragma once
// The machine facts that the login request and its fingerprints carry, read from Linux:
// the interface list, /proc/cpuinfo, uname and the machine id. Callers hold a
// SystemInfo so tests can hand in fixed facts; systemInfo() is the real machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // First IPv4 address of an interface that is up and not loopback, dotted; empty when
    // there is none. Never from resolving the host name (Debian maps it to 127.0.1.1).
    virtual std::string localIp() const = 0;
    // Whether the Internet connection runs over a modem; Linux offers no such flag.
    virtual bool isModemConnection() const = 0;
    // Processor clock in whole MHz; 0 when the system does not tell.
    virtual int cpuMhz() const = 0;
    // Kernel name and release: "Linux (version 6.1.0-18-amd64)".
    virtual std::string osText() const = 0;
    // Hardware address of the first non-loopback interface that has one, as
    // "00-1A-2B-3C-4D-5E"; empty when there is none.
    virtual std::string macAddressText() const = 0;
    // A text that names this user on this machine and stays the same across runs.
    virtual std::string userIdText() const = 0;
};

// The facts of the running machine; lives as long as the process.
const SystemInfo &systemInfo();

// Facts given by the caller (tests, or a fixed identity).
class FixedSystemInfo final : public SystemInfo {
public:
    std::string ip;
    bool modem = false;
    int mhz = 0;
    std::string os;
    std::string mac;
    std::string userId;

    std::string localIp() const override { return ip; }
    bool isModemConnection() const override { return modem; }
    int cpuMhz() const override { return mhz; }
    std::string osText() const override { return os; }
    std::string macAddressText() const override { return mac; }
    std::string userIdText() const override { return userId; }
};

// One interface address as the system lists it, reduced to what the choices below need.
struct InterfaceAddress {
    std::string name;
    bool isUp = false;
    bool isLoopback = false;
    std::string ipv4;              // dotted, empty when this entry is not IPv4
    std::vector<uint8_t> hardware; // link-layer address, empty when this entry has none
};

// The choices behind localIp and macAddressText, over a listed set of addresses.
std::string firstLocalIpv4(const std::vector<InterfaceAddress> &addresses);
std::string firstMacAddressText(const std::vector<InterfaceAddress> &addresses);
// The clock of the first processor in a /proc/cpuinfo text, rounded; 0 when absent.
int cpuMhzFromCpuinfo(std::string_view cpuinfo);

} // namespace platform
