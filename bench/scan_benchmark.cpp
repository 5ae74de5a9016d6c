// The fast interval scan beside the step-by-step scan that defines it, on a
// grid of counts (x = 10, 1,000, 100,000), library sizes (equal, and
// 1:1000) and significances (0.05, 1e-6). Prints Google Benchmark's table,
// then the ratio step-by-step / fast for every cell. The step-by-step cells
// with x = 100,000 and 1:1000 take about a minute each.
//
// Usage: scan_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

struct cell {
    int32_t x;
    int32_t n2;
    double sig;
};

const cell kGrid[] = {{10, 1, 0.05},        {10, 1, 1e-6},        {10, 1000, 0.05},
                      {10, 1000, 1e-6},     {1000, 1, 0.05},      {1000, 1, 1e-6},
                      {1000, 1000, 0.05},   {1000, 1000, 1e-6},   {100000, 1, 0.05},
                      {100000, 1, 1e-6},    {100000, 1000, 0.05}, {100000, 1000, 1e-6}};

std::string cell_name(const cell &c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "x=%d/diff=1:%d/sig=%g", c.x, c.n2, c.sig);
    return buf;
}

// Keeps each run's time per iteration, for the ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            seconds[r.benchmark_name()] = r.GetAdjustedRealTime() /
                                          benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    for (const cell &c : kGrid) {
        const double p = library_ratio(1, c.n2);
        for (int fast = 1; fast >= 0; fast--) {
            const std::string name = (fast ? "fast/" : "step_by_step/") + cell_name(c);
            benchmark::RegisterBenchmark(name.c_str(), [c, p, fast](benchmark::State &st) {
                for (auto _ : st) {
                    scan_result r = fast ? scan_fast(c.x, c.sig, p)
                                         : scan_step_by_step(c.x, c.sig, p);
                    benchmark::DoNotOptimize(r);
                }
            })->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-36s %14s %14s %12s\n", "cell", "fast", "step by step", "ratio");
    for (const cell &c : kGrid) {
        const std::string n = cell_name(c);
        const auto f = reporter.seconds.find("fast/" + n);
        const auto s = reporter.seconds.find("step_by_step/" + n);
        if (f == reporter.seconds.end() || s == reporter.seconds.end()) continue;
        std::printf("%-36s %12.3fus %12.3fus %12.1f\n", n.c_str(), f->second * 1e6,
                    s->second * 1e6, s->second / f->second);
    }
}
