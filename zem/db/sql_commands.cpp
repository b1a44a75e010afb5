/*
 * Runs SQL text directly on the open database, without a recordset, and returns single values from
 * the result. The Query methods hand RunScalarQuery one callback for Access and one for SQLite
 * rows; for SQLite it goes through WithSqlite, which borrows a connection, and RunSqliteQuery,
 * which steps through the rows. ExecuteSql and DumpQuery follow the same path in part. Error lines
 * gather in a local work text, which ReportFailure passes on once the connection has been given
 * back.
 */
#include <sqlite3.h>

#include <cstring>

#include "platform/debug_sink.h"
#include "zem/db/connection_pool.h"
#include "zem/db/database.h"
#include "zem/db/sqlite_retry.h"

namespace zem {

namespace {

// Compares exactly, including upper and lower case, so the SQL must spell its column or alias just
// as the caller does.
bool ColumnIs(sqlite3_stmt* statement, int column, const char* name) {
    const char* columnName = sqlite3_column_name(statement, column);
    return columnName && name && std::strcmp(columnName, name) == 0;
}

// A NULL column gives an empty string. The text is taken up to its first zero, which drops the
// terminating zero that the record code stores along with it.
std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The failure frame: the work text goes to the trace, the debugger output
// and the caller's error text.
void ReportFailure(const std::string& work, std::string* errorText) {
    CDBDatabase::Trace(work.c_str(), "Sql CMD", false);
    vexo::DebugOutput("Error: " + work);
    // Appended, so one string can collect the failures of several calls.
    if (errorText) *errorText += work;
}

}  // namespace

// The in-memory engine has one handle of its own; the file engine borrows one from the pool. A
// handle obtained here must be followed by GiveBackSqlite, as WithSqlite does.
sqlite3* CDBDatabase::TakeSqlite(std::string* whyNot) {
    if (engine_ == DBEngineSqliteMemory) {
        if (!sqliteHandle_ && whyNot) *whyNot = "no connection";
        return sqliteHandle_;
    }
    if (engine_ != DBEngineSqlite || !pool_) {
        if (whyNot) *whyNot = "no connection";
        return nullptr;
    }
    sqlite3* handle = pool_->AcquireSqlite(nullptr);
    if (!handle && whyNot) *whyNot = pool_->LastError();
    return handle;
}

void CDBDatabase::GiveBackSqlite() {
    // The in-memory handle stays with the object: that database exists only as long as its
    // connection.
    if (engine_ == DBEngineSqlite) ReleaseConnection();
}

// Calls onRow for each row, and the column values it sees are valid only during that call. Just
// the first statement in the text is prepared; ExecuteSql is the one that runs several.
template <class OnRow>
bool CDBDatabase::RunSqliteQuery(sqlite3* handle, const char* sql, const char* tag, std::string* work,
                                 OnRow&& onRow) {
    sqlite3_stmt* statement = nullptr;
    int rc = RetryWhileBusy([&] { return sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr); });
    if (rc != SQLITE_OK) {
        FormatDbErrorLine(work, tag, sql, sqlite3_errmsg(handle));
        // SQLite leaves the statement null when preparing fails, and finalizing null does nothing.
        sqlite3_finalize(statement);
        return false;
    }
    while ((rc = RetryWhileBusy([&] { return sqlite3_step(statement); })) == SQLITE_ROW) onRow(statement);
    bool ok = true;
    if (rc != SQLITE_DONE) {
        // A busy or failing step is a failed query, not an empty result.
        FormatDbErrorLine(work, tag, sql, sqlite3_errmsg(handle));
        ok = false;
    }
    sqlite3_finalize(statement);
    return ok;
}

// The message of a failed query belongs to the handle, so run has to put it into work itself,
// before the connection goes back to the pool.
template <class Run>
bool CDBDatabase::WithSqlite(const char* sql, const char* tag, std::string* work, Run&& run) {
    std::string whyNot;
    sqlite3* handle = TakeSqlite(&whyNot);
    if (!handle) {
        FormatDbErrorLine(work, tag, sql, whyNot.c_str());
        return false;
    }
    const bool ok = run(handle);
    GiveBackSqlite();
    return ok;
}

// An engine without a case here succeeds without calling either callback, so the caller's outputs
// keep the values they had before.
template <class AccessRun, class OnRow>
bool CDBDatabase::RunScalarQuery(const char* sql, const char* tag, std::string* errorText,
                                 AccessRun&& accessRun, OnRow&& onRow) {
    Trace(sql, "Sql CMD", false);
    std::string work = "\n";
    bool success = true;
    switch (engine_) {
        case DBEngineAccess:
            success = accessRun(&work);
            break;
        case DBEngineSqlite:
        case DBEngineSqliteMemory:
            success = WithSqlite(sql, tag, &work, [&](sqlite3* handle) {
                return RunSqliteQuery(handle, sql, tag, &work, onRow);
            });
            break;
        default:
            break;
    }
    if (!success) ReportFailure(work, errorText);
    return success;
}

bool CDBDatabase::ExecuteSql(bool, const char* sql, std::string* errorText) {
    if (!IsOpen()) return false;
    if (!sql || !*sql) return true;
    Trace(sql, "Sql CMD", true);
    std::string work = "\n";
    bool success = true;
    switch (engine_) {
        case DBEngineAccess:
            success = AccessExecute(sql, &work);
            break;
        case DBEngineSqlite:
        case DBEngineSqliteMemory:
            success = WithSqlite(sql, "SQL_CMD", &work, [&](sqlite3* handle) {
                // sqlite3_exec runs the statements of the text one after another; with no
                // callback, any rows they return are dropped.
                const int rc =
                    RetryWhileBusy([&] { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); });
                if (rc == SQLITE_OK) return true;
                FormatDbErrorLine(&work, "SQL_CMD", sql, sqlite3_errmsg(handle));
                return false;
            });
            break;
        default:
            break;  // text file, server engine: nothing to run
    }
    if (!success) ReportFailure(work, errorText);
    return success;
}

