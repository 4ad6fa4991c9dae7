#pragma once
// What the contact models need of the session: the hub's event queue (their listeners,
// and the events they post), the request senders, the client's own events, the language
// texts, the main thread's deferred calls, and a sink for lines of the hub's debug log.
// Everything must outlive the models that take it.

#include <functional>
#include <string>

class Scheduler;
class TLangMod;
class TObjEventInternal;
class TObjEventQue;
class TObjTransExec;
class TransSender;

struct ContactsContext {
    TObjEventQue &queue;
    TransSender &sender;
    TObjTransExec &trans;
    TObjEventInternal &internal;
    const TLangMod &lang;
    Scheduler &scheduler;
    // One line for the hub's debug log; may be empty.
    std::function<void(const std::string &line)> debugLog;

    void Debug(const std::string &line) const
    {
        if (debugLog)
            debugLog(line);
    }
};
