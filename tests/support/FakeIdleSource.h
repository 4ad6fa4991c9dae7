#pragma once
// An idle-time source that tests set by hand; it counts how often it was asked, so a
// test can wait for a few polls to pass instead of sleeping.

#include "platform/IdleDetector.h"

class FakeIdleSource final : public platform::IdleSource {
public:
    int idleSeconds() override
    {
        ++m_queries;
        return m_seconds;
    }
    bool isAvailable() const override { return true; }

    void setIdleSeconds(int seconds) { m_seconds = seconds; }
    int queries() const { return m_queries; }

private:
    int m_seconds = 0;
    int m_queries = 0;
};
