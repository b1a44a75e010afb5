// The sorted SELECT of a list's rows with child counts, filter fields and an
// excluded row, and its variants over the rows of a list or of one row.
#include "zem/sql/data_object_view.h"
#include "zem/sql/select_parts.h"

namespace zem {

namespace {

// Pieces gathered in one pass over the record. The group list ends up in the ORDER BY, not in a
// GROUP BY.
struct ChildColumns {
    std::string columns;
    std::string aggregates;  // conditions of aggregates without their child list
    std::string group;
};

// OrderPart without its leading space: these selects put one of their own before it.
std::string SortedOrderPart(const CSqlDialect& dialect, const CDataRecord& record, const SortFields& sort,
                            const std::string& key, const std::string& group) {
    std::string order = OrderPart(dialect, &record, sort, key, group);
    if (!order.empty()) order.erase(0, 1);
    return order;
}

// Column list, aggregate conditions and group list of the sorted child selects.
ChildColumns SortedColumns(const CSqlDialect& dialect, const char* table, const CDataRecord& record,
                           const SortFields& sort) {
    ChildColumns out;
    const int count = record.GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        const _datainfo* info = record.GetFieldInfo(i);
        if (!info || IsColumnlessRole(info->role)) continue;
        std::string piece, condition;
        if (info->role == FieldRoleChildAggregate) {
            // An aggregate can yield two pieces: its column text and a condition, which the
            // callers add to their WHERE.
            dialect.AggregatePiece(table, record, i, &piece, &condition);
            AppendPiece(out.aggregates, condition, " AND ");
        } else {
            piece = dialect.QuoteIdentifier(info->name);
        }
        AppendPiece(out.columns, piece, ",");
        // The sort fields already lead the ORDER BY, so they are not repeated. With group flags on
        // fields 2 and 4 and field 4 as first sort field, only field 2 is listed.
        if (info->groupFlag && i != sort.first && i != sort.second)
            AppendPiece(out.group, dialect.QuoteIdentifier(info->name), ",");
    }
    return out;
}

}  // namespace

// Gathers the columns, then builds the WHERE from the record's own key or links, the filters, the
// excluded row and the aggregate conditions, and last decides whether the table must be wrapped in
// an inner select.
std::string CSqlDialect::BuildSortedChildSelectSql(const char* table, const CDataRecord* recordIn,
                                                   int32_t excludedId, const int32_t* filter1,
                                                   const int32_t* filter2, const int32_t* filter3,
                                                   bool wildcard) const {
    const CDataRecord& record = RecordOrEmpty(recordIn);
    const std::string quotedTable = QuoteIdentifier(table);
    const SortFields sort = ReadSortFields(&record, false);
    ChildColumns parts = SortedColumns(*this, table, record, sort);
    const std::string key = QuoteIdentifier(RecordNameOfKind(&record, FieldRoleKey));
    // Set when a filter or the first sort field is an aggregate. The inner select then turns the
    // aggregate's result into a column that the outer WHERE and ORDER BY can name.
    bool wrap = false;

    std::string where;
    const int32_t keyValue = RecordIntValueOfKind(&record, FieldRoleKey);
    // A record with a key of its own selects that one row, and its parent and secondary key are
    // ignored. Otherwise both links apply where positive: parent 7 and secondary key 3 give WHERE
    // parent=7 AND secondary=3.
    if (keyValue > 0) {
        where = " WHERE " + key + "=" + std::to_string(keyValue) + " ";
    } else {
        const int32_t parent = RecordIntValueOfKind(&record, FieldRoleParentLink);
        if (parent > 0)
            where += " WHERE " + QuoteIdentifier(RecordNameOfKind(&record, FieldRoleParentLink)) + "=" +
                     std::to_string(parent) + " ";
        const int32_t secondary = RecordIntValueOfKind(&record, FieldRoleSecondaryKey);
        if (secondary > 0)
            where += " " + std::string(where.empty() ? "WHERE" : " AND") + " " +
                     QuoteIdentifier(RecordNameOfKind(&record, FieldRoleSecondaryKey)) + "=" +
                     std::to_string(secondary) + " ";
    }
    if (where.empty() && HasLinkFields(&record)) {
        // The rows of a parent that has no key yet: none, not the whole table.
        where = " WHERE 1=0 ";
    } else {
        // Each filter points to a 1-based field index; null means not used. The impossible
        // condition above needs no further ones, so filters, excluded row and aggregate conditions
        // are added only here.
        for (const int32_t* filter : {filter1, filter2, filter3}) {
            if (!filter) continue;
            where += where.empty() ? " WHERE " : " AND ";
            where += BuildFieldCondition(&record, *filter, wildcard);
            const _datainfo* info = record.GetFieldInfo(*filter);
            if (info && info->role == FieldRoleChildAggregate) wrap = true;
        }
        // Only 0 means that no row is excluded; a negative id still produces a condition.
        if (excludedId != 0)
            where += std::string(where.empty() ? " WHERE " : " AND ") + key + "<>" +
                     std::to_string(excludedId) + " ";
        if (!parts.aggregates.empty())
            where += std::string(where.empty() ? "WHERE" : " AND") + " " + parts.aggregates;
    }

    // The field info can be used without a null test because ReadSortFields gives 0 for an index
    // that names no field.
    if (sort.first && record.GetFieldInfo(sort.first)->role == FieldRoleChildAggregate) wrap = true;
    const std::string order = SortedOrderPart(*this, record, sort, key, parts.group);
    std::string from = quotedTable;
    if (wrap) {
        // The real column list moves inside and the outer select reads "*", so the columns named
        // in the outer WHERE and ORDER BY must be in the inner list.
        from = "(SELECT " + parts.columns + " FROM " + quotedTable + ")";
        parts.columns = "*";
    }
    return "SELECT " + parts.columns + " FROM " + from + " " + where + " " + order;
}

