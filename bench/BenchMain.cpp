// Benchmark driver: runs every benchmark, then prints for each routine measured as
// "<Routine>/Ours" and "<Routine>/Reference" in this run the ratio ours / reference.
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
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            m_times[name.substr(0, slash)][name.substr(slash + 1)] = perIteration;
        }
    }

    void printRatios() const
    {
        std::printf("\n%-28s %14s %14s %8s\n", "routine", "ours (ns)", "reference (ns)", "ratio");
        for (const auto &[routine, variants] : m_times) {
            const auto ours = variants.find("Ours");
            const auto reference = variants.find("Reference");
            if (ours == variants.end() || reference == variants.end() || reference->second <= 0)
                continue;
            std::printf("%-28s %14.0f %14.0f %7.2fx\n", routine.c_str(), ours->second * 1e9,
                        reference->second * 1e9, ours->second / reference->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times;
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
