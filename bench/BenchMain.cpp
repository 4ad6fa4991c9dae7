// Benchmark driver: runs every benchmark, then prints for each routine measured as
// "<Routine>/Ours" and "<Routine>/<Other>" in this run (Other being "Reference" or a
// named library) how fast ours is against each other one: the other's time divided by
// ours, so above 1.00x ours is faster. With repetitions the medians are compared.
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
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos || slash == 0)
                continue;
            // A median, once there is one, wins over the single repetitions.
            auto &slot = m_times[name.substr(0, slash)][name.substr(slash + 1)];
            if (median || !slot.second)
                slot = {run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit), median};
        }
    }

    void printRatios() const
    {
        std::printf("\n%-24s %-10s %14s %14s %8s\n", "routine", "against", "ours (ns)", "theirs (ns)", "speed");
        for (const auto &[routine, variants] : m_times) {
            const auto ours = variants.find("Ours");
            if (ours == variants.end() || ours->second.first <= 0)
                continue;
            for (const auto &[variant, time] : variants) {
                if (variant == "Ours")
                    continue;
                std::printf("%-24s %-10s %14.0f %14.0f %7.2fx\n", routine.c_str(), variant.c_str(),
                            ours->second.first * 1e9, time.first * 1e9, time.first / ours->second.first);
            }
        }
    }

private:
    // routine -> variant -> (seconds per iteration, taken from a median)
    std::map<std::string, std::map<std::string, std::pair<double, bool>>> m_times;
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
