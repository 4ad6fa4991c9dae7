#pragma once
// Turns one received TRANS line into an event: checks the root, reads TYPE and ID, maps
// TYPE to the event id listeners know (a reply to request t carries TYPE -t) and hands
// the event on. Every line it cannot use is dropped silently. Main thread only; the hub
// owns one parser for all lines of the session.

#include "platform/XmlReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class TObjEvent;

class TTransParser {
public:
    using EventHandler = std::function<void(std::unique_ptr<TObjEvent>)>;

    void SetOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }

    // Hands exactly one new event to the handler when the line is a known TRANS.
    void Parse(std::string_view line);

    // The event id of a received TYPE; nothing for a TYPE no part of the client knows.
    static std::optional<int32_t> EventIdForType(int32_t type);

private:
    platform::XmlReader m_reader; // reused for every line
    EventHandler m_onEvent;
};
