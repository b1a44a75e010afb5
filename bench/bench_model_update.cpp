// Saving a measurement: 1,000 curve rows appended to a session's CURVES list
// and written by DBChildren::Update in one transaction, against a raw prepared
// sqlite3 insert of the same rows into the same tables in the same run.
// Prints the ratio; exits non-zero above 2.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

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

// Two benchmarks write the same rows by different routes, each iteration into a project file made
// anew under g_folder while timing is paused. The model side fills temp children of the session's
// CURVES list and saves them through the tree's own database. The raw side takes only the
// session's id from such a tree, drops the tree and inserts over its own connection. On both sides
// the commit is timed; the setup and the closing are not. main passes the file and benchmark
// names, the limit and the address of g_folder to the shared runner, whose result is the exit
// code.
constexpr int kRows = 1'000;
constexpr int kCurveValues = 400;  // 32-bit values per curve
constexpr double kLimit = 2.0;
constexpr const char* kDate = "19-12-2024 10:15:00";

// Empty until the runner that gets its address in main fills it, so paths are built inside the
// benchmarks, not at start-up.
std::string g_folder;

using Project = zem::bench::SessionTree;

Project FreshProject(const char* name) { return zem::bench::NewSessionTree(g_folder + "/" + name); }

std::vector<uint8_t> Curve(int seed) { return zem::bench::CurveBytes(kCurveValues, seed); }

void BM_ModelUpdate(benchmark::State& state) {
    const std::vector<uint8_t> force = Curve(1), way = Curve(2);
    for (auto _ : state) {
        state.PauseTiming();
        Project project = FreshProject("model.db");
        // The break keeps the null session from being dereferenced below.
        if (!project.session) {
            state.SkipWithError("no session");
            break;
        }
        // Both pointers belong to the project's tree and must not be used after root is reset.
        zem::CDBDatabase* db = project.root->GetDatabase();
        zem::DBChildren* curves = project.session->GetChildListByName("CURVES");
        state.ResumeTiming();

        for (int row = 0; row < kRows; ++row) {
            zem::CDataRecord* record = curves->AddTempChild()->GetRecord();
            record->SetText("CreateDate", kDate, false);
            record->SetIntValue("MaxForce", 1000 + row, false);
            record->SetIntValue("MaxWay", 2000 + row, false);
            record->SetIntValue("Temperature", 21, false);
            record->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
            record->SetBlob("ForceValues", force.data(), static_cast<uint32_t>(force.size()), false);
            record->SetBlob("WayValues", way.data(), static_cast<uint32_t>(way.size()), false);
        }
        if (!db->BeginTransaction()) state.SkipWithError("no transaction");
        if (!curves->Update(false)) state.SkipWithError("update failed");
        db->CommitTransaction();

        state.PauseTiming();
        // The count can be compared with exactly kRows because the file is new in each iteration;
        // the id shows that the last entry received its key.
        if (db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM CURVES", nullptr) != kRows ||
            curves->GetEntry(kRows).id < 1)
            state.SkipWithError("rows missing");
        // Freed here, while timing is paused, rather than by the destructor at the end of the
        // body, which would be timed.
        project.root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    const std::vector<uint8_t> force = Curve(1), way = Curve(2);
    // The model side sets seven of these columns; the others are bound as zero or NULL, and
    // SESSIONS links the row to its session. Bind indices below count from 1 in this column order.
    constexpr const char* kInsert =
        "INSERT INTO [CURVES] "
        "([CreateDate],[MaxForce],[MaxWay],[MaxTORVAForce],[Temperature],[TemperatureTORVA],"
        "[AbsoluteWay],[bZEMCurve],[bTORVACurve],[ForceValues],[WayValues],[TORVAValues],[SESSIONS])"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";
    for (auto _ : state) {
        state.PauseTiming();
        Project project = FreshProject("raw.db");
        if (!project.session) {
            state.SkipWithError("no session");
            break;
        }
        // Read before the tree that holds the session is freed.
        const int session = project.session->GetID();
        project.root.reset();
        sqlite3* db = nullptr;
        sqlite3_open_v2((g_folder + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        state.ResumeTiming();

        // Without an open transaction SQLite would commit after every insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(db, kInsert, -1, 0, &st, nullptr);
        std::vector<int64_t> keys(kRows);
        for (int row = 0; row < kRows; ++row) {
            sqlite3_bind_text(st, 1, kDate, -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, 1000 + row);
            sqlite3_bind_int(st, 3, 2000 + row);
            sqlite3_bind_double(st, 4, 0.0);
            sqlite3_bind_int(st, 5, 21);
            sqlite3_bind_double(st, 6, 0.0);
            sqlite3_bind_int(st, 7, 0);
            sqlite3_bind_int(st, 8, 1);
            sqlite3_bind_int(st, 9, 0);
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the vectors must
            // outlive the statement.
            sqlite3_bind_blob(st, 10, force.data(), static_cast<int>(force.size()), SQLITE_STATIC);
            sqlite3_bind_blob(st, 11, way.data(), static_cast<int>(way.size()), SQLITE_STATIC);
            sqlite3_bind_null(st, 12);
            sqlite3_bind_int(st, 13, session);
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
            keys[row] = sqlite3_last_insert_rowid(db);
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(keys.data());

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Wall time is used because waiting for the disk costs no CPU time.
BENCHMARK(BM_ModelUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench-model-update-XXXXXX",
                                           {"model.db", "raw.db"},
                                           "BM_ModelUpdate",
                                           "BM_RawSqliteInsert",
                                           "DBChildren::Update / raw sqlite3 insert",
                                           kLimit},
                                          &g_folder);
}
