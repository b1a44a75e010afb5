// Opening a project file as zem opens it at start (engine detection, the
// open with its integrity check and its compaction when due, the structure
// check of the tables) against a raw sqlite3 open plus the same
// "PRAGMA integrity_check" of the same file, in the same run, on generated
// projects of about 100 MB and 1 GB made once in a temp folder. The files are
// compacted already (no free pages, the day's stamp), as at every start but
// the one that compacts. Prints both ratios of the median times; exits
// non-zero when one is over 1.5.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_types.h"

namespace {

constexpr double kLimit = 1.5;
constexpr int kBlobBytes = 1600;  // one curve's force values

struct Size {
    const char* file;
    int curves;
};
// About 1.75 KB a curve row with its blob.
constexpr Size kSizes[] = {{"open-100mb.db", 58'000}, {"open-1gb.db", 590'000}};

std::string g_folder;

std::string PathOf(int size) { return g_folder + "/" + kSizes[size].file; }

// The project file: one project with 10 sessions sharing the curves, made by
// the system's tables and raw inserts; false when it could not be made.
bool MakeFile(int size) {
    const std::string path = PathOf(size);
    zem::bench::NewSqliteFile(path);
    std::vector<int> sessions;
    {
        std::unique_ptr<zem::CRootTable> root = zem::bench::OpenProjectTree(path, false);
        if (!root) return false;
        zem::CDataObject* rootRow = root->AddNew();
        zem::CDataObject* projectRow = rootRow ? rootRow->GetChildListByName("PROJECTS")->AddNew() : nullptr;
        for (int s = 0; projectRow && s < 10; ++s)
            if (zem::CDataObject* session = projectRow->GetChildListByName("SESSIONS")->AddNew())
                sessions.push_back(session->GetID());
    }
    if (sessions.size() != 10) return false;
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "PRAGMA journal_mode = OFF; BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[MaxTORVAForce],[Temperature],"
                       "[TemperatureTORVA],[AbsoluteWay],[bZEMCurve],[bTORVACurve],[SESSIONS],[ForceValues])"
                       " VALUES ('19-12-2024 10:15:00',?,?,0.0,21,0.0,0,1,0,?,?)",
                       -1, &st, nullptr);
    std::vector<unsigned char> blob(kBlobBytes);
    bool ok = st != nullptr;
    for (int row = 0; ok && row < kSizes[size].curves; ++row) {
        for (int i = 0; i < kBlobBytes; ++i) blob[i] = static_cast<unsigned char>(row * 7 + i);
        sqlite3_bind_int(st, 1, 1000 + row % 5000);
        sqlite3_bind_int(st, 2, 2000 + row % 3000);
        sqlite3_bind_int(st, 3, sessions[row * sessions.size() / kSizes[size].curves]);
        sqlite3_bind_blob(st, 4, blob.data(), kBlobBytes, SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const std::string stamp =
        "COMMIT TRANSACTION; PRAGMA user_version = " + std::to_string(zem::CDBDatabase::CompactionDay()) +
        ";";
    ok = ok && sqlite3_exec(raw, stamp.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(raw);
    struct stat file {};
    if (ok && ::stat(path.c_str(), &file) == 0)
        std::printf("%s: %lld MB\n", kSizes[size].file, static_cast<long long>(file.st_size >> 20));
    return ok;
}

bool Ready(int size) {
    static const bool ready[] = {MakeFile(0), MakeFile(1)};
    return ready[size];
}

void BM_ZemOpen(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    if (!Ready(size)) {
        state.SkipWithError("no project file");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<zem::CDBDatabase> db =
            zem::OpenDatabase(PathOf(size), zem::DBEngineUnknown, false, nullptr, true, false, false, false,
                              zem::LookupLangText, false, true);
        zem::CRootTable root;
        std::string errors;
        if (!db || db->HasFailedIntegrityCheck() || !db->AttachObject(&root, false, &errors, false))
            state.SkipWithError("open failed");
        root.SetDatabase(nullptr, true);
        db.reset();
    }
}

void BM_RawOpenAndCheck(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    if (!Ready(size)) {
        state.SkipWithError("no project file");
        return;
    }
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(PathOf(size).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &st, nullptr);
        const bool ok = sqlite3_step(st) == SQLITE_ROW &&
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (!ok) state.SkipWithError("check failed");
    }
}

// Each timed once per repetition; the median repetition counts (the first
// reads the file into the page cache).
BENCHMARK(BM_ZemOpen)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_RawOpenAndCheck)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

// The real times of each benchmark's repetitions, by name with its argument
// ("BM_ZemOpen/1"); the median stands for it, so that one disturbed or one
// lucky repetition of either side does not decide the ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name + "/" + run.run_name.args].push_back(
                    run.GetAdjustedRealTime());
    }
    double Median(const std::string& name) const {
        auto it = times.find(name);
        if (it == times.end() || it->second.empty()) return 0;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::string made = "/tmp/bench-open-XXXXXX";
    if (!mkdtemp(made.data())) return 2;
    g_folder = made;
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const Size& s : kSizes) {
        std::remove((g_folder + "/" + s.file).c_str());
        std::remove((g_folder + "/" + s.file + "-journal").c_str());
    }
    rmdir(g_folder.c_str());
    int result = 0;
    const char* names[] = {"100 MB", "1 GB"};
    for (int size = 0; size < 2; ++size) {
        const double ours = reporter.Median("BM_ZemOpen/" + std::to_string(size));
        const double raw = reporter.Median("BM_RawOpenAndCheck/" + std::to_string(size));
        if (ours <= 0 || raw <= 0) {
            std::printf("ratio zem open / raw open and integrity check, %s: not measured\n", names[size]);
            result = 1;
            continue;
        }
        const double ratio = ours / raw;
        std::printf("ratio zem open / raw open and integrity check, %s: %.3f (limit %.1f)\n", names[size],
                    ratio, kLimit);
        if (ratio > kLimit) result = 1;
    }
    return result;
}
