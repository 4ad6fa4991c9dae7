// Bursts from a hostile server and the cost of a chat window, against the real main window
// (offscreen) signed in at the scripted front-end server: 50,000 chat lines from one
// contact into a window in sight or minimised (the socket's and the model's share of the
// main loop without the view's), 50,000 presence lines over 200 contacts that keep going on and off line (with
// chat windows open to 1 or 20 of them), and the heap a hidden chat window takes when 300
// strangers write one line each. A burst's time runs from its one write (the scripted
// server's own work, on the same thread, counts) to the moment its last line is shown and
// in the history (or applied) and the main loop idle again; "stall_ms" is the longest gap
// between the ticks of a 1 ms timer once the server's write returned; "busy_ms" is the
// longest single turn of the main loop meanwhile, in the main thread's CPU time (a paint,
// a click or a timer waits that long at most; a busy machine does not inflate it).
#include "bench/InTurn.h"
#include "bench/WindowSession.h"

#include "contacts/chat/ChatModel.h"
#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "core/text/AesText.h"
#include "core/text/TextCodec.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/pages/ChatWindows.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>

namespace {

using namespace benchwindow;

constexpr int kFirstUid = 1000000;

// A one-to-one chat line from uid as the server sends it.
std::string chatLine(int uid, const std::string &name, const std::string &html)
{
    return "<TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name)
           + "</USERNAME><STATUS>1</STATUS><AGE>30</AGE><GENDER>1</GENDER><TEXT>"
           + StrToBase64(AesEncryptText("pomtu", html)) + "</TEXT></TRANS>";
}

std::string fontLine(const std::string &text)
{
    return "<FONT FACE=\"Arial\" COLOR=\"#000000\"><DIV STYLE=\"font-size: 10pt;\">" + text + " :)</DIV></FONT>";
}

// Sends bytes in one write and runs the loop until done() holds and nothing else is left
// to do; the time in ms, and the longest gap between the ticks of a 1 ms timer.
struct BurstResult {
    bool done = false;
    double ms = 0;
    double stallMs = 0;
    double busyMs = 0;
};

BurstResult sendBurst(Session &session, const std::string &bytes, const std::function<bool()> &done)
{
    BurstResult result;
    QElapsedTimer clock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    qint64 lastTick = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.stallMs = std::max(result.stallMs, static_cast<double>(now - lastTick) / 1e6);
        lastTick = now;
    });
    // Each wait's check runs right after one turn of the loop, and the wait sleeps between
    // turns: the CPU time from the end of one check to the start of the next is one turn.
    double turnStart = bench::ThreadSeconds();
    const auto doneAfterTurn = [&] {
        result.busyMs = std::max(result.busyMs, (bench::ThreadSeconds() - turnStart) * 1e3);
        const bool finished = done();
        turnStart = bench::ThreadSeconds();
        return finished;
    };
    clock.start();
    session.server().sendRaw(bytes);
    lastTick = clock.nsecsElapsed();
    ticker.start(1);
    turnStart = bench::ThreadSeconds();
    result.done = QTest::qWaitFor(doneAfterTurn, 600000);
    bool idle = false;
    QTimer::singleShot(0, [&idle] { idle = true; });
    result.done = QTest::qWaitFor([&idle] { return idle; }, 600000) && result.done;
    result.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    ticker.stop();
    return result;
}

// Times the run and sets the counters from the slowest run so far.
void noteBurst(benchmark::State &state, BurstResult &worst, const BurstResult &result, int lines)
{
    worst.ms = std::max(worst.ms, result.ms);
    worst.stallMs = std::max(worst.stallMs, result.stallMs);
    worst.busyMs = std::max(worst.busyMs, result.busyMs);
    state.SetIterationTime(result.ms / 1000);
    state.counters["burst_s"] = worst.ms / 1000;
    state.counters["per_line_us"] = worst.ms * 1000 / lines;
    state.counters["stall_ms"] = worst.stallMs;
    state.counters["busy_ms"] = worst.busyMs;
}

int countFileLines(const std::string &path)
{
    std::ifstream file(path);
    int lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

// The signed-in window with its contact list shown.
bool startSession(benchmark::State &state, Session &session)
{
    if (!session.ok() || (session.sendList(), !session.ok())) {
        state.SkipWithError(("the window did not show its list: " + session.state()).c_str());
        return false;
    }
    Session::settle();
    return true;
}

TChatWin *openChat(Session &session, int uid)
{
    session.server().sendLine(chatLine(uid, "peer", fontLine("hello")));
    TChatWindows *windows = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                windows = session.form().ChatWindows();
                return windows && windows->HasChatWin(uid, "");
            },
            60000))
        return nullptr;
    Session::settle();
    return windows->FindChatWin(uid, "");
}

