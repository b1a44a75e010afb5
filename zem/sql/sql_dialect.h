// The SQL text of one engine: quoting of names and text values, the
// engine-specific constructs, and the statement builders that the database
// object offers. Builders return a new text and execute nothing; every table
// and column name passes through QuoteIdentifier. CDBDatabase's builders hand
// over to a dialect of their own engine (after their open-database tests).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zem/db/data_record.h"
#include "zem/db/table_def.h"

namespace zem {

class IDBDataObject;

// (column, text value) pairs of the filtered statements; each value is a LIKE pattern.
using DBColumnFilters = std::vector<std::pair<std::string, std::string>>;

namespace sqlengine {
constexpr int32_t kAccess = 1;
constexpr int32_t kSqlite = 2;
constexpr int32_t kMySql = 3;
constexpr int32_t kSqliteMemory = 4;
constexpr int32_t kTextFile = 10;
}  // namespace sqlengine

class CSqlDialect {
public:
    explicit CSqlDialect(int32_t engine) : engine_(engine) {}
    int32_t GetEngine() const { return engine_; }

    // ---- names, texts, expressions ----
    // Engines 1, 2, 4: [name]; engine 3: `name`; others: the name unchanged. A
    // closing quote inside the name is escaped ("]]", doubled backtick); SQLite,
    // which has no escape inside brackets, gets such a name as "name" instead.
    std::string QuoteIdentifier(const char* name) const;
    std::string QuoteIdentifier(const std::string& name) const { return QuoteIdentifier(name.c_str()); }
    // Engine 1: "value"; engines 2, 4: 'value'; the enclosing quote doubled inside.
    std::string QuoteText(const std::string& value) const;
    std::string TranslateExpression(const std::string& expression) const;

    // ---- table copy ----
    std::string BuildSelectSql(const CDBTableDef& table, const char* keyColumn, int32_t lastKey,
                               int32_t rowLimit, bool keyFilter, uint32_t keyValue,
                               const CDataRecord* record) const;
    std::string BuildStatementSql(const CDBTableDef& table) const;

    // ---- column changes ----
    std::string BuildAddColumnSql(const char* table, const CDBFieldDef& column) const;
    std::string BuildAlterColumnSql(const char* table, const CDBFieldDef& column) const;
    std::string BuildUpdateFieldSql(const char* table, const char* column, const char* value) const;

    // ---- counts and deletes ----
    std::string BuildCountSql(const char* table, const char* equalColumn, int32_t equalValue,
                              const char* unequalColumn, int32_t unequalValue) const;
    // A key of 1 or more deletes that row; otherwise the rows of the parent link
    // and/or secondary key above 0. Without any of these the statement deletes
    // nothing: a whole table is emptied only by BuildDeleteAllSql.
    std::string BuildDeleteSql(const char* table, const char* keyColumn, int32_t keyValue,
                               const char* parentColumn, int32_t parentValue, const char* secondaryColumn,
                               int32_t secondaryValue) const;
    std::string BuildDeleteAllSql(const char* table) const;
    std::string BuildAverageSql(const char* table, const char* column, const char* equalColumn,
                                int32_t equalValue, const char* unequalColumn, int32_t unequalValue) const;
    std::string BuildFilteredSelectSql(const char* table, const char* column, const char* parentColumn,
                                       int32_t parentValue, const DBColumnFilters& filters,
                                       const char* excludeColumn, int32_t excludeValue) const;
    std::string BuildFilteredCountSql(const char* table, const char* parentColumn, int32_t parentValue,
                                      const DBColumnFilters& filters, const char* excludeColumn,
                                      int32_t excludeValue, const char* extraColumn) const;
    // Deletes the rows of the table whose set column (a link named after the
    // parent table) holds no value of the sub-select column in that parent
    // table. The condition column and value are not used.
    std::string BuildDeleteOrphansSql(const char* table, const char* setColumn, const char* conditionColumn,
                                      int32_t conditionValue, const char* subSelectColumn) const;
    std::string BuildChildSelectSql(const char* table, const char* linkColumn, int32_t linkValue,
                                    const char* field, const CDataRecord* record) const;
    std::string BuildChildCountSql(const char* table, const char* linkColumn, int32_t linkValue,
                                   const char* field, const CDataRecord* record) const;

