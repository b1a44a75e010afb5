// The data object tree: a generic in-memory tree over the database layer.
// Every table is reached through a list node (DBChildren) whose template
// record defines the table's columns; every row is a row node (CDataObject,
// kind 0) whose record holds the row's values. Nodes come into being lazily:
// a list knows its rows' keys before it creates any row object, and a row
// creates a child list only when it is first asked for it.
//
// Rows that exist only in memory carry a key below 1 (normally -1) until a
// save inserts them. Operations catch every exception of the layers below
// and report failure by a null, 0 or false result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zem/base/one_based_array.h"
#include "zem/db/data_record.h"
#include "zem/sql/data_object_view.h"

namespace zem {

class CDBDatabase;
class CDBRecordset;
class DBChildren;

enum DataObjectKind : uint8_t {
    DataObjectRow = 0,
    DataObjectList = 1,
};

class CDataObject : public IDBDataObject {
public:
    // A row node built from the template (its descriptors, shared, and a copy
    // of its values), as an entry of the owning list (null: free-standing).
    CDataObject(const CDataRecord* templateRecord, DBChildren* owningList);
    ~CDataObject() override;
    CDataObject(const CDataObject&) = delete;
    CDataObject& operator=(const CDataObject&) = delete;

    // ---- what the statement builders and the database layer read ----
    CDataRecord* GetHolderRecord() override { return record_; }
    std::string GetTableName() const override { return tableName_; }
    int32_t GetID() override;

    // ---- common to rows and lists ----
    uint8_t GetKind() const { return kind_; }
    bool IsList() const { return kind_ == DataObjectList; }
    CDataRecord* GetRecord() const { return record_; }
    CDBDatabase* GetDatabase() const { return database_; }
    // A list's parent row; a row's owning list.
    CDataObject* GetParent() const;
    void SetTableName(const std::string& name) { tableName_ = name; }
    // Nothing when db is the current database and not null. Recursively a list
    // passes it to its created rows, a row to the child lists it has created.
    // Null clears the pointer without closing anything.
    void SetDatabase(CDBDatabase* db, bool recursive);
    // The nearest node of that table name and kind, searching upward; a row
    // asked for a list also offers its child list of that name.
    CDataObject* FindByName(const char* name, uint8_t kind);
    void ClearChecks();
    int DeleteFromDatabase();
    void CloseDatabase();
    bool DropTable();

    // ---- row operations ----
    void SetID(int32_t id);
    void SetDeletionMark(bool mark) { markOrExcluded_ = mark ? 1 : 0; }
    bool GetDeletionMark() const { return kind_ == DataObjectRow && markOrExcluded_ != 0; }
    DBChildren* GetOwningList() const { return owningList_; }
    CDataObject* GetOwnerRow() const { return ownerRow_; }
    int GetIndexInParent();
    bool IsLastInParent();
    // The row's child list of a role 1 field: created (from the prototype) and,
    // unless doNotLoad, loaded on first access: rowsToLoad 0 reads the keys
    // only, n > 0 the first n rows with their values.
    DBChildren* GetChildList(int fieldIndex, int rowsToLoad = 0, bool doNotCreate = false,
                             bool doNotLoad = false);
    DBChildren* GetChildListByName(const char* name, int rowsToLoad = 0, bool doNotCreate = false,
                                   bool doNotLoad = false);
    DBChildren* CreateChildList(const CDataRecord* templateRecord, int32_t parentId, const char* tableName,
                                int32_t secondaryKey);
    CDataRecord* GetChildListTemplate(int fieldIndex);
    CDataObject* GetFirstChild(const char* name, bool doNotAdd);
    int CreateAllChildLists();
    // Memory only: drops loaded children so that the next access reads them
    // again. Index 0 removes the row itself from its list and frees it.
    void ReleaseChildList(int fieldIndex);
    void ReleaseChildListByName(const char* name);
    int QueryChildRowCount(int fieldIndex);
    int GetChildRowCount(int fieldIndex);
    int GetChildRowCountByName(const char* name);
    int GetChildCountField(const char* childTableName);
    int GetChildCountFieldByIndex(int fieldIndex);
    CDataObject* GetLinkedObject();
    void SetLink(CDataObject* row);
    DBChildren* GetKeyedChildList(int fieldIndex, int32_t secondaryKey, int rowsToLoad);
    DBChildren* GetKeyedChildListByName(const char* name, int32_t secondaryKey, int rowsToLoad);
    CDataObject* GetKeyedObject(int fieldIndex, int32_t secondaryKey);
    CDataObject* GetKeyedObjectByName(const char* name, int32_t secondaryKey);
    CDataObject* GetKeyedObjectFor(CDataObject* row);
    void ClearObjectChecks();
    bool FindKeyByText(const char* tableName, const char* fieldName, const char* text, int32_t* id);

