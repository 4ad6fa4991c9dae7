#pragma once
// What the contact fuzz targets share: a session's event queue, request sender and
// language module without a pack, the TRANS parser the hub feeds, and a scheduler whose
// deferred calls run when the target asks (its timers never fire).

#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/runtime/Scheduler.h"
#include "tests/support/FakeTransSender.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class FuzzScheduler final : public Scheduler {
public:
    std::unique_ptr<Timer> createTimer(TimerKind, std::function<void()>) override
    {
        return std::make_unique<IdleTimer>();
    }
    void post(std::function<void()> fn) override { m_posted.push_back(std::move(fn)); }
    // Runs what was posted, including what that posts, up to a bound.
    void runPosted()
    {
        for (int round = 0; round < 16 && !m_posted.empty(); ++round) {
            std::vector<std::function<void()>> now;
            now.swap(m_posted);
            for (auto &fn : now)
                fn();
        }
        m_posted.clear();
    }

private:
    class IdleTimer final : public Timer {
    public:
        void start(int intervalMs) override
        {
            m_interval = intervalMs;
            m_active = true;
        }
        void start() override { m_active = true; }
        void stop() override { m_active = false; }
        void setInterval(int intervalMs) override { m_interval = intervalMs; }
        int interval() const override { return m_interval; }
        bool isActive() const override { return m_active; }

    private:
        int m_interval = 0;
        bool m_active = false;
    };
    std::vector<std::function<void()>> m_posted;
};

struct FuzzSession {
    FuzzSession()
    {
        parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
    }
    // Each line of text (cut at line feeds) as the server would send it.
    void serverLines(std::string_view text)
    {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            parser.Parse(text.substr(0, end));
            scheduler.runPosted();
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }

    TLangMod lang;
    FuzzScheduler scheduler;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec trans{sender};
    TObjEventInternal internal{queue};
    TTransParser parser;
};
