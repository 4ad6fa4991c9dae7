// Name lookup on a thread of its own; see HostLookup.h.
#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// Where the resolver threads queue their answers. It is made once and never freed: a
// resolver call may end after the application and the program's statics are gone.
struct Delivery {
    std::mutex mutex;
    QCoreApplication *application = nullptr; // null once it is going away
    std::atomic<HostLookup::Resolver> resolver{nullptr};
    std::atomic<int> running{0};
};

Delivery &delivery()
{
    static Delivery *const shared = new Delivery;
    return *shared;
}

// Called as the application goes: answers that come later are dropped.
void applicationGoes()
{
    const std::lock_guard lock(delivery().mutex);
    delivery().application = nullptr;
}

HostLookupResult systemResolve(const std::string &name)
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

    Delivery &shared = delivery();
    {
        const std::lock_guard lock(shared.mutex);
        if (shared.application != application) {
            shared.application = application;
            qAddPostRoutine(applicationGoes);
        }
    }
    ++shared.running;
    try {
        std::thread([id, name, &shared] {
            const Resolver resolver = shared.resolver.load();
            HostLookupResult result = resolver ? resolver(name) : systemResolve(name);
            {
                const std::lock_guard lock(shared.mutex);
                if (shared.application) {
                    QMetaObject::invokeMethod(
                        shared.application,
                        [id, result = std::move(result)]() mutable { deliver(id, std::move(result)); },
                        Qt::QueuedConnection);
                }
            }
            --shared.running;
        }).detach();
    } catch (const std::system_error &error) {
        --shared.running;
        HostLookupResult failed;
        failed.errorText = "Host " + name + " not looked up: " + error.what();
        QMetaObject::invokeMethod(
            application, [id, failed = std::move(failed)]() mutable { deliver(id, std::move(failed)); },
            Qt::QueuedConnection);
    }
    return id;
}

void HostLookup::abort(int id) { pendingLookups().erase(id); }

void HostLookup::setResolver(Resolver resolver) { delivery().resolver = resolver; }

int HostLookup::running() { return delivery().running; }

} // namespace platform