    // Whether a project of the node's database names the device as device 1
    // or 2; nothing when the count cannot be read (a failed query is not 0).
    std::optional<bool> IsDeviceInUse(int32_t deviceId);
    static std::string DeviceInUseSql(int32_t deviceId);

    // True when the row, or a row below it in its created lists, has changes
    // that no save has stored yet (a modified record, a row not inserted yet).
    bool HasUnsavedChanges() const;

    // ---- export copy and labels ----
    // Copies this row, when it is checked or marked for export, into the
    // target row of the same table in another tree: its child lists that take
    // part first, then its data values, then a save of the target row without
    // recursion. The target keeps its own keys and parent links. False when an
    // insert, a copy or a save failed here or below; what was written stays.
    // On a list, the list copy below.
    bool CopyCheckedTo(CDataObject* target);
    // The one-line label of a list ("Projects (2 entries)") or a row (name,
    // serial number, description, press id), with the parent row's label in
    // parentheses when withParent is set and, unless noCounts, the entry count
    // of the row's first counted child list. Empty on an error.
    std::string GetDisplayName(bool noCounts, bool withParent);
    // A row's "Name", else the name caption and "_" with its position in its
    // list; "" for none.
    static std::string GetNameText(CDataObject* row);
    // A row's "Description", else the description caption, "_" and the local
    // time as "%d-%m-%Y %H:%M:%S"; "" for none.
    static std::string GetDescriptionText(CDataObject* row);
    // The same with every character other than 0-9, a-z, A-Z replaced by "_".
    static std::string GetSafeNameText(CDataObject* row);
    static std::string GetSafeDescriptionText(CDataObject* row);
    // A SESSIONS row: the first row of its "NOTES" list (not created when
    // missing) has a non-empty "Notes" text.
    bool HasNotes();

    // ---- reading and writing ----
    bool Load(bool loadChildren, int maxRows, bool keepLoadedRows, bool recursive);
    // False when a statement cannot be opened, a value cannot be bound or
    // written, or the new key of an insert cannot be read; the caller keeps
    // its transaction and reports.
    bool Save(bool recursive, bool writeRow);
    bool SaveAsNewRow(bool loadChildren);
    // Deletes the row's stored children and, with remove, the row itself
    // (inside a transaction of its own when none is open), then frees the row.
    int Delete(bool remove);

protected:
    explicit CDataObject(uint8_t kind);

    // A row's created child lists, keyed child lists and keyed objects.
    void FreeRowChildren();

    // Stores a node pointer into a field without touching the record's flags.
    void StoreObject(int fieldIndex, CRecordHolder* object);
    bool IsCreatedList(int fieldIndex) const;
    // Sets the key without marking the record changed (the key came from the database).
    void TakeNewKey(int32_t id);
    // Gives the row's created and keyed child lists, and their rows that have
    // not been stored, the row's new key as parent link.
    void PassKeyToChildren(int32_t id);
    // Delete with a success flag: false when a statement failed.
    bool DeleteRow(bool remove, int* result);
    bool DeleteChildren(bool* ok);
    bool WriteRow();
    bool LoadFromText();
    // Hands the pushed-back section line of another table to the row's child
    // list of that name: the sections it took, -1 when the row has no such list.
    int ImportChildSection(const std::string& childTable);
    // After a rolled-back delete: the created child lists read their keys again.
    void ReloadCreatedLists();

