// Reading lists and rows from the database: the list SELECT merged into the
// entries by key, single rows, the auxiliary queries and counts, and the
// import of a tree from a text file.
#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/recordset.h"
#include "zem/model/data_object.h"

namespace zem {

using namespace vexo;

namespace {

// The text import acts on lines whose name equals this word; the value of such a line is the table
// that the values after it belong to.
constexpr const char* kSectionName = "NewObjectName";

}  // namespace

// ======================================================================
// Lists
// ======================================================================

bool DBChildren::Load(bool readRows, int maxRows, bool keepLoadedRows, bool recursive) {
    // A list without a database has nothing to read, which counts as success.
    if (!database_) return true;
    CDBRecordset* rs = nullptr;
    // The merged list is built here while entries_ stays as it was, so an exception during the
    // read leaves the old entries in place. It is declared outside the try block so that the
    // cleanup at the end can find the row objects made so far.
    std::vector<ChildEntry> next;
    std::vector<char> taken;
    try {
        if (database_->IsOpen() && !database_->IsTextFileOpen()) {
            // The rows of a parent that is not stored yet: none in the database.
            if (IsUnsavedParentList()) return true;
            // A load that wants no rows and sets no limit reads keys alone: Load(false, 0, ...)
            // makes no row objects, while Load(false, 1, ...) reads one full row.
            const bool keysOnly = !readRows && maxRows == 0;
            const std::string sql =
                database_->BuildObjectSelectSql(tableName_.c_str(), record_, GetExcludedID(), false, false,
                                                keysOnly, nullptr, nullptr, false);
            if (!database_->OpenRecordset(&rs, sql.c_str(), false, record_)) return false;
            const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);

            // Entries are matched to the rows by key, whatever order the rows come in.
            const int oldCount = entries_.GetCount();
            // Maps a stored key to its 1-based entry position. Ids below 1 belong to rows not
            // stored yet and cannot match a database row, so they are left out.
            std::unordered_map<int32_t, int> byId;
            for (int i = 1; i <= oldCount; ++i) {
                if (entries_.GetAt(i).id >= 1) byId.emplace(entries_.GetAt(i).id, i);
            }
            // One slot more than there are entries, so that the 1-based positions index it
            // directly; slot 0 stays unused.
            taken.assign(static_cast<size_t>(oldCount) + 1, 0);
            next.reserve(static_cast<size_t>(oldCount));

            bool ok = true;
            bool childFailed = false;
            int read = 0;
            std::deque<size_t> made;  // positions in next of the rows this load made
            while (!database_->IsEof(rs) && (maxRows == 0 || read < maxRows)) {
                const int32_t key = database_->GetKeyFieldValue(rs, keyName);
                ++read;
                // Starts as an entry with a key and no row object; if the key is already in the
                // list, the old entry with its object takes its place below.
                ChildEntry entry{nullptr, 0, key};
                bool loadedBefore = false;
                bool duplicate = false;
                if (const auto it = byId.find(key); it != byId.end()) {
                    // A second row with the key of an old entry is skipped: otherwise two entries
                    // would hold the same row object, and it would be freed twice.
                    if (taken[static_cast<size_t>(it->second)]) {
                        duplicate = true;
                    } else {
                        taken[static_cast<size_t>(it->second)] = 1;
                        entry = entries_.GetAt(it->second);
                        loadedBefore = entry.created != 0;
                    }
                }
                if (!duplicate) {
                    if (!keysOnly) {
                        if (!entry.created) {
                            entry.object = CreateItemObject(record_, key, 0);
                            entry.created = entry.object ? 1 : 0;
                        }
                        // A row object that was there before the load is read again unless
                        // keepLoadedRows is set; one made just now still has to be filled.
                        if (entry.object && !(loadedBefore && keepLoadedRows)) {
                            database_->ReadValues(rs, entry.object->record_, nullptr);
                            CallLoadCallback(entry.object);
                            // A child list that cannot be read fails the whole load;
                            // the other lists are still read.
                            if (recursive) {
                                // This loop sits inside the branch that reads the row, so the
                                // child lists of a row kept as it was are not visited.
                                for (int f = 1; f <= record_->GetFieldCount(); ++f) {
                                    const _datainfo* info = record_->GetFieldInfo(f);
                                    if (!info || info->role != FieldRoleChildList) continue;
                                    if (DBChildren* child = entry.object->GetChildList(f, 0, false, true))
                                        if (!child->Load(true, maxRows, keepLoadedRows, recursive))
                                            childFailed = true;
                                }
                            }
                        }
                    }
                    next.push_back(entry);
                    // A bounded list keeps the newest rows this load made: the
                    // oldest that has nothing of its own in memory goes.
                    if (madeRowBound_ > 0 && entry.object && !loadedBefore) {
                        // Positions are stored, not pointers, because next may move its elements
                        // as it grows. With a bound of 2, the third row made brings the size to 3,
                        // and the first one made is looked at: its object is freed and the entry
                        // keeps the key alone. The position is dropped even when the object has to
                        // stay, so rows with child lists or unsaved changes can exceed the bound.
                        made.push_back(next.size() - 1);
                        if (made.size() > static_cast<size_t>(madeRowBound_)) {
                            ChildEntry& oldest = next[made.front()];
                            made.pop_front();
                            if (oldest.object->createdLists_.GetCount() == 0 &&
                                !oldest.object->HasUnsavedChanges()) {
                                delete oldest.object;
                                oldest.object = nullptr;
                                oldest.created = 0;
                            }
                        }
                    }
                }
                // A failed move ends the read and clears ok, which below keeps every old entry
                // that was not reached.
                if (!database_->MoveNext(rs)) {
                    ok = false;
                    break;
                }
            }
            database_->CloseRecordset(&rs);

            // Entries whose rows did not come back are dropped, except rows not
            // stored yet and rows with unsaved changes; after a failed read
            // nothing is dropped.
            for (int i = 1; i <= oldCount; ++i) {
                // Taken entries are already in next. The others follow behind the database rows if
                // they are kept. Rows past maxRows count as not returned too, so a load with a
                // limit can shorten the list.
                if (taken[static_cast<size_t>(i)]) continue;
                const ChildEntry& entry = entries_.GetAt(i);
                if (!ok || entry.id < 1 ||
                    (entry.created && entry.object && entry.object->HasUnsavedChanges()))
                    next.push_back(entry);
                else if (entry.created)
                    delete entry.object;
            }
            // The recordset is closed and next holds each surviving row object, so the entries can
            // now be replaced in one go.
            entries_.RemoveAll();
            for (const ChildEntry& entry : next) entries_.Add(entry);
            LinkMadeRows();
            TrimMadeRows(nullptr);
            // A child list that failed makes the result false but, unlike a failed read of this
            // list, does not stop old entries from being dropped.
            return ok && !childFailed;
        }
        // On a text file the rows come from its current position; the result is true even if no
        // section was taken.
        if (database_->IsTextImport()) {
            ImportSections();
            return true;
        }
        return false;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    // Row objects made by the failed load that no entry holds.
    for (const ChildEntry& entry : next) {
        // next mixes objects copied from entries_ with objects made by this load. Only the latter
        // may be freed here, because entries_ is still in use and owns the former, so each object
        // is looked up there first.
        if (!entry.created || !entry.object) continue;
        bool held = false;
        for (int i = 1; i <= entries_.GetCount() && !held; ++i)
            held = entries_.GetAt(i).object == entry.object;
        if (!held) delete entry.object;
    }
    return false;
}

// Reads some data columns of the stored rows in key order, without making row objects or touching
// the entries. The record narrow is refilled for each row, so onRow must not count on its values
// after returning. A name that is not a data field gives false before anything is read; a failed
// move gives false after some rows have already been passed on.
bool DBChildren::ReadStoredColumns(const std::vector<const char*>& names, StoredRowReader onRow,
                                   void* context) {
    if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen() || !onRow) return false;
    const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
    const char* linkName = record_->GetFieldNameOfKind(FieldRoleParentLink);
    if (!keyName || !*keyName || !linkName || !*linkName) return false;
    // A parent that is not stored has no rows in the database: success without a call of onRow.
    if (IsUnsavedParentList()) return true;
    CDBRecordset* rs = nullptr;
    try {
        CDataRecord narrow;
        // The key comes first and the columns are parted by spaces: with a key ID and the names
        // Name and Size the text becomes "ID Name Size". The narrow record gets its fields in the
        // same order.
        std::string columns = keyName;
        if (!narrow.AddField(keyName, Variant::OfType(VT_INT, 0), 0, FieldRoleKey)) return false;
        for (const char* name : names) {
            const _datainfo* info = name ? record_->GetFieldInfoByName(name) : nullptr;
            if (!info || info->role != FieldRoleData) return false;
            if (!narrow.AddTypedField(info->name, info->vartype, static_cast<int>(info->size), FieldRoleData))
                return false;
            columns += std::string(" ") + info->name;
        }
        // An excluded id of 0 means that no row is left out; the key name is then passed as null.
        // The rows are ordered by key, the order in which MatchStoredKeys needs its keys.
        const int32_t excluded = GetExcludedID();
        const std::string sql =
            database_->BuildNamedColumnSelectSql(tableName_.c_str(), columns.c_str(), linkName,
                                                 record_->GetIntValueOfKind(FieldRoleParentLink),
                                                 excluded != 0 ? keyName : nullptr, excluded) +
            " ORDER BY " + database_->QuoteIdentifier(keyName);
        if (!database_->OpenRecordset(&rs, sql.c_str(), false, &narrow)) return false;
        bool ok = true;
        while (!database_->IsEof(rs)) {
            database_->ReadValues(rs, &narrow, nullptr);
            onRow(narrow, context);
            if (!database_->MoveNext(rs)) {
                ok = false;
                break;
            }
        }
        // Closed on the normal path and after a failed move alike; the close at the end of the
        // method serves the exceptions.
        database_->CloseRecordset(&rs);
        return ok;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    return false;
}

// Gives, for each entry, the position of its id in keys, or -1 if it has none. keys must be
// ascending, because the fallback is a binary search. Element i - 1 of the result belongs to entry
// i.
std::vector<int> DBChildren::MatchStoredKeys(const std::vector<int32_t>& keys) {
    std::vector<int> positions;
    for (int pass = 0; pass < 2; ++pass) {
        // Sized anew on each pass, because the reload between the passes can change the number of
        // entries.
        positions.assign(static_cast<size_t>(entries_.GetCount()), -1);
        // Entries in key order find their key next to the one before.
        size_t next = 0;
        size_t matched = 0;
        bool missing = false;
        for (int i = 1; i <= entries_.GetCount(); ++i) {
            const int32_t id = entries_.GetAt(i).id;
            // A row not stored yet keeps its -1 and does not count as missing, so it does not
            // cause a reload.
            if (id < 1) continue;
            size_t at = next;
            // With the same order on both sides the guess is right and no search is needed. For
            // ids 5, 3 and keys 3, 5 the guess fails twice: the search finds position 1 for id 5,
            // then position 0 for id 3.
            if (at >= keys.size() || keys[at] != id) {
                at = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), id) - keys.begin());
                if (at >= keys.size() || keys[at] != id) {
                    missing = true;
                    continue;
                }
            }
            positions[static_cast<size_t>(i - 1)] = static_cast<int>(at);
            next = at + 1;
            ++matched;
        }
        // The match is complete when no stored entry is missing and as many entries matched as
        // there are keys. Otherwise the keys are read once more, with loaded rows kept, and the
        // second pass stands whatever it finds.
        if (pass == 1 || (!missing && matched == keys.size())) break;
        Load(false, 0, true, false);
    }
    return positions;
}

