#pragma once
// The presence values of the wire's STATUS, for the own user and every contact.

#include <cstdint>
#include <optional>

enum class Presence : int32_t {
    Offline = 0,
    Online = 1,
    Away = 2,
    Busy = 3,
    OnThePhone = 4,
};

constexpr int32_t ToWire(Presence status) { return static_cast<int32_t>(status); }

// The presence a STATUS value names; none for anything outside 0..4.
constexpr std::optional<Presence> PresenceFromWire(int32_t status)
{
    if (status < ToWire(Presence::Offline) || status > ToWire(Presence::OnThePhone))
        return std::nullopt;
    return static_cast<Presence>(status);
}