    uint8_t kind_;
    // A row: its position in its list when last asked for (checked before use),
    // and its place among the list's made rows by last use (bounded lists only).
    bool madeLinked_ = false;
    int32_t madeAt_ = 0;
    CDataObject* madeNewer_ = nullptr;
    CDataObject* madeOlder_ = nullptr;
    COneBasedArray<int> createdLists_;
    std::string tableName_;
    CDBDatabase* database_ = nullptr;
    CDataRecord* record_ = nullptr;
    // Row: the deletion mark (0/1); list: the excluded ID (0 = none).
    int32_t markOrExcluded_ = 0;
    DBChildren* owningList_ = nullptr;
    CDataObject* ownerRow_ = nullptr;
    // A row's record lives in the row itself (record_ points to it): one
    // allocation per row read, not two.
    std::optional<CDataRecord> rowRecord_;

    friend class DBChildren;
};

// One row of a list.
struct ChildEntry {
    CDataObject* object = nullptr;
    int32_t created = 0;
    int32_t id = 0;
};

// Called with the row, the user data and 0 for every row object that a load reads.
using DBLoadCallback = void (*)(CDataObject* row, int32_t userData, int32_t flag);

class DBChildren : public CDataObject {
public:
    // With a template: a child list (a copy of the template). Without one: a
    // record type, which builds its own template and owns the prototypes of
    // its child fields.
    DBChildren(CDataObject* parentRow, const CDataRecord* templateRecord);
    ~DBChildren() override;

    // Frees the list and everything that it owns.
    void Destroy() { delete this; }

    CDataObject* CreateItemObject(const CDataRecord* templateRecord, int32_t id, int32_t secondaryKey);
    int32_t GetCount() override { return entries_.GetCount(); }
    int GetCountByName(const char* name) { return entries_.GetCount(); }
    int GetCreatedCount() const;
    CDataObject* GetItem(int32_t index, bool doNotCreate = false) override;
    CDataObject* GetFirstItem(bool doNotAdd);
    CDataObject* GetItemByID(int32_t id);
    bool IsItemCreated(int index) const;
    ChildEntry* FindEntry(const CDataObject* row);
    bool ContainsItem(CDataObject* row);
    // A created row of that key as the last entry: its position, 0 when no row could be made.
    int AppendNewEntry(int32_t id);
    // A row that exists only in memory until the next Update inserts it.
    CDataObject* AddTempChild();
    void RemoveItem(int index);
    void RemoveAllItems();
    void ClearChecks();
    int32_t GetExcludedID() const { return markOrExcluded_; }
    void SetExcludedID(int32_t id) { markOrExcluded_ = id; }
    void SetLoadCallback(DBLoadCallback callback, int32_t userData) {
        loadCallback_ = callback;
        userData_ = userData;
    }
    CDataObject* GetParentRow() const { return parentRow_; }
    bool IsBuiltFromTemplate() const { return builtFromTemplate_; }
    // At most this many made rows stay in memory (0: no bound; a child list
    // takes its prototype's). Beyond it, the row asked for longest ago that
    // is stored and has nothing memory alone holds (no unsaved change, no
    // deletion mark, no check, no child list made) is let go and read again
    // when it is asked for; rows not stored yet and rows with unsaved changes
    // always stay. A load of every row reads only the keys of rows not made.
    // A row pointer stays good while fewer than the bound other rows of the
    // list are asked for.
    void SetMadeRowBound(int bound);
    int GetMadeRowBound() const { return madeRowBound_; }
    const ChildEntry& GetEntry(int index) const { return entries_.GetAt(index); }

    CDataObject* FindByTemplateValues(int firstField, int secondField, int matchNumber);
    CDataObject* FindByIntField(const char* fieldName, int32_t value, int matchNumber);
    CDataObject* FindByTwoIntFields(const char* name1, int32_t value1, const char* name2, int32_t value2);
    CDataObject* FindByTextField(const char* fieldName, const char* text);
    void ClearFilterFields(const char* name1, const char* name2 = nullptr, const char* name3 = nullptr);
    // This list when its table name matches, else the prototype of that table
    // found depth-first in the template's child-list fields.
    DBChildren* FindRecordType(const char* tableName);

    // True when an entry is not stored yet or a created row has unsaved changes.
    bool HasUnsavedRows() const;
    bool HasMarkedRows() const;