// Calls visit for the entries in list order. Rows not in memory are taken from one running SELECT
// where possible, as temporary objects that do not enter the list. The second argument of visit is
// true for such a row, which is freed after the call, so its pointer must not be kept. A visit
// that returns false ends the walk and makes the result false.
bool DBChildren::ForEachRow(RowVisitor visit, void* context) {
    CDBRecordset* rs = nullptr;
    try {
        // The query is needed only if some entry has no row object yet; an unsaved parent has no
        // stored rows to stream.
        const bool stream = database_ && database_->IsOpen() && !database_->IsTextFileOpen() &&
                            !IsUnsavedParentList() && GetCreatedCount() < GetCount();
        const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
        if (stream) {
            const std::string sql = database_->BuildObjectSelectSql(
                tableName_.c_str(), record_, GetExcludedID(), false, false, false, nullptr, nullptr, false);
            // A query that cannot be opened is no failure here: with rs null, the rows come from
            // GetItem instead.
            if (!database_->OpenRecordset(&rs, sql.c_str(), false, record_)) rs = nullptr;
        }
        bool ok = true;
        for (int i = 1; ok && i <= entries_.GetCount(); ++i) {
            // A copy and not a reference, so that it stays usable if the visitor or GetItem
            // changes the entries.
            const ChildEntry entry = entries_.GetAt(i);
            if (entry.created) {
                ok = entry.object && visit(entry.object, false, context);
                continue;
            }
            // Both in key order: rows of the query without an entry are passed over.
            int32_t key = 0;
            // With entries 4, 9 and rows 4, 6, 9 the row 6 is passed over on the way to 9. A row
            // whose key is above the entry's id is left standing for a later entry, and the
            // present entry goes to GetItem.
            while (rs && !database_->IsEof(rs) &&
                   (key = database_->GetKeyFieldValue(rs, keyName)) < entry.id) {
                if (!database_->MoveNext(rs)) database_->CloseRecordset(&rs);
            }
            if (rs && !database_->IsEof(rs) && key == entry.id) {
                std::unique_ptr<CDataObject> row(CreateItemObject(record_, entry.id, 0));
                if (!row) return false;
                database_->ReadValues(rs, row->record_, nullptr);
                // The values are already in row, so the recordset can move on before the visit;
                // the next entry then starts at the following row. After a failed move the
                // recordset is closed and the rest comes from GetItem.
                if (!database_->MoveNext(rs)) database_->CloseRecordset(&rs);
                ok = visit(row.get(), true, context);
                continue;
            }
            // An entry the query did not deliver is fetched through the list itself, so the
            // visitor is told that the row is not temporary.
            CDataObject* row = GetItem(i, false);
            ok = row && visit(row, false, context);
        }
        if (rs) database_->CloseRecordset(&rs);
        return ok;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    return false;
}

// Frees the row objects that can be read from the database again, while the entries keep their
// keys, so the count and the positions do not change. Rows not stored yet and rows with unsaved
// changes stay, since memory holds their only copy. Pointers to the freed rows become invalid.
void DBChildren::ReleaseStoredRows() {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        ChildEntry& entry = entries_.GetAt(i);
        if (!entry.created || entry.id < 1 || !entry.object || entry.object->HasUnsavedChanges()) continue;
        delete entry.object;
        entry.object = nullptr;
        entry.created = 0;
    }
}

