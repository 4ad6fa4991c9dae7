#pragma once
// Asynchronous name lookup: the resolver (getaddrinfo) runs on a pool thread and the
// answer comes back on the main thread, to a receiver that may have gone away by then.
// A numeric address is answered without asking the resolver.

#include "platform/SocketAddress.h"

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace platform {

struct HostLookupResult {
    // IPv4 and IPv6 addresses in the resolver's order, each once, port 0.
    std::vector<SocketAddress> addresses;
    // Why there are none ("Host nothing.invalid not found: ..."); empty when there are.
    std::string errorText;
};

class HostLookup {
public:
    using Callback = std::function<void(const HostLookupResult &result)>;

    // Starts looking name up and returns an id for abort. The callback runs later on the
    // main thread (never inside this call), unless the lookup was aborted or receiver,
    // which lives on the main thread, is gone by then; it runs at most once.
    static int lookup(const std::string &name, QObject *receiver, Callback callback);
    // The lookup's callback will not run. A lookup that already answered is ignored; a
    // resolver call in progress finishes on its thread and its answer is dropped.
    static void abort(int id);
};

} // namespace platform