// Takes a finished row condition in place of filter fields and never wraps the table. With count
// set, the same select becomes the source of a row count.
std::string CSqlDialect::SortedChildSelect(const char* table, const CDataRecord* recordIn, int32_t excludedId,
                                           const std::string* rowsPiece, bool count) const {
    const CDataRecord& record = RecordOrEmpty(recordIn);
    const std::string quotedTable = QuoteIdentifier(table);
    const SortFields sort = ReadSortFields(&record, false);
    const ChildColumns parts = SortedColumns(*this, table, record, sort);
    const std::string key = QuoteIdentifier(RecordNameOfKind(&record, FieldRoleKey));

    std::string where;
    // Puts WHERE before the first condition and AND before later ones, so the order of the calls
    // does not matter for the syntax.
    const auto add = [&](const std::string& piece) {
        where += where.empty() ? "WHERE " : " AND ";
        where += piece;
    };
    const int32_t keyValue = RecordIntValueOfKind(&record, FieldRoleKey);
    if (keyValue > 0) {
        add(" " + key + "=" + std::to_string(keyValue) + " ");
    } else {
        const int32_t parent = RecordIntValueOfKind(&record, FieldRoleParentLink);
        if (parent > 0)
            add(" " + QuoteIdentifier(RecordNameOfKind(&record, FieldRoleParentLink)) + "=" +
                std::to_string(parent) + " ");
        const int32_t secondary = RecordIntValueOfKind(&record, FieldRoleSecondaryKey);
        if (secondary > 0)
            add(" " + QuoteIdentifier(RecordNameOfKind(&record, FieldRoleSecondaryKey)) + "=" +
                std::to_string(secondary) + " ");
    }
    // A row condition already limits the result, so the guard against reading the whole table
    // applies only without one.
    if (where.empty() && !rowsPiece && HasLinkFields(&record)) {
        // The rows of a parent that has no key yet: none, not the whole table.
        where = "WHERE 1=0 ";
    } else {
        if (excludedId != 0) add(key + "<>" + std::to_string(excludedId) + " ");
        if (rowsPiece) add(*rowsPiece);
        if (!parts.aggregates.empty()) add(parts.aggregates);
    }
    const std::string order = SortedOrderPart(*this, record, sort, key, parts.group);
    const std::string select = "SELECT " + parts.columns + " FROM " + quotedTable + " " + where + " " + order;
    // Counting over the complete select applies the same conditions as the plain form.
    if (count) return "SELECT Count(*) as " + QuoteIdentifier("TEMP_FIELD") + " From (" + select + ")";
    return select;
}

std::string CSqlDialect::BuildSortedChildSelectInListSql(const char* table, const CDataRecord* record,
                                                         int32_t excludedId, IDBDataObject* list,
                                                         int32_t firstItem, int32_t step, bool count) const {
    if (!list) return SortedChildSelect(table, record, excludedId, nullptr, count);
    const int32_t rows = list->GetCount();
    std::string keys;
    const auto take = [&](int32_t index) {
        // An item that the list does not return adds key 0, so the number of keys still equals the
        // number of positions visited.
        IDBDataObject* item = list->GetItem(index, false);
        AppendPiece(keys, std::to_string(item ? item->GetID() : 0), ",");
    };
    // Takes every step-th row: first item 2 and step 3 over 8 rows give 2, 5 and 8. A first item
    // of 0 or beyond the step, such as 4 with step 3, takes all rows instead.
    if (firstItem != 0 && step > 0 && firstItem <= step) {
        // The 64-bit counter keeps the last addition from overflowing when the step is large.
        for (int64_t i = firstItem; i <= rows; i += step) take(static_cast<int32_t>(i));
    } else {
        for (int32_t i = 1; i <= rows; ++i) take(i);
    }
    // The list's table name is used as a column name, so the selected table needs a link column
    // with that name.
    const std::string piece = QuoteIdentifier(list->GetTableName()) + " in (" + keys + ") ";
    return SortedChildSelect(table, record, excludedId, &piece, count);
}

std::string CSqlDialect::BuildSortedChildSelectOfRowSql(const char* table, const CDataRecord* record,
                                                        int32_t excludedId, IDBDataObject* row,
                                                        bool count) const {
    if (!row) return SortedChildSelect(table, record, excludedId, nullptr, count);
    // Same convention as for a list: a row with ID 12 of table Parent gives "[Parent] = 12" in
    // bracket quoting. The ID goes in as it is, even when 0.
    const std::string piece =
        QuoteIdentifier(row->GetTableName()) + " = " + std::to_string(row->GetID()) + " ";
    return SortedChildSelect(table, record, excludedId, &piece, count);
}

}  // namespace zem
