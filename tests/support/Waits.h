#pragma once
// How long a test waits for what it expects to happen: a line, a state, a datagram, a
// file, another process. Every wait ends as soon as its condition holds, so a passing
// test never pays for the ceiling; it is this long because a machine busy with other
// builds, running sanitizer builds, can take seconds for what takes milliseconds on a
// quiet one. Checks that something does NOT happen keep their own short waits.

inline constexpr int kEventWaitMs = 60000;
