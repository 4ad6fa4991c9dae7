// The registry stand-in over Linux files; see Registry.h.
#include "platform/Registry.h"

#include "platform/Autostart.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

// The most readFile may load of the hive; a larger or unreadable file makes the user hive
// unreadable.
constexpr size_t kMaxHiveBytes = 16u << 20;
// A writer holds the lock for one small file write; a lock that stays taken longer
// belongs to a hung process, and the change is given up rather than hanging the client.
constexpr auto kLockTimeout = std::chrono::seconds(3);

// mappedKey compares the first four parts with these and takes Run or RunOnce for the last part.
const std::vector<std::string> kRunPath = {"Software", "Microsoft", "Windows", "CurrentVersion", "Run"};

// Writers exclude one another through a separate "<hive>.lock" file held with flock. The
// constructor tries every 2 ms until kLockTimeout.
class HiveLock {
public:
    explicit HiveLock(const std::string &hiveFile)
    {
        const std::string path = hiveFile + ".lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno == EINTR)
                continue;
            // Only "held by another" is retried. Any other flock error, or reaching the deadline,
            // leaves m_locked false, and modify then gives up.
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing drops the lock
    }
    HiveLock(const HiveLock &) = delete;
    HiveLock &operator=(const HiveLock &) = delete;

    explicit operator bool() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// The file's text; empty when it does not exist yet, nothing when it cannot be read.
std::optional<std::string> readHiveText(const std::string &file)
{
    if (auto text = readFile(file, kMaxHiveBytes))
        return text;
    // A hive file that does not exist yet reads as empty text, so the first change starts from an
    // empty tree.
    if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT)
        return std::string();
    return std::nullopt;
}

std::string_view afterColon(std::string_view line)
{
    // Example: "cpu MHz\t\t: 2400.000" gives "2400.000". A line without ':' gives an empty view.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    line.remove_prefix(colon + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// os-release values are shell-quoted: drop the quotes and the backslashes that escape.
std::string osReleaseValue(std::string_view value)
{
    // Quotes are dropped only when both ends carry the same quote. Then each backslash keeps the
    // character after it: "a\\\"b" inside quotes gives a"b.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out.push_back(value[i]);
    }
    return out;
}

void forEachLine(std::string_view text, const std::function<void(std::string_view)> &visit)
{
    size_t start = 0;
    // A final newline adds no empty last line, while "a\n\nb" visits "a", "", "b". A '\r' is kept
    // as part of the line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

Registry::Registry() : Registry(Sources{}) {}

Registry::Registry(Sources sources) : m_sources(std::move(sources))
{
    // With no config folder the hive path stays empty, and userTree and modify then fail.
    if (m_sources.userHiveFile.empty()) {
        if (const std::string folder = configDir(); !folder.empty())
            m_sources.userHiveFile = folder + "registry.dat";
    }
    // A write killed mid-way leaves its temporary file; nothing else would remove it.
    if (!m_sources.userHiveFile.empty())
        removeLeftoverTemporaries(m_sources.userHiveFile);
}

Registry::Mapped Registry::mappedKey(std::string_view path)
{
    const std::vector<std::string> parts = splitKeyPath(path);
    // Exactly five parts: the first four must match kRunPath, compared with sameRegistryName.
    if (parts.size() != kRunPath.size())
        return Mapped::None;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!sameRegistryName(parts[i], kRunPath[i]))
            return Mapped::None;
    }
    if (sameRegistryName(parts.back(), "Run"))
        return Mapped::Run;
    if (sameRegistryName(parts.back(), "RunOnce"))
        return Mapped::RunOnce;
    return Mapped::None;
}

const RegistryTree *Registry::userTree()
{
    if (m_sources.userHiveFile.empty())
        return nullptr;
    // The file is read again on every call, so changes made by another process are seen. It is
    // parsed again only when its text differs from the cached text.
    std::optional<std::string> text = readHiveText(m_sources.userHiveFile);
    if (!text)
        return nullptr;
    if (!m_userText || *m_userText != *text) {
        m_userTree = RegistryTree::parse(*text);
        m_userText = std::move(text);
    }
    // This points at the cache, and the next reparse replaces it, so the pointer is not kept
    // across calls.
    return &m_userTree;
}

