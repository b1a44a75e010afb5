// Copying a table's rows into another database in batches, and rebuilding a
// table in place through a copy table that keeps one row per key value.
#include <algorithm>
#include <memory>

#include "platform/debug_sink.h"
#include "zem/base/stopwatch.h"
#include "zem/base/text_helpers.h"
#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/db/recordset.h"
#include "zem/db/table_def.h"
#include "zem/sql/conversion_progress.h"
#include "zem/sql/schema_log.h"
#include "zem/sql/schema_sql.h"

namespace zem {

namespace {

// Tables with up to this many rows are copied in one pass and one transaction; larger ones are
// split if they have an auto-increment key.
constexpr int32_t kUnbatchedRows = 1000;
constexpr int32_t kCurvesBatch = 5000;
constexpr int64_t kRefreshMs = 250;
constexpr int kMinTextBytes = 4096;
constexpr const char* kCopySuffix = "_TMP_COPY";
constexpr const char* kRebuildSavepoint = "ZEM_TABLE_REBUILD";

// The row carrier of a copy. Texts travel as UTF-8 in room for the longest
// text the column's size allows.
std::unique_ptr<CDataRecord> CopyRowRecord(const CDBTableDef& table) {
    // Works on copies of the field definitions, so widening the text columns leaves the caller's
    // table unchanged.
    FieldDefList columns;
    for (int p = 0; p < table.GetFieldCount(); ++p) {
        auto* column = new CDBFieldDef(*table.GetFieldAt(p));
        if (column->vartype == vexo::VT_BSTR || column->vartype == vexo::VT_LPSTR) {
            column->vartype = vexo::VT_LPSTR;
            // Size 255 gives 512 and is raised to 4096; size 3000 gives 6002.
            column->size = std::max(column->size * 2 + 2, kMinTextBytes);
        }
        columns.Add(column);
    }
    std::unique_ptr<CDataRecord> record = RecordFromFieldDefs(&columns);
    // The copies were needed just to build the record and are freed by hand here. This list counts
    // from 1.
    for (int i = 1; i <= columns.GetCount(); ++i) delete columns.GetAt(i);
    return record;
}

// A value that does not convert reads as 0, so a batch key that cannot be read does not raise an
// error.
int32_t IntValue(const CDataRecord& record, const char* name) {
    vexo::Variant value = record.GetValue(name);
    if (value.ChangeType(vexo::VT_I4) != 0) return 0;
    return value.lVal;
}

}  // namespace

// Reads through this database and writes through the target, with one record as the buffer for
// both. Each batch has its own target transaction, so batches committed earlier stay when a later
// one fails. A cancel is not an error: the rows copied so far are committed and the result can be
// true although the table is incomplete.
bool CDBDatabase::CopyTableTo(CDBDatabase* target, CDBTableDef* table, std::string* log) {
    if (!IsOpen() || !target || !table) return false;
    if (!target->IsOpen()) return false;
    CStopwatch stopwatch;
    std::unique_ptr<CDataRecord> record = CopyRowRecord(*table);
    if (!record) return false;
    const std::string writeSql = CSqlDialect(target->engine_).BuildStatementSql(*table);
    const int32_t total = CountRows(table, log);
    int32_t done = 0;
    std::string readSql;
    CDBRecordset* reader = nullptr;
    CDBRecordset* writer = nullptr;
    bool result = true;
    try {
        const CDBFieldDef* autoKey = table->FindAutoIncrementField();
        const CDBFieldDef* batchKey = nullptr;
        int32_t batchSize = -1;
        // Batches continue above the last key copied, so they need an auto-increment key. With
        // 20000 rows a batch holds 2000; a table with CURVES in its name, in whatever case, uses
        // 5000 instead.
        if (total > kUnbatchedRows && autoKey) {
            batchKey = autoKey;
            std::string upper = table->GetName();
            ToUpperStd(upper);
            batchSize = upper.find("CURVES") != std::string::npos ? kCurvesBatch : total / 10;
        }
        const double percentPerRow = total > 0 ? 100.0 / total : 0.0;
        // A registered progress callback takes precedence, and the window is then left alone.
        // Without a window of the right type the pointer is null and the display is skipped.
        auto* window =
            progressCallback_ ? nullptr : dynamic_cast<IConversionProgressWindow*>(progressWindow_.get());
        int64_t shownAt = 0;
        const auto show = [&] {
            shownAt = stopwatch.GetElapsedMs();
            window->SetRightLine(FormatCopyProgress(done, total, done * percentPerRow), true, 0);
        };
        if (window) {
            window->SetLeftLine("DATAROW: ", false, 0);
            show();
        }
        const CSqlDialect source(engine_);
        int32_t lastKey = 0;
        bool cancelled = false;
        // The single equals sign is intended: it remembers a cancel seen between batches for the
        // completeness test after the loop. An empty table has total 0, so no recordset is opened
        // at all.
        while (result && done < total && !(cancelled = cancelFlag_ && *cancelFlag_)) {
            // Without a batch key, lastKey and the row limit are both -1 and the select covers the
            // whole table. With one, the first batch starts from last key 0.
            readSql = source.BuildSelectSql(*table, batchKey ? batchKey->GetName() : "",
                                            batchKey ? lastKey : -1, batchSize, false, 0, nullptr);
            if (!OpenRecordset(&reader, readSql.c_str(), false, record.get())) {
                result = false;
                break;
            }
            result = target->BeginTransaction();
            if (result && !target->OpenRecordset(&writer, writeSql.c_str(), true, record.get())) {
                FormatDbLogLine(log, "TABLE_COPY_TO - Source Recordset", readSql);
                FormatDbLogLine(log, "TABLE_COPY_TO",
                                "cannot open the target recordset of " + table->GetName());
                target->RollbackTransaction();
                CloseRecordset(&reader);
                result = false;
                break;
            }
            int32_t batchRows = 0;
            while (result && !IsEof(reader) && !(cancelFlag_ && *cancelFlag_)) {
                ReadValues(reader, record.get(), table->GetName().c_str());
                result = target->AddNew(writer);
                target->WriteValues(writer, record.get(), true, table->GetName().c_str(), true);
                if (result) result = target->Update(writer);
                // The write statement is reused for the next row, so it has to be reset after each
                // update.
                if (result) result = target->ResetStatement(writer);
                if (result) {
                    // Counted once the row is written, before MoveNext, so a failure to advance
                    // the reader does not lose the row from the count.
                    ++done;
                    ++batchRows;
                    result = MoveNext(reader);
                }
                if (result && window && stopwatch.GetElapsedMs() - shownAt > kRefreshMs) show();
            }
            if (result && window) show();
            if (!result) {
                FormatDbLogLine(log, "TABLE_COPY_TO - Target Recordset",
                                writer ? writeSql + ": " + writer->GetErrorText() : writeSql);
            }
            // The writer is closed before the commit so that its statement is no longer in use
            // when the transaction ends.
            target->CloseRecordset(&writer);
            std::string commitError;
            // CommitTransaction returns true on failure. The commit also runs after a failed row:
            // if row 501 of a batch fails, the 500 before it are committed and stay counted in
            // done. The InTransaction test covers a transaction that did not start.
            if (target->InTransaction() && target->CommitTransaction(&commitError)) {
                // The batch could not be committed: its rows are not in the target.
                target->RollbackTransaction();
                FormatDbLogLine(log, "TABLE_COPY_TO", commitError);
                // With 4000 rows done and 2000 of them in this batch, a failed commit sets the
                // position back to 2000.
                done -= batchRows;
                result = false;
            }
            if (!result) FormatDbLogLine(log, "TABLE_COPY_TO - Source Recordset", readSql);
            CloseRecordset(&reader);
            if (!batchKey) break;  // one pass reads the whole table
            // The record still holds the last row read, and its key becomes the lower bound of the
            // next batch. This depends on the select delivering keys in ascending order; otherwise
            // rows would be skipped or copied twice.
            lastKey = IntValue(*record, batchKey->GetName());
            if (result && batchRows == 0) break;  // no row above the last key: the rest cannot be reached
        }
        if (result && !cancelled && !(cancelFlag_ && *cancelFlag_) && done < total) {
            // Rows that the batches never reached (keys not above 0, rows gone since counting).
            FormatDbLogLine(log, "TABLE_COPY_TO",
                            "Rows not copied: [" + std::to_string(total - done) + " of " +
                                std::to_string(total) + "] in " + table->GetName());
            result = false;
        }
    } catch (...) {
        FormatDbLogLine(log, "TABLE_COPY_TO", table->GetName());
        // The cleanup can throw too, for example on a broken connection, and has its own try so
        // that the function still returns false and logs the position.
        try {
            if (writer) target->CloseRecordset(&writer);
            if (reader) CloseRecordset(&reader);
            target->RollbackTransaction();
        } catch (...) {
            vexo::DebugOutput("TABLE_COPY_TO: CLEAR AFTER ERROR\n");
        }
        result = false;
    }
    if (!result) {
        FormatDbLogLine(log, "TABLE_COPY_TO",
                        "Read SQL: [" + readSql + "]\nWrite SQL: [" + writeSql + "]\nPosition: [" +
                            std::to_string(done) + " of " + std::to_string(total) + "]\n");
    }
    return result;
}

// Fills the target in up to three passes: the filtered select with key value 0, then a single row
// for each key that DuplicateKeysSql reports, then the rows whose key is NULL. With keys 1, 2, 2
// and NULL, the target ends up with 1, one of the rows with 2, and the last row under a new key. A
// table without an auto-increment key gets just the first pass.
bool CDBDatabase::InsertDistinctRows(CDBTableDef* table, const char* targetName, std::string* log,
                                     const CDataRecord* record) {
    if (!IsOpen() || !table || !targetName || !*targetName) return false;
    try {
        const CSqlDialect dialect(engine_);
        const std::string columns = CopyColumnList(dialect, *table, record);
        const std::string unique = dialect.BuildSelectSql(*table, "", -1, -1, true, 0, record);
        bool result =
            ExecuteSql(false, InsertFromSelectSql(dialect, targetName, columns, unique).c_str(), log);
        const CDBFieldDef* key = table->FindAutoIncrementField();
        if (!key) return result;
        CDBRecordset* duplicates = nullptr;
        const std::string duplicateSql = DuplicateKeysSql(dialect, table->GetName(), key->name);
        if (!OpenRecordset(&duplicates, duplicateSql.c_str(), false)) return false;
        while (!IsEof(duplicates)) {
            const int32_t value = GetKeyFieldValue(duplicates, key->GetName());
            // Row limit 1 together with the key value picks one row of the group; the others are
            // left out of the target.
            const std::string one =
                dialect.BuildSelectSql(*table, "", -1, 1, true, static_cast<uint32_t>(value), record);
            // A failed insert does not stop the loop, so the log collects the errors of the
            // remaining keys too. The false result still makes RemoveDuplicateRows undo the
            // rebuild.
            if (!ExecuteSql(false, InsertFromSelectSql(dialect, targetName, columns, one).c_str(), log))
                result = false;
            // Without this break, a reader that cannot advance would deliver the same key forever.
            if (!MoveNext(duplicates)) {
                result = false;
                break;
            }
        }
        CloseRecordset(&duplicates);
        // Rows without a key value belong to no group: they keep their data and
        // get new keys, after every kept key is in place.
        const std::string keyless = "SELECT " + SelectColumnList(dialect, *table, record) + " FROM " +
                                    dialect.QuoteIdentifier(table->GetName()) + " WHERE " +
                                    dialect.QuoteIdentifier(key->name) + " IS NULL";
        if (!ExecuteSql(false, InsertFromSelectSql(dialect, targetName, columns, keyless).c_str(), log))
            result = false;
        return result;
    } catch (...) {
        return false;
    }
}

// Rebuilds the table under its own name: create the copy table, fill it, drop the original, rename
// the copy. Runs in its own transaction, or inside the caller's if one is open. A false result can
// also mean that nothing was started, for instance when no transaction was available.
bool CDBDatabase::RemoveDuplicateRows(CDBTableDef* table, std::string* log, const CDataRecord* record) {
    if (!IsOpen() || !table) return false;
    const std::string& name = table->GetName();
    const std::string copyName = name + kCopySuffix;
    const CSqlDialect dialect(engine_);
    bool ownTransaction = false;
    bool savepoint = false;
    try {
        if (TableExists(copyName.c_str())) {
            if (!TableExists(name.c_str())) {
                // A rebuild that was cut off left the rows only in the copy table:
                // give the copy its name back instead of dropping it.
                const std::string restore = "ALTER TABLE " + dialect.QuoteIdentifier(copyName) +
                                            " RENAME TO " + dialect.QuoteIdentifier(name);
                // The rename is tried only for SQLite files. Elsewhere the function stops and
                // leaves the copy table in place, since it holds the only rows. After a successful
                // rename the rebuild goes on as usual.
                if (engine_ != DBEngineSqlite || !ExecuteSql(false, restore.c_str(), log)) {
                    FormatDbLogLine(log, "TABLE_REBUILD", "the rows of " + name + " are only in " + copyName);
                    return false;
                }
            } else {
                // The original is still there, so the copy is a leftover whose name must be free
                // for CreateTable below. The result is not checked and no error is logged.
                DropTable(copyName.c_str(), nullptr);
            }
        }
        // The steps drop the table before its rows are back: they run only
        // where a failure can be undone.
        if (!InTransaction()) {
            ownTransaction = BeginTransaction();
            if (!ownTransaction) {
                FormatDbLogLine(log, "TABLE_REBUILD", "no transaction for rebuilding " + name);
                return false;
            }
        } else if (engine_ == DBEngineSqlite) {
            // The open transaction belongs to the caller, so rolling it back would also discard
            // the caller's work. A savepoint limits the undo to the rebuild. Other engines get
            // none here, and a failure is left to the caller's transaction.
            savepoint = ExecuteSql(false, (std::string("SAVEPOINT ") + kRebuildSavepoint).c_str(), log);
            if (!savepoint) return false;
        }
        // The chain stops at the first failure, so the original is dropped only after the copy has
        // been created and filled without error.
        bool result = CreateTable(table, copyName.c_str(), true, log, record) &&
                      InsertDistinctRows(table, copyName.c_str(), log, record) &&
                      DropTable(name.c_str(), log) &&
                      RenameTable(table, copyName.c_str(), name.c_str(), log, record);
        if (ownTransaction) {
            if (result) {
                std::string commitError;
                // True means that the commit failed; the rollback then brings the original table
                // back and the rebuild counts as failed.
                if (CommitTransaction(&commitError)) {
                    FormatDbLogLine(log, "TABLE_REBUILD", commitError);
                    RollbackTransaction();
                    result = false;
                }
            } else {
                RollbackTransaction();
            }
        } else if (savepoint) {
            // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so a RELEASE
            // has to follow. On success RELEASE alone merges the steps into the caller's
            // transaction, which can still undo them.
            const std::string end =
                result ? std::string("RELEASE ") + kRebuildSavepoint
                       : std::string("ROLLBACK TO ") + kRebuildSavepoint + "; RELEASE " + kRebuildSavepoint;
            if (!ExecuteSql(false, end.c_str(), log)) result = false;
        }
        return result;
    } catch (...) {
        // ownTransaction and savepoint are declared outside the try so that this handler knows
        // which undo applies; at most one of them is set. If the exception came before either was
        // set, nothing is rolled back.
        if (ownTransaction) RollbackTransaction();
        if (savepoint) {
            const std::string undo =
                std::string("ROLLBACK TO ") + kRebuildSavepoint + "; RELEASE " + kRebuildSavepoint;
            ExecuteSql(false, undo.c_str(), nullptr);
        }
        return false;
    }
}

}  // namespace zem