    // ---- reading ----
    // Keys only when readRows is false and maxRows 0; otherwise rows are
    // created and read, at most maxRows of them. Entries are matched to the
    // rows by key; rows not stored yet and rows with unsaved changes stay.
    bool Load(bool readRows, int maxRows, bool keepLoadedRows, bool recursive);
    // Visits every row in the list's order without keeping what it reads:
    // rows made are visited as they are; stored rows not made are read by
    // one query of the list's rows and each visited as a row object of its
    // own that is freed after the visit (one read of its own where the
    // query's order differs). visit(row) or visit(row, passing) returns false
    // to stop; passing tells a row made for the visit only, freed after it,
    // whose values and blobs the visitor may take, from a row of the list.
    // False when a row cannot be read or a visit stopped.
    using RowVisitor = bool (*)(CDataObject* row, bool passing, void* context);
    bool ForEachRow(RowVisitor visit, void* context);
    template <class Visit>
    bool ForEachRow(Visit&& visit) {
        return ForEachRow(
            [](CDataObject* row, bool passing, void* fn) {
                if constexpr (std::is_invocable_v<Visit&, CDataObject*, bool>)
                    return (*static_cast<std::remove_reference_t<Visit>*>(fn))(row, passing);
                else
                    return (*static_cast<std::remove_reference_t<Visit>*>(fn))(row);
            },
            &visit);
    }
    // Memory only: frees the rows made that are stored and have no unsaved
    // changes, keeping their entries; the next access reads them again.
    void ReleaseStoredRows();
    void ReloadModifiedRows();
    // The named columns of the list's stored rows, in one query in key order,
    // without making row objects: onRow(record) for each row with a record of
    // the key and those fields (the template's types), reused from row to
    // row. True with no rows for a parent not stored yet; false when a name is
    // not a column of the template, the list has no parent link, the database
    // cannot run the query (text files) or the read fails.
    using StoredRowReader = void (*)(const CDataRecord& record, void* context);
    bool ReadStoredColumns(const std::vector<const char*>& names, StoredRowReader onRow, void* context);
    template <class OnRow>
    bool ReadStoredColumns(const std::vector<const char*>& names, OnRow&& onRow) {
        return ReadStoredColumns(
            names, [](const CDataRecord& record, void* fn) { (*static_cast<OnRow*>(fn))(record); }, &onRow);
    }
    // One value per entry, in the list's order: read(record) of the row object
    // for rows made (changes not saved included), else of the stored row from
    // one ReadStoredColumns query; T() for a row the database no longer has.
    // Keys stored or removed past the list are read again first (rows in
    // memory stay). False, values untouched, when the query fails.
    template <class T, class Read>
    bool CollectColumnValues(const std::vector<const char*>& names, Read&& read, std::vector<T>* values) {
        std::vector<int32_t> keys;
        std::vector<T> stored;
        if (!ReadStoredColumns(names, [&](const CDataRecord& record) {
                keys.push_back(record.GetIntValueOfKind(FieldRoleKey));
                stored.push_back(read(record));
            }))
            return false;
        const std::vector<int> positions = MatchStoredKeys(keys);
        values->clear();
        values->reserve(positions.size());
        for (int i = 1; i <= entries_.GetCount(); ++i) {
            const ChildEntry& entry = entries_.GetAt(i);
            const int at = positions[static_cast<size_t>(i - 1)];
            if (entry.created && entry.object && entry.object->GetRecord())
                values->push_back(read(*entry.object->GetRecord()));
            else if (at >= 0)
                values->push_back(std::move(stored[static_cast<size_t>(at)]));
            else
                values->push_back(T());
        }
        return true;
    }
    void LoadSorted(bool createRows, const char* filterField, int32_t value);
    void LoadSortedFiltered(bool createRows, const char* name1, const char* text1,
                            const char* name2 = nullptr, const char* text2 = nullptr,
                            const char* name3 = nullptr, const char* text3 = nullptr);
    int QueryChildCount(int fieldIndex);
    int QueryTableRowCount();
    // (column, LIKE pattern) pairs; the same type as CDBDatabase::ColumnFilters.
    using ColumnFilters = std::vector<std::pair<std::string, std::string>>;
    // Rows of this list's parent matching every filter (column, LIKE pattern),
    // leaving out the row whose key is excludeKey (0: none). On SQLite the key
    // of a matching row goes to *matchKey when it is given.
    int QueryFilteredCount(const ColumnFilters& filters, int32_t excludeKey, int32_t* matchKey);
    // Values of a field in the child table's rows under this list's parent;
    // a slot without a value is empty.
    bool GetChildFieldTexts(const char* childTable, const char* fieldName,
                            std::vector<std::optional<std::string>>* texts, int* count);

