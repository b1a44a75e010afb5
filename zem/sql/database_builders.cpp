// The statement builders of the database object: each hands over to the
// dialect of the object's engine. The builders over table and column
// definitions first require an open database and a definition.
#include "zem/db/database.h"
#include "zem/sql/data_object_view.h"
#include "zem/sql/sql_dialect.h"

namespace zem {

namespace {

// A new dialect is made for each call from the engine type at that moment, so no builder can go on
// using the syntax of an engine set earlier.
CSqlDialect DialectOf(const CDBDatabase& db) { return CSqlDialect(db.GetEngineType()); }

// A definition builder's text: empty when composing throws.
template <class Compose>
std::string Guarded(Compose&& compose) {
    // The callable runs before this returns, so the lambdas below may capture their arguments by
    // reference. The empty text is also the answer to a closed database or a missing definition,
    // so a caller cannot tell the causes apart and must test for empty before executing.
    try {
        return compose();
    } catch (...) {
        return std::string();
    }
}

}  // namespace

// Needs only the engine type, not an open connection, so names can be quoted while a statement is
// prepared ahead of opening.
std::string CDBDatabase::QuoteIdentifier(const char* name) const {
    return DialectOf(*this).QuoteIdentifier(name);
}

// For values, not names: the two kinds of quoting differ in SQL, and a name passed here would be
// read as a text literal.
std::string CDBDatabase::QuoteText(const std::string& value) const {
    return DialectOf(*this).QuoteText(value);
}

std::string CDBDatabase::TranslateExpression(const std::string& expression) const {
    return DialectOf(*this).TranslateExpression(expression);
}

// The definition is passed on by reference, so the null test has to come before the call; Guarded
// cannot catch a null dereference, which is no C++ exception.
std::string CDBDatabase::BuildSelectSql(const CDBTableDef* table, const char* keyColumn, int32_t lastKey,
                                        int32_t rowLimit, bool keyFilter, uint32_t keyValue,
                                        const CDataRecord* record) const {
    // The check stands outside Guarded, so an exception thrown by IsOpen itself would reach the
    // caller.
    if (!IsOpen() || !table) return std::string();
    return Guarded([&] {
        return DialectOf(*this).BuildSelectSql(*table, keyColumn, lastKey, rowLimit, keyFilter, keyValue,
                                               record);
    });
}

// Takes everything from the definition, so the caller has no way to pass a key, row limit or
// record as with BuildSelectSql.
std::string CDBDatabase::BuildStatementSql(const CDBTableDef* table) const {
    if (!IsOpen() || !table) return std::string();
    return Guarded([&] { return DialectOf(*this).BuildStatementSql(*table); });
}

// The table name is not tested here, only the column definition. The name goes on to the dialect's
// QuoteIdentifier unchanged.
std::string CDBDatabase::BuildAddColumnSql(const char* table, const CDBFieldDef* column) const {
    if (!IsOpen() || !column) return std::string();
    return Guarded([&] { return DialectOf(*this).BuildAddColumnSql(table, *column); });
}

// Empty has one more cause here: the dialect knows no statement for changing a column type on this
// engine, as on SQLite. That is a normal answer and not a sign of failure.
std::string CDBDatabase::BuildAlterColumnSql(const char* table, const CDBFieldDef* column) const {
    if (!IsOpen() || !column) return std::string();
    return Guarded([&] { return DialectOf(*this).BuildAlterColumnSql(table, *column); });
}

// Works on names and text alone, so unlike the two column builders above it asks for no open
// database and lets exceptions through. FillTableDefaults does not come this way; it uses a
// dialect of its own for the whole loop.
std::string CDBDatabase::BuildUpdateFieldSql(const char* table, const char* column, const char* value) const {
    return DialectOf(*this).BuildUpdateFieldSql(table, column, value);
}

// Null or empty column names switch their condition off, so passing none counts the whole table.
std::string CDBDatabase::BuildCountSql(const char* table, const char* equalColumn, int32_t equalValue,
                                       const char* unequalColumn, int32_t unequalValue) const {
    return DialectOf(*this).BuildCountSql(table, equalColumn, equalValue, unequalColumn, unequalValue);
}

// The three name and value pairs have equal types, so a swapped pair compiles and deletes by the
// wrong column. The order is row key, parent, secondary, and the row key wins over the other two.
std::string CDBDatabase::BuildDeleteSql(const char* table, const char* keyColumn, int32_t keyValue,
                                        const char* parentColumn, int32_t parentValue,
                                        const char* secondaryColumn, int32_t secondaryValue) const {
    return DialectOf(*this).BuildDeleteSql(table, keyColumn, keyValue, parentColumn, parentValue,
                                           secondaryColumn, secondaryValue);
}

// Text only: nothing is deleted until the caller executes the statement.
std::string CDBDatabase::BuildDeleteAllSql(const char* table) const {
    return DialectOf(*this).BuildDeleteAllSql(table);
}

// Takes the same two optional conditions as BuildCountSql, so a count and an average asked with
// equal arguments cover the same rows.
std::string CDBDatabase::BuildAverageSql(const char* table, const char* column, const char* equalColumn,
                                         int32_t equalValue, const char* unequalColumn,
                                         int32_t unequalValue) const {
    return DialectOf(*this).BuildAverageSql(table, column, equalColumn, equalValue, unequalColumn,
                                            unequalValue);
}

// A parent value of 0 removes the parent condition here but not in BuildFilteredCountSql. With
// parent 0, this may find a row anywhere in the table while the count sees only rows whose link is
// 0.
std::string CDBDatabase::BuildFilteredSelectSql(const char* table, const char* column,
                                                const char* parentColumn, int32_t parentValue,
                                                const ColumnFilters& filters, const char* excludeColumn,
                                                int32_t excludeValue) const {
    return DialectOf(*this).BuildFilteredSelectSql(table, column, parentColumn, parentValue, filters,
                                                   excludeColumn, excludeValue);
}

// The parent column must have a name, since its condition is always part of the statement. The
// extra column is a request that Access and MySQL do not honour.
std::string CDBDatabase::BuildFilteredCountSql(const char* table, const char* parentColumn,
                                               int32_t parentValue, const ColumnFilters& filters,
                                               const char* excludeColumn, int32_t excludeValue,
                                               const char* extraColumn) const {
    return DialectOf(*this).BuildFilteredCountSql(table, parentColumn, parentValue, filters, excludeColumn,
                                                  excludeValue, extraColumn);
}

// The condition column and value are passed along, but the dialect leaves them out of the
// statement, so they do not narrow what is deleted. Callers must not rely on them to protect rows.
std::string CDBDatabase::BuildDeleteOrphansSql(const char* table, const char* setColumn,
                                               const char* conditionColumn, int32_t conditionValue,
                                               const char* subSelectColumn) const {
    return DialectOf(*this).BuildDeleteOrphansSql(table, setColumn, conditionColumn, conditionValue,
                                                  subSelectColumn);
}

// The record may be null; the field is then selected as a plain column. A record is needed for a
// child aggregate, whose expression and child table are found through it.
std::string CDBDatabase::BuildChildSelectSql(const char* table, const char* linkColumn, int32_t linkValue,
                                             const char* field, const CDataRecord* record) const {
    return DialectOf(*this).BuildChildSelectSql(table, linkColumn, linkValue, field, record);
}

// Give it the same field and record as BuildChildSelectSql, because the record decides whether a
// column or an aggregate is counted.
std::string CDBDatabase::BuildChildCountSql(const char* table, const char* linkColumn, int32_t linkValue,
                                            const char* field, const CDataRecord* record) const {
    return DialectOf(*this).BuildChildCountSql(table, linkColumn, linkValue, field, record);
}

// Yields a condition for one field of the record, not a whole statement, so the text is for use
// inside a larger one.
std::string CDBDatabase::BuildFieldCondition(const CDataRecord* record, int32_t index, bool wildcard) const {
    return DialectOf(*this).BuildFieldCondition(record, index, wildcard);
}

// The three filters are pointers handed on unread: nothing at this level tests them for null, and
// they must stay valid until the call returns.
std::string CDBDatabase::BuildSortedChildSelectSql(const char* table, const CDataRecord* record,
                                                   int32_t excludedId, const int32_t* filter1,
                                                   const int32_t* filter2, const int32_t* filter3,
                                                   bool wildcard) const {
    return DialectOf(*this).BuildSortedChildSelectSql(table, record, excludedId, filter1, filter2, filter3,
                                                      wildcard);
}

// The list stays the caller's and is not const, so the dialect may call GetItem on it, which can
// create and read rows not yet in memory. Building the text can therefore touch the database.
std::string CDBDatabase::BuildSortedChildSelectInListSql(const char* table, const CDataRecord* record,
                                                         int32_t excludedId, IDBDataObject* list,
                                                         int32_t firstItem, int32_t step, bool count) const {
    return DialectOf(*this).BuildSortedChildSelectInListSql(table, record, excludedId, list, firstItem, step,
                                                            count);
}

// Has the parameter list of the in-list builder, but the two unnamed numbers are dropped: whatever
// is passed for them, the statement is the same. Only the count flag after them goes on.
std::string CDBDatabase::BuildSortedChildSelectOfRowSql(const char* table, const CDataRecord* record,
                                                        int32_t excludedId, IDBDataObject* row, int32_t,
                                                        int32_t, bool count) const {
    return DialectOf(*this).BuildSortedChildSelectOfRowSql(table, record, excludedId, row, count);
}

// Both flags are passed as pointers straight to the dialect, so what it writes there reaches the
// caller along with the text.
std::string CDBDatabase::BuildOrderedSelectSql(const char* table, const CDataRecord* record, bool* keyOnly,
                                               bool* accessKeyOnly) const {
    return DialectOf(*this).BuildOrderedSelectSql(table, record, keyOnly, accessKeyOnly);
}

// The three flags in the middle are all bool, and pointers convert to bool without a warning being
// required, so a misplaced argument can compile. Keep the order the same here, in the declaration
// and in the dialect.
std::string CDBDatabase::BuildObjectSelectSql(const char* table, const CDataRecord* record,
                                              int32_t excludedId, bool allColumns, bool templateOnly,
                                              bool keysOnly, const int32_t* condition1,
                                              const int32_t* condition2, bool noPrimarySort) const {
    return DialectOf(*this).BuildObjectSelectSql(table, record, excludedId, allColumns, templateOnly,
                                                 keysOnly, condition1, condition2, noPrimarySort);
}

// Takes a single condition pointer where BuildObjectSelectSql takes two, so the argument lists
// cannot be exchanged when a call moves from one to the other.
std::string CDBDatabase::BuildObjectListSelectSql(const char* table, const CDataRecord* record,
                                                  int32_t excludedId, bool allColumns, bool templateOnly,
                                                  bool keysOnly, const int32_t* condition,
                                                  bool noPrimarySort) const {
    return DialectOf(*this).BuildObjectListSelectSql(table, record, excludedId, allColumns, templateOnly,
                                                     keysOnly, condition, noPrimarySort);
}

// The record is read through a const pointer, so a new key cannot be written back to it here; that
// is up to the code that executes the insert.
std::string CDBDatabase::BuildInsertSql(const char* table, const CDataRecord* record, bool linksOnly) const {
    return DialectOf(*this).BuildInsertSql(table, record, linksOnly);
}

// The key flag must agree with the code that runs the statement, since a key left as a parameter
// has to be bound before execution.
std::string CDBDatabase::BuildUpdateSql(const char* table, const CDataRecord* record,
                                        bool keyAsParameter) const {
    return DialectOf(*this).BuildUpdateSql(table, record, keyAsParameter);
}

// The columns come as one string and not as a list, and the equal pair stands before the unequal
// pair, as in BuildCountSql.
std::string CDBDatabase::BuildNamedColumnSelectSql(const char* table, const char* columns,
                                                   const char* equalColumn, int32_t equalValue,
                                                   const char* unequalColumn, int32_t unequalValue) const {
    return DialectOf(*this).BuildNamedColumnSelectSql(table, columns, equalColumn, equalValue, unequalColumn,
                                                      unequalValue);
}

// Only the column names are given, not their new values, so the caller has to supply those
// separately when it runs the statement.
std::string CDBDatabase::BuildNamedColumnUpdateSql(const char* table, const char* columns,
                                                   const char* keyColumn, int32_t keyValue) const {
    return DialectOf(*this).BuildNamedColumnUpdateSql(table, columns, keyColumn, keyValue);
}

}  // namespace zem
