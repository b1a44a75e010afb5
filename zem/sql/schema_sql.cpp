/*
 * Builds the text of schema and copy statements from a table definition, an optional record and
 * the dialect that quotes the names. A record narrows the column lists to its own fields and sets
 * their order; without one the definition or "*" decides. The statements of a rebuild depend on
 * each other: CopyBackSql fills by position the table that CreateTableSql described, so both need
 * the same definition and record. SystemIndexName and IsSystemIndexOf share one naming pattern,
 * which is how indexes made here are recognised when they are to be dropped.
 */
#include "zem/sql/schema_sql.h"

#include "zem/db/column_types.h"

namespace zem {

namespace {

// The table's columns joined by ",", each as piece(column) gives it: in the
// order of the record's stored fields that the table has, without a record in
// the table's own order.
template <class Piece>
std::string JoinStoredColumns(const CDBTableDef& table, const CDataRecord* record, Piece&& piece) {
    std::string columns;
    const auto add = [&](const CDBFieldDef* column) {
        if (!columns.empty()) columns += ",";
        columns += piece(column);
    };
    if (record) {
        // Record fields count from 1, the definition's columns from 0. A field that the definition
        // does not know is skipped, so the list can come out empty.
        for (int i = 1; i <= record->GetFieldCount(); ++i) {
            const _datainfo* info = record->GetFieldInfo(i);
            if (!IsStoredRecordField(info)) continue;
            if (const CDBFieldDef* column = table.FindField(info->name)) add(column);
        }
    } else {
        for (int p = 0; p < table.GetFieldCount(); ++p) add(table.GetFieldAt(p));
    }
    return columns;
}

}  // namespace

std::string SystemIndexName(const std::string& table, const std::string& column) {
    return "Index_" + table + "_" + column;
}

bool IsSystemIndexOf(const std::string& indexName, const std::string& table) {
    const std::string prefix = "Index_" + table + "_";
    // The strict size test rejects a name that ends right after the prefix and so has no column
    // part. The prefix alone cannot tell table A from table A_B: "Index_A_B_c" passes for both.
    // The SQLite query in DeleteIndexes therefore limits the names to one table first.
    return indexName.size() > prefix.size() && indexName.compare(0, prefix.size(), prefix) == 0;
}

bool IsStoredRecordField(const _datainfo* info) { return info && (!info->expression || !*info->expression); }

bool IsCopiedRecordField(const _datainfo* info) {
    if (!info) return false;
    // Roles not listed here are copied, so a new role that has no column of its own must be added
    // to this list.
    switch (info->role) {
        case FieldRoleChildList:
        case FieldRoleKeyedChildList:
        case FieldRoleKeyedObject:
        case FieldRoleHidden:
        case FieldRoleChildAggregate:
        case FieldRoleGrandParentFilter:
            return false;
        default:
            return true;
    }
}

std::string CreateTableSql(const CSqlDialect& dialect, const CDBTableDef& table, const std::string& tableName,
                           const CDataRecord* record) {
    // The cast needs the dialect's engine numbers and DBEngineType to agree value for value.
    const auto engine = static_cast<DBEngineType>(dialect.GetEngine());
    const std::string columns = JoinStoredColumns(table, record, [&](const CDBFieldDef* column) {
        // Nothing is put between the quoted name and the type text, so any space there has to come
        // from ColumnTypeSql.
        return dialect.QuoteIdentifier(column->name) + ColumnTypeSql(engine, column);
    });
    return "CREATE TABLE " + dialect.QuoteIdentifier(tableName) + " (" + columns + ")";
}

std::string CreateIndexSql(const CSqlDialect& dialect, const std::string& table, const std::string& column) {
    return "CREATE INDEX " + dialect.QuoteIdentifier(SystemIndexName(table, column)) + " ON " +
           dialect.QuoteIdentifier(table) + " (" + dialect.QuoteIdentifier(column) + ")";
}

std::string DropIndexSql(const CSqlDialect& dialect, const std::string& index, const std::string& table) {
    std::string sql = "DROP INDEX " + dialect.QuoteIdentifier(index);
    // In these two engines an index name belongs to its table, so the statement must name the
    // table too. SQLite index names are unique in the whole database.
    if (dialect.GetEngine() == sqlengine::kAccess || dialect.GetEngine() == sqlengine::kMySql)
        sql += " ON " + dialect.QuoteIdentifier(table);
    return sql;
}

std::string DropTableSql(const CSqlDialect& dialect, const std::string& table) {
    return "DROP TABLE " + dialect.QuoteIdentifier(table);
}

std::string DropColumnSql(const CSqlDialect& dialect, const std::string& table, const std::string& column) {
    return "ALTER TABLE " + dialect.QuoteIdentifier(table) + " DROP COLUMN " +
           dialect.QuoteIdentifier(column);
}

std::string CopyColumnList(const CSqlDialect& dialect, const CDBTableDef& table, const CDataRecord* record) {
    if (!record) return "*";
    std::string columns;
    for (int i = 1; i <= record->GetFieldCount(); ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        // The choice here goes by role, while JoinStoredColumns goes by the expression text.
        if (!IsCopiedRecordField(info) || !table.FindField(info->name)) continue;
        if (!columns.empty()) columns += ",";
        columns += dialect.QuoteIdentifier(info->name);
    }
    return columns;
}

std::string SelectColumnList(const CSqlDialect& dialect, const CDBTableDef& table,
                             const CDataRecord* record) {
    return JoinStoredColumns(
        table, record, [&](const CDBFieldDef* column) { return dialect.QuoteIdentifier(column->name); });
}

std::string CopyBackSql(const CSqlDialect& dialect, const CDBTableDef& table, const std::string& oldName,
                        const std::string& newName, const CDataRecord* record) {
    const CDBFieldDef* key = table.FindAutoIncrementField();
    // Rows are copied in the order of the auto-increment key; a definition without such a field
    // must have a column "ID" to sort by.
    const std::string order = key ? key->name : "ID";
    return "INSERT INTO " + dialect.QuoteIdentifier(newName) + " SELECT " +
           CopyColumnList(dialect, table, record) + " FROM " + dialect.QuoteIdentifier(oldName) +
           " ORDER BY " + dialect.QuoteIdentifier(order);
}

std::string RenameTableSql(const CSqlDialect& dialect, const std::string& oldName,
                           const std::string& newName) {
    return "RENAME TABLE " + dialect.QuoteIdentifier(oldName) + " TO " + dialect.QuoteIdentifier(newName);
}

std::string InsertFromSelectSql(const CSqlDialect& dialect, const std::string& target,
                                const std::string& columns, const std::string& select) {
    std::string sql =
        "INSERT INTO " + dialect.QuoteIdentifier(target) + " SELECT " + columns + " FROM (" + select + ")";
    // MySQL requires a name for a select used as a table.
    if (dialect.GetEngine() == sqlengine::kMySql) sql += " as T";
    return sql;
}

std::string DuplicateKeysSql(const CSqlDialect& dialect, const std::string& table, const std::string& key) {
    const std::string k = dialect.QuoteIdentifier(key);
    // COUNT of a column ignores nulls, so keys 5, 5, null, null give only 5: the null group counts
    // 0.
    return "SELECT " + k + " FROM " + dialect.QuoteIdentifier(table) + " GROUP BY " + k + " HAVING COUNT(" +
           k + ") > 1";
}

std::string CountRowsSql(const CSqlDialect& dialect, const std::string& table) {
    return "SELECT COUNT(*) AS " + dialect.QuoteIdentifier("TEMP_FIELD") + " FROM " +
           dialect.QuoteIdentifier(table);
}

}  // namespace zem
