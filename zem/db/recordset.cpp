/*
 * Opens, steps, reads and closes recordsets, branching on the engine: SQLite is driven here
 * through prepared statements, Access goes to its own methods, and the rest get fixed answers. A
 * reading recordset is stepped to its first row by the open, so callers test IsEof, read columns,
 * then call MoveNext. A writable one is opened unstepped; Update runs it and ResetStatement
 * readies it for another run. The last SQLite result code, kept in stepResult_, decides what the
 * readers may touch.
 */
#include "zem/db/recordset.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/debug_sink.h"
#include "zem/db/database.h"
#include "zem/db/sqlite_retry.h"

namespace zem {

namespace {

bool IsSqliteEngine(DBEngineType engine) {
    return engine == DBEngineSqlite || engine == DBEngineSqliteMemory;
}

// SQLITE_DONE passes too, so running out of rows is not an error; SQLITE_OK is the state after a
// prepare or reset, before any step.
bool StepResultReadable(int stepResult) {
    return stepResult == SQLITE_OK || stepResult == SQLITE_ROW || stepResult == SQLITE_DONE;
}

// Matches by exact case, and the first of two equally named columns wins. Returns -1 for no match
// or a null argument.
int ColumnIndex(sqlite3_stmt* statement, const char* name) {
    if (!statement || !name) return -1;
    for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
        const char* columnName = sqlite3_column_name(statement, c);
        if (columnName && std::strcmp(columnName, name) == 0) return c;
    }
    return -1;
}

}  // namespace

// Only forgets the SQLite pointers and the pool flag. The statement must be finalized and the pool
// use given back before this runs, or both leak.
void CDBRecordset::Reset() {
    writable_ = false;
    stepResult_ = 0;
    statement_ = nullptr;
    sqliteHandle_ = nullptr;
    holdsPoolUse_ = false;
    pendingRecord_ = nullptr;
    adoRecordset_.reset();
    adoConnection_.reset();
    adoChangeRefused_ = false;
    errorText_.clear();
    keyColumnName_.clear();
    keyColumn_ = -1;
    readPlan_.clear();
    readPlanLayout_ = nullptr;
    readPlanFields_ = -1;
}

bool CDBDatabase::OpenRecordset(CDBRecordset** rsVar, const char* sql, bool writable, CDataRecord*, bool) {
    if (!rsVar) return false;
    if (!IsOpen()) return false;
    // The variable must hold null or a live recordset on entry, because whatever it points to is
    // closed and deleted here.
    if (*rsVar) CloseRecordset(rsVar);
    const std::string text = sql ? sql : "";
    auto* rs = new CDBRecordset;
    *rsVar = rs;
    rs->writable_ = writable;
    Trace(text.c_str(), "RECORDSET OPEN", writable);
    std::string error;
    bool ok = true;
    try {
        switch (engine_) {
            case DBEngineAccess:
                ok = AccessOpenRecordset(rs, text, writable, &error);
                break;
            case DBEngineSqlite:
            case DBEngineSqliteMemory: {
                std::string whyNot;
                sqlite3* handle = TakeSqlite(&whyNot);
                if (!handle) {
                    // Without a connection there is no recordset: a failure, not an empty result.
                    error = whyNot;
                    ok = false;
                    break;
                }
                rs->sqliteHandle_ = handle;
                // Set before the prepare so that a failed open also gives the connection back. The
                // in-memory engine never calls ReleaseConnection.
                rs->holdsPoolUse_ = engine_ == DBEngineSqlite;
                sqlite3_stmt* statement = nullptr;
                int rc = RetryWhileBusy(
                    [&] { return sqlite3_prepare_v3(handle, text.c_str(), -1, 0, &statement, nullptr); });
                rs->stepResult_ = rc;
                // SQLite returns SQLITE_OK with a null statement for empty or comment-only text,
                // so the code alone does not prove there is something to step. Null sql ends here
                // as well.
                if (rc != SQLITE_OK || !statement) {
                    error = rc != SQLITE_OK ? sqlite3_errmsg(handle) : "no statement in the SQL text";
                    sqlite3_finalize(statement);
                    ok = false;
                    break;
                }
                rs->statement_ = statement;
                // A writable statement waits for Update, since stepping it now would run it before
                // its parameters are bound.
                if (!writable) {
                    rc = RetryWhileBusy([&] { return sqlite3_step(statement); });
                    rs->stepResult_ = rc;
                    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                        // A failing or busy first step fails the open instead of reading as no rows.
                        error = sqlite3_errmsg(handle);
                        ok = false;
                    }
                }
                break;
            }
            default:
                break;
        }
    } catch (...) {
        error = "RECORDSET_OPEN\n";
        ok = false;
    }
    if (!ok) {
        const std::string line = "RECORDSET SQL:[" + text + "] - Error:[" + error + "]\n";
        vexo::DebugOutput(line);
        Trace(line.c_str(), "RECORDSET OPEN ERROR", writable);
        // Finalize comes before the release, while this recordset still holds its use of the
        // connection. The error text was copied earlier, so it survives both.
        if (rs->statement_) sqlite3_finalize(rs->statement_);
        if (rs->holdsPoolUse_) ReleaseConnection();
        rs->Reset();
        delete rs;
        *rsVar = nullptr;
        return false;
    }
    openRecordsets_.insert(rs);
    return true;
}

