// The frame of the ratio benchmarks: the system's way and a raw baseline run
// in the same program on files of a fresh temp folder; the program prints
// the ratio of their real times and fails above its limit.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// The system's way and its baseline timed one right after the other, round
// by round, the order swapped every round, so that both meet the same load of
// a busy machine; each round gives one ratio, and the median of the rounds'
// ratios stands for the pair, so that neither a disturbed nor a lucky run of
// one side decides it.
class PairedRounds {
public:
    // One round: ours() and baseline() each return the real seconds of their
    // timed part (what they prepare and free around it is not counted).
    // Returns the round's time of ours.
    template <class Ours, class Baseline>
    double Round(Ours&& ours, Baseline&& baseline) {
        double o = 0, b = 0;
        if (ours_.size() % 2 == 0) {
            o = ours();
            b = baseline();
        } else {
            b = baseline();
            o = ours();
        }
        ours_.push_back(o);
        baseline_.push_back(b);
        return o;
    }
    int Count() const { return static_cast<int>(ours_.size()); }
    std::vector<double> Ratios() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < ours_.size(); ++i)
            if (ours_[i] > 0 && baseline_[i] > 0) ratios.push_back(ours_[i] / baseline_[i]);
        std::sort(ratios.begin(), ratios.end());
        return ratios;
    }
    static double Median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    double MedianOurs() const { return Median(ours_); }
    double MedianBaseline() const { return Median(baseline_); }

private:
    std::vector<double> ours_, baseline_;
};

// Real seconds that f() takes.
template <class F>
double RealSeconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RatioRun {
    const char* folderTemplate;      // mkdtemp template, "...-XXXXXX"
    std::vector<const char*> files;  // the benchmarks' files in the folder
    const char* ours;                // benchmark of the system's way
    const char* baseline;            // benchmark of the raw baseline
    const char* title;               // "ours / baseline" in the printed line
    double limit;
    // Further pairs {ours, baseline, title} whose ratio is printed, not limited.
    std::vector<std::vector<const char*>> printed = {};
    // When given, the limited ratio is the median of these rounds' ratios
    // (ours and baseline then only name the benchmark that ran them).
    const PairedRounds* paired = nullptr;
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
    if (run.paired) {
        // A round that failed fails the benchmark's run, which then reports no time.
        const std::vector<double> ratios = run.paired->Ratios();
        if (ratios.empty() || reporter.times.find(run.ours) == reporter.times.end()) {
            std::printf("ratio: not measured\n");
            return 1;
        }
        const double ratio = PairedRounds::Median(ratios);
        std::printf(
            "ratio %s: %.3f (limit %.1f; median of %d interleaved rounds, %.3f to %.3f; medians %.1f ms / "
            "%.1f ms)\n",
            run.title, ratio, run.limit, run.paired->Count(), ratios.front(), ratios.back(),
            run.paired->MedianOurs() * 1e3, run.paired->MedianBaseline() * 1e3);
        return ratio <= run.limit ? 0 : 1;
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
