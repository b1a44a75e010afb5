// Statistics of long sessions. (1) 100,000 values fed one by one into a
// series and its trend, as the incremental evaluation feeds them, against a
// plain Welford loop that stores the same per-point statistics in a vector;
// limit 1.3. (2) A full evaluation with trends of a session of 100,000 curve
// rows read from a project database file, against a raw prepared sqlite3
// SELECT of the same rows with every column into plain structs, feeding the
// plain loop; limit 1.5.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "bench/bench_ratio.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/text_helpers.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"
#include "zem/stats/calculations.h"

namespace {

// Two pairs of benchmarks are timed, and main holds each pair's ratio against its own limit. The
// first pair works on numbers in memory, the second on a database file that main has
// MakeSessionFile fill before any benchmark runs. PlainLoop does the baseline arithmetic in both
// pairs. The second pair finds its data through g_folder and g_sessionId, so both must be set
// before the benchmarks start.
constexpr int kValues = 100'000;
constexpr double kSeriesLimit = 1.3;
constexpr double kSessionLimit = 1.5;

std::string g_folder;
int g_sessionId = 0;

// The fixed seed gives both benchmarks of the first pair the same sequence. An integer such as
// 1,987,654 is scaled to 1.987654 and rounded to 1.988, so the values lie between 1.9 and 2.1.
std::vector<double> Values() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> force(1900000, 2100000);
    std::vector<double> v(kValues);
    for (double& x : v) x = zem::RoundHalfUp(force(random) * 1e-6, 3);
    return v;
}

// ---- the plain loop ----

struct PlainPoint {
    double value, mean, s, cm, cmk;
};

struct PlainLoop {
    int64_t n = 0;
    double mean = 0, squares = 0, sum = 0, lo = 0, hi = 0, target = 0;
    std::vector<double> values;
    std::vector<PlainPoint> points;
    void Add(double x, double tolerance) {
        values.push_back(x);
        ++n;
        sum += x;
        // The first value replaces the initial zeros; otherwise lo would stay 0 for a series of
        // positive values.
        lo = n == 1 ? x : std::min(lo, x);
        hi = n == 1 ? x : std::max(hi, x);
        // delta is taken from the mean before this value and multiplied by the distance from the
        // mean after it, so the order of these three lines matters. For 2 and then 4 the mean goes
        // from 2 to 3 and squares from 0 to 2 * (4 - 3) = 2, which gives s = sqrt(2 / 1) = 1.414.
        const double delta = x - mean;
        mean += delta / n;
        squares += delta * (x - mean);
        // The target follows the mean of the first five values and stays frozen from the sixth on.
        if (n < 6) target = sum / n;
        const double usl = target * (1 + tolerance), lsl = target * (1 - tolerance);
        const double s = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
        double cm = 0, cmk = 0;
        // A single value or a run of equal values has no spread; cm and cmk then stay 0 instead of
        // dividing by zero.
        if (s != 0) {
            cm = (usl - lsl) / (6 * s);
            // The nearer limit decides, and a mean outside the limits gives 0 rather than a
            // negative figure. With target 2, tolerance 0.05, mean 2.02 and s 0.05 the limits are
            // 1.9 and 2.1, cm is 0.2 / 0.3 = 0.667 and cmk is 0.08 / 0.15 = 0.533.
            cmk = std::max(0.0, std::min(usl - mean, mean - lsl) / (3 * s));
        }
        points.push_back({x, mean, s, cm, cmk});
    }
};

// The series and the trend are new in each iteration, while the input values are made once before
// the timed loop.
void BM_SeriesAndTrend(benchmark::State& state) {
    const std::vector<double> values = Values();
    for (auto _ : state) {
        zem::CStatisticSeries series;
        zem::CStatisticTrend trend;
        series.tolerance = 0.05;
        for (int i = 1; i <= kValues; ++i) {
            series.ClearCapability();
            series.AddValue(i, values[i - 1]);
            const int n = series.GetCount();
            // The same rule as in PlainLoop::Add: up to the fifth value the target and both limits
            // move with the sum. They are set before UpdateCapability, so that it works with the
            // limits that belong to this value.
            if (n < 6) {
                series.target = series.sum / n;
                series.upperLimit = series.target * (1 + series.tolerance);
                series.lowerLimit = series.target * (1 - series.tolerance);
            }
            series.UpdateCapability();
            trend.Extend(series, n, false);
        }
        benchmark::DoNotOptimize(trend.GetPoint(kValues).cmk);
    }
}

