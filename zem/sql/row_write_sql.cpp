// INSERT and UPDATE statements with one "?" per stored value, in the order
// in which the row transfer binds the values, and the two builders over a
// list of column names.
#include <sstream>

#include "zem/sql/select_parts.h"

namespace zem {

namespace {

// The key role is absent, so neither INSERT nor UPDATE writes the key column. Both builders share
// this test; a role added here adds a "?" to both statements, and the binding of values has to
// follow.
bool IsStoredRole(int role) {
    return role == FieldRoleData || role == FieldRoleParentLink || role == FieldRoleSecondaryKey ||
           role == FieldRoleLink;
}

// Splits at white space only: "ID NAME" gives two words, while "ID,NAME" stays one. Null gives an
// empty list.
std::vector<std::string> Words(const char* columns) {
    std::vector<std::string> words;
    std::istringstream in(columns ? columns : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

// Columns and placeholders grow in the same pass, so the nth "?" belongs to the nth column. With
// linksOnly just the parent link and the secondary key are written.
std::string CSqlDialect::BuildInsertSql(const char* table, const CDataRecord* recordIn,
                                        bool linksOnly) const {
    const CDataRecord& record = RecordOrEmpty(recordIn);
    std::string columns, values;
    const int count = record.GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = record.GetFieldInfo(i);
        if (!info) continue;
        const bool take = linksOnly ? info->role == FieldRoleParentLink || info->role == FieldRoleSecondaryKey
                                    : IsStoredRole(info->role);
        if (!take) continue;
        AppendPiece(columns, QuoteIdentifier(info->name), ",");
        AppendPiece(values, "?", ",");
    }
    const std::string quotedTable = QuoteIdentifier(table);
    // A record without stored fields still has to create a row, and the engines differ in how an
    // INSERT without columns is written. For an engine with neither form the result is empty,
    // which the caller must expect.
    if (!columns.empty()) return "INSERT INTO " + quotedTable + " (" + columns + ") VALUES (" + values + ")";
    if (IsBracketEngine()) return "INSERT INTO " + quotedTable + " DEFAULT VALUES";
    if (engine_ == sqlengine::kMySql) return "INSERT INTO " + quotedTable + " VALUES ()";
    return std::string();
}

// The placeholders follow field order and the key, if it is a parameter, comes last. For stored
// fields A and B and key ID the text ends in A=?,B=? WHERE ID=?, so the key binds as the third
// value. Otherwise the record's current key value is written into the text.
std::string CSqlDialect::BuildUpdateSql(const char* table, const CDataRecord* recordIn,
                                        bool keyAsParameter) const {
    const CDataRecord& record = RecordOrEmpty(recordIn);
    std::string assignments;
    const int count = record.GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = record.GetFieldInfo(i);
        if (info && IsStoredRole(info->role))
            AppendPiece(assignments, QuoteIdentifier(info->name) + "=?", ",");
    }
    std::string key = QuoteIdentifier(RecordNameOfKind(&record, FieldRoleKey));
    key += keyAsParameter ? "=?" : "=" + std::to_string(RecordIntValueOfKind(&record, FieldRoleKey));
    return "UPDATE " + QuoteIdentifier(table) + " SET " + assignments + " WHERE " + key;
}

std::string CSqlDialect::BuildNamedColumnSelectSql(const char* table, const char* columns,
                                                   const char* equalColumn, int32_t equalValue,
                                                   const char* unequalColumn, int32_t unequalValue) const {
    std::string list;
    // The star must stay unquoted, or it would be read as the name of a column.
    if (columns && std::string(columns) == "*") {
        list = "*";
    } else {
        for (const std::string& word : Words(columns)) AppendPiece(list, QuoteIdentifier(word), ",");
    }
    std::string conditions;
    // The column name switches a condition on, not the value, so comparing with 0 is possible.
    if (equalColumn && *equalColumn)
        conditions += " WHERE " + QuoteIdentifier(equalColumn) + " = " + std::to_string(equalValue) + " ";
    if (unequalColumn && *unequalColumn)
        conditions += (conditions.empty() ? " WHERE " : " AND ") + QuoteIdentifier(unequalColumn) + " <> " +
                      std::to_string(unequalValue) + " ";
    return "Select " + list + " FROM " + QuoteIdentifier(table) + " " + conditions;
}

// Access gets a Select over the same columns and row instead of an Update, so the caller has to
// run the result differently there. An engine that is neither Access nor a statement engine gets
// an empty text.
std::string CSqlDialect::BuildNamedColumnUpdateSql(const char* table, const char* columns,
                                                   const char* keyColumn, int32_t keyValue) const {
    const bool access = engine_ == sqlengine::kAccess;
    if (!access && !IsStatementEngine()) return std::string();
    std::string list;
    if (columns && std::string(columns) == "*") {
        list = "*";
    } else {
        for (const std::string& word : Words(columns))
            AppendPiece(list, QuoteIdentifier(word) + (access ? "" : "=?"), ",");
    }
    std::string condition;
    if (keyColumn && *keyColumn) {
        // A positive key is written into the text. A negative one asks for a placeholder, which
        // comes after those of the columns and exists only in the Update form.
        if (keyValue > 0)
            condition = " WHERE " + QuoteIdentifier(keyColumn) + "=" + std::to_string(keyValue) + " ";
        else if (keyValue < 0 && !access)
            condition = " WHERE " + QuoteIdentifier(keyColumn) + "=? ";
    }
    if (access) return "Select " + list + " FROM " + QuoteIdentifier(table) + " " + condition + " ";
    return "Update " + QuoteIdentifier(table) + " Set " + list + " " + condition + " ";
}

}  // namespace zem