const RegistryTree *Registry::machineTree()
{
    // Built once per Registry. Later changes to cpuinfo or os-release are not seen.
    if (m_machineTree)
        return &*m_machineTree;
    RegistryTree tree;
    const std::string cpuKey = "Hardware\\Description\\System\\CentralProcessor\\0";
    if (const auto cpuInfo = readFile(m_sources.cpuInfoFile, 4u << 20)) {
        bool haveSpeed = false;
        bool haveName = false;
        forEachLine(*cpuInfo, [&](std::string_view line) {
            if (!haveSpeed && line.rfind("cpu MHz", 0) == 0) {
                const std::string value(afterColon(line));
                char *end = nullptr;
                const double mhz = std::strtod(value.c_str(), &end);
                // Only the first "cpu MHz" line that parses to a value in (0, 1e6) is used. It is
                // rounded, so 2399.6 is stored as 2400.
                if (end != value.c_str() && mhz > 0 && mhz < 1e6) {
                    tree.setValue(cpuKey, {"~MHz", ValueType::Integer, {}, static_cast<int32_t>(std::lround(mhz))});
                    haveSpeed = true;
                }
            } else if (!haveName && line.rfind("model name", 0) == 0) {
                tree.setValue(cpuKey, {"ProcessorNameString", ValueType::Text, std::string(afterColon(line)), 0});
                haveName = true;
            }
        });
    }
    std::string productName = "Linux";
    std::string version;
    if (const auto osRelease = readFile(m_sources.osReleaseFile, 1u << 20)) {
        forEachLine(*osRelease, [&](std::string_view line) {
            // A later NAME= or VERSION_ID= line overrides an earlier one.
            if (line.rfind("NAME=", 0) == 0)
                productName = osReleaseValue(line.substr(5));
            else if (line.rfind("VERSION_ID=", 0) == 0)
                version = osReleaseValue(line.substr(11));
        });
    }
    // Without VERSION_ID the kernel release from uname stands in as the version.
    if (version.empty()) {
        utsname names{};
        if (::uname(&names) == 0)
            version = names.release;
    }
    const std::string osKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    tree.setValue(osKey, {"ProductName", ValueType::Text, productName, 0});
    tree.setValue(osKey, {"CurrentVersion", ValueType::Text, version, 0});
    m_machineTree = std::move(tree);
    return &*m_machineTree;
}

const RegistryTree *Registry::tree(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser: return userTree();
    case Hive::LocalMachine: return machineTree();
    // No classes tree is kept, so every lookup in it finds nothing.
    case Hive::ClassesRoot: return nullptr;
    }
    return nullptr;
}

bool Registry::keyExists(Hive hive, std::string_view path)
{
    // The Run and RunOnce keys always exist for the user and machine hives; their values come from
    // autostart folders.
    if (hive != Hive::ClassesRoot && mappedKey(path) != Mapped::None)
        return true;
    const RegistryTree *hiveTree = tree(hive);
    return hiveTree && hiveTree->findKey(path);
}

bool Registry::createKey(Hive hive, std::string_view path)
{
    // The machine hive is never written. Creating a key there succeeds only if it already exists.
    if (hive != Hive::CurrentUser)
        return hive == Hive::LocalMachine && keyExists(hive, path);
    if (mappedKey(path) != Mapped::None)
        return makeFolders(AutostartFolder::user().folder(), 0700);
    return modify([&](RegistryTree &t) {
        t.createKey(path);
        return true;
    });
}

bool Registry::deleteKey(Hive hive, std::string_view path)
{
    // The other hives are never changed. Deleting succeeds only when there is nothing to delete.
    if (hive != Hive::CurrentUser)
        return !keyExists(hive, path);
    if (const Mapped mapped = mappedKey(path); mapped != Mapped::None) {
        const AutostartKind kind = mapped == Mapped::Run ? AutostartKind::Run : AutostartKind::RunOnce;
        AutostartFolder folder = AutostartFolder::user();
        bool ok = true;
        // Every entry is tried even after a failure; ok reports whether all were removed.
        for (const std::string &name : folder.names(kind))
            ok = folder.remove(kind, name) && ok;
        return ok;
    }
    if (splitKeyPath(path).empty())
        return false; // the hive's root is not a key that can go
    // A missing key counts as deleted, but only if the hive could be read.
    if (!keyExists(hive, path))
        return userTree() != nullptr;
    return modify([&](RegistryTree &t) {
        t.deleteKey(path);
        return true;
    });
}

