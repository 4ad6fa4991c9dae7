// Start to a visible window as a whole process: the client from its program folder
// against the smallest Qt Widgets program (bench/hello/), each started afresh, offscreen,
// with a home of its own, and ended by the same probe right after the first paint of its
// window. The two run in turn (the reference's times are reported by its own benchmark),
// so that both see the same load. The driver prints "StartToWindow Reference" as the
// hello program's time over the client's.
#include "platform/DesktopEntry.h"
#include "ui/app/FirstPaintExit.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

// A fresh home for one run, removed afterwards.
class RunHome {
public:
    RunHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-start-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~RunHome()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    RunHome(const RunHome &) = delete;
    RunHome &operator=(const RunHome &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<std::string> childEnvironment(const std::string &home)
{
    std::vector<std::string> env;
    for (char **item = environ; *item; ++item) {
        const std::string entry = *item;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    const char *platformName = std::getenv("QT_QPA_PLATFORM");
    env.push_back(std::string("QT_QPA_PLATFORM=") + (platformName ? platformName : "offscreen"));
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
    env.push_back(std::string(kExitAfterFirstPaintVariable) + "=1");
    return env;
}

// Seconds from the start of the program to its end after the first paint; negative
// when it could not be started or did not end well.
double timeToFirstPaint(const std::string &program)
{
    RunHome home;
    if (home.path().empty())
        return -1;
    std::filesystem::create_directories(home.path() + "/run");
    std::filesystem::permissions(home.path() + "/run", std::filesystem::perms::owner_all);
    std::vector<std::string> env = childEnvironment(home.path());
    std::vector<char *> envp;
    for (auto &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char *argv[] = {arg0.data(), nullptr};

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The reference program's times taken between the client's runs, in order, for the
// reference benchmark to report: on a shared machine the load moves within seconds, and
// only runs taken in turn compare the two programs under the same load.
std::deque<double> &pairedReferenceTimes()
{
    static std::deque<double> times;
    return times;
}

// Each run of program; with pairWith, that program runs before each of them and its time
// is kept for the reference benchmark.
void startRuns(benchmark::State &state, const std::string &program, const std::string &pairWith = std::string())
{
    for (const std::string &needed : {program, pairWith}) {
        if (!needed.empty() && !std::filesystem::exists(needed)) {
            state.SkipWithError(("not built: " + needed).c_str());
            return;
        }
    }
    for (auto _ : state) {
        if (!pairWith.empty()) {
            const double reference = timeToFirstPaint(pairWith);
            if (reference < 0) {
                state.SkipWithError(("did not start and paint: " + pairWith).c_str());
                return;
            }
            pairedReferenceTimes().push_back(reference);
        }
        const double seconds = timeToFirstPaint(program);
        if (seconds < 0) {
            state.SkipWithError(("did not start and paint: " + program).c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// The times taken beside the client's runs; run afresh when there are none (the
// reference benchmark alone).
void referenceRuns(benchmark::State &state, const std::string &program)
{
    std::deque<double> &paired = pairedReferenceTimes();
    if (paired.empty()) {
        startRuns(state, program);
        return;
    }
    for (auto _ : state) {
        if (paired.empty()) {
            state.SkipWithError("fewer paired runs than iterations");
            return;
        }
        state.SetIterationTime(paired.front());
        paired.pop_front();
    }
}

// The client sits in the build's bin/, the reference program beside this benchmark. The
// folder is this program's own: the window benchmarks move the program folder to bin/.
std::string benchFolder()
{
    return std::filesystem::path(platform::currentExecutablePath()).parent_path().string() + "/";
}

void StartToWindow_Ours(benchmark::State &state)
{
    startRuns(state, benchFolder() + "../bin/Zelvo", benchFolder() + "zelvo_start_hello");
}
void StartToWindow_Reference(benchmark::State &state) { referenceRuns(state, benchFolder() + "zelvo_start_hello"); }

} // namespace

// Repetitions, so that the ratio is taken between medians.
BENCHMARK(StartToWindow_Ours)
    ->Name("StartToWindow/Ours")
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StartToWindow_Reference)
    ->Name("StartToWindow/Reference")
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