    // Inserts a row into the target list for every row of this list that is
    // checked or marked for export and copies into it; nothing when the list
    // itself neither is checked nor marked. False when an insert or a copy failed.
    bool CopyCheckedTo(DBChildren* target);

    // ---- writing ----
    // Writes the created rows, inserts the new ones, deletes the marked ones
    // and descends. False when a statement fails; what was written stays.
    bool Update(bool recursive);
    CDataObject* AddNew();
    void AddNewRows(int count);
    int DeleteAll();
    // Deletes the rows of the child table of a child-list field whose link
    // names no row of this list's table, under any parent. 1 on success.
    int DeleteOrphans(int fieldIndex);
    int DeleteOrphansByName(const char* fieldName);
    void CopyRowsFrom(DBChildren* source);
    void CopyTempRowsFrom(DBChildren* source);

private:
    bool IsUnsavedParentList() const;
    // For each entry, the position of its key in keys (ascending, as
    // ReadStoredColumns gives them), -1 for none; when the entries' stored
    // keys and keys differ, the keys are read again first.
    std::vector<int> MatchStoredKeys(const std::vector<int32_t>& keys);
    bool DeleteAllRows(int* result);
    bool UpdateStatements(bool recursive);
    bool UpdateRecordset(bool recursive);
    bool UpdateTextExport(bool recursive);
    // After a new row's Update: its new key goes to the entry, the row and the
    // row's children. False when the database gave no key.
    bool TakeInsertedKey(ChildEntry& entry, CDBRecordset* rs, const char* keyName);
    // Deletes the marked rows among the first n entries, from the back. False
    // when a delete failed; the others are still deleted.
    bool DeleteMarkedRows(int n);
    // Sections of a text import for this list: rows of its table, each
    // followed by its children's sections. Returns the sections taken.
    int ImportSections();
    void LoadSortedBy(bool createRows, const int32_t* filter1, const int32_t* filter2, const int32_t* filter3,
                      bool wildcard);
    // Ids of new rows on engines that insert nothing (text file, no database).
    bool OfflineId(int32_t* id, bool advance);
    void CallLoadCallback(CDataObject* row);
    // Frees the created rows and empties the entries, except rows not stored
    // yet and rows with unsaved changes, which stay in their order.
    void DropEntriesKeepingUnsaved();
    // One row inserted with the template's parent link and secondary key; its new key.
    bool InsertLinkedRow(CDBRecordset* rs, bool linksOnly, int32_t* id);
    bool OpenLinkedInsert(CDBRecordset** rs, bool* linksOnly);

    // The position of a made row in entries_, 0 when it has none.
    int IndexOfMade(CDataObject* row);
    // The made rows of a bounded list by last use: row becomes the newest;
    // trimming lets go of the oldest that may go until the bound holds (never keep).
    void TouchMade(CDataObject* row, int index);
    void UnlinkMade(CDataObject* row);
    void LinkMadeRows();
    void TrimMadeRows(const CDataObject* keep);
    bool MayLetGo(const ChildEntry& entry) const;

    COneBasedArray<ChildEntry> entries_;
    int madeRowBound_ = 0;
    int madeCount_ = 0;
    CDataObject* madeNewest_ = nullptr;
    CDataObject* madeOldest_ = nullptr;
    bool builtFromTemplate_ = false;
    CDataObject* parentRow_ = nullptr;
    DBLoadCallback loadCallback_ = nullptr;
    int32_t userData_ = 0;

    friend class CDataObject;
};

// The node a field value points to, as a list; null for anything else.
DBChildren* AsList(CRecordHolder* holder);

// A field's value as a 32-bit integer (the hidden flags and ids); 0 for no
// record, no such field or a value that is not a number.
int32_t RecordInt(const CDataRecord* record, const char* name);

}  // namespace zem