void ChatBurst(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    const bool shown = state.range(1) != 0;
    const int uid = kFirstUid + 1; // online
    std::string burst;
    for (int i = 0; i < lines; ++i)
        burst += chatLine(uid, "peer", fontLine("line " + std::to_string(i) + " end")) + "\n";
    const QString last = QStringLiteral("line %1 end").arg(lines - 1);
    BurstResult worst;
    for (auto _ : state) {
        Session session(listLine(1000));
        if (!startSession(state, session))
            return;
        TChatWin *window = openChat(session, uid);
        if (!window) {
            state.SkipWithError("no chat window opened");
            return;
        }
        // In sight, the view shows the burst; minimised, the window only keeps it.
        if (shown)
            window->showNormal();
        Session::settle();
        TObjConvLines &kept = window->Model().Lines();
        const std::string lastText = last.toStdString();
        // Shown (or kept), and every line in the history.
        const BurstResult result = sendBurst(session, burst, [&] {
            const bool arrived = shown ? window->View().document()->lastBlock().text().contains(last)
                                       : kept.GetLine(kept.LineCount() - 1)->Text.find(lastText) != std::string::npos;
            return arrived && countFileLines(TObjConvLines::GetHistoryFile(uid)) == lines + 1;
        });
        if (!result.done) {
            state.SkipWithError("the burst was not shown or not kept");
            return;
        }
        if (shown && window->View().LineCount() != TChatModel::kShownLines) {
            state.SkipWithError("the view does not show the newest lines");
            return;
        }
        noteBurst(state, worst, result, lines);
    }
}

void PresenceBurst(benchmark::State &state)
{
    constexpr int kLines = 50000;
    constexpr int kFlipping = 200;
    std::string burst;
    // Each contact (off line at the start) goes on line, off line, on line...: every other
    // line of it is one coming on line, with its alert.
    for (int i = 0; i < kLines - 1; ++i)
        burst += presenceLine(kFirstUid + (i % kFlipping) * 5, (i / kFlipping) % 2 == 0 ? 1 : 0) + "\n";
    // The last line is the only one that makes a contact away.
    const int lastUid = kFirstUid + 2;
    const int lastStatus = 3;
    burst += presenceLine(lastUid, lastStatus) + "\n";
    BurstResult worst;
    for (auto _ : state) {
        Session session(listLine(1000));
        session.settings().SetSnd2(true);
        if (!startSession(state, session))
            return;
        // Chat windows open to the first flipping contacts.
        for (int i = 0; i < state.range(0); ++i) {
            if (!openChat(session, kFirstUid + 5 * i)) {
                state.SkipWithError("no chat window opened");
                return;
            }
        }
        TObjContactList &list = *session.form().ContactList();
        const BurstResult result = sendBurst(session, burst, [&] { return list.GetStatus(lastUid) == lastStatus; });
        if (!result.done) {
            state.SkipWithError("the burst was not applied");
            return;
        }
        noteBurst(state, worst, result, kLines);
    }
}

// Bytes the heap hands out, ordinary and mapped blocks together.
double heapKb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024;
}

// The pictures the platform painted the windows into. The offscreen platform of the
// benchmark paints a minimised window; on a desktop the window manager keeps it unmapped,
// and nothing is painted until the user brings it up.
double paintedKb(const TChatWindows &windows)
{
    double kb = 0;
    for (const TChatWindows::ChatWinRec &entry : windows.Windows()) {
        const QBackingStore *store = entry.ChatWin ? entry.ChatWin->backingStore() : nullptr;
        if (!store)
            continue;
        const double ratio = entry.ChatWin->devicePixelRatioF();
        kb += store->size().width() * ratio * store->size().height() * ratio * 4 / 1024;
    }
    return kb;
}

// 300 strangers write one line each: 300 minimised windows. "kb_per_window" is what each
// adds to the heap besides the picture the platform painted it into ("painted_kb_per_window").
void HiddenChatWindowHeap(benchmark::State &state)
{
    constexpr int kWindows = 300;
    constexpr int kFirstStranger = 5000000;
    double kbPerWindow = 0;
    double paintedPerWindow = 0;
    for (auto _ : state) {
        Session session(listLine(10));
        if (!startSession(state, session))
            return;
        // What every window shares is made by the first one.
        if (!openChat(session, kFirstStranger)) {
            state.SkipWithError("no chat window opened");
            return;
        }
        TChatWindows &windows = *session.form().ChatWindows();
        malloc_trim(0);
        const double before = heapKb() - paintedKb(windows);
        const double paintedBefore = paintedKb(windows);
        QElapsedTimer clock;
        clock.start();
        std::string burst;
        for (int i = 1; i <= kWindows; ++i)
            burst += chatLine(kFirstStranger + i, "stranger" + std::to_string(i), fontLine("hi")) + "\n";
        session.server().sendRaw(burst);
        const bool done =
            QTest::qWaitFor([&] { return windows.Windows().size() == static_cast<size_t>(kWindows + 1); }, 600000);
        Session::settle();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!done) {
            state.SkipWithError("the windows did not open");
            return;
        }
        malloc_trim(0);
        const double painted = paintedKb(windows);
        kbPerWindow = std::max(kbPerWindow, (heapKb() - painted - before) / kWindows);
        paintedPerWindow = std::max(paintedPerWindow, (painted - paintedBefore) / kWindows);
    }
    state.counters["kb_per_window"] = kbPerWindow;
    state.counters["painted_kb_per_window"] = paintedPerWindow;
}

} // namespace

BENCHMARK(ChatBurst)
    ->Name("ChatBurst")
    ->ArgNames({"lines", "shown"})
    ->Args({5000, 1})
    ->Args({50000, 1})
    ->Args({50000, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PresenceBurst)
    ->Name("PresenceBurst50k")
    ->ArgName("chats")
    ->Arg(1)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HiddenChatWindowHeap)
    ->Name("HiddenChatWindowHeap300")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