// Gives up the edits of modified rows by reading each of them from the database again; their child
// lists are not loaded.
void DBChildren::ReloadModifiedRows() {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        CDataObject* row = GetItem(i, false);
        if (!row || !row->record_->modified) continue;
        row->record_->modified = 0;
        row->Load(false, 0, false, false);
    }
}

// Loads the list in sorted order, filtered by one field if filterField is known. The value travels
// in the list's own record, and LoadSortedBy gets just the field's index. An unknown name gives
// index 0 and so an unfiltered load.
void DBChildren::LoadSorted(bool createRows, const char* filterField, int32_t value) {
    int32_t filter = 0;
    if (filterField) {
        filter = record_->FindField(filterField);
        if (filter) {
            try {
                record_->SetValueAt(filter, Variant(value), true);
            } catch (const std::exception&) {
            }
            // Placing a filter value is not an edit, so the record must not look modified
            // afterwards.
            record_->modified = 0;
        }
    }
    LoadSortedBy(createRows, filter ? &filter : nullptr, nullptr, nullptr, false);
}

// Works like LoadSorted with up to three text filters and the wildcard flag set. Null and unknown
// names are passed over, and a null text is taken as an empty one.
void DBChildren::LoadSortedFiltered(bool createRows, const char* name1, const char* text1, const char* name2,
                                    const char* text2, const char* name3, const char* text3) {
    int32_t filters[3] = {0, 0, 0};
    const char* names[3] = {name1, name2, name3};
    const char* texts[3] = {text1, text2, text3};
    for (int k = 0; k < 3; ++k) {
        if (!names[k]) continue;
        const int index = record_->FindField(names[k]);
        if (!index) continue;
        try {
            record_->SetValueAt(index, Variant(texts[k] ? texts[k] : ""), true);
            // Set only after the record has accepted the text, so a field that refuses it by
            // throwing takes no part in the filter.
            filters[k] = index;
        } catch (const std::exception&) {
        }
    }
    record_->modified = 0;
    LoadSortedBy(createRows, filters[0] ? &filters[0] : nullptr, filters[1] ? &filters[1] : nullptr,
                 filters[2] ? &filters[2] : nullptr, true);
}

