// SELECT of the key columns of the rows that share a template's parent, in key order.
#include "zem/sql/select_parts.h"

namespace zem {

// Selects key, parent link and secondary key in field order. Both flags are optional outputs:
// keyOnly stays true until a link column is found, so a record without fields reports true as
// well.
std::string CSqlDialect::BuildOrderedSelectSql(const char* table, const CDataRecord* recordIn, bool* keyOnly,
                                               bool* accessKeyOnly) const {
    const CDataRecord& record = RecordOrEmpty(recordIn);
    bool onlyKey = true;
    if (keyOnly) *keyOnly = true;
    std::string columns;
    const int count = record.GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = record.GetFieldInfo(i);
        if (!info) continue;
        if (info->role != FieldRoleKey && info->role != FieldRoleParentLink &&
            info->role != FieldRoleSecondaryKey)
            continue;
        AppendPiece(columns, QuoteIdentifier(info->name), ",");
        if (info->role != FieldRoleKey) {
            onlyKey = false;
            if (keyOnly) *keyOnly = false;
        }
    }
    // Needs both the Access engine and a select without link columns.
    if (accessKeyOnly) *accessKeyOnly = onlyKey && engine_ == sqlengine::kAccess;

    std::string where;
    // Tests the text before appending, so the first condition gets WHERE and the second AND.
    const auto condition = [&](int role, int32_t value) {
        where += " " + std::string(where.empty() ? "WHERE" : "AND") + " " +
                 QuoteIdentifier(RecordNameOfKind(&record, role)) + "=" + std::to_string(value) + " ";
    };
    const int32_t parent = RecordIntValueOfKind(&record, FieldRoleParentLink);
    if (parent > 0) condition(FieldRoleParentLink, parent);
    const int32_t secondary = RecordIntValueOfKind(&record, FieldRoleSecondaryKey);
    // The parent counts only when positive, but the secondary key also filters by negative values:
    // -2 gives a condition here, while a parent of -2 gives none.
    if (secondary != 0) condition(FieldRoleSecondaryKey, secondary);
    where += " ORDER BY " + QuoteIdentifier(RecordNameOfKind(&record, FieldRoleKey));
    return "SELECT " + columns + " FROM " + QuoteIdentifier(table) + " " + where;
}

}  // namespace zem
