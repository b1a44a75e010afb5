// Statements of a table copy: the batched SELECT over a table definition and
// the statement that writes the copied rows into the target table.
#include <vector>

#include "zem/sql/sql_dialect.h"

namespace zem {

// Assembles the text from parts that stay empty when not needed. With a record, only its fields
// without an expression that the table also knows are selected; without one, every column of the
// definition is.
std::string CSqlDialect::BuildSelectSql(const CDBTableDef& table, const char* keyColumn, int32_t lastKey,
                                        int32_t rowLimit, bool keyFilter, uint32_t keyValue,
                                        const CDataRecord* record) const {
    const std::string quotedTable = QuoteIdentifier(table.GetName());
    std::string top, columns, condition, order, limit;
    // A negative rowLimit means no limit, while 0 is still written out. Access takes the limit
    // before the column list, statement engines at the end.
    if (rowLimit >= 0) {
        if (engine_ == sqlengine::kAccess)
            top = " TOP " + std::to_string(rowLimit);
        else if (IsStatementEngine())
            limit = " LIMIT " + std::to_string(rowLimit);
    }
    // The strict comparison continues a batch after the last key read: lastKey 120 starts at 121,
    // a negative lastKey starts from the beginning.
    if (keyColumn && *keyColumn && lastKey >= 0)
        condition = " Where " + QuoteIdentifier(keyColumn) + " > " + std::to_string(lastKey);

    std::vector<const CDBFieldDef*> used;
    if (record) {
        const int count = record->GetFieldCount();
        // Record fields count from 1, table fields from 0.
        for (int i = 1; i <= count; ++i) {
            const _datainfo* info = record->GetFieldInfo(i);
            if (!info || (info->expression && *info->expression)) continue;
            if (const CDBFieldDef* column = table.FindField(info->name)) used.push_back(column);
        }
    } else {
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            if (const CDBFieldDef* column = table.GetFieldAt(i)) used.push_back(column);
        }
    }
    for (const CDBFieldDef* column : used) {
        const std::string name = QuoteIdentifier(column->name);
        if (!columns.empty()) columns += ",";
        columns += name;
        if (!column->autoIncrement) continue;
        // An auto-increment column orders a plain batch. With keyFilter its condition replaces the
        // lastKey one: a given key picks that row, key 0 picks the keys that occur only once.
        if (!keyFilter) {
            order = "ORDER BY " + name;
        } else if (keyValue != 0) {
            condition = " WHERE " + name + " = " + std::to_string(keyValue);
        } else {
            condition = " WHERE " + name + " IN (SELECT " + name + " FROM " + quotedTable + " GROUP BY " +
                        name + " HAVING Count(" + name + ") < 2)";
        }
    }
    if (keyFilter) order.clear();
    return "SELECT " + top + " " + columns + " FROM " + quotedTable + " " + condition + " " + order + " " +
           limit;
}

// Columns and placeholders grow in step, so values must be bound in definition order,
// auto-increment column included. Access gets a SELECT over negative keys instead, and any other
// engine an empty string.
std::string CSqlDialect::BuildStatementSql(const CDBTableDef& table) const {
    std::string columns, placeholders, autoClause;
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        const CDBFieldDef* column = table.GetFieldAt(i);
        if (!column) continue;
        const std::string name = QuoteIdentifier(column->name);
        if (!columns.empty()) {
            columns += ",";
            placeholders += ",";
        }
        columns += name;
        placeholders += "?";
        if (column->autoIncrement) autoClause = "WHERE " + name + " < 0 ORDER BY " + name;
    }
    const std::string quotedTable = QuoteIdentifier(table.GetName());
    if (engine_ == sqlengine::kAccess) return "SELECT " + columns + " FROM " + quotedTable + " " + autoClause;
    if (IsStatementEngine())
        return "INSERT INTO " + quotedTable + " (" + columns + ") VALUES (" + placeholders + ")";
    return std::string();
}

}  // namespace zem
