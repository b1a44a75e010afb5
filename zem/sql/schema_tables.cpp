// Structure changes of an open database: tables, the system's own indexes,
// column drops, moving a table's rows under another name, row counts.
#include <sqlite3.h>

#include <vector>

#include "platform/debug_sink.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/sql/schema_log.h"
#include "zem/sql/schema_sql.h"
#include "zem/sql/sqlite_statement.h"

namespace zem {

namespace {

// First SQLite release whose ALTER TABLE drops a column.
constexpr int kSqliteDropColumnVersion = 3035000;

}  // namespace

// The table is created first and its indexes after it, so false can also mean that the table
// exists but an index failed; nothing is undone here. A null or empty other name falls back to the
// definition's name. Exceptions end here as false.
bool CDBDatabase::CreateTable(CDBTableDef* table, const char* otherName, bool skipIndexes, std::string* log,
                              const CDataRecord* record) {
    if (!IsOpen() || !table) return false;
    try {
        const CSqlDialect dialect(engine_);
        const std::string name = otherName && *otherName ? otherName : table->GetName();
        if (!ExecuteSql(false, CreateTableSql(dialect, *table, name, record).c_str(), log)) return false;
        // Passing the same definition twice selects the branch of CreateIndexes that goes by the
        // column flags alone.
        if (!skipIndexes && table->HasIndexedFields()) return CreateIndexes(table, table, log);
        return true;
    } catch (...) {
        return false;
    }
}

// Works in three ways: with wanted equal to table it indexes the flagged columns of a new table,
// with another definition it adds what the present table lacks, and with null it indexes just the
// key-like columns. The first failure stops the run, and indexes made before it stay.
bool CDBDatabase::CreateIndexes(CDBTableDef* table, CDBTableDef* wanted, std::string* log) {
    if (!table) return true;
    try {
        const CSqlDialect dialect(engine_);
        const std::string& tableName = table->GetName();
        if (wanted) {
            const bool same = wanted == table;
            for (int p = 0; p < wanted->GetFieldCount(); ++p) {
                const CDBFieldDef* source = wanted->GetFieldAt(p);
                CDBFieldDef* present = table->FindField(source->GetName());
                bool make;
                // Flags of a new table say what to make, not what exists. Against another
                // definition a column must be present and not yet indexed: wanted indexed and
                // present not indexed makes one, while a column the table lacks is passed over.
                if (same)
                    make = source->indexed || source->keyLike;
                else
                    make = present && !present->indexed && (source->indexed || present->keyLike);
                if (!make) continue;
                if (!ExecuteSql(false, CreateIndexSql(dialect, tableName, source->name).c_str(), log))
                    return false;
                // Keeps the definition in step with the database, so a later comparison with
                // another definition does not create this index again.
                if (present) present->indexed = true;
            }
            return true;
        }
        for (int p = 0; p < table->GetFieldCount(); ++p) {
            const CDBFieldDef* column = table->GetFieldAt(p);
            if (!column->keyLike) continue;
            if (!ExecuteSql(false, CreateIndexSql(dialect, tableName, column->name).c_str(), log))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CDBDatabase::DeleteIndexes(const char* tableName, std::string* log) {
    if (!IsOpen() || !tableName || !*tableName) return false;
    const std::string table = tableName;
    const CSqlDialect dialect(engine_);
    // The statements are collected first and run after the switch. SQLite refuses to drop an index
    // while a select on the same connection is still being stepped.
    std::vector<std::string> statements;
    switch (engine_) {
        case DBEngineAccess:
            if (!CollectAccessIndexDrops(table, &statements, log)) return false;
            break;
        case DBEngineSqlite: {
            // A connection taken here must go back through GiveBackSqlite on the way out; only the
            // null case has nothing to return.
            sqlite3* db = TakeSqlite(nullptr);
            if (!db) {
                FormatDbLogLine(log, "TABLE_DeleteIndex SQLITE", "no connection");
                return false;
            }
            SqliteStatement indexes(
                db, "SELECT tbl_name, name FROM sqlite_master WHERE type='index' and tbl_name = ?1");
            // Starts as an error so that a statement that could not be prepared counts as a
            // failure below, not as an empty list.
            int rc = SQLITE_ERROR;
            if (indexes.ok()) {
                indexes.Bind(1, table);
                while ((rc = indexes.Step()) == SQLITE_ROW) {
                    const char* name = indexes.TextOrNull(1);
                    // Only the system's own indexes go: never a key's or a constraint's
                    // automatic index, nor an index someone else made.
                    if (name && IsSystemIndexOf(name, table))
                        statements.push_back(DropIndexSql(dialect, name, table));
                }
            }
            // The loop also ends on an error. Only SQLITE_DONE proves that the list is complete,
            // so a partial list is never acted on.
            const bool failed = rc != SQLITE_DONE;
            // The message is read before the statement is finalized and the connection given back,
            // since later calls on the connection can replace it.
            if (failed) FormatDbLogLine(log, "TABLE_DeleteIndex SQLITE", sqlite3_errmsg(db));
            indexes.Finalize();
            GiveBackSqlite();
            if (failed) return false;
            break;
        }
        case DBEngineTextFile:
            return true;
        default:
            return false;  // the resource database and the server engine
    }
    for (const std::string& sql : statements) {
        // Indexes dropped before a failing statement stay dropped.
        if (!ExecuteSql(false, sql.c_str(), log)) return false;
    }
    return true;
}

bool CDBDatabase::DropTable(const char* tableName, std::string* log) {
    if (!IsOpen() || !tableName || !*tableName) return false;
    if (engine_ == DBEngineTextFile) return true;
    // The indexes go first, and a failure there keeps the table. A table that does not exist
    // afterwards counts as dropped, so a repeated call can succeed.
    if (!DeleteIndexes(tableName, log)) return false;
    if (!TableExists(tableName, log)) return true;
    return ExecuteSql(false, DropTableSql(CSqlDialect(engine_), tableName).c_str(), log);
}

bool CDBDatabase::DropColumn(const char* tableName, const char* columnName, std::string* log) {
    if (!IsOpen() || !tableName || !*tableName || !columnName || !*columnName) return false;
    // SQLite does not drop a column that an index still uses. All of the table's system indexes
    // go, not just this column's, and they are not made again here: a caller that still wants the
    // others has to create them.
    if (!DeleteIndexes(tableName, log)) return false;
    const std::string sql = DropColumnSql(CSqlDialect(engine_), tableName, columnName);
    switch (engine_) {
        case DBEngineAccess:
        case DBEngineMySql:
            return ExecuteSql(false, sql.c_str(), log);
        case DBEngineSqlite:
            // Asks the library loaded at run time, which can differ from the header used to build.
            if (sqlite3_libversion_number() < kSqliteDropColumnVersion) {
                FormatDbErrorLine(log, "SQL_CMD", sql.c_str(), "this SQLite release cannot drop a column");
                return false;
            }
            return ExecuteSql(false, sql.c_str(), log);
        default:
            return true;  // the text file has no columns (the resource database failed above)
    }
}

bool CDBDatabase::RenameTable(CDBTableDef* table, const char* oldName, const char* newName, std::string* log,
                              const CDataRecord* record) {
    if (!IsOpen() || !table || !oldName || !*oldName || !newName || !*newName) return false;
    try {
        const CSqlDialect dialect(engine_);
        switch (engine_) {
            case DBEngineAccess:
            case DBEngineSqlite: {
                // With no other name given, the new table gets the definition's own name, so the
                // definition must already carry newName, the target of the copy below.
                if (!CreateTable(table, nullptr, false, log, record)) return false;
                if (!ExecuteSql(false, CopyBackSql(dialect, *table, oldName, newName, record).c_str(), log))
                    return false;
                if (!TableExists(oldName, log)) return true;
                // The old table goes only after the copy has reported success; a failure before
                // this point leaves its rows where they were.
                return ExecuteSql(false, DropTableSql(dialect, oldName).c_str(), log);
            }
            case DBEngineMySql:
                return ExecuteSql(false, RenameTableSql(dialect, oldName, newName).c_str(), log);
            default:
                return true;  // text file, resource database: nothing to move
        }
    } catch (...) {
        return false;
    }
}

// A text file counts as one row even when it is not open. Otherwise 0 can mean an empty table, a
// closed database, a null table or an exception, so it does not prove that the table is empty.
int32_t CDBDatabase::CountRows(const CDBTableDef* table, std::string* log) {
    if (engine_ == DBEngineTextFile) return 1;
    if (!IsOpen() || !table) return 0;
    try {
        return QueryCount(CountRowsSql(CSqlDialect(engine_), table->GetName()).c_str(), log);
    } catch (...) {
        return 0;
    }
}

}  // namespace zem
