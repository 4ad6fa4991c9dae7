// The real main window (offscreen) against the scripted front-end server of the tests in
// the same process: the time from the contact-list line to a shown, idle contact tree and
// what the list adds to the resident memory, at 1,000 and 10,000 contacts; and with
// 10,000 contacts, the longest stall of the main thread while 2,000 presence lines
// arrive. Each figure is a counter of its run ("kb_per_contact", "stall_ms", ...); the
// time of a list run is the list line to a shown, idle tree.
#include "bench/WindowSession.h"

#include "contacts/list/ObjContactList.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace {

using namespace benchwindow;

void windowList(benchmark::State &state, int count)
{
    const std::string line = listLine(count);
    double worstKbPerContact = 0;
    long addedKb = 0;
    for (auto _ : state) {
        Session session(line);
        if (!session.ok()) {
            state.SkipWithError(("the window did not sign in: " + session.state()).c_str());
            return;
        }
        const long before = statusKb("VmRSS");
        const double ms = session.sendList();
        Session::settle();
        if (!session.ok()) {
            state.SkipWithError("the list was not shown");
            return;
        }
        addedKb = statusKb("VmRSS") - before;
        worstKbPerContact = std::max(worstKbPerContact, static_cast<double>(addedKb) / count);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["rss_added_mb"] = static_cast<double>(addedKb) / 1024;
    state.counters["kb_per_contact"] = worstKbPerContact;
    state.counters["peak_rss_mb"] = static_cast<double>(statusKb("VmHWM")) / 1024;
}

void WindowList1k(benchmark::State &state) { windowList(state, 1000); }
void WindowList10k(benchmark::State &state) { windowList(state, 10000); }

// The main thread's own processor time in ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// 2,000 presence lines in one burst at 10,000 contacts, five bursts one after the other.
// A 1 ms timer on the main thread notes the longest gap between its ticks until the last
// line of a burst has been applied: "stall_ms" in wall time, which on a busy machine also
// holds the time the thread waited for a processor, and "stall_cpu_ms" in the main
// thread's own processor time, the work done between two turns of its event loop.
void WindowPresenceBurst(benchmark::State &state)
{
    constexpr int kContacts = 10000;
    constexpr int kLines = 2000;
    constexpr int kBursts = 5;
    double longestMs = 0;
    double longestCpuMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        Session session(listLine(kContacts));
        if (!session.ok() || (session.sendList(), !session.ok())) {
            state.SkipWithError("the window did not show its list");
            return;
        }
        Session::settle();
        TObjContactList &list = *session.form().ContactList();
        double iterationMs = 0;
        for (int round = 0; round < kBursts; ++round) {
            std::string burst;
            int lastUid = 0, lastStatus = 0;
            for (int i = 0; i < kLines; ++i) {
                lastUid = 1000000 + (round * 11 + i * 37) % kContacts;
                lastStatus = list.GetStatus(lastUid) > 0 ? 0 : 1 + i % 4;
                burst += presenceLine(lastUid, lastStatus) + "\n";
            }
            QElapsedTimer clock;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            qint64 lastTick = 0;
            double lastCpu = threadCpuMs();
            double longest = 0;
            double longestCpu = 0;
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const qint64 now = clock.nsecsElapsed();
                const double cpu = threadCpuMs();
                longest = std::max(longest, static_cast<double>(now - lastTick) / 1e6);
                longestCpu = std::max(longestCpu, cpu - lastCpu);
                lastTick = now;
                lastCpu = cpu;
            });
            clock.start();
            ticker.start(1);
            session.server().sendRaw(burst);
            const bool done = QTest::qWaitFor([&] { return list.GetStatus(lastUid) == lastStatus; }, 120000);
            iterationMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
            // The tick after the last line closes the last gap.
            QTest::qWait(5);
            ticker.stop();
            if (!done) {
                state.SkipWithError("a burst was not applied");
                return;
            }
            longestMs = std::max(longestMs, longest);
            longestCpuMs = std::max(longestCpuMs, longestCpu);
        }
        totalMs += iterationMs;
        state.SetIterationTime(iterationMs / 1000 / kBursts);
    }
    state.counters["stall_ms"] = longestMs;
    state.counters["stall_cpu_ms"] = longestCpuMs;
    state.counters["per_line_us"] = totalMs * 1000 / (kLines * kBursts * static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(WindowList1k)->Name("WindowList1k")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowList10k)->Name("WindowList10k")->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowPresenceBurst)
    ->Name("WindowPresenceBurst10k")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
