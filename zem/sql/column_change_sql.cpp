// Statements that add a column, change a column's type and fill its empty cells.
#include "zem/db/column_types.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

// The type clause comes from ColumnTypeSql for this engine and ends the statement, so whatever
// follows the column name must be part of that clause.
std::string CSqlDialect::BuildAddColumnSql(const char* table, const CDBFieldDef& column) const {
    const std::string clause = ColumnTypeSql(static_cast<DBEngineType>(engine_), &column);
    return "ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " + QuoteIdentifier(column.name) + " " +
           clause;
}

// Only bracket engines and MySQL have a verb here. Any other engine gets an empty string, which a
// caller must take as "no statement" and not run.
std::string CSqlDialect::BuildAlterColumnSql(const char* table, const CDBFieldDef& column) const {
    const char* verb = nullptr;
    if (IsBracketEngine())
        verb = " ALTER COLUMN ";
    else if (engine_ == sqlengine::kMySql)
        verb = " MODIFY COLUMN ";
    else
        return std::string();
    const std::string clause = ColumnTypeSql(static_cast<DBEngineType>(engine_), &column);
    return "ALTER TABLE " + QuoteIdentifier(table) + verb + QuoteIdentifier(column.name) + " " + clause;
}

// The value goes into the statement as it stands, so it must already be SQL text with its own
// quotes. A value of 0 for column C gives "SET C = 0 WHERE C is null" with the names quoted; cells
// that hold something are left alone, so a second run finds nothing more to fill.
std::string CSqlDialect::BuildUpdateFieldSql(const char* table, const char* column, const char* value) const {
    if (engine_ < sqlengine::kAccess || engine_ > sqlengine::kSqliteMemory) return std::string();
    const std::string name = QuoteIdentifier(column);
    return "UPDATE " + QuoteIdentifier(table) + " SET " + name + " = " + (value ? value : "") + " WHERE " +
           name + " is null";
}

}  // namespace zem
