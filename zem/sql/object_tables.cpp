// The first step of the structure check: not-null constraints of the tables
// that the object tree stores go (ALTER COLUMN on Access, a rebuild elsewhere).
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/sql/record_types.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

// Goes through the tables in schema order and stops at the first statement or rebuild that fails.
// A closed database, a null schema and any exception also give false.
bool CDBDatabase::CheckObjectTables(CDBSchema* schema, const char* tableName, std::string* log,
                                    IDBDataObject* recordTypes) {
    if (!IsOpen() || !schema) return false;
    const std::string only = tableName ? tableName : "";
    bool result = true;
    try {
        const CSqlDialect dialect(engine_);
        for (int t = 0; t < schema->GetCount() && result; ++t) {
            CDBTableDef* table = schema->GetAt(t);
            const std::string& name = table->GetName();
            // An empty name means all tables.
            if (!only.empty() && name != only) continue;
            if (recordTypes) {
                IDBDataObject* type = FindRecordType(recordTypes, name.c_str());
                // Given record types, a table that is not in the object tree or whose design is
                // frozen keeps its constraints.
                if (!type || IsDesignFrozen(type)) continue;
            }
            bool rebuild = false;
            for (int p = 0; p < table->GetFieldCount() && result; ++p) {
                CDBFieldDef* column = table->GetFieldAt(p);
                // Auto-increment columns keep their constraint.
                if (!column->notNull || column->autoIncrement) continue;
                if (engine_ == DBEngineAccess)
                    result =
                        ExecuteSql(false, dialect.BuildAlterColumnSql(name.c_str(), *column).c_str(), log);
                else
                    rebuild = true;
                // The definition is relaxed before the rebuild below receives it.
                column->notNull = false;
            }
            // One rebuild covers all columns of the table, so it waits for the column loop to end.
            // PROJECTS is rebuilt only when the caller names it.
            if (result && rebuild && !(only.empty() && name == "PROJECTS"))
                result = RemoveDuplicateRows(table, log);
        }
    } catch (...) {
        return false;
    }
    return result;
}

}  // namespace zem
