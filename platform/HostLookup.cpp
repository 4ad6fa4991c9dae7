// Name lookup on a pool thread; see HostLookup.h.
#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <netdb.h>

namespace platform {

namespace {

struct Pending {
    QPointer<QObject> receiver; // read on the main thread only
    HostLookup::Callback callback;
};

// Lookups not answered or aborted yet, by id; touched on the main thread only.
std::unordered_map<int, std::shared_ptr<Pending>> &pendingLookups()
{
    static std::unordered_map<int, std::shared_ptr<Pending>> lookups;
    return lookups;
}

int nextId()
{
    static int counter = 0;
    counter = counter == INT32_MAX ? 1 : counter + 1;
    return counter;
}

HostLookupResult resolve(const std::string &name)
{
    HostLookupResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        const char *reason = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
        result.errorText = "Host " + name + " not found: " + reason;
        return result;
    }
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        const auto address = SocketAddress::fromSockaddr(entry->ai_addr, entry->ai_addrlen);
        if (!address)
            continue;
        const bool seen = std::any_of(result.addresses.begin(), result.addresses.end(), [&](const SocketAddress &a) {
            return a.length == address->length && std::memcmp(&a.storage, &address->storage, a.length) == 0;
        });
        if (!seen)
            result.addresses.push_back(*address);
    }
    ::freeaddrinfo(list);
    if (result.addresses.empty())
        result.errorText = "Host " + name + " has no IPv4 or IPv6 address";
    return result;
}

// Runs on the main thread: hands the answer over unless it is no longer wanted.
void deliver(int id, HostLookupResult result)
{
    auto &lookups = pendingLookups();
    const auto found = lookups.find(id);
    if (found == lookups.end())
        return; // aborted
    const std::shared_ptr<Pending> pending = found->second;
    lookups.erase(found);
    if (pending->receiver && pending->callback)
        pending->callback(result);
}

} // namespace

int HostLookup::lookup(const std::string &name, QObject *receiver, Callback callback)
{
    const int id = nextId();
    auto pending = std::make_shared<Pending>();
    pending->receiver = receiver;
    pending->callback = std::move(callback);
    pendingLookups()[id] = pending;

    QCoreApplication *application = QCoreApplication::instance();
    HostLookupResult numeric;
    if (name.empty())
        numeric.errorText = "No host name given";
    else if (name.find('\0') != std::string::npos)
        numeric.errorText = "Host name holds a NUL character";
    else if (auto address = SocketAddress::fromText(name))
        numeric.addresses.push_back(*address);
    if (!numeric.addresses.empty() || !numeric.errorText.empty() || !application) {
        if (!application) {
            // No event loop to answer on.
            pendingLookups().erase(id);
            return id;
        }
        QMetaObject::invokeMethod(
            application, [id, numeric = std::move(numeric)]() mutable { deliver(id, std::move(numeric)); },
            Qt::QueuedConnection);
        return id;
    }

    // The global pool is waited for before the application object goes, so the answer
    // always has a live object to be queued to.
    QThreadPool::globalInstance()->start([id, name, application] {
        HostLookupResult result = resolve(name);
        QMetaObject::invokeMethod(
            application, [id, result = std::move(result)]() mutable { deliver(id, std::move(result)); },
            Qt::QueuedConnection);
    });
    return id;
}

void HostLookup::abort(int id) { pendingLookups().erase(id); }

} // namespace platform
