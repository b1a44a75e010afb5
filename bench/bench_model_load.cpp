// Reading a long list: the 200,000 curve rows of a session, each with a
// force and a way curve of 150 samples, read whole into its CURVES list by
// DBChildren::Load (the row objects with every value and blob), against a
// raw sqlite3 read of the same columns into plain structs in the same run,
// the two timed alternately round by round; exits non-zero when the median
// of the rounds' ratios is above 1.5. The keys-only read (rows made on
// access) is timed beside it against a raw read of the keys, and printed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "bench/bench_ratio.h"
#include "platform/variant.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace {

constexpr int kRows = 200'000;
constexpr double kLimit = 1.5;
constexpr int kSamples = 150;
constexpr const char* kFile = "load.db";

std::string g_folder;

struct Project {
    std::unique_ptr<zem::CRootTable> root;
    zem::CDataObject* session = nullptr;
};

// The project file with one session of kRows curves, written once by raw inserts.
int MakeFile() {
    const std::string path = g_folder + "/" + kFile;
    int session = zem::bench::NewSessionFile(path);
    sqlite3* raw = nullptr;
    if (session < 1) return 0;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[MaxTORVAForce],[Temperature],"
                       "[TemperatureTORVA],[AbsoluteWay],[bZEMCurve],[bTORVACurve],[ForceValues],[WayValues],"
                       "[SESSIONS]) VALUES ('19-12-2024 10:15:00',?,?,0.0,21,0.0,0,1,0,?,?,?)",
                       -1, &st, nullptr);
    std::vector<uint8_t> force(4 * kSamples), way(4 * kSamples);
    for (int row = 0; row < kRows; ++row) {
        for (int k = 0; k < kSamples; ++k) {
            const uint32_t f = static_cast<uint32_t>(row * 7 + k * 1000),
                           w = static_cast<uint32_t>(k * 20 + row % 13);
            for (int b = 0; b < 4; ++b) {
                force[4 * k + b] = static_cast<uint8_t>(f >> (8 * b));
                way[4 * k + b] = static_cast<uint8_t>(w >> (8 * b));
            }
        }
        sqlite3_bind_int(st, 1, 1000 + row);
        sqlite3_bind_int(st, 2, 2000 + row);
        sqlite3_bind_blob(st, 3, force.data(), static_cast<int>(force.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 4, way.data(), static_cast<int>(way.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, session);
        if (sqlite3_step(st) != SQLITE_DONE) session = 0;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return session;
}

int Session() {
    static const int session = MakeFile();
    return session;
}

Project OpenProject() {
    Project project;
    project.root = zem::bench::OpenProjectTree(g_folder + "/" + kFile, true);
    if (!project.root || !project.root->Load(false, 0, false, false)) return project;
    zem::CDataObject* rootRow = project.root->GetItem(1);
    zem::CDataObject* projectRow = rootRow ? rootRow->GetChildListByName("PROJECTS")->GetItem(1) : nullptr;
    project.session = projectRow ? projectRow->GetChildListByName("SESSIONS")->GetItem(1) : nullptr;
    return project;
}

// The session's CURVES list read afresh: the keys only, or every row with its
// values; the rows are freed outside the timing, as the raw side frees its
// structs. False when the list is not complete.
bool LoadCurves(Project& project, bool readRows, double* seconds) {
    project.session->ReleaseChildListByName("CURVES");
    zem::DBChildren* curves = project.session->GetChildListByName("CURVES", 0, false, true);
    // Every row kept, as the raw side keeps its structs (the list itself keeps the newest).
    if (curves) curves->SetMadeRowBound(0);
    bool loaded = false;
    *seconds = zem::bench::RealSeconds([&] { loaded = curves && curves->Load(readRows, 0, false, false); });
    bool complete = loaded && curves->GetCount() == kRows && curves->GetEntry(kRows).id >= 1;
    if (complete && readRows) {
        const zem::DBBlob* blob = curves->GetItem(kRows)->GetRecord()->GetBlob("WayValues");
        complete = blob && blob->count == 4 * kSamples && curves->GetCreatedCount() == kRows;
    }
    project.session->ReleaseChildListByName("CURVES");
    return complete;
}

void BM_ChildrenLoad(benchmark::State& state) {
    if (Session() < 1) {
        state.SkipWithError("no project file");
        return;
    }
    Project project = OpenProject();
    if (!project.session) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        if (!LoadCurves(project, false, &seconds)) state.SkipWithError("rows missing");
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The raw read of every column into plain structs, freed outside the timing.
bool ReadRawRows(sqlite3* db, int session, double* seconds) {
    std::vector<zem::bench::RawCurve> rows;
    *seconds = zem::bench::RealSeconds([&] {
        rows = zem::bench::ReadRawCurves(db, session);
        benchmark::DoNotOptimize(rows.data());
    });
    return rows.size() == static_cast<size_t>(kRows) && rows.back().wayValues.size() == 4 * kSamples;
}

zem::bench::PairedRounds g_rows;

// Full rows: each iteration is one round of the load and the raw read, one
// after the other (the order swapped every round); one untimed round first
// reads the file into the page cache.
void BM_LoadRowsPaired(benchmark::State& state) {
    const int session = Session();
    if (session < 1) {
        state.SkipWithError("no project file");
        return;
    }
    Project project = OpenProject();
    sqlite3* db = nullptr;
    sqlite3_open_v2((g_folder + "/" + kFile).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    double seconds = 0;
    if (!project.session || !LoadCurves(project, true, &seconds) || !ReadRawRows(db, session, &seconds)) {
        state.SkipWithError("no session");
        sqlite3_close(db);
        return;
    }
    for (auto _ : state) {
        bool complete = true;
        const double ours = g_rows.Round(
            [&] {
                double t = 0;
                complete = LoadCurves(project, true, &t) && complete;
                return t;
            },
            [&] {
                double t = 0;
                complete = ReadRawRows(db, session, &t) && complete;
                return t;
            });
        if (!complete) state.SkipWithError("rows missing");
        state.SetIterationTime(ours);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteRead(benchmark::State& state) {
    const int session = Session();
    if (session < 1) {
        state.SkipWithError("no project file");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2((g_folder + "/" + kFile).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT [ID] FROM [CURVES] WHERE [SESSIONS]=?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, session);
        std::vector<int32_t> rows;
        while (sqlite3_step(st) == SQLITE_ROW) rows.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        if (rows.size() != static_cast<size_t>(kRows)) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(rows.data());
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_LoadRowsPaired)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ChildrenLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench-model-load-XXXXXX",
                                           {kFile},
                                           "BM_LoadRowsPaired",
                                           "BM_LoadRowsPaired",
                                           "DBChildren::Load of full rows / raw sqlite3 read of the columns",
                                           kLimit,
                                           {{"BM_ChildrenLoad", "BM_RawSqliteRead",
                                             "DBChildren::Load of the keys / raw sqlite3 read of the keys"}},
                                           &g_rows},
                                          &g_folder);
}
