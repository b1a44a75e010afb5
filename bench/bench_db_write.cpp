// Writing curve rows: 10,000 rows of a curve-sized record (two 400-byte
// blobs and ten numbers) in one transaction, through a recordset and
// CDBDatabase::WriteValues, against a raw prepared sqlite3 insert of the same
// rows in the same run. Prints the ratio; exits non-zero above 1.5.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "platform/variant.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/db/recordset.h"

namespace {

constexpr int kRows = 10'000;
constexpr int kBlobBytes = 400;
constexpr int kNumbers = 10;
constexpr double kLimit = 1.5;

constexpr const char* kCreate =
    "CREATE TABLE CURVES (ID INTEGER PRIMARY KEY, N1 REAL, N2 REAL, N3 REAL, N4 REAL, N5 REAL, N6 REAL, N7 "
    "REAL,"
    " N8 REAL, N9 REAL, N10 REAL, Curve1 BLOB, Curve2 BLOB);";
// ID is left out, so SQLite assigns it. The twelve placeholders are the ten numbers followed by
// the two blobs, and both benchmarks use this same text.
constexpr const char* kInsert =
    "INSERT INTO CURVES (N1, N2, N3, N4, N5, N6, N7, N8, N9, N10, Curve1, Curve2)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// main passes its address to RunRatioBenchmarks, and FreshDatabase builds its paths from it, so no
// path may be made before that run starts.
std::string g_folder;

// The cast keeps the low eight bits, so the pattern wraps: with seed 1, i = 36 gives 253 and i =
// 37 gives 260, stored as 4.
std::vector<uint8_t> Curve(int seed) {
    std::vector<uint8_t> bytes(kBlobBytes);
    for (int i = 0; i < kBlobBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// Differs by row and column, for example row 3, column 4 gives 5.5. Both sides store the same
// numbers.
double Number(int row, int column) { return row * 0.5 + column; }

// Deletes the file of the previous iteration and makes an empty table; otherwise old rows would
// add up and the row count check would fail. The connection is closed again, so each side opens
// the file in its own way.
std::string FreshDatabase(const char* name) {
    const std::string path = g_folder + "/" + name;
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

void BM_RecordsetWriteValues(benchmark::State& state) {
    const std::vector<uint8_t> curve1 = Curve(1), curve2 = Curve(2);
    for (auto _ : state) {
        // Making the file, opening it and laying out the record are not timed; the raw side leaves
        // out its own preparation likewise.
        state.PauseTiming();
        const std::string path = FreshDatabase("recordset.db");
        auto db = zem::OpenDatabase(path, zem::DBEngineSqlite, false, nullptr, true, false, false, false,
                                    zem::LookupLangText);
        zem::CDataRecord record;
        record.AddTypedField("ID", vexo::VT_INT, 4, zem::FieldRoleKey);
        // ID was added first, so N1 to N10 take positions 2 to 11 in the record, ahead of the two
        // blobs. The loop below relies on this order.
        for (int n = 1; n <= kNumbers; ++n)
            record.AddTypedField(("N" + std::to_string(n)).c_str(), vexo::VT_R8, 8, zem::FieldRoleData);
        record.AddBlobField("Curve1");
        record.AddBlobField("Curve2");
        // The blobs are set once, since only the numbers change from row to row.
        record.SetBlob("Curve1", curve1.data(), kBlobBytes, false);
        record.SetBlob("Curve2", curve2.data(), kBlobBytes, false);
        state.ResumeTiming();

        if (!db || !db->BeginTransaction()) {
            state.SkipWithError("no transaction");
            break;
        }
        // One recordset serves all rows, so the statement is opened once, like the single prepared
        // statement of the raw side.
        zem::CDBRecordset* rs = nullptr;
        db->OpenRecordset(&rs, kInsert, true);
        for (int row = 0; row < kRows; ++row) {
            // Positions count from 1 with ID at 1, so n = 0 sets N1 at 2 and n = 9 sets N10 at 11.
            for (int n = 0; n < kNumbers; ++n) record.SetValueAt(2 + n, vexo::Variant(Number(row, n)), false);
            db->AddNew(rs);
            db->WriteValues(rs, &record, false);
            if (!db->Update(rs)) state.SkipWithError("update failed");
            // Readies the statement for the next row, the counterpart of sqlite3_reset in the raw
            // loop.
            db->ResetStatement(rs);
        }
        db->CloseRecordset(&rs);
        db->CommitTransaction();

        state.PauseTiming();
        // Counted after the commit and outside the timing, so a run that lost rows is reported as
        // an error and not as a fast one.
        if (db->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM CURVES", nullptr) != kRows)
            state.SkipWithError("rows missing");
        // Closes the database before the next iteration deletes its file, and keeps the closing
        // out of the measured time.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    const std::vector<uint8_t> curve1 = Curve(1), curve2 = Curve(2);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = FreshDatabase("raw.db");
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE, nullptr);
        state.ResumeTiming();

        // A single transaction around all rows; without it SQLite would commit each insert on its
        // own, and the commits would dominate the time. IMMEDIATE takes the write lock at the
        // start.
        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(db, kInsert, -1, 0, &st, nullptr);
        for (int row = 0; row < kRows; ++row) {
            // SQLite numbers parameters from 1: the numbers go to 1 to 10 and the blobs to 11 and
            // 12.
            for (int n = 0; n < kNumbers; ++n) sqlite3_bind_double(st, 1 + n, Number(row, n));
            // SQLITE_STATIC makes SQLite use the buffer without copying it, so the vectors must
            // stay alive and unchanged until the statement is finalized.
            sqlite3_bind_blob(st, 11, curve1.data(), kBlobBytes, SQLITE_STATIC);
            sqlite3_bind_blob(st, 12, curve2.data(), kBlobBytes, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
            // A stepped statement must be reset before values can be bound to it again.
            sqlite3_reset(st);
        }
        // Finalized before the close below, because sqlite3_close refuses while a statement is
        // still open.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Real time also counts waiting for the disk, which CPU time would miss.
BENCHMARK(BM_RecordsetWriteValues)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The file names must match those the benchmarks pass to FreshDatabase.
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench-db-write-XXXXXX",
                                           {"recordset.db", "raw.db"},
                                           "BM_RecordsetWriteValues",
                                           "BM_RawSqliteInsert",
                                           "recordset+WriteValues / raw sqlite3 insert",
                                           kLimit},
                                          &g_folder);
}
