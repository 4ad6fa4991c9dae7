// The real main window (offscreen) against the scripted front-end server of the tests in
// the same process: the time from the contact-list line to a shown, idle contact tree and
// what the list adds to the resident memory, at 1,000 and 10,000 contacts; and with
// 10,000 contacts, the longest stall of the main thread while 2,000 presence lines
// arrive. Each figure is a counter of its run ("kb_per_contact", "stall_ms", ...); the
// time of a list run is the list line to a shown, idle tree.
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/text/TextCodec.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "tests/support/FakeIdleSource.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempHome.h"
#include "ui/main/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's files (translation pack, branding archive) are in the build's bin/.
    if (!std::getenv("ZELVO_PROGRAM_DIR")) {
        const std::string bin = platform::programDir() + "../bin/";
        if (std::filesystem::exists(bin + "lang_pack.sib"))
            platform::setProgramDir(bin);
    }
    static int argc = 1;
    static char name[] = "zelvo_bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the process ends
}

// Resident and peak resident memory of the process, in KB.
long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
    return 0;
}

std::string listLine(int count)
{
    std::string text = "<TRANS TYPE=\"-3\">";
    for (int i = 0; i < count; ++i) {
        const std::string name = "user" + std::to_string((i * 7919) % 100003);
        text += "<BUDDY><UID>" + std::to_string(1000000 + i) + "</UID><USERNAME>" + StrToBase64(name)
                + "</USERNAME><DISPLAY>" + StrToBase64(i % 3 ? "" : "Friend " + std::to_string(i))
                + "</DISPLAY><STATUS>" + std::to_string(i % 5) + "</STATUS><GENDER>" + std::to_string(i % 2)
                + "</GENDER><AGE>" + std::to_string(20 + i % 50) + "</AGE></BUDDY>";
    }
    return text + "</TRANS>";
}

std::string presenceLine(int uid, int status)
{
    return "<TRANS TYPE=\"202\"><UID>" + std::to_string(uid) + "</UID><STATUS>" + std::to_string(status)
           + "</STATUS></TRANS>";
}

// One signed-in window whose contact list is sent when the test says.
class Session {
public:
    explicit Session(std::string list) : m_list(std::move(list))
    {
        m_system.ip = "127.0.0.1";
        m_system.mac = "00:11:22:33:44:55";
        m_system.userId = "bench";
        m_system.os = "Linux";
        TObjPersistent::Options store;
        store.secretStore = &m_secrets;
        m_settings = std::make_unique<TObjPersistent>(store);
        m_settings->SetWToday(false);
        // No sound for each contact coming online: the sound device is not measured here.
        m_settings->SetSnd2(false);
        m_server.greet({"<TRANS TYPE=\"0\"><PROTOCOL>2.6.0</PROTOCOL><VERSION>1</VERSION><RAND>1</RAND>"
                        "<UDP_PORT>1</UDP_PORT><COOKIE>77</COOKIE></TRANS>"});
        m_server.answer("TYPE=\"1\"",
                        {"<TRANS TYPE=\"-1\"><RESULT>200</RESULT><UID>4711</UID><USERNAME>" + StrToBase64("anna")
                         + "</USERNAME><ZELVO_ID>9</ZELVO_ID><AGE>30</AGE><GENDER>2</GENDER>"
                           "<VM_ENABLED>0</VM_ENABLED></TRANS>"});
        m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
        m_server.onLine([this](const ScriptedServer::Line &line) {
            if (line.text.find("<TRANS TYPE=\"3\">") != std::string::npos)
                m_listAsked = true;
        });
        TMainForm::Options options;
        options.commandLine = {"/opt/zelvo/Zelvo", "--HOST=127.0.0.1", "--PORT=" + std::to_string(m_server.port()),
                               "--USER=anna", "--PASSWORD=pw"};
        options.prompt = &m_prompt;
        options.settings = m_settings.get();
        options.idleSource = &m_idle;
        options.listenForHandOver = false;
        options.openPcSpeaker = false;
        options.adUrl = "http://127.0.0.1:1/ads";
        options.configureComm = [this](CommOptions &comm) {
            comm.apiPort = -1;
            comm.systemInfo = &m_system;
        };
        m_form = std::make_unique<TMainForm>(m_lang, std::move(options));
        m_form->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_form->SetResourceFile(platform::programDir() + "resdata.zlr");
        m_form->show();
        m_ok = QTest::qWaitFor([this] { return m_form->LoggedIn() && m_listAsked; }, 20000);
        if (auto *pages = m_form->findChild<QTabWidget *>(QStringLiteral("PageParent")))
            pages->setCurrentWidget(m_form->findChild<QWidget *>(QStringLiteral("Tab2")));
        settle();
    }

    bool ok() const { return m_ok; }
    std::string state() const
    {
        std::string lines;
        for (const auto &line : m_server.lines())
            lines += line.text.substr(0, 40) + " | ";
        return std::string(m_form->LoggedIn() ? "signed in" : "not signed in")
               + ", list asked: " + (m_listAsked ? "yes" : "no") + ", lines: " + lines;
    }
    TMainForm &form() { return *m_form; }
    ScriptedServer &server() { return m_server; }

    // Runs the loop until nothing is left to do right now.
    static void settle()
    {
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Sends the list; returns the time in ms until the tree is built, shown and the loop
    // idle again.
    double sendList()
    {
        QElapsedTimer clock;
        clock.start();
        m_server.sendLine(m_list);
        m_ok = QTest::qWaitFor([this] { return m_form->ContactList() && m_form->ContactList()->Ready(); }, 60000);
        auto *tree = m_form->findChild<QTreeView *>(QStringLiteral("Buddies"));
        // Idle: a zero-time call queued now runs once everything before it is done.
        bool idle = false;
        QTimer::singleShot(0, [&idle] { idle = true; });
        m_ok = QTest::qWaitFor([&idle] { return idle; }, 60000) && m_ok;
        if (tree)
            tree->viewport()->repaint();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

private:
    // Made before any member that needs the application (the server's socket).
    struct Application {
        Application() { ensureApplication(); }
    } m_application;
    TempHome m_home;
    platform::FixedSystemInfo m_system;
    FakeSecretStore m_secrets;
    FakePromptService m_prompt;
    FakeIdleSource m_idle;
    TLangMod m_lang;
    ScriptedServer m_server;
    std::unique_ptr<TObjPersistent> m_settings;
    std::unique_ptr<TMainForm> m_form;
    std::string m_list;
    bool m_listAsked = false;
    bool m_ok = false;
};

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