bool CDBDatabase::IsEof(CDBRecordset* rs) {
    // Without a recordset or an open database there is no current row.
    if (!rs || !IsOpen()) return true;
    switch (engine_) {
        case DBEngineAccess:
            return AccessIsEof(rs);
        case DBEngineSqlite:
        case DBEngineSqliteMemory:
            // With two rows, the open and the first MoveNext leave SQLITE_ROW, giving false; the
            // second MoveNext leaves SQLITE_DONE, giving true. A writable recordset never reports
            // the end.
            return !(rs->stepResult_ == SQLITE_ROW || rs->writable_);
        case DBEngineMySql:
            return true;
        default:
            return false;
    }
}

// True means the step did not fail, not that a row exists: moving past the last row also returns
// true, so loops must check IsEof.
bool CDBDatabase::MoveNext(CDBRecordset* rs) {
    if (!rs || !IsOpen()) return false;
    if (engine_ == DBEngineTextFile) return true;
    if (engine_ == DBEngineAccess) return AccessMoveNext(rs);
    if (!IsSqliteEngine(engine_)) return false;
    if (!rs->statement_) {
        rs->errorText_ = "no statement";
        return false;
    }
    const int rc = RetryWhileBusy([&] { return sqlite3_step(rs->statement_); });
    rs->stepResult_ = rc;
    if (StepResultReadable(rc)) return true;
    rs->errorText_ = rs->sqliteHandle_ ? sqlite3_errmsg(rs->sqliteHandle_) : sqlite3_errstr(rc);
    return false;
}

// SQLite needs no preparation here, because the row is written when Update steps the statement.
bool CDBDatabase::AddNew(CDBRecordset* rs) {
    if (!rs || !IsOpen()) return false;
    if (engine_ == DBEngineAccess) return AccessAddNew(rs);
    return true;
}

bool CDBDatabase::Update(CDBRecordset* rs) {
    if (!rs || !IsOpen()) return false;
    if (engine_ == DBEngineTextFile) return true;
    bool ok = false;
    if (IsSqliteEngine(engine_)) {
        if (!rs->statement_) {
            rs->errorText_ = "no statement";
        } else {
            const int rc = RetryWhileBusy([&] { return sqlite3_step(rs->statement_); });
            rs->stepResult_ = rc;
            // SQLITE_ROW counts as failure here, so a statement that returns rows cannot be run
            // through Update.
            if (rc == SQLITE_OK || rc == SQLITE_DONE) {
                // A reset keeps old bindings, so clearing them makes a parameter left unbound next
                // time NULL instead of the previous row's value.
                sqlite3_clear_bindings(rs->statement_);
                MarkWritten(rs);
                ok = true;
            } else {
                rs->errorText_ = rs->sqliteHandle_ ? sqlite3_errmsg(rs->sqliteHandle_) : sqlite3_errstr(rc);
            }
        }
    } else if (engine_ == DBEngineAccess) {
        ok = AccessUpdate(rs);
    }
    if (!ok) {
        const std::string line = "RECORDSET_UPDATE ERROR: [" + rs->errorText_ + "]\n";
        vexo::DebugOutput(line);
        Trace(line.c_str(), "RECORDSET_UPDATE ERROR", true);
        rs->pendingRecord_ = nullptr;
    }
    return ok;
}

bool CDBDatabase::ResetStatement(CDBRecordset* rs) {
    if (!rs || !IsOpen()) return false;
    rs->pendingRecord_ = nullptr;
    if (IsSqliteEngine(engine_) && rs->statement_) {
        // Needed between runs, as SQLite refuses new bindings on a stepped statement until it is
        // reset. The result code is stored but does not change the return value.
        rs->stepResult_ = RetryWhileBusy([&] { return sqlite3_reset(rs->statement_); });
    }
    return true;
}

// Closing null succeeds, and there is no IsOpen check, so a recordset can still be released after
// the database closes.
bool CDBDatabase::CloseRecordset(CDBRecordset** rsVar) {
    if (!rsVar) return false;
    CDBRecordset* rs = *rsVar;
    if (!rs) return true;
    if (rs->statement_) sqlite3_finalize(rs->statement_);
    rs->statement_ = nullptr;
    if (engine_ == DBEngineAccess) AccessCloseRecordset(rs);
    if (rs->holdsPoolUse_) ReleaseConnection();
    openRecordsets_.erase(rs);
    rs->Reset();
    delete rs;
    *rsVar = nullptr;
    return true;
}

