// The frame of the ratio benchmarks: the system's way and a raw baseline run
// in the same program on files of a fresh temp folder; the program prints
// the ratio of their real times and fails above its limit.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zem::bench {

// Console output plus the real time of each benchmark, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // With repetitions, the fastest run stands for the benchmark:
                // it is the one least disturbed by the rest of the machine.
                const double t = run.GetAdjustedRealTime();
                auto [it, fresh] = times.emplace(run.run_name.function_name, t);
                if (!fresh && t < it->second) it->second = t;
            }
    }
    std::map<std::string, double> times;
};

struct RatioRun {
    const char* folderTemplate;      // mkdtemp template, "...-XXXXXX"
    std::vector<const char*> files;  // the benchmarks' files in the folder
    const char* ours;                // benchmark of the system's way
    const char* baseline;            // benchmark of the raw baseline
    const char* title;               // "ours / baseline" in the printed line
    double limit;
    // Further pairs {ours, baseline, title} whose ratio is printed, not limited.
    std::vector<std::vector<const char*>> printed = {};
};

// Runs the registered benchmarks with *folder naming the temp folder, then
// removes the files and the folder. Exit code: 0 with the ratio within the
// limit, 1 above it or not measured, 2 without a temp folder.
inline int RunRatioBenchmarks(int argc, char** argv, const RatioRun& run, std::string* folder) {
    std::string made = run.folderTemplate;
    if (!mkdtemp(made.data())) return 2;
    *folder = made;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* name : run.files) std::remove((made + "/" + name).c_str());
    rmdir(made.c_str());

    for (const std::vector<const char*>& pair : run.printed) {
        if (pair.size() != 3) continue;
        const auto a = reporter.times.find(pair[0]);
        const auto b = reporter.times.find(pair[1]);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("ratio %s: %.3f (printed, no limit)\n", pair[2], a->second / b->second);
    }
    const auto ours = reporter.times.find(run.ours);
    const auto raw = reporter.times.find(run.baseline);
    if (ours == reporter.times.end() || raw == reporter.times.end() || raw->second <= 0) {
        std::printf("ratio: not measured\n");
        return 1;
    }
    const double ratio = ours->second / raw->second;
    std::printf("ratio %s: %.3f (limit %.1f)\n", run.title, ratio, run.limit);
    return ratio <= run.limit ? 0 : 1;
}

}  // namespace zem::bench
