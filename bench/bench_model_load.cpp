// Opening a long list: the 200,000 curve rows of a session read into its
// CURVES list by DBChildren::Load as the tree first reads a list (the keys,
// rows made on access), against a raw sqlite3 read of the same rows' keys
// into a vector in the same run. Prints the ratio; exits non-zero above 3.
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
constexpr double kLimit = 3.0;
constexpr const char* kFile = "load.db";

std::string g_folder;

struct Project {
    std::unique_ptr<zem::CRootTable> root;
    zem::CDataObject* session = nullptr;
};

// The project file with one session of kRows curves, written once by raw inserts.
int MakeFile() {
    const std::string path = g_folder + "/" + kFile;
    zem::bench::NewSqliteFile(path);
    sqlite3* raw = nullptr;
    int session = 0;
    {
        std::unique_ptr<zem::CRootTable> root = zem::bench::OpenProjectTree(path, false);
        if (!root) return 0;
        zem::CDataObject* rootRow = root->AddNew();
        zem::CDataObject* projectRow = rootRow ? rootRow->GetChildListByName("PROJECTS")->AddNew() : nullptr;
        zem::CDataObject* sessionRow =
            projectRow ? projectRow->GetChildListByName("SESSIONS")->AddNew() : nullptr;
        session = sessionRow ? sessionRow->GetID() : 0;
    }
    if (session < 1) return 0;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[MaxTORVAForce],[Temperature],"
                       "[TemperatureTORVA],[AbsoluteWay],[bZEMCurve],[bTORVACurve],[SESSIONS])"
                       " VALUES ('19-12-2024 10:15:00',?,?,0.0,21,0.0,0,1,0,?)",
                       -1, &st, nullptr);
    for (int row = 0; row < kRows; ++row) {
        sqlite3_bind_int(st, 1, 1000 + row);
        sqlite3_bind_int(st, 2, 2000 + row);
        sqlite3_bind_int(st, 3, session);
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
        state.PauseTiming();
        project.session->ReleaseChildListByName("CURVES");
        zem::DBChildren* curves = project.session->GetChildListByName("CURVES", 0, false, true);
        state.ResumeTiming();

        if (!curves || !curves->Load(false, 0, false, false)) state.SkipWithError("load failed");

        state.PauseTiming();
        if (curves && (curves->GetCount() != kRows || curves->GetEntry(kRows).id < 1))
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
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

BENCHMARK(BM_ChildrenLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench-model-load-XXXXXX",
                                           {kFile},
                                           "BM_ChildrenLoad",
                                           "BM_RawSqliteRead",
                                           "DBChildren::Load / raw sqlite3 read",
                                           kLimit},
                                          &g_folder);
}
