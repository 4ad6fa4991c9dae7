#pragma once
// Asynchronous name lookup: the resolver (getaddrinfo) runs on a thread of its own and
// the answer comes back on the main thread, to a receiver that may have gone away by then.
// A numeric address is answered without asking the resolver. The program does not wait
// for a resolver call at exit: one can take as long as the resolver's time-outs, and a
// client that lingers unseen after its window has closed takes the next start's command
// line for itself.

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

    // What asks the system (getaddrinfo unless set); called on the lookup's thread. Tests
    // put in one that takes its time. nullptr goes back to the system's.
    using Resolver = HostLookupResult (*)(const std::string &name);
    static void setResolver(Resolver resolver);
    // Resolver calls that have not finished yet, wanted or not.
    static int running();
};

} // namespace platform
