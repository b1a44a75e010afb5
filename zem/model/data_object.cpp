// The row node and what rows and lists share: navigation, child lists,
// keyed children, counts and links.
#include "zem/model/data_object.h"

#include <cstring>
#include <exception>

#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/database.h"
#include "zem/model/row_fields.h"

namespace zem {

using vexo::Variant;

// A row is a CDataObject too, so the kind is tested before the static_cast. Null and rows both
// give null, and callers need to test only the result.
DBChildren* AsList(CRecordHolder* holder) {
    auto* node = dynamic_cast<CDataObject*>(holder);
    return node && node->IsList() ? static_cast<DBChildren*>(node) : nullptr;
}

// 0 stands for a field without an integer value as well as for a stored 0.
int32_t RecordInt(const CDataRecord* record, const char* name) {
    return rowfield::Int(record, name).value_or(0);
}

namespace {

bool IsRole(const CDataRecord* record, int index, int role) {
    const _datainfo* info = record ? record->GetFieldInfo(index) : nullptr;
    return info && info->role == role;
}

// Ends a list through Destroy(); a holder that is no list, null included, is left alone.
void FreeList(CRecordHolder* holder) {
    if (DBChildren* list = AsList(holder)) list->Destroy();
}

}  // namespace

// ======================================================================
// Construction and destruction
// ======================================================================

CDataObject::CDataObject(uint8_t kind) : kind_(kind), record_(new CDataRecord) {}

// The record of such a row is held in rowRecord_, and record_ only points at it. The other
// constructor allocates its record with new, and the destructor tells the two apart by the
// address.
CDataObject::CDataObject(const CDataRecord* templateRecord, DBChildren* owningList)
    : kind_(DataObjectRow), owningList_(owningList) {
    record_ = &rowRecord_.emplace(templateRecord);
}

// The order matters: the row first leaves its owning list, then frees its children, which are
// reached through the record, then the record itself, and last the database.
CDataObject::~CDataObject() {
    if (kind_ == DataObjectRow && owningList_) owningList_->UnlinkMade(this);
    if (kind_ == DataObjectRow) FreeRowChildren();
    // A record held in rowRecord_ is reset in place, since delete may only get what new returned.
    if (rowRecord_ && record_ == &*rowRecord_)
        rowRecord_.reset();
    else
        delete record_;
    record_ = nullptr;
    // A row without an owning list owns the database and closes it. This comes last because the
    // child lists were given the same pointer.
    if (kind_ == DataObjectRow && !owningList_ && database_) CloseDatabase();
}

// Frees what this row made: created lists, keyed lists and keyed objects. Child-list fields that
// are not in createdLists_ still hold a prototype that the row did not make, so they are left
// alone. Unlike ReleaseChildList, it puts no prototype back into the fields, which suits a record
// that is about to go.
void CDataObject::FreeRowChildren() {
    if (!record_) return;
    // The destructor calls this, and an exception leaving a destructor would end the program.
    // After one is caught here, the remaining children are not visited.
    try {
        for (int i = 1; i <= createdLists_.GetCount(); ++i) {
            const int index = createdLists_.GetAt(i);
            FreeList(record_->GetObjectAt(index));
        }
        createdLists_.RemoveAll();
        if (COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists()) {
            for (int g = 1; g <= groups->GetCount(); ++g) {
                COneBasedArray<KeyedListItem>* items = groups->GetAt(g).items;
                if (!items) continue;
                for (int k = 1; k <= items->GetCount(); ++k) FreeList(items->GetAt(k).list);
                items->RemoveAll();
            }
        }
        if (COneBasedArray<KeyedObjectEntry>* objects = record_->GetKeyedObjects()) {
            for (int k = 1; k <= objects->GetCount(); ++k)
                delete dynamic_cast<CDataObject*>(objects->GetAt(k).object);
            objects->RemoveAll();
        }
    } catch (const std::exception&) {
    }
}

// ======================================================================
// Common operations
// ======================================================================

int32_t CDataObject::GetID() {
    // 0 also stands for a missing record and for a key that could not be read. Other methods treat
    // an ID below 1 as a row that is not stored yet.
    try {
        return record_ ? record_->GetIntValueOfKind(FieldRoleKey) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Rows and lists alternate on the way up: the parent of a row is its owning list, the parent of a
// list is its parent row. FindByName climbs this chain until it gets null.
CDataObject* CDataObject::GetParent() const {
    if (IsList()) return static_cast<const DBChildren*>(this)->parentRow_;
    return owningList_;
}

void CDataObject::SetDatabase(CDBDatabase* db, bool recursive) {
    // Setting the same database again ends here even with recursive, so the children are not
    // visited. Null does not end here, so taking the database away still goes down to the
    // children.
    if (db && db == database_) return;
    database_ = db;
    if (!recursive) return;
    if (IsList()) {
        auto* list = static_cast<DBChildren*>(this);
        for (int i = 1; i <= list->entries_.GetCount(); ++i) {
            const ChildEntry& entry = list->entries_.GetAt(i);
            // Entries whose row object has not been made have nothing to set.
            if (entry.created && entry.object) entry.object->SetDatabase(db, true);
        }
        return;
    }
    for (int i = 1; i <= createdLists_.GetCount(); ++i) {
        const int index = createdLists_.GetAt(i);
        if (!IsRole(record_, index, FieldRoleChildList)) continue;
        if (DBChildren* list = AsList(record_->GetObjectAt(index))) list->SetDatabase(db, true);
    }
}

// Climbs from this node to the top and returns the first node of that name and kind. When a list
// is wanted, each row on the way is also asked for a child-list field of that name.
CDataObject* CDataObject::FindByName(const char* name, uint8_t kind) {
    if (!name) return nullptr;
    try {
        for (CDataObject* node = this; node; node = node->GetParent()) {
            if (node->tableName_ == name && node->kind_ == kind) return node;
            if (!node->IsList() && kind == DataObjectList) {
                const int index = node->record_->FindField(name);
                if (index && (IsRole(node->record_, index, FieldRoleChildList) ||
                              IsRole(node->record_, index, FieldRoleKeyedChildList))) {
                    // Creates and loads the list if the row has not made it yet, so a search by
                    // name can read the database and add to the row.
                    if (DBChildren* list = node->GetChildList(index, 0, false, false)) return list;
                }
            }
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

void CDataObject::ClearChecks() {
    if (IsList())
        static_cast<DBChildren*>(this)->ClearChecks();
    else
        ClearObjectChecks();
}

int CDataObject::DeleteFromDatabase() {
    if (IsList()) return static_cast<DBChildren*>(this)->DeleteAll();
    return Delete(true);
}

void CDataObject::CloseDatabase() {
    if (!database_) return;
    // The member is cleared before Close(), so a second call finds null and the database is not
    // deleted twice. An exception from Close() is swallowed and the delete still happens. Other
    // nodes holding the same pointer must not use it afterwards.
    CDBDatabase* db = database_;
    database_ = nullptr;
    try {
        db->Close();
    } catch (const std::exception&) {
    }
    delete db;
}

bool CDataObject::DropTable() {
    if (!database_) return false;
    try {
        return database_->DropTable(tableName_.c_str(), nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

// ======================================================================
// Rows
// ======================================================================

void CDataObject::SetID(int32_t id) {
    try {
        const int index = record_->GetIndexOfKind(FieldRoleKey);
        if (index) record_->SetValueAt(index, Variant(id), true);
    } catch (const std::exception&) {
    }
}

// Sets the key and then puts both flags back as they were, so that taking a key does not change
// what HasUnsavedChanges reports for the row's own record.
void CDataObject::TakeNewKey(int32_t id) {
    const uint8_t modified = record_->modified;
    const uint8_t written = record_->written;
    SetID(id);
    record_->modified = modified;
    record_->written = written;
}

// Keeps the flags for the same reason as TakeNewKey: making or releasing a child list is no edit
// of the row.
void CDataObject::StoreObject(int fieldIndex, CRecordHolder* object) {
    const uint8_t modified = record_->modified;
    const uint8_t written = record_->written;
    record_->SetObjectAt(fieldIndex, object, true);
    record_->modified = modified;
    record_->written = written;
}

// Tells a list that this row made from the prototype that the same field holds before that.
// GetChildList and the freeing code depend on the difference.
bool CDataObject::IsCreatedList(int fieldIndex) const {
    for (int i = 1; i <= createdLists_.GetCount(); ++i) {
        if (createdLists_.GetAt(i) == fieldIndex) return true;
    }
    return false;
}

int CDataObject::GetIndexInParent() { return owningList_ ? owningList_->IndexOfMade(this) : 0; }

bool CDataObject::IsLastInParent() { return owningList_ && GetIndexInParent() == owningList_->GetCount(); }

// On the first call the field holds a prototype, whose record serves as the template for a new
// list linked to this row's ID. The new list then replaces the prototype in the field, and the
// index goes into createdLists_. Later calls return that list, even with doNotCreate. Null comes
// back for a list node, a field of another role or an exception.
DBChildren* CDataObject::GetChildList(int fieldIndex, int rowsToLoad, bool doNotCreate, bool doNotLoad) {
    if (IsList() || fieldIndex == 0 || !IsRole(record_, fieldIndex, FieldRoleChildList)) return nullptr;
    try {
        if (IsCreatedList(fieldIndex)) {
            DBChildren* list = AsList(record_->GetObjectAt(fieldIndex));
            // A list that exists already goes through Load again only if ownerRow_ is set;
            // doNotLoad is not asked here, it counts only for a new list.
            if (list && ownerRow_) list->Load(false, rowsToLoad, false, false);
            return list;
        }
        if (doNotCreate) return nullptr;
        DBChildren* prototype = AsList(record_->GetObjectAt(fieldIndex));
        if (!prototype) return nullptr;
        DBChildren* list =
            CreateChildList(prototype->record_, GetID(), record_->GetFieldInfo(fieldIndex)->name, 0);
        if (!list) return nullptr;
        list->SetMadeRowBound(prototype->GetMadeRowBound());
        // The list is stored and noted before Load, so if Load throws, the caller gets null but
        // the row still owns the list and frees it later.
        StoreObject(fieldIndex, list);
        createdLists_.Add(fieldIndex);
        if (!doNotLoad) list->Load(false, rowsToLoad, false, false);
        return list;
    } catch (const std::exception&) {
        return nullptr;
    }
}

DBChildren* CDataObject::GetChildListByName(const char* name, int rowsToLoad, bool doNotCreate,
                                            bool doNotLoad) {
    if (IsList() || !name) return nullptr;
    return GetChildList(record_->FindField(name), rowsToLoad, doNotCreate, doNotLoad);
}

// Builds a list below this row without attaching it; the caller has to store the result, or nobody
// frees it. The parent's ID and the secondary key go into the list's own record, each only if the
// template has a field of that role.
DBChildren* CDataObject::CreateChildList(const CDataRecord* templateRecord, int32_t parentId,
                                         const char* tableName, int32_t secondaryKey) {
    DBChildren* list = nullptr;
    try {
        list = new DBChildren(this, templateRecord);
        list->SetDatabase(database_, false);
        list->SetTableName(tableName ? tableName : "");
        CDataRecord* record = list->record_;
        if (const int link = record->GetIndexOfKind(FieldRoleParentLink))
            record->SetValueAt(link, Variant(parentId), true);
        if (const int secondary = record->GetIndexOfKind(FieldRoleSecondaryKey))
            record->SetValueAt(secondary, Variant(secondaryKey), true);
        // The two links were just set by the program, so the list's record starts as unmodified.
        record->modified = 0;
        return list;
    } catch (const std::exception&) {
        // Reached when a step threw. If the constructor itself threw, list is still null and the
        // delete does nothing.
        delete list;
        return nullptr;
    }
}

// Gives the record of whichever list the field holds: the prototype's before the row has made its
// own list, that list's afterwards. It creates no list itself.
CDataRecord* CDataObject::GetChildListTemplate(int fieldIndex) {
    if (IsList() || !IsRole(record_, fieldIndex, FieldRoleChildList)) return nullptr;
    DBChildren* list = AsList(record_->GetObjectAt(fieldIndex));
    if (!list) return nullptr;
    if (IsCreatedList(fieldIndex) && ownerRow_) list->Load(false, 0, false, false);
    return list->record_;
}

// Creates the named list if needed and returns its row 1. If there is no such row, a new one is
// added, so a caller that only wants to look has to pass doNotAdd.
CDataObject* CDataObject::GetFirstChild(const char* name, bool doNotAdd) {
    DBChildren* list = GetChildListByName(name, 0, false, false);
    if (!list) return nullptr;
    if (CDataObject* row = list->GetItem(1, false)) return row;
    return doNotAdd ? nullptr : list->AddNew();
}

// The result is the number of fields in the record, not the number of lists made.
int CDataObject::CreateAllChildLists() {
    if (IsList()) return 0;
    const int count = record_->GetFieldCount();
    for (int i = 1; i <= count; ++i) {
        if (IsRole(record_, i, FieldRoleChildList)) GetChildList(i, 0, false, false);
    }
    return count;
}

void CDataObject::ReleaseChildList(int fieldIndex) {
    if (IsList()) return;
    try {
        if (fieldIndex == 0) {
            // Index 0 means the row itself. RemoveItem deletes this object, so no member may be
            // touched after it, and the function returns at once; the caller's pointer is dead
            // too.
            if (owningList_) {
                const int position = GetIndexInParent();
                if (position > 0) owningList_->RemoveItem(position);  // frees this row
            }
            return;
        }
        if (IsCreatedList(fieldIndex)) {
            // The row's child count, read with the row, stays that of the list.
            const _datainfo* info = record_->GetFieldInfo(fieldIndex);
            // A list field CURVES has its count in CURVES_Count, if the record has such a field.
            // The count has to be taken before FreeList ends the list.
            const int countField =
                info ? record_->FindField((std::string(info->name) + "_Count").c_str()) : 0;
            if (DBChildren* list = AsList(record_->GetObjectAt(fieldIndex)); list && countField)
                record_->SetValueAt(countField, Variant(list->GetCount()), true);
            FreeList(record_->GetObjectAt(fieldIndex));
            // Runs backwards so that a removal does not shift the positions still to be visited.
            for (int i = createdLists_.GetCount(); i >= 1; --i) {
                if (createdLists_.GetAt(i) == fieldIndex) createdLists_.RemoveAt(static_cast<unsigned>(i));
            }
            // The prototype comes back from the owning list's record, so a later GetChildList can
            // make the list anew. Without an owning list the field is set to null, and there is no
            // prototype to make one from.
            CRecordHolder* prototype = nullptr;
            if (owningList_) prototype = owningList_->record_->GetObjectAt(fieldIndex);
            StoreObject(fieldIndex, prototype);
            return;
        }
        // The field holds no created list, so its keyed children are freed instead: every list and
        // every object of this field, whatever the secondary key. Groups of other fields stay.
        if (COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists()) {
            for (int g = 1; g <= groups->GetCount(); ++g) {
                KeyedListEntry& group = groups->GetAt(g);
                if (group.fieldIndex != fieldIndex || !group.items) continue;
                for (int k = 1; k <= group.items->GetCount(); ++k) FreeList(group.items->GetAt(k).list);
                group.items->RemoveAll();
            }
        }
        if (COneBasedArray<KeyedObjectEntry>* objects = record_->GetKeyedObjects()) {
            for (int k = objects->GetCount(); k >= 1; --k) {
                if (objects->GetAt(k).fieldIndex != fieldIndex) continue;
                delete dynamic_cast<CDataObject*>(objects->GetAt(k).object);
                objects->RemoveAt(static_cast<unsigned>(k));
            }
        }
    } catch (const std::exception&) {
    }
}

void CDataObject::ReleaseChildListByName(const char* name) {
    if (!IsList() && name) ReleaseChildList(record_->FindField(name));
}

// Counts the stored rows with a query and loads none of them. The answer is 0 without an open
// database, and also while a text file is open.
int CDataObject::QueryChildRowCount(int fieldIndex) {
    if (IsList() || fieldIndex == 0 || !database_ || !database_->IsOpen() || database_->IsTextFileOpen())
        return 0;
    if (!IsRole(record_, fieldIndex, FieldRoleChildList)) return 0;
    const int32_t id = GetID();
    if (id < 1) return 0;  // a row not stored yet has no stored children
    DBChildren* list = AsList(record_->GetObjectAt(fieldIndex));
    // The field's list or prototype may name one ID to exclude, which goes into the count query; 0
    // is passed when there is no list.
    const int32_t excluded = list ? list->GetExcludedID() : 0;
    const std::string sql =
        database_->BuildCountSql(record_->GetFieldInfo(fieldIndex)->name, tableName_.c_str(), id,
                                 record_->GetFieldNameOfKind(FieldRoleKey), excluded);
    return database_->QueryCount(sql.c_str(), nullptr);
}

// Turns an exception into 0, so 0 can mean a failed query as well as no rows.
int CDataObject::GetChildRowCount(int fieldIndex) {
    try {
        return QueryChildRowCount(fieldIndex);
    } catch (const std::exception&) {
        return 0;
    }
}

int CDataObject::GetChildRowCountByName(const char* name) {
    if (IsList() || !name) return 0;
    return GetChildRowCount(record_->FindField(name));
}

// Reads the count kept in the row's own field, without a query, so it can differ from
// GetChildRowCount, which asks the database. A missing field or a value that is no number gives 0.
int CDataObject::GetChildCountField(const char* childTableName) {
    if (!childTableName) return 0;
    try {
        const std::string name = std::string(childTableName) + "_Count";
        const int index = record_->FindField(name.c_str());
        if (!index) return 0;
        Variant value = record_->GetValueAt(index);
        if (value.ChangeType(vexo::VT_I4) < 0) return 0;
        return value.lVal;
    } catch (const std::exception&) {
        return 0;
    }
}

int CDataObject::GetChildCountFieldByIndex(int fieldIndex) {
    const _datainfo* info = record_->GetFieldInfo(fieldIndex);
    return info ? GetChildCountField(info->name) : 0;
}

// The name of the link field is also the name of the list to search, and its value is the ID of
// the row in that list. FindByName looks for the list from this row upwards, so it has to hang on
// this row or on one above it.
CDataObject* CDataObject::GetLinkedObject() {
    try {
        const int index = record_->GetIndexOfKind(FieldRoleLink);
        const _datainfo* info = record_->GetFieldInfo(index);
        if (!info) return nullptr;
        auto* list = static_cast<DBChildren*>(FindByName(info->name, DataObjectList));
        if (!list) return nullptr;
        Variant value = record_->GetValueAt(index);
        if (value.ChangeType(vexo::VT_I4) < 0) return nullptr;
        return list->GetItemByID(value.lVal);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Copies only the ID, so a later change of the other row's key does not reach this link.
void CDataObject::SetLink(CDataObject* row) {
    if (!row) return;
    try {
        const int index = record_->GetIndexOfKind(FieldRoleLink);
        if (index) record_->SetValueAt(index, Variant(row->GetID()), false);
    } catch (const std::exception&) {
    }
}

// Keeps one list for each secondary key in the record's group for the field. A known key returns
// its list after another Load; a new key gets a list made from the prototype. The prototype stays
// in the field here, because the lists live in the group, and createdLists_ is not touched.
DBChildren* CDataObject::GetKeyedChildList(int fieldIndex, int32_t secondaryKey, int rowsToLoad) {
    if (IsList() || fieldIndex == 0) return nullptr;
    if (!IsRole(record_, fieldIndex, FieldRoleKeyedChildList) &&
        !IsRole(record_, fieldIndex, FieldRoleKeyedObject))
        return nullptr;
    try {
        COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists();
        COneBasedArray<KeyedListItem>* items = nullptr;
        for (int g = 1; groups && g <= groups->GetCount(); ++g) {
            if (groups->GetAt(g).fieldIndex == fieldIndex) items = groups->GetAt(g).items;
        }
        // The record must already have a group for the field; none is made here.
        if (!items) return nullptr;
        for (int k = 1; k <= items->GetCount(); ++k) {
            if (items->GetAt(k).key != secondaryKey) continue;
            DBChildren* list = AsList(items->GetAt(k).list);
            if (list) list->Load(false, rowsToLoad, false, false);
            return list;
        }
        DBChildren* prototype = AsList(record_->GetObjectAt(fieldIndex));
        if (!prototype) return nullptr;
        DBChildren* list = CreateChildList(prototype->record_, GetID(),
                                           record_->GetFieldInfo(fieldIndex)->name, secondaryKey);
        if (!list) return nullptr;
        list->SetMadeRowBound(prototype->GetMadeRowBound());
        // Joins the group before Load, so the row owns the list even if Load throws.
        items->Add({secondaryKey, list});
        list->Load(false, rowsToLoad, false, false);
        return list;
    } catch (const std::exception&) {
        return nullptr;
    }
}

DBChildren* CDataObject::GetKeyedChildListByName(const char* name, int32_t secondaryKey, int rowsToLoad) {
    if (IsList() || !name) return nullptr;
    return GetKeyedChildList(record_->FindField(name), secondaryKey, rowsToLoad);
}

// Returns the object kept for this field and key, or makes one, saves it as a new row and keeps
// it. The row owns these objects: FreeRowChildren and ReleaseChildList delete them.
CDataObject* CDataObject::GetKeyedObject(int fieldIndex, int32_t secondaryKey) {
    if (IsList() || fieldIndex == 0 || !IsRole(record_, fieldIndex, FieldRoleKeyedObject)) return nullptr;
    try {
        COneBasedArray<KeyedObjectEntry>* objects = record_->GetKeyedObjects();
        if (!objects) return nullptr;
        for (int k = 1; k <= objects->GetCount(); ++k) {
            const KeyedObjectEntry& entry = objects->GetAt(k);
            if (entry.fieldIndex == fieldIndex && entry.key == secondaryKey && entry.object)
                return dynamic_cast<CDataObject*>(entry.object);
        }
        // The list of secondary key 0 serves only to make the object: its record is the template,
        // while the key asked for goes to the object itself.
        DBChildren* list = GetKeyedChildList(fieldIndex, 0, 1);
        if (!list) return nullptr;
        CDataObject* object = list->CreateItemObject(list->record_, GetID(), secondaryKey);
        if (!object) return nullptr;
        object->ownerRow_ = this;
        object->SaveAsNewRow(false);
        objects->Add({fieldIndex, secondaryKey, object});
        return object;
    } catch (const std::exception&) {
        return nullptr;
    }
}

CDataObject* CDataObject::GetKeyedObjectByName(const char* name, int32_t secondaryKey) {
    if (IsList() || !name) return nullptr;
    return GetKeyedObject(record_->FindField(name), secondaryKey);
}

// The other row's table name selects the field and its ID the secondary key: a row with ID 7 of
// table CURVES leads to the object with key 7 in this row's CURVES field.
CDataObject* CDataObject::GetKeyedObjectFor(CDataObject* row) {
    if (!row) return nullptr;
    return GetKeyedObjectByName(row->tableName_.c_str(), row->GetID());
}

// Clears the mark of this row, if the record has that field, and goes down through the created
// lists, keyed lists and keyed objects. It visits only children that exist and makes none for the
// purpose.
void CDataObject::ClearObjectChecks() {
    if (IsList()) return;
    try {
        if (record_->HasField("$$Checked")) record_->SetValue("$$Checked", Variant::Bool(false), true);
        for (int i = 1; i <= createdLists_.GetCount(); ++i) {
            if (DBChildren* list = AsList(record_->GetObjectAt(createdLists_.GetAt(i)))) list->ClearChecks();
        }
        if (COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists()) {
            for (int g = 1; g <= groups->GetCount(); ++g) {
                COneBasedArray<KeyedListItem>* items = groups->GetAt(g).items;
                for (int k = 1; items && k <= items->GetCount(); ++k) {
                    if (DBChildren* list = AsList(items->GetAt(k).list)) list->ClearChecks();
                }
            }
        }
        if (COneBasedArray<KeyedObjectEntry>* objects = record_->GetKeyedObjects()) {
            for (int k = 1; k <= objects->GetCount(); ++k) {
                if (auto* object = dynamic_cast<CDataObject*>(objects->GetAt(k).object))
                    object->ClearObjectChecks();
            }
        }
    } catch (const std::exception&) {
    }
}

// Finds the key of a row in a table that need not be this row's own. The result goes to *id only
// on success, so the caller's value survives a miss or an exception.
bool CDataObject::FindKeyByText(const char* tableName, const char* fieldName, const char* text, int32_t* id) {
    if (!tableName || !*tableName || !fieldName || !*fieldName || !id || !database_ || !database_->IsOpen() ||
        database_->IsTextFileOpen())
        return false;
    try {
        // The key column is named as in this row's record, also for the other table; "ID" is used
        // when the record has no key name.
        const char* key = record_->GetFieldNameOfKind(FieldRoleKey);
        if (!key || !*key) key = "ID";
        const CDBDatabase::ColumnFilters filters{{fieldName, text ? text : ""}};
        const std::string sql =
            database_->BuildFilteredSelectSql(tableName, key, nullptr, 0, filters, nullptr, 0);
        bool found = false;
        int32_t value = 0;
        if (!database_->QueryLong(sql.c_str(), nullptr, key, &value, &found) || !found) return false;
        *id = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True at the first unsaved change found in the row, its created lists, its keyed lists or its
// keyed objects. CCurveStore::Write relies on it to skip the save of a session without changes, so
// a new kind of child has to be added here too.
bool CDataObject::HasUnsavedChanges() const {
    if (!record_) return false;
    // A record that is modified and already written no longer counts as unsaved.
    if (record_->modified && !record_->written) return true;
    for (int i = 1; i <= createdLists_.GetCount(); ++i) {
        if (DBChildren* list = AsList(record_->GetObjectAt(createdLists_.GetAt(i)))) {
            if (list->HasUnsavedRows()) return true;
        }
    }
    if (COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists()) {
        for (int g = 1; g <= groups->GetCount(); ++g) {
            COneBasedArray<KeyedListItem>* items = groups->GetAt(g).items;
            for (int k = 1; items && k <= items->GetCount(); ++k) {
                if (DBChildren* list = AsList(items->GetAt(k).list); list && list->HasUnsavedRows())
                    return true;
            }
        }
    }
    if (COneBasedArray<KeyedObjectEntry>* objects = record_->GetKeyedObjects()) {
        for (int k = 1; k <= objects->GetCount(); ++k) {
            auto* object = dynamic_cast<CDataObject*>(objects->GetAt(k).object);
            if (object && object->HasUnsavedChanges()) return true;
        }
    }
    return false;
}

// Children made before their parent was stored carry a parent link below 1, and this gives them
// the parent's key. With id 12, a list link of 0 becomes 12 and so does that of an unsaved row
// with link 0, while a link of 5 stays 5.
void CDataObject::PassKeyToChildren(int32_t id) {
    const auto pass = [id](DBChildren* list) {
        if (!list) return;
        CDataRecord* record = list->record_;
        const int link = record->GetIndexOfKind(FieldRoleParentLink);
        if (!link) return;
        // The list's own record gets the key as well as the rows below.
        if (record->GetIntValueOfKind(FieldRoleParentLink) < 1) record->SetValueAt(link, Variant(id), true);
        for (int i = 1; i <= list->entries_.GetCount(); ++i) {
            const ChildEntry& entry = list->entries_.GetAt(i);
            // Entries with an ID of 1 or more are stored rows and keep their link; entries without
            // an object have no record to change.
            if (!entry.created || !entry.object || entry.id >= 1) continue;
            CDataRecord* row = entry.object->record_;
            // The index was looked up in the list's record, so the rows must have the same field
            // order as their list.
            if (row->GetIntValueOfKind(FieldRoleParentLink) < 1) row->SetValueAt(link, Variant(id), true);
        }
    };
    for (int i = 1; i <= createdLists_.GetCount(); ++i)
        pass(AsList(record_->GetObjectAt(createdLists_.GetAt(i))));
    // Keyed lists carry the same parent link, so they go through the same step as the created
    // ones.
    if (COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists()) {
        for (int g = 1; g <= groups->GetCount(); ++g) {
            COneBasedArray<KeyedListItem>* items = groups->GetAt(g).items;
            for (int k = 1; items && k <= items->GetCount(); ++k) pass(AsList(items->GetAt(k).list));
        }
    }
}

}  // namespace zem
