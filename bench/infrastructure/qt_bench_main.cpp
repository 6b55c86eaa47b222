// The main of the benchmarks that need Qt's application object (the database layer uses its
// event loop and text codecs). After the table it prints each benchmark's ratio to its
// "_Baseline" twin, the figure the goals are stated in.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the table is read from logs, where colour codes only get in the way.
    RatioReporter()
        : ConsoleReporter(OO_None)
    { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            m_times[run.benchmark_name()] = { run.GetAdjustedRealTime(),
                                              run.GetAdjustedCPUTime() };
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, ours] : m_times) {
            const std::string::size_type cut = name.find('/');
            const std::string base = name.substr(0, cut) + "_Baseline"
                    + (cut == std::string::npos ? std::string() : name.substr(cut));
            const auto bare = m_times.find(base);
            if (bare == m_times.end() || bare->second.first <= 0 || bare->second.second <= 0)
                continue;
            std::printf("%s: %.2fx its baseline (wall), %.2fx (CPU)\n",
                        name.c_str(),
                        ours.first / bare->second.first,
                        ours.second / bare->second.second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
};

// Whether the table goes out as text; JSON or CSV output stays exactly as the library writes it.
bool consoleFormat(int argc, char **argv)
{
    const std::string flag = "--benchmark_format=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0)
            return arg.substr(flag.size()) == "console";
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool console = consoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (console) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
