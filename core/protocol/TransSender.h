#pragma once
// What request senders need of the connection hub: writing one TRANS text as a line
// and fresh request ids. The hub implements it; tests use a recording fake.

#include <cstdint>
#include <string>

class TransSender {
public:
    virtual ~TransSender() = default;
    // Writes the text as one line on the session (lost without notice while offline).
    virtual void SendTrans(const std::string &text) = 0;
    // A fresh, non-negative id for a request's ID attribute; the reply carries it back
    // as its "TRANS_ID" tag.
    virtual int32_t NewTransId() = 0;
};
