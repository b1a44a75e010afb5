// Count, average, delete and distinct-value statements over a table's rows.
#include "zem/sql/sql_dialect.h"

namespace zem {

namespace {

// Null and the empty string both mean "no such column", and the condition for it is left out.
bool Named(const char* name) { return name && *name; }

// The WHERE part of the count and average statements: an equal and an
// unequal condition, each only with a column name.
std::string EqualUnequalWhere(const CSqlDialect& dialect, const char* equalColumn, int32_t equalValue,
                              const char* unequalColumn, int32_t unequalValue) {
    // Column A with 5 and column B with 7 give WHERE A = 5 AND B <> 7, names quoted; with B alone
    // the second condition takes over the WHERE. Only the names decide: a value of 0 is still
    // compared, unlike in BuildFilteredSelectSql.
    std::string sql;
    bool where = false;
    if (Named(equalColumn)) {
        sql += " WHERE " + dialect.QuoteIdentifier(equalColumn) + " = " + std::to_string(equalValue) + " ";
        where = true;
    }
    if (Named(unequalColumn))
        sql += (where ? " AND " : " WHERE ") + dialect.QuoteIdentifier(unequalColumn) + " <> " +
               std::to_string(unequalValue) + " ";
    return sql;
}

}  // namespace

// The alias gives the count a fixed column name, so the reader can fetch it by name whatever the
// engine would call the expression.
std::string CSqlDialect::BuildCountSql(const char* table, const char* equalColumn, int32_t equalValue,
                                       const char* unequalColumn, int32_t unequalValue) const {
    return "SELECT Count(*) as " + QuoteIdentifier("TEMP_FIELD") + " FROM " + QuoteIdentifier(table) +
           EqualUnequalWhere(*this, equalColumn, equalValue, unequalColumn, unequalValue);
}

// A row key of 1 or more decides alone, and the parent and secondary keys are then ignored.
// Otherwise each positive one of those two narrows the delete: row key 0, parent 12 and secondary
// 3 delete the rows with parent 12 and secondary 3. Zero and negative keys count as not given.
std::string CSqlDialect::BuildDeleteSql(const char* table, const char* keyColumn, int32_t keyValue,
                                        const char* parentColumn, int32_t parentValue,
                                        const char* secondaryColumn, int32_t secondaryValue) const {
    std::string sql = "DELETE FROM " + QuoteIdentifier(table);
    if (keyValue >= 1)
        return sql + " WHERE " + QuoteIdentifier(keyColumn) + "=" + std::to_string(keyValue) + " ";
    bool where = false;
    if (parentValue > 0) {
        sql += " WHERE " + QuoteIdentifier(parentColumn) + "=" + std::to_string(parentValue) + " ";
        where = true;
    }
    if (secondaryValue > 0) {
        sql += (where ? " AND " : " WHERE ") + QuoteIdentifier(secondaryColumn) + "=" +
               std::to_string(secondaryValue) + " ";
        where = true;
    }
    // No row, parent or secondary key to delete by (an unsaved row or parent):
    // a condition that holds for no row, never the whole table.
    if (!where) sql += " WHERE 1=0 ";
    return sql;
}

// Empties the table without any condition. It is separate from BuildDeleteSql, which never yields
// a statement without a WHERE, so clearing a table has to be asked for by name.
std::string CSqlDialect::BuildDeleteAllSql(const char* table) const {
    return "DELETE FROM " + QuoteIdentifier(table);
}

// SQL's Avg skips null cells and yields null, not 0, when no row matches, so the reader of
// TEMP_FIELD must allow for a null result.
std::string CSqlDialect::BuildAverageSql(const char* table, const char* column, const char* equalColumn,
                                         int32_t equalValue, const char* unequalColumn,
                                         int32_t unequalValue) const {
    return "SELECT Avg(" + QuoteIdentifier(column) + ") as " + QuoteIdentifier("TEMP_FIELD") + " FROM " +
           QuoteIdentifier(table) +
           EqualUnequalWhere(*this, equalColumn, equalValue, unequalColumn, unequalValue);
}

// Fetches one column of a matching row, without an ORDER BY, so which of several matches comes
// back is up to the engine. Parent and exclusion count only with a name and a nonzero value; with
// no condition at all the whole table is searched.
std::string CSqlDialect::BuildFilteredSelectSql(const char* table, const char* column,
                                                const char* parentColumn, int32_t parentValue,
                                                const DBColumnFilters& filters, const char* excludeColumn,
                                                int32_t excludeValue) const {
    std::string conditions;
    // Whether a WHERE is still needed is read from the text gathered so far, so the conditions can
    // be added in any order and any of them can be absent.
    const auto add = [&](const std::string& piece) {
        conditions += (conditions.empty() ? " WHERE " : " AND ") + piece;
    };
    if (Named(parentColumn) && parentValue != 0)
        add(QuoteIdentifier(parentColumn) + " = " + std::to_string(parentValue));
    // Filters compare with "like", so a value follows the engine's pattern rules and is not a
    // plain equality test.
    for (const auto& [name, value] : filters) add(QuoteIdentifier(name) + " like " + QuoteText(value));
    if (Named(excludeColumn) && excludeValue != 0)
        add(QuoteIdentifier(excludeColumn) + " <> " + std::to_string(excludeValue));
    std::string sql = "SELECT ";
    // Access takes its row limit before the column and the statement engines take theirs at the
    // end. An engine that is neither gets no limit, so the caller should read just the first row.
    if (engine_ == sqlengine::kAccess) sql += " TOP 1 ";
    sql += QuoteIdentifier(column) + " FROM " + QuoteIdentifier(table) + conditions;
    if (IsStatementEngine()) sql += " LIMIT 1";
    return sql;
}

// The parent condition is written even for a value of 0, which here means rows whose link is 0.
// Later conditions rely on that and start with AND at once; making it optional would leave them
// without a WHERE.
std::string CSqlDialect::BuildFilteredCountSql(const char* table, const char* parentColumn,
                                               int32_t parentValue, const DBColumnFilters& filters,
                                               const char* excludeColumn, int32_t excludeValue,
                                               const char* extraColumn) const {
    std::string sql = "SELECT Count(*) as " + QuoteIdentifier("TEMP_FIELD");
    // SQLite accepts a plain column beside Count(*) without GROUP BY, while Access rejects it and
    // MySQL does so in its strict grouping mode. The caller must therefore not count on the extra
    // column being in the result.
    if (Named(extraColumn) && engine_ != sqlengine::kAccess && engine_ != sqlengine::kMySql)
        sql += ", " + QuoteIdentifier(extraColumn);
    sql += " FROM " + QuoteIdentifier(table) + " WHERE " + QuoteIdentifier(parentColumn) + " = " +
           std::to_string(parentValue) + " ";
    for (const auto& [name, value] : filters)
        sql += " AND " + QuoteIdentifier(name) + " like " + QuoteText(value) + " ";
    if (Named(excludeColumn) && excludeValue != 0)
        sql += " AND " + QuoteIdentifier(excludeColumn) + " <> " + std::to_string(excludeValue) + " ";
    return sql;
}

// The rows of a child table whose link column names no row of the parent
// table. Links are named after the parent table, so the sub-select reads the
// table named by the link column. The parent's own link condition is not
// used: the child table has no such column, and narrowing the sub-select by
// it would take the children of the parent's siblings for orphans.
std::string CSqlDialect::BuildDeleteOrphansSql(const char* table, const char* setColumn,
                                               const char* /*conditionColumn*/, int32_t /*conditionValue*/,
                                               const char* subSelectColumn) const {
    // With parent rows 1 and 2, a child linked to 9 is deleted and children of 1 and 2 stay. A
    // null link is not matched by NOT IN while the parent table has rows, so such a child stays
    // too. If the parent table is empty, NOT IN holds for each child and all of them go.
    const std::string link = QuoteIdentifier(setColumn);
    return "DELETE FROM " + QuoteIdentifier(table) + " WHERE " + link + " NOT IN (SELECT " +
           QuoteIdentifier(subSelectColumn) + " FROM " + link + ")";
}

namespace {

// The item stands between SELECT DISTINCT and FROM. It is either a quoted column or an expression
// with the field's name as alias, so the result column has the same name both ways.
struct DistinctParts {
    std::string item;
    std::string extra;
};

// Select item and extra condition of the distinct-value statements, by the
// record's field of that name.
DistinctParts DistinctItem(const CSqlDialect& dialect, const char* table, const char* field,
                           const CDataRecord* record) {
    DistinctParts parts;
    const std::string quotedField = dialect.QuoteIdentifier(field);
    // Field positions start at 1 and 0 means not found. No record, an unknown field and a field
    // that is no child aggregate all end in the plain column.
    const int index = record ? record->FindField(field) : 0;
    const _datainfo* info = index ? record->GetFieldInfo(index) : nullptr;
    if (!info || info->role != FieldRoleChildAggregate) {
        parts.item = quotedField;
        return parts;
    }
    const std::string expression = info->expression ? info->expression : "";
    // When the related field is a child list, the aggregate is worked out per row by a sub-select
    // on the child table. For table Orders with key ID, list Items and expression Sum(Price), the
    // item is (SELECT Sum(Price) FROM Items where Items.Orders = Orders.ID), with names quoted and
    // the field name as alias.
    if (const _datainfo* list = record->GetFieldInfo(info->relatedField)) {
        const std::string child = dialect.QuoteIdentifier(list->name);
        const char* link = nullptr;
        if (CRecordHolder* prototype = record->GetObjectAt(info->relatedField)) {
            link = RecordNameOfKind(prototype->GetHolderRecord(), FieldRoleParentLink);
        }
        // Without a prototype, or with one that names no parent link, the parent table's own name
        // serves as the link column, following the rule that links are named after the parent
        // table.
        if (!link || !*link) link = table;
        parts.item = "(SELECT " + expression + " FROM " + child + " where " + child + "." +
                     dialect.QuoteIdentifier(link) + " = " + dialect.QuoteIdentifier(table) + "." +
                     dialect.QuoteIdentifier(RecordNameOfKind(record, FieldRoleKey)) + ") as " + quotedField;
        return parts;
    }
    const int32_t value = RecordIntValueAt(record, index);
    if (value > 0) {
        parts.item = "(" + expression + ") as " + quotedField;
        parts.extra = " " + quotedField + "=" + std::to_string(value) + " ";
    } else if (info->linkName && *info->linkName) {
        const std::string filter = dialect.QuoteIdentifier(info->linkName);
        parts.extra = " " + filter + " in (Select " + dialect.QuoteIdentifier("ID") + " FROM " + filter +
                      " WHERE " + expression + ") ";
    }
    return parts;
}

}  // namespace

// Lists values, not rows: equal values appear once, null is left out, and the order is by the
// field itself. The link condition is always written, so a link value of 0 asks for rows linked to
// 0.
std::string CSqlDialect::BuildChildSelectSql(const char* table, const char* linkColumn, int32_t linkValue,
                                             const char* field, const CDataRecord* record) const {
    const DistinctParts parts = DistinctItem(*this, table, field, record);
    const std::string quotedField = QuoteIdentifier(field);
    return "SELECT DISTINCT " + parts.item + " FROM " + QuoteIdentifier(table) + " WHERE " +
           QuoteIdentifier(linkColumn) + " = " + std::to_string(linkValue) + " and " + quotedField +
           " IS NOT NULL " + parts.extra + " ORDER BY " + quotedField;
}

// Counting over a DISTINCT sub-select counts values instead of rows: for a plain column holding 3,
// 3, 5 and null under one parent the answer is 2.
std::string CSqlDialect::BuildChildCountSql(const char* table, const char* linkColumn, int32_t linkValue,
                                            const char* field, const CDataRecord* record) const {
    const DistinctParts parts = DistinctItem(*this, table, field, record);
    return "SELECT Count(*) as " + QuoteIdentifier("TEMP_FIELD") + " FROM (SELECT DISTINCT " + parts.item +
           " FROM " + QuoteIdentifier(table) + " WHERE " + QuoteIdentifier(linkColumn) + " = " +
           std::to_string(linkValue) + " and " + QuoteIdentifier(field) + " IS NOT NULL)" + parts.extra;
}

}  // namespace zem
