// SELECT statements through which the data object model reads its rows: the
// object select with child counts, conditions and sort order, and its plain
// sibling, the list select.
#include "zem/sql/select_parts.h"

namespace zem {

// Lets the builders work on a reference without null checks. The empty record is one shared
// static, so the reference stays valid after the call.
const CDataRecord& RecordOrEmpty(const CDataRecord* record) {
    static const CDataRecord empty;
    return record ? *record : empty;
}

// The two values are field indexes, with 0 for no sorting. An index without a field is dropped, so
// callers may dereference GetFieldInfo of a nonzero sort field unchecked. noPrimarySort drops the
// first one only; the second can then stand alone.
SortFields ReadSortFields(const CDataRecord* record, bool noPrimarySort) {
    SortFields sort;
    const int32_t first = RecordIntValue(record, "$$sortfield");
    const int32_t second = RecordIntValue(record, "$$sortfield2");
    if (first != 0 && !noPrimarySort && record->GetFieldInfo(first)) sort.first = first;
    if (second != 0 && record->GetFieldInfo(second)) sort.second = second;
    return sort;
}

// Fields of these roles get no column in the object select or the list select. The grandparent
// filter is tested separately there, since it feeds a condition and not a column.
bool IsColumnlessRole(int role) {
    return role == FieldRoleChildList || role == FieldRoleKeyedChildList || role == FieldRoleKeyedObject ||
           role == FieldRoleHidden;
}

// Asks whether the record has such a field, not whether the field has a value. The selects use the
// difference to tell a table without parents from a child whose parent has no key yet.
bool HasLinkFields(const CDataRecord* record) {
    return record &&
           (record->GetIndexOfKind(FieldRoleParentLink) || record->GetIndexOfKind(FieldRoleSecondaryKey));
}

// Skipping an empty piece keeps separators from doubling: "a", "" and "b" joined with "," give
// "a,b".
void AppendPiece(std::string& list, const std::string& piece, const char* separator) {
    if (piece.empty()) return;
    if (!list.empty()) list += separator;
    list += piece;
}

// Works out one child-aggregate field as a select column (piece), a WHERE condition, or both.
// Either may come back empty, which AppendPiece then ignores. Old contents are cleared first, so
// the caller can reuse its strings.
void CSqlDialect::AggregatePiece(const char* table, const CDataRecord& record, int32_t index,
                                 std::string* piece, std::string* condition) const {
    piece->clear();
    condition->clear();
    const _datainfo* info = record.GetFieldInfo(index);
    if (!info) return;
    const std::string alias = QuoteIdentifier(info->name);
    const std::string expression = info->expression ? info->expression : "";
    const int32_t related = info->relatedField;
    // A field that has the expression flag and no related field is a free expression, so no child
    // list is looked up for it.
    const _datainfo* list = related != 0 || !info->expressionFlag ? record.GetFieldInfo(related) : nullptr;
    if (list) {
        // The child's link column comes from the prototype's own record where there is one;
        // otherwise the link is taken to bear the parent table's name. With expression Count(*),
        // list ITEMS, table ORDERS and key ID, the piece reads, quotes left out, (SELECT Count(*)
        // FROM ITEMS where ITEMS.ORDERS = ORDERS.ID) as the field's name.
        const char* link = nullptr;
        if (CRecordHolder* prototype = record.GetObjectAt(related))
            link = RecordNameOfKind(prototype->GetHolderRecord(), FieldRoleParentLink);
        if (!link || !*link) link = table;
        const std::string child = QuoteIdentifier(list->name);
        *piece = "(SELECT " + expression + " FROM " + child + " where " + child + "." +
                 QuoteIdentifier(link) + " = " + QuoteIdentifier(table) + "." +
                 QuoteIdentifier(RecordNameOfKind(&record, FieldRoleKey)) + ") as " + alias;
        return;
    }
    if (related == 0 && info->expressionFlag) {
        *piece = "(" + expression + ") as " + alias;
        return;
    }
    // Here the field's own value acts as a filter. A positive value such as 3 selects the
    // expression as a column and adds the condition name=3. Without one, a link name gives a
    // condition alone: the link column must be among the IDs of the linked table that meet the
    // expression.
    const int32_t value = RecordIntValue(&record, info->name);
    if (value > 0) {
        *piece = "(" + expression + ") as " + alias;
        *condition = " " + alias + "=" + std::to_string(value) + " ";
    } else if (info->linkName && *info->linkName) {
        const std::string filter = QuoteIdentifier(info->linkName);
        *condition = " " + filter + " in (Select " + QuoteIdentifier("ID") + " FROM " + filter + " WHERE " +
                     expression + ") ";
    }
}

// Collects columns, aggregate conditions and group columns in one pass over the fields, then
// builds the WHERE part and lets OrderPart finish the text. The values inside the record act as
// the filter, so the same template with other values reads other rows.
std::string CSqlDialect::BuildObjectSelectSql(const char* table, const CDataRecord* record,
                                              int32_t excludedId, bool allColumns, bool templateOnly,
                                              bool keysOnly, const int32_t* condition1,
                                              const int32_t* condition2, bool noPrimarySort) const {
    const std::string quotedTable = QuoteIdentifier(table);
    // This form ignores the record altogether: no condition, exclusion or sort order applies.
    if (allColumns) return "SELECT  *  FROM " + quotedTable + " ";
    record = &RecordOrEmpty(record);
    const SortFields sort = ReadSortFields(record, noPrimarySort);
    std::string columns, from = quotedTable, where, aggregates, group;
    const auto isSort = [&](int i) { return i == sort.first || i == sort.second; };

    const int count = record->GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info) continue;
        std::string piece, condition;
        if (keysOnly) {
            if (info->role == FieldRoleKey) {
                columns = QuoteIdentifier(info->name);
                // Without a sort field nothing after the key can add to the statement, so the scan
                // ends here.
                if (!sort.first && !sort.second) break;
            } else if (isSort(i) && info->role == FieldRoleChildAggregate) {
                AggregatePiece(table, *record, i, &piece, &condition);
                AppendPiece(columns, piece, ",");
                AppendPiece(aggregates, condition, " AND ");
            }
            continue;
        }
        if (IsColumnlessRole(info->role) || info->role == FieldRoleGrandParentFilter) continue;
        if (info->role == FieldRoleChildAggregate) {
            AggregatePiece(table, *record, i, &piece, &condition);
            AppendPiece(aggregates, condition, " AND ");
        } else {
            // A field with the null flag still yields a column of its name, so the row keeps its
            // layout although the stored value is not read.
            piece = info->nullFlag ? "NULL as " + QuoteIdentifier(info->name) : QuoteIdentifier(info->name);
        }
        AppendPiece(columns, piece, ",");
        // Group columns become trailing ORDER BY terms; no GROUP BY is written. Sort fields are
        // left out as OrderPart already names them.
        if (info->groupFlag && !isSort(i)) AppendPiece(group, QuoteIdentifier(info->name), ",");
    }

    const std::string key = QuoteIdentifier(RecordNameOfKind(record, FieldRoleKey));
    // Looks at the text built so far, so the first condition opens with WHERE and later ones with
    // AND. It must be called before its condition is appended.
    const auto joiner = [&] { return where.empty() ? "WHERE" : " AND"; };
    bool guarded = false;
    // A key of -1 matches no row with a positive key, which leaves the column layout without data.
    if (templateOnly) {
        where = " WHERE " + key + "= -1 ";
    } else {
        bool restricted = false;
        const int32_t keyValue = RecordIntValueOfKind(record, FieldRoleKey);
        // The record's own key outranks its links. Without it, parent and secondary key are
        // combined: values 7 and 3 ask for rows that match both.
        if (keyValue > 0) {
            where = " WHERE " + key + "=" + std::to_string(keyValue) + " ";
            restricted = true;
        } else {
            const int32_t parent = RecordIntValueOfKind(record, FieldRoleParentLink);
            if (parent > 0) {
                where += " " + std::string(joiner()) + " " +
                         QuoteIdentifier(RecordNameOfKind(record, FieldRoleParentLink)) + "=" +
                         std::to_string(parent) + " ";
                restricted = true;
            }
            const int32_t secondary = RecordIntValueOfKind(record, FieldRoleSecondaryKey);
            if (secondary > 0) {
                where += " " + std::string(joiner()) + " " +
                         QuoteIdentifier(RecordNameOfKind(record, FieldRoleSecondaryKey)) + "=" +
                         std::to_string(secondary) + " ";
                restricted = true;
            }
        }
        const int32_t grandParent = RecordIntValueOfKind(record, FieldRoleGrandParentFilter);
        // Applies only to records with link fields; a table without them may be read whole. A
        // grandparent value also counts as a restriction.
        if (!restricted && grandParent <= 0 && HasLinkFields(record)) {
            // The rows of a parent that has no key yet: none, not the whole table.
            where = " WHERE 1=0 ";
            guarded = true;
        } else {
            // Each pointer holds the index of a field whose current value in this record must
            // match; null means no such condition.
            for (const int32_t* condition : {condition1, condition2}) {
                if (condition)
                    where += std::string(joiner()) + " " + BuildFieldCondition(record, *condition, false);
            }
            if (excludedId != 0)
                where += " " + std::string(joiner()) + " " + key + "<>" + std::to_string(excludedId) + " ";
            // The parent link's column name doubles as the name of the parent table. For ITEMS
            // with link ORDERS, filter CUSTOMER and value 5 this gives ITEMS.ORDERS in (Select ID
            // from ORDERS where ORDERS.CUSTOMER = 5), quotes left out.
            if (grandParent > 0) {
                const std::string parent = QuoteIdentifier(RecordNameOfKind(record, FieldRoleParentLink));
                where += std::string(joiner()) + " " + quotedTable + "." + parent + " in (Select " +
                         QuoteIdentifier("ID") + " from " + parent + " where " + parent + "." +
                         QuoteIdentifier(RecordNameOfKind(record, FieldRoleGrandParentFilter)) + " = " +
                         std::to_string(grandParent) + ")";
            }
        }
    }
    // After the 1=0 guard the aggregate conditions are left out, as no row can pass anyway.
    if (!guarded && !aggregates.empty()) where += std::string(joiner()) + " " + aggregates;

    // Sorting by a child aggregate moves the select into a derived table. Its alias is then an
    // ordinary column that the outer ORDER BY can name.
    if (sort.first) {
        const _datainfo* info = record->GetFieldInfo(sort.first);
        if (info->role == FieldRoleChildAggregate && info->relatedField != 0) {
            from = "(SELECT " + columns + " FROM " + quotedTable + ")";
            columns = "*";
        }
    }
    where += OrderPart(*this, record, sort, key, group);
    return "SELECT " + columns + " FROM " + from + " " + where;
}