void BM_PlainLoop(benchmark::State& state) {
    const std::vector<double> values = Values();
    for (auto _ : state) {
        PlainLoop loop;
        for (double x : values) loop.Add(x, 0.05);
        benchmark::DoNotOptimize(loop.points.back().cmk);
    }
}

// ---- a session of 100,000 curves ----

class BenchDevice : public zem::IEvaluatedDevice {
public:
    int GetDeviceKind() const override { return 1; }
    bool IsAreaUnitKind() const override { return false; }
    bool HasFeature(int feature) const override { return feature == 7 || feature == 12; }
    const zem::IEvaluatedDevice* GetPartner() const override { return nullptr; }
    const zem::EvaluatedFieldNames& GetFieldNames() const override { return zem::DeviceOneFieldNames(); }
    // The raw baseline multiplies the stored force by the same 1e-6, so 2,000,000 counts as 2.0 on
    // both sides.
    double GetUnitFactor() const override { return 1e-6; }
    int GetForceDecimals() const override { return 2; }
    int GetWayDecimals() const override { return 3; }
    zem::CDataObject* GetDeviceRow() const override { return nullptr; }
    bool GetTempCompensation() const override { return false; }
};

std::string SessionPath() { return g_folder + "/session.db"; }

std::unique_ptr<zem::CRootTable> OpenTree() { return zem::bench::OpenProjectTree(SessionPath(), true); }

