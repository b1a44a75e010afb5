// Export of one project with 100,000 curves of 1,600-byte blobs into a new
// database through CExport (tables made, rows copied in one transaction,
// devices remapped), against a raw sqlite3 copy of the same curve rows into
// a prepared target (one prepared SELECT and INSERT in one transaction) in
// the same run, the two timed alternately round by round. Prints the median
// of the rounds' ratios; exits non-zero above 2.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "bench/bench_ratio.h"
#include "platform/variant.h"
#include "zem/app/export_dialog.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"

namespace {

constexpr int kCurves = 100'000;
constexpr int kBlobBytes = 1'600;
constexpr double kLimit = 2.0;
constexpr const char* kSource = "source.db";
constexpr const char* kTarget = "export.db";
constexpr const char* kRawTarget = "raw.db";

std::string g_folder;

std::string PathOf(const char* name) { return g_folder + "/" + name; }

// The source file: a project with one session of kCurves curves, written once.
int MakeSource() {
    const std::string path = PathOf(kSource);
    zem::bench::NewSqliteFile(path);
    sqlite3* raw = nullptr;
    int session = 0;
    {
        std::unique_ptr<zem::CRootTable> root = zem::bench::OpenProjectTree(path, false);
        if (!root) return 0;
        zem::CDataObject* rootRow = root->AddNew();
        zem::CDataObject* device = rootRow ? rootRow->GetChildListByName("DEVICES")->AddNew() : nullptr;
        zem::CDataObject* projectRow = rootRow ? rootRow->GetChildListByName("PROJECTS")->AddNew() : nullptr;
        if (!device || !projectRow) return 0;
        projectRow->GetRecord()->SetIntValue("HardwareDevice1", device->GetID(), false);
        if (!projectRow->Save(false, true)) return 0;
        zem::CDataObject* sessionRow = projectRow->GetChildListByName("SESSIONS")->AddNew();
        session = sessionRow ? sessionRow->GetID() : 0;
    }
    if (session < 1) return 0;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[bZEMCurve],[ForceValues],[SESSIONS])"
        " VALUES ('19-12-2026 10:15:00',?,?,1,?,?)",
        -1, &st, nullptr);
    std::vector<unsigned char> blob(kBlobBytes);
    for (int row = 0; row < kCurves; ++row) {
        for (int k = 0; k < kBlobBytes; ++k) blob[size_t(k)] = static_cast<unsigned char>(row * 7 + k);
        sqlite3_bind_int(st, 1, 1000 + row);
        sqlite3_bind_int(st, 2, 2000 + row);
        sqlite3_bind_blob(st, 3, blob.data(), kBlobBytes, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, session);
        if (sqlite3_step(st) != SQLITE_DONE) session = 0;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return session;
}

int Session() {
    static const int session = MakeSource();
    return session;
}

struct Source {
    std::unique_ptr<zem::CRootTable> root;
    zem::DBChildren* projects = nullptr;
};

Source OpenSource() {
    Source source;
    source.root = zem::bench::OpenProjectTree(PathOf(kSource), true);
    if (!source.root || !source.root->Load(false, 0, false, false)) return source;
    zem::CDataObject* rootRow = source.root->GetItem(1);
    source.projects = rootRow ? rootRow->GetChildListByName("PROJECTS") : nullptr;
    return source;
}

void Check(zem::CDataObject* node) {
    node->GetRecord()->SetValue("$$Checked", vexo::Variant(int32_t{1}), true);
}

int Count(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// One export through CExport into a new file; its real seconds, or a
// negative value when it failed or the target is incomplete.
double ExportOnce() {
    std::remove(PathOf(kTarget).c_str());
    Source source = OpenSource();
    if (!source.projects || source.projects->GetCount() != 1) return -1;
    // The project checked as the tree checks it: the list, the project, its sessions.
    zem::CDataObject* project = source.projects->GetItem(1);
    zem::DBChildren* sessions = project->GetChildListByName("SESSIONS");
    Check(source.projects);
    Check(project);
    Check(sessions);
    Check(sessions->GetItem(1));
    zem::CExport dialog;
    dialog.SetProjects(source.projects);
    bool ok = false;
    const double seconds = zem::bench::RealSeconds([&] { ok = dialog.ExportTo(PathOf(kTarget)); });
    source.root.reset();
    if (!ok ||
        Count(PathOf(kTarget), "SELECT COUNT(*) FROM CURVES WHERE length(ForceValues) = 1600") != kCurves)
        return -1;
    return seconds;
}

// The raw copy of the same curve rows into a prepared target; its real
// seconds, or a negative value when the copy is incomplete.
double RawCopyOnce(int session) {
    std::remove(PathOf(kRawTarget).c_str());
    sqlite3* target = nullptr;
    sqlite3_open_v2(PathOf(kRawTarget).c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(target,
                 "CREATE TABLE [CURVES] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [CreateDate] VARCHAR(20),"
                 " [MaxForce] INTEGER, [MaxWay] INTEGER, [bZEMCurve] INTEGER, [ForceValues] BLOB,"
                 " [SESSIONS] INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3* source = nullptr;
    sqlite3_open_v2(PathOf(kSource).c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    bool ok = true;
    const double seconds = zem::bench::RealSeconds([&] {
        sqlite3_exec(target, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(source,
                           "SELECT [CreateDate],[MaxForce],[MaxWay],[bZEMCurve],[ForceValues] FROM [CURVES]"
                           " WHERE [SESSIONS]=? ORDER BY [ID]",
                           -1, &select, nullptr);
        sqlite3_bind_int(select, 1, session);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(target,
                           "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[bZEMCurve],[ForceValues],"
                           "[SESSIONS]) VALUES (?,?,?,?,?,1)",
                           -1, &insert, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c) sqlite3_bind_value(insert, c + 1, sqlite3_column_value(select, c));
            if (sqlite3_step(insert) != SQLITE_DONE) ok = false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_exec(target, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    });
    sqlite3_close(source);
    sqlite3_close(target);
    if (!ok ||
        Count(PathOf(kRawTarget), "SELECT COUNT(*) FROM CURVES WHERE length(ForceValues) = 1600") != kCurves)
        return -1;
    return seconds;
}

zem::bench::PairedRounds g_rounds;

// Each iteration is one round of the export and the raw copy, one after the
// other (the order swapped every round); one untimed round first.
void BM_ExportPaired(benchmark::State& state) {
    const int session = Session();
    if (session < 1 || ExportOnce() < 0 || RawCopyOnce(session) < 0) {
        state.SkipWithError("no source file, or a copy failed");
        return;
    }
    for (auto _ : state) {
        bool complete = true;
        const auto checked = [&](double seconds) {
            complete = complete && seconds >= 0;
            return seconds;
        };
        const double ours = g_rounds.Round([&] { return checked(ExportOnce()); },
                                           [&] { return checked(RawCopyOnce(session)); });
        if (!complete) state.SkipWithError("export or copy incomplete");
        state.SetIterationTime(ours > 0 ? ours : 0);
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}

BENCHMARK(BM_ExportPaired)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench-export-XXXXXX",
                                           {kSource, kTarget, kRawTarget},
                                           "BM_ExportPaired",
                                           "BM_ExportPaired",
                                           "CExport / raw sqlite3 copy",
                                           kLimit,
                                           {},
                                           &g_rounds},
                                          &g_folder);
}
