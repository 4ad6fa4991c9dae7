// The contact list model: building it from one server line of 10,000 contacts next to
// merely parsing that line into an event, and one presence change (a move between the
// groups, a change within a group) at 100, 1,000 and 10,000 contacts. The driver prints
// "ours / reference" per routine: for ContactBuild10k the build (the model made, the
// line parsed, the list read, the sorted tree built, the model freed) against the parse
// alone, the two taken in turn within one run on the thread's CPU time and their medians
// compared, so that a busy machine slows both alike; for PresenceMoveGrowth and
// PresenceInGroupGrowth one change at 10,000 contacts against one at 100 (the growth of
// a change).
#include "bench/InTurn.h"
#include "contacts/list/ContactsContext.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/protocol/TransSender.h"
#include "core/runtime/Scheduler.h"
#include "core/text/TextCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deferred calls run when the benchmark says; no timers are needed here.
class StepScheduler final : public Scheduler {
public:
    std::unique_ptr<Timer> createTimer(TimerKind, std::function<void()>) override { return nullptr; }
    void post(std::function<void()> fn) override { m_posted.push_back(std::move(fn)); }
    void runPosted()
    {
        while (!m_posted.empty()) {
            std::vector<std::function<void()>> now = std::move(m_posted);
            m_posted.clear();
            for (auto &fn : now)
                fn();
        }
    }

private:
    std::vector<std::function<void()>> m_posted;
};

class NullSender final : public TransSender {
public:
    void SendTrans(const std::string &) override {}
    int32_t NewTransId() override { return ++m_id; }

private:
    int32_t m_id = 0;
};

std::string listLine(int count)
{
    std::string text = "<TRANS TYPE=\"-3\">";
    for (int i = 0; i < count; ++i) {
        const std::string uid = std::to_string(1000000 + i);
        // Names in no particular order, so the build has something to sort.
        const std::string name = "user" + std::to_string((i * 7919) % 100003);
        text += "<BUDDY><UID>" + uid + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><DISPLAY>"
                + StrToBase64(i % 3 ? "" : "Friend " + std::to_string(i)) + "</DISPLAY><STATUS>" + std::to_string(i % 5)
                + "</STATUS><GENDER>" + std::to_string(i % 2) + "</GENDER><AGE>" + std::to_string(20 + i % 50)
                + "</AGE></BUDDY>";
    }
    return text + "</TRANS>";
}

// A session's worth of wiring around one contact list.
struct Rig {
    TLangMod lang;
    StepScheduler scheduler;
    TObjEventQue queue;
    NullSender sender;
    TObjTransExec trans{sender};
    TObjEventInternal internal{queue};
    TTransParser parser;
    ContactsContext context{queue, sender, trans, internal, lang, scheduler, {}};
    std::unique_ptr<TObjContactList> list;

    Rig()
    {
        parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
    }

    void build(const std::string &line)
    {
        list = std::make_unique<TObjContactList>(context);
        parser.Parse(line);
        scheduler.runPosted();
    }
};

// Each iteration parses the line alone and builds the list from it, in turns that swap
// which goes first. The driver compares the medians ("Ours_ns" the build, "Reference_ns"
// the parse): the least of each would favour the shorter parse, which finds a quiet
// moment of a busy machine more often. The ratio of the least times is shown beside.
void ContactBuild10k(benchmark::State &state)
{
    const std::string line = listLine(10000);
    TTransParser parser;
    int tags = 0;
    parser.SetOnEvent([&](std::unique_ptr<TObjEvent> event) { tags += event->Tags().GetCount(); });
    // One session's wiring throughout, as in the client: its parser reused for every line.
    Rig rig;
    bench::InTurn turns;
    for (auto _ : state) {
        state.SetIterationTime(turns.Round(
            [&] {
                rig.build(line);
                benchmark::DoNotOptimize(rig.list->rowCount());
                rig.list.reset();
            },
            [&] {
                parser.Parse(line);
                benchmark::DoNotOptimize(tags);
            }));
    }
    turns.Report(state, "Reference", 1, std::to_string(line.size()) + " bytes; build and parse");
}

// One presence change per iteration, contacts taken in turn. A move flips a contact
// between online (1) and offline (0); an in-group change flips an online one between
// away (2) and busy (3).
void presenceChanges(benchmark::State &state, int count, bool move)
{
    Rig rig;
    rig.build(listLine(count));
    std::vector<int32_t> uids;
    std::vector<int32_t> statuses;
    for (int i = 0; i < count; ++i) {
        const int32_t status = i % 5;
        if (!move && status < 2)
            continue; // only contacts that stay online
        uids.push_back(1000000 + i);
        statuses.push_back(status);
    }
    size_t next = 0;
    for (auto _ : state) {
        const size_t i = next;
        next = (next + 1) % uids.size();
        int32_t &status = statuses[i];
        status = move ? (status > 0 ? 0 : 1) : (status == 2 ? 3 : 2);
        rig.list->updateBuddyStatus(uids[i], status);
    }
}

void PresenceMove(benchmark::State &state) { presenceChanges(state, static_cast<int>(state.range(0)), true); }
void PresenceInGroup(benchmark::State &state) { presenceChanges(state, static_cast<int>(state.range(0)), false); }
void PresenceMoveGrowth_Ours(benchmark::State &state) { presenceChanges(state, 10000, true); }
void PresenceMoveGrowth_Reference(benchmark::State &state) { presenceChanges(state, 100, true); }
void PresenceInGroupGrowth_Ours(benchmark::State &state) { presenceChanges(state, 10000, false); }
void PresenceInGroupGrowth_Reference(benchmark::State &state) { presenceChanges(state, 100, false); }

} // namespace

BENCHMARK(ContactBuild10k)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(PresenceMove)->Name("PresenceMoveAt")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(PresenceInGroup)->Name("PresenceInGroupAt")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(PresenceMoveGrowth_Ours)->Name("PresenceMoveGrowth/Ours");
BENCHMARK(PresenceMoveGrowth_Reference)->Name("PresenceMoveGrowth/Reference");
BENCHMARK(PresenceInGroupGrowth_Ours)->Name("PresenceInGroupGrowth/Ours");
BENCHMARK(PresenceInGroupGrowth_Reference)->Name("PresenceInGroupGrowth/Reference");