// The file with a root row, a project, a session and its curve rows (no blobs).
bool MakeSessionFile() {
    // NewSessionFile frees its own tree before it returns, so the connection opened below does not
    // share the file with it.
    g_sessionId = zem::bench::NewSessionFile(SessionPath());
    if (g_sessionId < 1) return false;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(SessionPath().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    // One transaction holds all the inserts; without it SQLite would commit each of the 100,000
    // rows separately.
    sqlite3_exec(raw, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[Temperature],[AbsoluteWay],"
                       "[bZEMCurve],[SESSIONS]) VALUES ('19-12-2026 10:00:00',?,?,?,1000,1,?)",
                       -1, &st, nullptr);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> force(1900000, 2100000), way(-200, 200), temp(200, 400);
    bool ok = true;
    for (int i = 0; i < kValues && ok; ++i) {
        sqlite3_bind_int(st, 1, force(random));
        sqlite3_bind_int(st, 2, way(random));
        sqlite3_bind_int(st, 3, temp(random));
        sqlite3_bind_int(st, 4, g_sessionId);
        // The first failed insert ends the loop. The rows so far are still committed, but the
        // false result keeps main from running the benchmarks.
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return ok;
}

// Walks down by the first item of each level, which is enough because NewSessionFile adds just one
// root row, project and session. A missing level at any step gives null.
zem::CDataObject* FindSession(zem::CRootTable* root) {
    if (!root || !root->Load(false, 0, false, false)) return nullptr;
    zem::CDataObject* rootRow = root->GetItem(1);
    zem::DBChildren* projects = rootRow ? rootRow->GetChildListByName("PROJECTS") : nullptr;
    zem::CDataObject* project = projects ? projects->GetItem(1) : nullptr;
    zem::DBChildren* sessions = project ? project->GetChildListByName("SESSIONS") : nullptr;
    return sessions ? sessions->GetItem(1) : nullptr;
}

void BM_CalculateSession(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) {
        // Opening the tree and finding the session are not timed. The tree is opened anew in every
        // iteration, so nothing held by an earlier one is reused.
        state.PauseTiming();
        std::unique_ptr<zem::CRootTable> root = OpenTree();
        zem::CDataObject* session = FindSession(root.get());
        if (!session) {
            state.SkipWithError("no session");
            break;
        }
        state.ResumeTiming();

        zem::CCalculations calc(&device);
        calc.CreateTrends(true);
        calc.CalculateSession(session);
        calc.UpdateTrends();
        // Guards the ratio: an evaluation that found fewer curves would finish sooner and look
        // better than it is.
        if (calc.GetValueCount() != kValues) state.SkipWithError("curves missing");
        benchmark::DoNotOptimize(calc.GetForceTrend()->GetPoint(kValues).cmk);

        // The tree is freed outside the timing, and so is the merging of its
        // freed blocks, which a large request makes the allocator do now.
        state.PauseTiming();
        root.reset();
        // The volatile pointer keeps the compiler from dropping the unused malloc and free pair.
        // 64 MiB lies below the 512 MiB mapping threshold set in main, so the request goes to the
        // heap and not to a mapping of its own.
        void* volatile block = malloc(64 << 20);
        free(block);
        state.ResumeTiming();
    }
}

void BM_RawSelectPlainLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(SessionPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        state.ResumeTiming();

        // The session's rows with every column, in one prepared statement.
        std::vector<zem::bench::RawCurve> rows = zem::bench::ReadRawCurves(db, g_sessionId);

        PlainLoop force, height, temperature;
        for (const zem::bench::RawCurve& r : rows) {
            if (!r.zemCurve) continue;
            force.Add(zem::RoundHalfUp(r.maxForce * 1e-6, 3), 0.05);
            // A stored way of 150 with an absolute way of 1000 gives 1.5 + 150 * 1e-4 = 1.515. An
            // absolute way of 0 cannot be divided by and counts as height 0. The 1.5 equals the
            // OptimumHeight that NewSessionFile stores.
            height.Add(r.absoluteWay != 0
                           ? zem::RoundHalfUp(1.5 + r.maxWay * 1000.0 / r.absoluteWay * 1e-4, 3)
                           : 0.0,
                       0.06);
            // With tolerance 0 both limits equal the target, so cm and cmk come out as 0, yet the
            // same steps are carried out for each value.
            temperature.Add(zem::RoundHalfUp(r.temperature / 10.0, 1), 0.0);
        }
        if (force.n != kValues) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(force.points.back().cmk);

        state.PauseTiming();
        // The rows are freed here, while the timer is paused; left to the end of the loop body
        // they would be freed after it resumes.
        rows.clear();
        rows.shrink_to_fit();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// RatioReporter keeps the fastest of the repetitions, and its run type check leaves out the mean
// and median lines that the library adds for them.
BENCHMARK(BM_SeriesAndTrend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_CalculateSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_RawSelectPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    // Large blocks stay in the heap between iterations, so that both sides
    // measure their work and not the kernel mapping fresh pages each time.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    char folder[] = "/tmp/bench-statistics-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    g_folder = folder;
    const bool made = MakeSessionFile();
    benchmark::Initialize(&argc, argv);
    zem::bench::RatioReporter reporter;
    if (made) benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Also reached when the session file could not be made, so the temp folder is cleaned up
    // before the early return below. The file goes first, since rmdir needs an empty folder.
    std::remove(SessionPath().c_str());
    rmdir(folder);
    if (!made) {
        std::printf("no session file\n");
        return 1;
    }

    struct Pair {
        const char* ours;
        const char* baseline;
        const char* title;
        double limit;
    };
    const Pair pairs[] = {
        {"BM_SeriesAndTrend", "BM_PlainLoop", "series and trend / plain loop", kSeriesLimit},
        {"BM_CalculateSession", "BM_RawSelectPlainLoop", "CalculateSession / raw select and plain loop",
         kSessionLimit},
    };
    // Once set to 1 this is not set back. A pair that is missing or above its limit fails the
    // program, but the other pair is still printed.
    int result = 0;
    for (const Pair& p : pairs) {
        const auto ours = reporter.times.find(p.ours);
        const auto raw = reporter.times.find(p.baseline);
        if (ours == reporter.times.end() || raw == reporter.times.end() || raw->second <= 0) {
            std::printf("ratio %s: not measured\n", p.title);
            result = 1;
            continue;
        }
        const double ratio = ours->second / raw->second;
        std::printf("ratio %s: %.3f (limit %.1f)\n", p.title, ratio, p.limit);
        if (ratio > p.limit) result = 1;
    }
    return result;
}
