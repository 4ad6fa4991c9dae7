#pragma once
// A TransSender that records every text sent and hands out counting request ids.

#include "core/protocol/TransSender.h"

#include <string>
#include <vector>

class FakeTransSender : public TransSender {
public:
    void SendTrans(const std::string &text) override { sent.push_back(text); }
    int32_t NewTransId() override { return nextId++; }

    // The one text sent since the last call, or "" when none or several were sent.
    std::string takeOne()
    {
        const std::string text = sent.size() == 1 ? sent.front() : std::string();
        sent.clear();
        return text;
    }

    std::vector<std::string> sent;
    int32_t nextId = 0;
};