bool CDBDatabase::UsesStatementWrites() const {
    return engine_ == DBEngineSqlite || engine_ == DBEngineMySql || engine_ == DBEngineSqliteMemory;
}

int32_t CDBDatabase::GetKeyFieldValue(CDBRecordset* rs, const char* column, CDataRecord*, int) {
    // Keeps the low 32 bits: 4294967301 comes back as 5.
    return static_cast<int32_t>(GetKeyFieldValue64(rs, column, nullptr, 0));
}

int64_t CDBDatabase::GetKeyFieldValue64(CDBRecordset* rs, const char* column, CDataRecord*, int) {
    if (rs && engine_ == DBEngineAccess) return AccessKeyFieldValue(rs, column);
    if (!rs || !IsSqliteEngine(engine_) || rs->stepResult_ != SQLITE_ROW) return 0;
    // A list's load asks for the same key column at every row.
    if (!column || rs->keyColumn_ < 0 || rs->keyColumnName_ != column) {
        rs->keyColumn_ = ColumnIndex(rs->statement_, column);
        rs->keyColumnName_ = column ? column : "";
    }
    const int c = rs->keyColumn_;
    // A missing column, a NULL and a stored 0 all read as 0.
    return c < 0 ? 0 : sqlite3_column_int64(rs->statement_, c);
}

std::string CDBDatabase::GetKeyFieldText(CDBRecordset* rs, const char* column, CDataRecord*, int) {
    if (rs && engine_ == DBEngineAccess) return AccessKeyFieldText(rs, column);
    if (!rs || !IsSqliteEngine(engine_) || rs->stepResult_ != SQLITE_ROW) return std::string();
    const int c = ColumnIndex(rs->statement_, column);
    if (c < 0) return std::string();
    const unsigned char* text = sqlite3_column_text(rs->statement_, c);
    // SQLite owns this text and may free it at the next step, so it is copied into the returned
    // string.
    return text ? reinterpret_cast<const char*>(text) : "";
}

int32_t CDBDatabase::GetNewId(CDBRecordset* rs, const char* keyColumn) {
    if (rs && engine_ == DBEngineAccess) return AccessNewId(rs, keyColumn);
    if (!rs || !IsSqliteEngine(engine_) || !rs->sqliteHandle_) return 0;
    // The row id belongs to the connection, not the statement, so read it before another insert
    // runs there. Ids above 2147483647 wrap: 3000000000 becomes -1294967296.
    return static_cast<int32_t>(sqlite3_last_insert_rowid(rs->sqliteHandle_) & 0xFFFFFFFF);
}

bool CDBDatabase::ReadBlob(CDBRecordset* rs, const char* column, std::vector<uint8_t>* block) {
    if (!rs || !column || !block) return false;
    if (engine_ == DBEngineTextFile) return true;
    if (engine_ == DBEngineAccess) return AccessReadBlob(rs, column, block);
    if (!IsSqliteEngine(engine_) || !StepResultReadable(rs->stepResult_)) return false;
    const int c = ColumnIndex(rs->statement_, column);
    // An unknown column succeeds and leaves the block as it was, whereas ReadBlobAt empties it for
    // an index out of range.
    if (c < 0) return true;
    return ReadBlobAt(rs, column, block, c);
}

bool CDBDatabase::ReadBlobAt(CDBRecordset* rs, const char* column, std::vector<uint8_t>* block,
                             int columnIndex) {
    if (!rs || !block) return false;
    if (engine_ == DBEngineTextFile) return true;
    if (engine_ == DBEngineAccess) return column && AccessReadBlob(rs, column, block);
    if (!IsSqliteEngine(engine_) || !StepResultReadable(rs->stepResult_)) return false;
    if (!rs->statement_ || rs->stepResult_ != SQLITE_ROW || columnIndex < 0 ||
        columnIndex >= sqlite3_column_count(rs->statement_)) {
        block->clear();
        return true;
    }
    // The blob is fetched before its size because fetching may convert the value, and the size
    // must describe the converted form.
    const void* bytes = sqlite3_column_blob(rs->statement_, columnIndex);
    const int n = sqlite3_column_bytes(rs->statement_, columnIndex);
    // A NULL or zero-length value gives n = 0, which empties the block so no bytes from an earlier
    // row remain.
    block->resize(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0 && bytes) std::memcpy(block->data(), bytes, static_cast<size_t>(n));
    return true;
}

}  // namespace zem
