#include <sqlite3.h>

#include "platform/debug_sink.h"
#include "zem/db/connection_pool.h"
#include "zem/db/database.h"
#include "zem/db/sqlite_retry.h"

namespace zem {

namespace {
// Pause between BEGIN attempts while the database is busy, and the most attempts.
constexpr uint64_t kBeginPauseMs = 10;
constexpr int kBeginMaxAttempts = 500;
}  // namespace

bool CDBDatabase::InTransaction() const { return IsOpen() && inTransaction_; }

bool CDBDatabase::BeginTransaction() {
    if (!IsOpen() || inTransaction_) return false;
    Trace("START", "TRANSACTION");
    switch (engine_) {
        case DBEngineSqlite: {
            sqlite3* handle = AcquireSqlite();
            if (!handle) {
                vexo::DebugOutput("TRANSACTION_START:" + (pool_ ? pool_->LastError() : std::string()) + "\n");
                return false;
            }
            // A writer takes its write lock at the begin, so that a busy
            // database is waited for here and not half-way through the changes.
            const char* sql = readOnly_ ? "BEGIN TRANSACTION;" : "BEGIN IMMEDIATE TRANSACTION;";
            const int rc =
                RetryWhileBusy([&] { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); },
                               kBeginPauseMs, kBusyBudgetMs, kBeginMaxAttempts);
            if (rc == SQLITE_OK) {
                inTransaction_ = true;
            } else {
                vexo::DebugOutput(std::string("TRANSACTION_START:") + sqlite3_errmsg(handle) + "\n");
                ReleaseConnection();
            }
            break;
        }
        case DBEngineAccess:
            AccessBeginTransaction();
            break;
        case DBEngineTextFile:
            inTransaction_ = true;
            break;
        default:
            break;  // resource and server engines: none
    }
    return inTransaction_;
}

bool CDBDatabase::CommitTransaction(std::string* errorText) { return EndTransaction(true, errorText); }

bool CDBDatabase::RollbackTransaction() { return EndTransaction(false, nullptr); }

bool CDBDatabase::EndTransaction(bool commit, std::string* errorText) {
    if (!IsOpen() || !inTransaction_) return false;
    Trace(commit ? "END" : "ROLLBACK", "TRANSACTION");
    if (engine_ == DBEngineAccess) {
        AccessEndTransaction(commit);
        return inTransaction_;
    }
    if (engine_ != DBEngineSqlite) {
        inTransaction_ = false;
        return false;
    }
    sqlite3* handle = CurrentSqlite();
    if (!handle) {
        inTransaction_ = false;
        return false;
    }
    const char* sql = commit ? "COMMIT TRANSACTION;" : "ROLLBACK TRANSACTION;";
    const int rc = RetryWhileBusy([&] { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); });
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(handle);
        vexo::DebugOutput((commit ? "TRANSACTION_END:" : "TRANSACTION_ABORT:") + message + "\n");
        FormatDbErrorLine(errorText, commit ? "TRANSACTION_END" : "TRANSACTION_ABORT", sql, message.c_str());
        // A COMMIT that failed while SQLite keeps the transaction (busy, a
        // deferred constraint) is not turned into a rollback: the changes stay
        // and the caller sees the transaction still open.
        if (commit && !sqlite3_get_autocommit(handle)) return true;
    }
    inTransaction_ = false;
    ReleaseConnection();
    return false;
}

}  // namespace zem