// Rebuilds the list from a sorted query. The stored rows come first in the order of the query, and
// the entries kept from before follow. Without createRows the new entries hold a key and no row
// object. The filters are field indexes whose values stand in record_; null means no filter.
void DBChildren::LoadSortedBy(bool createRows, const int32_t* filter1, const int32_t* filter2,
                              const int32_t* filter3, bool wildcard) {
    // Done before the database is checked, so with a closed database or an unsaved parent the list
    // is left with the kept entries alone.
    DropEntriesKeepingUnsaved();
    if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return;
    if (IsUnsavedParentList()) return;
    CDBRecordset* rs = nullptr;
    try {
        const std::string sql = database_->BuildSortedChildSelectSql(
            tableName_.c_str(), record_, GetExcludedID(), filter1, filter2, filter3, wildcard);
        if (!database_->OpenRecordset(&rs, sql.c_str(), false, record_)) return;
        const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
        // The kept entries are set aside so that the rows of the query can go in front of them.
        COneBasedArray<ChildEntry> kept = entries_;
        entries_.RemoveAll();
        while (!database_->IsEof(rs)) {
            const int32_t key = database_->GetKeyFieldValue(rs, keyName);
            bool known = false;
            // A row that is already among the kept entries must not get a second entry. With 7
            // kept and a query giving 3, 7, 9 the list becomes 3, 9, 7.
            for (int i = 1; i <= kept.GetCount() && !known; ++i) known = kept.GetAt(i).id == key;
            if (!known) {
                CDataObject* row = createRows ? CreateItemObject(record_, key, 0) : nullptr;
                if (row) database_->ReadValues(rs, row->record_, nullptr);
                entries_.Add({row, row ? 1 : 0, key});
                if (row) CallLoadCallback(row);
            }
            if (!database_->MoveNext(rs)) break;
        }
        database_->CloseRecordset(&rs);
        for (int i = 1; i <= kept.GetCount(); ++i) entries_.Add(kept.GetAt(i));
        return;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
}

// Counts the stored rows in the child table of one field, linked to the key in this list's record,
// without loading them. 0 is also the answer for a closed database, a field that is no child list
// and an exception.
int DBChildren::QueryChildCount(int fieldIndex) {
    if (fieldIndex == 0 || !database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return 0;
    const _datainfo* info = record_->GetFieldInfo(fieldIndex);
    if (!info || info->role != FieldRoleChildList) return 0;
    try {
        const std::string sql =
            database_->BuildCountSql(info->name, tableName_.c_str(), record_->GetIntValueOfKind(FieldRoleKey),
                                     record_->GetFieldNameOfKind(FieldRoleKey), GetExcludedID());
        return database_->QueryCount(sql.c_str(), nullptr);
    } catch (const std::exception&) {
        DebugOutput("DBChildren::_count\n");
        return 0;
    }
}

// Counts this parent's rows that match the filters, with excludeKey passed on as the key to leave
// out. If matchKey is given, the key column is requested as well and QueryCount gets the pointer
// to fill.
int DBChildren::QueryFilteredCount(const ColumnFilters& filters, int32_t excludeKey, int32_t* matchKey) {
    if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return 0;
    try {
        const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
        const std::string sql = database_->BuildFilteredCountSql(
            tableName_.c_str(), record_->GetFieldNameOfKind(FieldRoleParentLink),
            record_->GetIntValueOfKind(FieldRoleParentLink), filters, keyName, excludeKey, keyName);
        std::string error;
        const int count = database_->QueryCount(sql.c_str(), &error, matchKey ? keyName : nullptr, matchKey);
        // A count of 0 is a valid answer, so the error text decides whether the query worked.
        if (error.empty()) return count;
    } catch (const std::exception&) {
    }
    DebugOutput("DBChildren::_count\n");
    return 0;
}

// No link column is passed, so the rows of all parents are counted and not just those of this
// list.
int DBChildren::QueryTableRowCount() {
    if (!database_ || !database_->IsOpen()) return 0;
    try {
        const std::string sql = database_->BuildCountSql(tableName_.c_str(), nullptr, 0, nullptr, 0);
        return database_->QueryCount(sql.c_str(), nullptr);
    } catch (const std::exception&) {
        return 0;
    }
}

// Reads one field of the child rows as texts. The count query sizes the result and the second
// query fills it; a slot without a value means that no text was stored for it. If the second query
// cannot be opened, the slots stay empty and the result is still true.
bool DBChildren::GetChildFieldTexts(const char* childTable, const char* fieldName,
                                    std::vector<std::optional<std::string>>* texts, int* count) {
    if (!childTable || !*childTable || !fieldName || !*fieldName || !texts || !count) return false;
    texts->clear();
    *count = 0;
    if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return true;
    CDBRecordset* rs = nullptr;
    try {
        const char* link = record_->GetFieldNameOfKind(FieldRoleParentLink);
        const int32_t linkValue = record_->GetIntValueOfKind(FieldRoleParentLink);
        const std::string countSql =
            database_->BuildChildCountSql(childTable, link, linkValue, fieldName, record_);
        const int n = database_->QueryCount(countSql.c_str(), nullptr);
        // A negative count is treated as 0, which keeps the conversion to an unsigned size in
        // range.
        texts->assign(static_cast<size_t>(n > 0 ? n : 0), std::nullopt);
        *count = static_cast<int>(texts->size());
        const std::string sql =
            database_->BuildChildSelectSql(childTable, link, linkValue, fieldName, record_);
        if (!database_->OpenRecordset(&rs, sql.c_str(), false, nullptr)) return true;
        bool seenText = false;
        // Bounded by the slots and by the recordset, because the two queries run one after the
        // other and may see different numbers of rows.
        for (size_t slot = 0; slot < texts->size() && !database_->IsEof(rs); ++slot) {
            const std::string text = database_->GetKeyFieldText(rs, fieldName, nullptr, 0);
            if (!text.empty()) seenText = true;
            // Empty texts are stored until the first text that is not empty; after it they leave
            // their slot without a value. The rows "", "a", "", "b" give "", "a", no value, "b".
            if (!text.empty() || !seenText) (*texts)[slot] = text;
            if (!database_->MoveNext(rs)) break;
        }
        database_->CloseRecordset(&rs);
        return true;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    return false;
}

// ======================================================================
// Rows
// ======================================================================

bool CDataObject::Load(bool loadChildren, int maxRows, bool keepLoadedRows, bool recursive) {
    // For a list the first argument takes on another meaning: it asks for the rows themselves, not
    // for child lists.
    if (IsList())
        return static_cast<DBChildren*>(this)->Load(loadChildren, maxRows, keepLoadedRows, recursive);
    if (!database_) return false;
    CDBRecordset* rs = nullptr;
    try {
        if (database_->IsOpen() && !database_->IsTextFileOpen()) {
            // A list's row that has not been stored exists only in memory: the
            // SELECT by parent link would read another row into it.
            if (GetID() < 1 && owningList_ && !ownerRow_) return false;
            const std::string sql = database_->BuildObjectSelectSql(tableName_.c_str(), record_, 0, false,
                                                                    false, false, nullptr, nullptr, false);
            if (!database_->OpenRecordset(&rs, sql.c_str(), false, record_)) return false;
            // No such row: the record keeps its values and the caller gets false, which
            // SaveAsNewRow takes as nothing to copy.
            if (database_->IsEof(rs)) {
                database_->CloseRecordset(&rs);
                return false;
            }
            database_->ReadValues(rs, record_, nullptr);
            // Closed before the child lists are loaded, since each of them opens a recordset of
            // its own.
            database_->CloseRecordset(&rs);
            bool childrenRead = true;
            if (loadChildren) {
                for (int f = 1; f <= record_->GetFieldCount(); ++f) {
                    const _datainfo* info = record_->GetFieldInfo(f);
                    if (!info || info->role != FieldRoleChildList) continue;
                    DBChildren* child = GetChildList(f, 0, false, true);
                    if (!child) continue;
                    // A bounded list whose rows made are kept reads its keys:
                    // its other rows are read when they are asked for.
                    const bool keys =
                        child->GetMadeRowBound() > 0 && keepLoadedRows && maxRows == 0 && !recursive;
                    // With keys set the call becomes Load(false, 0, true, false), which reads keys
                    // alone. Without recursive a failing list is passed over and the row still
                    // counts as loaded.
                    if (!child->Load(!keys, maxRows, keepLoadedRows, recursive) && recursive)
                        childrenRead = false;  // a recursive load reports a list it could not read
                }
            }
            return childrenRead;
        }
        // With a closed database or a text file being written nothing is read, and the result is
        // still true.
        if (database_->IsTextImport()) LoadFromText();
        return true;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    return false;
}

// ======================================================================
// Text import
// ======================================================================

int CDataObject::ImportChildSection(const std::string& childTable) {
    // The caller has already read the section line. It is put back so that the list that takes the
    // section meets it as its own first line. If no list takes it, it stays there for the
    // enclosing list to read, which is how an import climbs back up the tree.
    database_->UngetTextLine();
    const int index = record_->FindField(childTable.c_str());
    const _datainfo* info = record_->GetFieldInfo(index);
    if (!info || info->role != FieldRoleChildList) return -1;
    // A list that exists is continued, so its new rows are added behind those imported before.
    if (IsCreatedList(index)) {
        // The list's sections were interrupted by another child table: it takes the following ones too.
        DBChildren* list = AsList(record_->GetObjectAt(index));
        return list ? list->ImportSections() : -1;
    }
    DBChildren* list = GetChildList(index, 0, false, true);
    return list ? list->ImportSections() : -1;
}

// Fills this row from its own section and hands sections of other tables to its child lists. The
// result is true even if the file holds no section for this row.
bool CDataObject::LoadFromText() {
    std::string name, value;
    bool hasValue = false;
    while (database_->ReadTextLine(&name, &value, nullptr, '=', &hasValue)) {
        if (name != kSectionName) continue;
        if (value == tableName_) {
            database_->ReadValues(nullptr, record_, tableName_.c_str());
            continue;
        }
        // A child section that no list of this row takes ends the import here.
        if (ImportChildSection(value) <= 0) break;
    }
    return true;
}

// Makes one row for each section of this list's table until a section comes that neither the list
// nor its current row can take. Returns the number of sections used, nested ones included; 0 tells
// the caller that nothing was taken.
int DBChildren::ImportSections() {
    int sections = 0;
    CDataObject* current = nullptr;
    std::string name, value;
    bool hasValue = false;
    while (database_->ReadTextLine(&name, &value, nullptr, '=', &hasValue)) {
        if (name != kSectionName) continue;
        if (value == tableName_) {
            // The position serves as the key of an imported row: in an empty list the first row
            // gets 1, the second 2. The returned count is also the position of the new entry, and
            // 0 means that none was added.
            const int count = AppendNewEntry(entries_.GetCount() + 1);
            if (count == 0) break;
            CDataObject* row = entries_.GetAt(count).object;
            database_->ReadValues(nullptr, row->record_, tableName_.c_str());
            current = row;
            ++sections;
            CallLoadCallback(row);
            continue;
        }
        // Child sections ahead of the first row have no parent to go to and are skipped.
        if (!current) continue;
        // Another table: a child list of the current row takes it, or this list's import ends.
        const int taken = current->ImportChildSection(value);
        // ImportChildSection has put the line back, so the list one level up reads it next.
        if (taken <= 0) break;
        // A row with two child rows adds up to 3: one for the row, two from its list.
        sections += taken;
    }
    return sections;
}

}  // namespace zem