    // ---- field conditions ----
    // Raises vexo::ComError when the value cannot be converted.
    std::string BuildFieldCondition(const CDataRecord* record, int32_t index, bool wildcard) const;

    // ---- selects of the data object model (values that do not convert raise vexo::ComError) ----
    std::string BuildSortedChildSelectSql(const char* table, const CDataRecord* record, int32_t excludedId,
                                          const int32_t* filter1, const int32_t* filter2,
                                          const int32_t* filter3, bool wildcard) const;
    std::string BuildSortedChildSelectInListSql(const char* table, const CDataRecord* record,
                                                int32_t excludedId, IDBDataObject* list, int32_t firstItem,
                                                int32_t step, bool count) const;
    std::string BuildSortedChildSelectOfRowSql(const char* table, const CDataRecord* record,
                                               int32_t excludedId, IDBDataObject* row, bool count) const;
    std::string BuildOrderedSelectSql(const char* table, const CDataRecord* record, bool* keyOnly,
                                      bool* accessKeyOnly) const;
    std::string BuildObjectSelectSql(const char* table, const CDataRecord* record, int32_t excludedId,
                                     bool allColumns, bool templateOnly, bool keysOnly,
                                     const int32_t* condition1, const int32_t* condition2,
                                     bool noPrimarySort) const;
    std::string BuildObjectListSelectSql(const char* table, const CDataRecord* record, int32_t excludedId,
                                         bool allColumns, bool templateOnly, bool keysOnly,
                                         const int32_t* condition, bool noPrimarySort) const;

    // ---- row writes ----
    std::string BuildInsertSql(const char* table, const CDataRecord* record, bool linksOnly) const;
    std::string BuildUpdateSql(const char* table, const CDataRecord* record, bool keyAsParameter) const;
    std::string BuildNamedColumnSelectSql(const char* table, const char* columns, const char* equalColumn,
                                          int32_t equalValue, const char* unequalColumn,
                                          int32_t unequalValue) const;
    std::string BuildNamedColumnUpdateSql(const char* table, const char* columns, const char* keyColumn,
                                          int32_t keyValue) const;

    // The column piece of a child aggregate and, for an aggregate without its
    // child list, the condition it adds (empty when none).
    void AggregatePiece(const char* table, const CDataRecord& record, int32_t index, std::string* piece,
                        std::string* condition) const;

private:
    bool IsBracketEngine() const {
        return engine_ == sqlengine::kAccess || engine_ == sqlengine::kSqlite ||
               engine_ == sqlengine::kSqliteMemory;
    }
    bool IsStatementEngine() const {
        return engine_ == sqlengine::kSqlite || engine_ == sqlengine::kMySql ||
               engine_ == sqlengine::kSqliteMemory;
    }
    // Text literal of a field condition: quoted for engines 1, 2, 4, empty otherwise.
    std::string ConditionLiteral(const std::string& text, bool wildcard) const;
    // Condition part of the sorted child selects over a list or a row.
    std::string SortedChildSelect(const char* table, const CDataRecord* record, int32_t excludedId,
                                  const std::string* rowsPiece, bool count) const;

    int32_t engine_;
};

// Values of a record as the builders read them. A missing field reads as 0;
// a value that does not convert to an integer raises vexo::ComError.
int32_t RecordIntValueAt(const CDataRecord* record, int32_t index);
int32_t RecordIntValueOfKind(const CDataRecord* record, int role);
int32_t RecordIntValue(const CDataRecord* record, const char* name);
// Name of the record's field of the role; null when it has none.
const char* RecordNameOfKind(const CDataRecord* record, int role);

}  // namespace zem