std::optional<RegistryValue> Registry::readValue(Hive hive, std::string_view path, std::string_view name)
{
    if (hive != Hive::ClassesRoot) {
        if (const Mapped mapped = mappedKey(path); mapped != Mapped::None) {
            const AutostartKind kind = mapped == Mapped::Run ? AutostartKind::Run : AutostartKind::RunOnce;
            std::optional<std::string> command;
            if (hive == Hive::CurrentUser) {
                command = AutostartFolder::user().read(kind, name);
            } else {
                // The system folders are tried in order, and the first one holding the name wins.
                for (const AutostartFolder &folder : AutostartFolder::system()) {
                    if ((command = folder.read(kind, name)))
                        break;
                }
            }
            if (!command)
                return std::nullopt;
            return RegistryValue{std::string(name), ValueType::Text, std::move(*command), 0};
        }
    }
    const RegistryTree *hiveTree = tree(hive);
    const RegistryTree::Key *key = hiveTree ? hiveTree->findKey(path) : nullptr;
    const RegistryValue *value = key ? key->findValue(name) : nullptr;
    if (!value)
        return std::nullopt;
    return *value;
}

std::optional<std::vector<RegistryValue>> Registry::readValues(Hive hive, std::string_view path)
{
    if (hive != Hive::ClassesRoot) {
        if (const Mapped mapped = mappedKey(path); mapped != Mapped::None) {
            const AutostartKind kind = mapped == Mapped::Run ? AutostartKind::Run : AutostartKind::RunOnce;
            std::vector<AutostartFolder> folders;
            if (hive == Hive::CurrentUser)
                folders.push_back(AutostartFolder::user());
            else
                folders = AutostartFolder::system();
            std::vector<RegistryValue> values;
            for (const AutostartFolder &folder : folders) {
                for (const std::string &name : folder.names(kind)) {
                    if (auto command = folder.read(kind, name))
                        values.push_back({name, ValueType::Text, std::move(*command), 0});
                }
            }
            return values;
        }
    }
    const RegistryTree *hiveTree = tree(hive);
    const RegistryTree::Key *key = hiveTree ? hiveTree->findKey(path) : nullptr;
    if (!key)
        return std::nullopt;
    return key->values;
}

std::vector<std::string> Registry::subkeyNames(Hive hive, std::string_view path)
{
    std::vector<std::string> names;
    // No Run mapping here: the Run keys list only the subkeys kept in the tree.
    const RegistryTree *hiveTree = tree(hive);
    if (const RegistryTree::Key *key = hiveTree ? hiveTree->findKey(path) : nullptr) {
        for (const auto &sub : key->subkeys)
            names.push_back(sub->name);
    }
    return names;
}

bool Registry::writeValue(Hive hive, std::string_view path, RegistryValue value)
{
    if (hive != Hive::CurrentUser)
        return false;
    if (const Mapped mapped = mappedKey(path); mapped != Mapped::None) {
        // An autostart entry holds a command, so only text values can go there.
        if (value.type != ValueType::Text)
            return false;
        const AutostartKind kind = mapped == Mapped::Run ? AutostartKind::Run : AutostartKind::RunOnce;
        return AutostartFolder::user().write(kind, value.name, value.data);
    }
    return modify([&](RegistryTree &t) {
        t.setValue(path, std::move(value));
        return true;
    });
}

bool Registry::deleteValue(Hive hive, std::string_view path, std::string_view name)
{
    // As with keys, other hives report success only when the value is already absent.
    if (hive != Hive::CurrentUser)
        return !readValue(hive, path, name);
    if (const Mapped mapped = mappedKey(path); mapped != Mapped::None) {
        const AutostartKind kind = mapped == Mapped::Run ? AutostartKind::Run : AutostartKind::RunOnce;
        return AutostartFolder::user().remove(kind, name);
    }
    if (!readValue(hive, path, name))
        return userTree() != nullptr;
    return modify([&](RegistryTree &t) {
        t.deleteValue(path, name);
        return true;
    });
}

bool Registry::modify(const std::function<bool(RegistryTree &)> &change)
{
    const std::string &file = m_sources.userHiveFile;
    if (file.empty())
        return false;
    // Re-reading, changing and writing all happen under the lock, so two writers cannot lose each
    // other's change.
    HiveLock lock(file);
    if (!lock)
        return false;
    // The file may have changed since this process last read it: work on what it
    // holds now, never on a cached copy.
    if (!userTree())
        return false;
    // The change works on a copy, so a refused change or a failed write leaves the cache matching
    // the file.
    RegistryTree changed = m_userTree;
    if (!change(changed))
        return false;
    std::string text = changed.serialize();
    // An unchanged result is not written, unless the file does not exist yet; then it is written
    // so the hive is created.
    if (text == *m_userText && ::access(file.c_str(), F_OK) == 0)
        return true;
    if (!writeFileAtomically(file, text, 0600))
        return false;
    // The cache is updated only after the write succeeded, keeping it equal to what the file
    // holds.
    m_userText = std::move(text);
    m_userTree = std::move(changed);
    return true;
}

} // namespace platform
