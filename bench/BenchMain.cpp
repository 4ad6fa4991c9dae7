// Benchmark driver: runs every benchmark, then prints for each routine measured as
// "<Routine>/Ours" and "<Routine>/<Other>" in this run (Other being "Reference" or a
// named library) how fast ours is against each other one: the other's time divided by
// ours, so above 1.00x ours is faster. With repetitions the medians are compared. Those
// times are wall time per iteration. A benchmark that measures both sides itself, in
// turn within one run, reports them as the counters "Ours_ns" and "<Other>_ns" and says
// how it measured them in its label; the last column of the table shows which.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration ? run.iterations == 0 : !median)
                continue;
            // The name as registered ("Routine/Variant"), without the suffixes the
            // library adds for arguments, real or manual time and threads; a routine
            // may itself hold a '/', the variant is what follows the last one.
            const std::string &name = run.run_name.function_name;
            if (run.counters.count(kOurs + kPaired)) {
                addPaired(name, run, median);
                continue;
            }
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos || slash == 0)
                continue;
            // A median, once there is one, wins over the single repetitions.
            auto &slot = m_times[name.substr(0, slash)][name.substr(slash + 1)];
            if (median || !slot.second)
                slot = {run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit), median};
        }
    }

    // Both sides from the counters of one run.
    void addPaired(const std::string &routine, const Run &run, bool median)
    {
        if (!median && !m_times[routine].empty())
            return;
        for (const auto &[counter, value] : run.counters) {
            if (counter.size() <= kPaired.size() || !counter.ends_with(kPaired))
                continue;
            m_times[routine][counter.substr(0, counter.size() - kPaired.size())] = {value.value * 1e-9, median};
        }
        m_how[routine] = run.report_label;
    }

    void printRatios() const
    {
        std::printf("\n%-24s %-10s %14s %14s %8s  %s\n", "routine", "against", "ours (ns)", "theirs (ns)", "speed",
                    "measured as");
        for (const auto &[routine, variants] : m_times) {
            const auto ours = variants.find("Ours");
            if (ours == variants.end() || ours->second.first <= 0)
                continue;
            for (const auto &[variant, time] : variants) {
                if (variant == "Ours")
                    continue;
                const auto how = m_how.find(routine);
                std::printf("%-24s %-10s %14.0f %14.0f %7.2fx  %s\n", routine.c_str(), variant.c_str(),
                            ours->second.first * 1e9, time.first * 1e9, time.first / ours->second.first,
                            how != m_how.end() ? how->second.c_str() : "wall time per iteration");
            }
        }
    }

private:
    static inline const std::string kOurs = "Ours";
    static inline const std::string kPaired = "_ns";
    // routine -> variant -> (seconds per iteration, taken from a median)
    std::map<std::string, std::map<std::string, std::pair<double, bool>>> m_times;
    // routine -> how a benchmark that pairs the sides itself measured them
    std::map<std::string, std::string> m_how;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