// True means that the query ran, not that there was a value: without a row, value is unchanged and
// found is false. A NULL column counts as found and gives 0 on SQLite.
bool CDBDatabase::QueryLong(const char* sql, std::string* errorText, const char* column, int32_t* value,
                            bool* found) {
    if (!IsOpen()) return false;
    if (found) *found = false;
    return RunScalarQuery(
        sql, "SQL_CMD_GETLONGVALUE", errorText,
        [&](std::string* work) { return AccessQuery(0, sql, column, work, value, found, nullptr, nullptr); },
        [&](sqlite3_stmt* st) {
            // The search goes on through all columns and rows, so if several match, the last one
            // is kept.
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                if (ColumnIs(st, c, column)) {
                    if (value) *value = sqlite3_column_int(st, c);
                    if (found) *found = true;
                }
        });
}

// The SQL has to name its count TEMP_FIELD, as in SELECT COUNT(*) AS TEMP_FIELD. A result of 0 can
// be a real count, a failed query or a closed database; a failed query also adds to errorText.
int32_t CDBDatabase::QueryCount(const char* sql, std::string* errorText, const char* column2,
                                int32_t* value2) {
    if (!IsOpen()) return 0;
    int32_t count = 0;
    const bool success = RunScalarQuery(
        sql, "SQL_CMD_COUNT", errorText,
        // The second column is not read on Access: its output stays unchanged.
        [&](std::string* work) {
            return AccessQuery(1, sql, nullptr, work, &count, nullptr, nullptr, nullptr);
        },
        [&](sqlite3_stmt* st) {
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                if (ColumnIs(st, c, "TEMP_FIELD")) count = sqlite3_column_int(st, c);
                if (column2 && value2 && ColumnIs(st, c, column2)) *value2 = sqlite3_column_int(st, c);
            }
        });
    // A step can fail after a row was read, so the count is dropped unless the whole query
    // succeeded.
    return success ? count : 0;
}

// Reads the column TEMP_FIELD like QueryCount. The average over no rows is NULL in SQL, which
// SQLite hands over as 0.0.
double CDBDatabase::QueryAverage(const char* sql, std::string* errorText) {
    if (!IsOpen()) return 0.0;
    double average = 0.0;
    const bool success = RunScalarQuery(
        sql, "SQL_CMD_AVERAGE", errorText,
        [&](std::string* work) {
            return AccessQuery(2, sql, nullptr, work, nullptr, nullptr, &average, nullptr);
        },
        [&](sqlite3_stmt* st) {
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                if (ColumnIs(st, c, "TEMP_FIELD")) average = sqlite3_column_double(st, c);
        });
    return success ? average : 0.0;
}

// Without a matching row the call still returns true and leaves value unchanged, so the caller
// should set it beforehand.
bool CDBDatabase::QueryString(const char* sql, const char* column, std::string* value,
                              std::string* errorText) {
    if (!IsOpen()) return false;
    if (!column || !*column) return false;
    return RunScalarQuery(
        sql, "SQL_CMD_GETSTRING", errorText,
        [&](std::string* work) {
            return AccessQuery(3, sql, column, work, nullptr, nullptr, nullptr, value);
        },
        [&](sqlite3_stmt* st) {
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                if (ColumnIs(st, c, column) && value) *value = ColumnText(st, c);
        });
}

// Writes one trace line for each row, such as "Row 1: [a=7] | [b=x]". traceFlag applies to these
// lines, not to the one with the SQL text.
void CDBDatabase::DumpQuery(bool traceFlag, const char* sql, std::string* errorText) {
    if (!IsOpen()) return;
    if (engine_ != DBEngineSqlite && engine_ != DBEngineSqliteMemory) return;
    Trace(sql, "Sql CMD", false);
    std::string work = "\n";
    int row = 0;
    const bool success = WithSqlite(sql, "SQL_CMD_SPECIAL", &work, [&](sqlite3* handle) {
        return RunSqliteQuery(handle, sql, "SQL_CMD_SPECIAL", &work, [&](sqlite3_stmt* st) {
            std::string text = "Row " + std::to_string(++row) + ": ";
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                if (c > 0) text += " | ";
                const char* name = sqlite3_column_name(st, c);
                text += "[" + std::string(name ? name : "") + "=" + ColumnText(st, c) + "]";
            }
            text += "\n";
            Trace(text.c_str(), "Returned:", traceFlag);
        });
    });
    if (!success) ReportFailure(work, errorText);
}

// Returns a condition for a WHERE clause, or an empty string if there is no column or the engine
// has none. The column goes in as given, so it must already be written the way the SQL needs it.
std::string CDBDatabase::BuildEmptyTest(const char* column) const {
    if (!column || !*column) return std::string();
    switch (engine_) {
        case DBEngineAccess:
            return std::string(column) + " is null";
        case DBEngineSqlite:
        case DBEngineMySql:
        case DBEngineSqliteMemory:
            // SQLite's LENGTH counts text up to its first zero character, so an empty text stored
            // with a terminating zero still has length 0. For NULL the comparison is not true, so
            // such rows do not match.
            return "LENGTH(" + std::string(column) + ") = 0";
        default:
            return std::string();
    }
}

}  // namespace zem
