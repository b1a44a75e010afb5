// Keeping a stored table in line with the record that describes it: columns
// the record does not store go, empty cells of columns with a default are filled.
#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/sql/schema_sql.h"

namespace zem {

namespace {

// A column is extra when the record has no field of its name, or has one that is not stored. A
// null or unnamed column is never extra, so it is never dropped by name.
bool IsExtraColumn(const CDBFieldDef* column, const CDataRecord& record) {
    if (!column || column->name.empty()) return false;
    const _datainfo* info = record.GetFieldInfoByName(column->GetName());
    return !info || !IsStoredRecordField(info);
}

}  // namespace

// Stops at the first extra column. An exception ends the search with false, so a table that cannot
// be examined counts as having nothing to drop.
bool CDBDatabase::HasExtraColumns(const CDBTableDef* table, const CDataRecord* record) {
    if (!table || !record) return false;
    try {
        for (int p = 0; p < table->GetFieldCount(); ++p) {
            if (IsExtraColumn(table->GetFieldAt(p), *record)) return true;
        }
    } catch (...) {
    }
    return false;
}

// True says that both arguments were given, not that a column went: the results of the drops are
// not collected, and exceptions end the work quietly. Details can only come through the log.
bool CDBDatabase::DropExtraColumns(CDBTableDef* table, const CDataRecord* record, std::string* log) {
    if (!table || !record) return false;
    try {
        if (engine_ == DBEngineSqlite) {
            // The rebuild keeps only the record's stored fields; it runs in a
            // transaction of its own or inside the caller's.
            RemoveDuplicateRows(table, log, record);
        } else {
            // Other engines lose their columns one statement at a time, by name. An exception ends
            // the loop, and columns dropped before it stay dropped.
            for (int p = 0; p < table->GetFieldCount(); ++p) {
                const CDBFieldDef* column = table->GetFieldAt(p);
                if (IsExtraColumn(column, *record))
                    DropColumn(table->GetName().c_str(), column->GetName(), log);
            }
        }
    } catch (...) {
    }
    return true;
}

void CDBDatabase::RemoveExtraColumns(const char* tableName, const CDataRecord* record, std::string* log) {
    if (!record || !tableName || !*tableName) return;
    // ReadSchema hands the schema back through this pointer and this method owns it. It starts as
    // null so that the delete after the try block is valid even when nothing was read.
    CDBSchema* schema = nullptr;
    try {
        if (ReadSchema(schema, tableName, nullptr, nullptr) && schema->GetCount() > 0) {
            CDBTableDef* table = schema->GetAt(0);
            // The check comes first because on SQLite DropExtraColumns rebuilds the table whether
            // or not a column is extra.
            if (HasExtraColumns(table, record)) DropExtraColumns(table, record, log);
        }
    } catch (...) {
    }
    delete schema;
}

// Runs one UPDATE for each column with a default and gives up at the first that fails. Columns
// filled before the failure are not restored here; undoing them needs a transaction around the
// call.
bool CDBDatabase::FillTableDefaults(const CDBTableDef* table, std::string* log) {
    if (!table) return false;
    try {
        const CSqlDialect dialect(engine_);
        for (int p = 0; p < table->GetFieldCount(); ++p) {
            const CDBFieldDef* column = table->GetFieldAt(p);
            if (column->name.empty()) continue;
            // Declared inside the loop so that one column's default cannot carry over to the next.
            // Text that stays empty means there is no default, and the column is skipped.
            std::string defaultText;
            ColumnTypeAndDefaultSql(engine_, column, nullptr, &defaultText);
            if (defaultText.empty()) continue;
            const std::string sql =
                dialect.BuildUpdateFieldSql(table->GetName().c_str(), column->GetName(), defaultText.c_str());
            if (!ExecuteSql(false, sql.c_str(), log)) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// The result stays false when the name is empty, the schema cannot be read or no table is found,
// so true means that a table was found and its fill ran to the end.
bool CDBDatabase::FillColumnDefaults(const char* tableName, std::string* log) {
    if (!tableName || !*tableName) return false;
    CDBSchema* schema = nullptr;
    bool result = false;
    try {
        if (ReadSchema(schema, tableName, nullptr, nullptr) && schema->GetCount() > 0)
            result = FillTableDefaults(schema->GetAt(0), log);
    } catch (...) {
        result = false;
    }
    delete schema;
    return result;
}

}  // namespace zem