// Puts the sort fields first, then the group columns. Both sort indexes must have passed
// ReadSortFields, as their field info is used unchecked. With neither sort nor group the result is
// empty, so the row order is left to the engine.
std::string OrderPart(const CSqlDialect& dialect, const CDataRecord* record, const SortFields& sort,
                      const std::string& key, const std::string& group) {
    std::string order;
    if (sort.first) order = " ORDER BY " + dialect.QuoteIdentifier(record->GetFieldInfo(sort.first)->name);
    if (sort.second)
        order += (order.empty() ? " ORDER BY " : ",") +
                 dialect.QuoteIdentifier(record->GetFieldInfo(sort.second)->name);
    if (!group.empty()) {
        // The group list is appended after a comma and needs a term before it, so the key leads
        // when no sort field does.
        if (order.empty()) order = " ORDER BY " + key;
        order += "," + group;
    }
    return order;
}

// Follows the object select but leaves out child aggregates and the grandparent filter, and takes
// one condition instead of two. A keys-only read selects just the key.
std::string CSqlDialect::BuildObjectListSelectSql(const char* table, const CDataRecord* record,
                                                  int32_t excludedId, bool allColumns, bool templateOnly,
                                                  bool keysOnly, const int32_t* condition,
                                                  bool noPrimarySort) const {
    const std::string quotedTable = QuoteIdentifier(table);
    if (allColumns) return "SELECT  *  FROM " + quotedTable + " ";
    record = &RecordOrEmpty(record);
    const SortFields sort = ReadSortFields(record, noPrimarySort);
    const std::string key = QuoteIdentifier(RecordNameOfKind(record, FieldRoleKey));
    std::string columns, from = quotedTable, where, group;
    if (keysOnly) {
        columns = key;
    } else {
        const int count = record->GetFieldCount();
        for (int i = 1; i <= count; ++i) {
            const _datainfo* info = record->GetFieldInfo(i);
            if (!info || IsColumnlessRole(info->role) || info->role == FieldRoleGrandParentFilter ||
                info->role == FieldRoleChildAggregate)
                continue;
            AppendPiece(columns, QuoteIdentifier(info->name), ",");
            if (info->groupFlag && i != sort.first && i != sort.second)
                AppendPiece(group, QuoteIdentifier(info->name), ",");
        }
    }

    // Unlike its counterpart in the object select this AND has no leading space; the pieces before
    // it end in one.
    const auto joiner = [&] { return where.empty() ? "WHERE" : "AND"; };
    bool ordered = true;
    if (templateOnly) {
        where = " WHERE " + key + "= -1 ";
    } else {
        const int32_t keyValue = RecordIntValueOfKind(record, FieldRoleKey);
        if (keyValue > 0) {
            where = " WHERE " + key + "=" + std::to_string(keyValue) + " ";
            // A key lookup needs no ORDER BY, since it asks for a single row.
            ordered = false;
        } else {
            const int32_t parent = RecordIntValueOfKind(record, FieldRoleParentLink);
            if (parent > 0)
                where += " " + std::string(joiner()) + " " +
                         QuoteIdentifier(RecordNameOfKind(record, FieldRoleParentLink)) + "=" +
                         std::to_string(parent) + " ";
            const int32_t secondary = RecordIntValueOfKind(record, FieldRoleSecondaryKey);
            if (secondary > 0)
                where += " " + std::string(joiner()) + " " +
                         QuoteIdentifier(RecordNameOfKind(record, FieldRoleSecondaryKey)) + "=" +
                         std::to_string(secondary) + " ";
            // An empty text means that neither link had a positive value. The extra condition and
            // the exclusion are then skipped too.
            if (where.empty() && HasLinkFields(record)) {
                // The rows of a parent that has no key yet: none, not the whole table.
                where = " WHERE 1=0 ";
            } else {
                if (condition)
                    where += std::string(joiner()) + " " + BuildFieldCondition(record, *condition, false);
                if (excludedId != 0)
                    where +=
                        " " + std::string(joiner()) + " " + key + "<>" + std::to_string(excludedId) + " ";
            }
        }
    }
    if (ordered) {
        if (sort.first && record->GetFieldInfo(sort.first)->role == FieldRoleChildAggregate) {
            from = "(SELECT " + columns + " FROM " + quotedTable + ")";
            columns = "*";
        }
        where += OrderPart(*this, record, sort, key, group);
    }
    return "SELECT " + columns + " FROM " + from + " " + where;
}

}  // namespace zem
