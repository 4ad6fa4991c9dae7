#pragma once
// One client per user session: a lock file held with flock marks the running instance
// (the kernel drops the lock when the process dies, however it dies), and a Unix-domain
// socket beside it takes the command line of a later start (see HandOverListener.h).
//
// A hand-over message is the tag, the block's byte count and the block, all numbers
// 32-bit little-endian. The block is the argument count N, then N NUL-terminated texts
// (the sender's program path first). The answer is one byte, 1, once it is taken in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint32_t kHandOverTag = 1546;
inline constexpr size_t kHandOverHeaderSize = 8;
// Far above any command line a start passes on (a program path and a link or a file
// name). The receiver refuses a larger block from its header, before reading any of it,
// so a peer cannot make the running client hold much.
inline constexpr uint32_t kMaxHandOverBlock = 64u << 10;
inline constexpr char kHandOverAnswer = 1;

// The block alone: count and texts. A text ends at its first NUL, as argv texts do.
std::string encodeHandOverBlock(const std::vector<std::string> &arguments);
// Tag, size and block.
std::string encodeHandOverMessage(const std::vector<std::string> &arguments);
// The block's size from the 8-byte header; nothing for a wrong tag or an oversized block.
std::optional<uint32_t> decodeHandOverHeader(std::string_view header);
// The texts of a block; nothing unless the count and every text fit the block exactly.
std::optional<std::vector<std::string>> decodeHandOverBlock(std::string_view block);
std::optional<std::vector<std::string>> decodeHandOverMessage(std::string_view message);

// "instance.lock" and "instance.sock" in the private runtime folder; empty when there
// is no such folder.
std::string instanceLockPath();
std::string handOverSocketPath();

enum class LockState { Acquired, HeldByOther, Failed };

// The instance marker: an exclusive flock on a file. It is held until release() or the
// end of the process; the file itself stays, so there is nothing stale to clean up.
class InstanceLock {
public:
    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Never waits: another holder gives HeldByOther; any other failure gives Failed.
    LockState acquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    std::string m_path;
    int m_fd = -1;
};

enum class HandOverResult { Delivered, NoListener, Refused, TimedOut, Failed };

// Sends the arguments to the instance listening at socketPath and waits for its answer,
// all within timeoutMs. A listener run by another user counts as Refused.
HandOverResult sendHandOver(const std::string &socketPath, const std::vector<std::string> &arguments, int timeoutMs);

} // namespace platform
