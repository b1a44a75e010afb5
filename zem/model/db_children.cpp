// The list node: its entries, row objects made on demand, searches,
// temporary rows and checks.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/recordset.h"
#include "zem/model/data_object.h"

namespace zem {

using vexo::Variant;
using namespace vexo;

namespace {

// Variant equality of two field values of the same layout.
bool SameValue(const Variant& a, const Variant& b) {
    // Text equals only text, compared as UTF-8, so the text "5" and the number 5 differ.
    if (a.vt == VT_BSTR || b.vt == VT_BSTR) return a.vt == b.vt && a.ToUtf8() == b.ToUtf8();
    // An empty or null value matches only its own type: empty is neither null nor 0. This has to
    // come before the conversion below, which could turn such a value into a number.
    if (a.vt == VT_EMPTY || b.vt == VT_EMPTY || a.vt == VT_NULL || b.vt == VT_NULL) return a.vt == b.vt;
    // Numbers of different types are compared as doubles, so an integer 3 matches a floating 3.0.
    // The conversion works in place, hence the two copies that leave the caller's values alone.
    Variant x(a), y(b);
    if (x.ChangeType(VT_R8) < 0 || y.ChangeType(VT_R8) < 0) return false;
    return x.dblVal == y.dblVal;
}

void AddHidden(CDataRecord* record, const char* name, const Variant& initial) {
    record->AddField(name, initial, 0, FieldRoleHidden);
}

}  // namespace

// ======================================================================
// Construction and destruction
// ======================================================================

DBChildren::DBChildren(CDataObject* parentRow, const CDataRecord* templateRecord)
    : CDataObject(DataObjectList), parentRow_(parentRow) {
    // A child list takes the template's fields as they are and returns early. Adding the key and
    // the hidden fields is left to record types, whose records start without them.
    if (templateRecord) {
        record_->CopyFrom(templateRecord);
        // Read by the destructor: the prototypes named in a copied record belong to the record
        // type, so a list with this flag must not destroy them.
        builtFromTemplate_ = true;
        return;
    }
    if (!record_->GetIndexOfKind(FieldRoleKey))
        record_->AddField("ID", Variant::OfType(VT_INT, 0), 0, FieldRoleKey);
    AddHidden(record_, "$$TreeNode", Variant::Bool(false));
    AddHidden(record_, "$$CountNode", Variant::Bool(false));
    AddHidden(record_, "$$Icon", Variant::OfType(VT_INT, -1));
    AddHidden(record_, "$$ChildIcon", Variant::OfType(VT_INT, -1));
    AddHidden(record_, "$$Checked", Variant::Bool(false));
    AddHidden(record_, "$$ForExportNeeded", Variant::Bool(false));
    AddHidden(record_, "$$LangDispID", Variant(int32_t{0}));
    AddHidden(record_, "$$sortfield", Variant(int32_t{0}));
    AddHidden(record_, "$$sortfield2", Variant(int32_t{0}));
    AddHidden(record_, "$$DoNotTouchDesign", Variant(int32_t{0}));
}

// The rows go first, while the list's record and database pointer are still in place, then the
// prototypes, then the record. Exceptions are swallowed because none may leave a destructor.
DBChildren::~DBChildren() {
    try {
        RemoveAllItems();
        if (!builtFromTemplate_ && record_) {
            for (int i = 1; i <= record_->GetFieldCount(); ++i) {
                const _datainfo* info = record_->GetFieldInfo(i);
                if (!info) continue;
                if (info->role == FieldRoleChildList || info->role == FieldRoleKeyedChildList ||
                    info->role == FieldRoleKeyedObject) {
                    if (DBChildren* prototype = AsList(record_->GetObjectAt(i))) prototype->Destroy();
                    // Clears the field once its prototype is gone, so that the record holds no
                    // dangling pointer when it is deleted below.
                    record_->SetObjectAt(i, nullptr, true);
                }
            }
        }
    } catch (const std::exception&) {
    }
    delete record_;
    record_ = nullptr;
    // Child lists share the database pointer of the tree, so a list with a parent row leaves the
    // database open; one without a parent row closes it.
    if (!parentRow_ && database_) CloseDatabase();
}

// ======================================================================
// Entries
// ======================================================================

CDataObject* DBChildren::CreateItemObject(const CDataRecord* templateRecord, int32_t id,
                                          int32_t secondaryKey) {
    // The new row is not entered in entries_ here. The caller either stores it in an entry or has
    // to free it.
    CDataObject* row = nullptr;
    try {
        row = new CDataObject(templateRecord, this);
        row->SetDatabase(database_, false);
        row->tableName_ = tableName_;
        CDataRecord* record = row->record_;
        // The meaning of id depends on secondaryKey. With 0, id is the row's own key. Otherwise id
        // goes into the parent link and secondaryKey into the secondary key field, each if the
        // template has one, and the row's own key is not set.
        if (secondaryKey == 0) {
            row->SetID(id);
        } else {
            if (const int link = record->GetIndexOfKind(FieldRoleParentLink))
                record->SetValueAt(link, Variant(id), true);
            if (const int secondary = record->GetIndexOfKind(FieldRoleSecondaryKey))
                record->SetValueAt(secondary, Variant(secondaryKey), true);
        }
        // Setting the keys above is part of building the row, not an edit. Without this reset a
        // fresh row could count as changed and be kept or saved for no reason.
        record->modified = 0;
        record->written = 0;
        return row;
    } catch (const std::exception&) {
        // The row is still null when its constructor threw, and deleting null does nothing.
        delete row;
        return nullptr;
    }
}

int DBChildren::GetCreatedCount() const {
    int created = 0;
    for (int i = 1; i <= entries_.GetCount(); ++i) created += entries_.GetAt(i).created ? 1 : 0;
    return created;
}

// Positions run from 1 to the count; anything outside gives null. With doNotCreate, an entry whose
// row has not been made also gives null and the database is not read.
CDataObject* DBChildren::GetItem(int32_t index, bool doNotCreate) {
    if (index < 1 || index > entries_.GetCount()) return nullptr;
    try {
        ChildEntry& entry = entries_.GetAt(index);
        bool made = false;
        if (!entry.created && !doNotCreate) {
            CDataObject* row = CreateItemObject(record_, entry.id, 0);
            if (!row) return nullptr;
            // The entry takes the row before its values are read, so the list already owns it
            // whatever the read does.
            entry.object = row;
            entry.created = 1;
            made = true;
            row->Load(false, 0, false,
                      false);  // a row the database does not return keeps the template's values
        }
        if (!entry.created || !entry.object) return nullptr;
        CDataObject* row = entry.object;
        // The row becomes the most recently used before trimming starts, and it is also passed as
        // the row to keep, so the pointer returned here cannot be the one that is let go.
        TouchMade(row, index);
        if (made) TrimMadeRows(row);
        return row;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ======================================================================
// Made rows of a bounded list
// ======================================================================

void DBChildren::SetMadeRowBound(int bound) {
    // A negative bound counts as 0, no bound.
    madeRowBound_ = bound > 0 ? bound : 0;
    // Lifting the bound frees nothing: the rows only leave the chain of use, and their entries
    // keep them.
    if (madeRowBound_ == 0) {
        while (madeNewest_) UnlinkMade(madeNewest_);
        return;
    }
    // Rows made while the list had no bound are not in the chain yet. They must be linked first,
    // or trimming would neither count nor find them.
    LinkMadeRows();
    TrimMadeRows(nullptr);
}

int DBChildren::IndexOfMade(CDataObject* row) {
    if (!row) return 0;
    // The remembered position is only a hint. Say a row remembers 4 and the row at 2 is removed:
    // it now sits at 3, entry 4 holds something else, and the full pass below returns 3.
    const int hint = row->madeAt_;
    if (hint >= 1 && hint <= entries_.GetCount()) {
        const ChildEntry& entry = entries_.GetAt(hint);
        if (entry.created && entry.object == row) return hint;
    }
    // Positions moved (a row removed before them, a new load): every made
    // row learns its own in one pass.
    int found = 0;
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (!entry.created || !entry.object) continue;
        // The pass goes on after the row is found, so that later lookups of the other rows succeed
        // by their hint.
        entry.object->madeAt_ = i;
        if (entry.object == row && !found) found = i;
    }
    return found;
}

void DBChildren::TouchMade(CDataObject* row, int index) {
    // The position is remembered even without a bound; the chain below is kept for bounded lists
    // alone.
    row->madeAt_ = index;
    if (madeRowBound_ == 0 || madeNewest_ == row) return;
    // Unlinking first keeps the count right: a row already in the chain goes down by one here and
    // up by one below, while a new row is not linked yet and just adds one.
    UnlinkMade(row);
    row->madeOlder_ = madeNewest_;
    if (madeNewest_) madeNewest_->madeNewer_ = row;
    madeNewest_ = row;
    if (!madeOldest_) madeOldest_ = row;
    row->madeLinked_ = true;
    ++madeCount_;
}

void DBChildren::UnlinkMade(CDataObject* row) {
    // A missing neighbour means that the row is at an end of the chain, so the list's own end
    // pointer moves instead. With C newest, then B, then A, unlinking B joins C and A and the
    // count drops from 3 to 2.
    if (!row->madeLinked_) return;
    (row->madeNewer_ ? row->madeNewer_->madeOlder_ : madeNewest_) = row->madeOlder_;
    (row->madeOlder_ ? row->madeOlder_->madeNewer_ : madeOldest_) = row->madeNewer_;
    row->madeNewer_ = row->madeOlder_ = nullptr;
    row->madeLinked_ = false;
    --madeCount_;
}

void DBChildren::LinkMadeRows() {
    if (madeRowBound_ == 0) return;
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        // Rows already linked keep their place. The others are added in list order, each as the
        // newest, so among them the lowest positions are the first to be let go.
        if (entry.created && entry.object && !entry.object->madeLinked_) TouchMade(entry.object, i);
    }
}

bool DBChildren::MayLetGo(const ChildEntry& entry) const {
    CDataObject* row = entry.object;
    // The row will be read again by the key in its entry, so that key must be a stored one (1 or
    // more) and agree with the key in the row itself.
    if (!entry.created || !row || entry.id < 1 || row->GetID() != entry.id) return false;
    if (row->GetDeletionMark() || row->createdLists_.GetCount() > 0 || row->HasUnsavedChanges()) return false;
    const CDataRecord* record = row->record_;
    if (!record) return false;
    if (const COneBasedArray<KeyedListEntry>* groups = record->GetKeyedLists())
        for (int g = 1; g <= groups->GetCount(); ++g)
            if (groups->GetAt(g).items && groups->GetAt(g).items->GetCount() > 0) return false;
    if (const COneBasedArray<KeyedObjectEntry>* objects = record->GetKeyedObjects();
        objects && objects->GetCount() > 0)
        return false;
    // A check lives in the row object and would be lost with it. A record without that field reads
    // as 0 and may go.
    return RecordInt(record, "$$Checked") == 0;
}

// With a bound of 2 and the rows C (keep), B and A from newest to oldest, where A has unsaved
// changes, A moves to the newest end and B is let go. When too many rows must stay, the list
// remains over its bound.
void DBChildren::TrimMadeRows(const CDataObject* keep) {
    if (madeRowBound_ == 0 || madeCount_ <= madeRowBound_) return;
    // Only a database that can read a row again lets one go.
    if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return;
    // Rows that must stay go to the newest end; one pass over the rows at most.
    for (int tries = madeCount_; madeCount_ > madeRowBound_ && tries > 0 && madeOldest_; --tries) {
        CDataObject* row = madeOldest_;
        // The row to keep gets 0 without a lookup, which sends it to the newest end below like any
        // other row that must stay.
        const int index = row == keep ? 0 : IndexOfMade(row);
        if (index == 0 || !MayLetGo(entries_.GetAt(index))) {
            if (index == 0 && row != keep) {
                UnlinkMade(row);  // a row no entry holds is not this list's to free
                continue;
            }
            TouchMade(row, index ? index : row->madeAt_);
            continue;
        }
        ChildEntry& entry = entries_.GetAt(index);
        // The entry keeps its key and only loses its object, so the count and the positions do not
        // change and GetItem can make the row again. It is cleared before the delete so that it
        // does not point to a freed row.
        entry.object = nullptr;
        entry.created = 0;
        delete row;
    }
}

CDataObject* DBChildren::GetFirstItem(bool doNotAdd) {
    // An empty list may simply not have been read yet, so one row is asked for before the list is
    // taken to have none.
    if (entries_.GetCount() == 0) Load(false, 1, false, false);
    if (CDataObject* row = GetItem(1, false)) return row;
    return doNotAdd ? nullptr : AddNew();
}

CDataObject* DBChildren::GetItemByID(int32_t id) {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        // Keys are compared in the entries, so only the matching row is made. Temporary rows can
        // share the key -1; asking for that gives the first of them.
        if (entries_.GetAt(i).id == id) return GetItem(i, false);
    }
    return nullptr;
}

bool DBChildren::IsItemCreated(int index) const {
    return index >= 1 && index <= entries_.GetCount() && entries_.GetAt(index).created != 0;
}

// Compares pointers without making rows or changing their order of use. The result points into
// entries_, so use it before entries are added or removed.
ChildEntry* DBChildren::FindEntry(const CDataObject* row) {
    if (!row) return nullptr;
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        if (entries_.GetAt(i).object == row) return &entries_.GetAt(i);
    }
    return nullptr;
}

bool DBChildren::ContainsItem(CDataObject* row) {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        // Goes through GetItem, so rows not made yet are created and read on the way to the match,
        // unlike in FindEntry.
        if (GetItem(i, false) == row) return true;
    }
    return false;
}

// Nothing is read from the database: the row has the template's values and the given key. Nothing
// is trimmed either, so a bounded list can exceed its bound until a later trim.
int DBChildren::AppendNewEntry(int32_t id) {
    CDataObject* row = CreateItemObject(record_, id, 0);
    if (!row) return 0;
    const int count = entries_.Add({row, 1, id});
    TouchMade(row, count);
    return count;
}

// True when the id was settled here. False means an open database that assigns keys itself, and
// *id is then left untouched.
bool DBChildren::OfflineId(int32_t* id, bool advance) {
    if (!database_) {
        *id = entries_.GetCount() + 1;
        return true;
    }
    if (database_->IsTextExport()) {
        // With advance the counter moves first and its new value is the id. Without it the id is
        // one past the counter, which stays where it is, so the call is a mere preview.
        if (advance) database_->AdvanceTextObjectCounter();
        *id = database_->GetTextObjectCounter() + (advance ? 0 : 1);
        return true;
    }
    if (database_->IsTextImport()) {
        *id = database_->GetTextObjectCounter() + 1;
        return true;
    }
    if (!database_->IsOpen()) {
        *id = 0;
        return true;
    }
    return false;
}

CDataObject* DBChildren::AddTempChild() {
    try {
        int32_t id = -1;
        // With an open database the row keeps -1, and a key below 1 is what marks it as not
        // stored. Without a database the id is the count plus one: 4 in a list of three.
        if (!OfflineId(&id, true)) id = -1;
        const int count = AppendNewEntry(id);
        if (count == 0) throw std::runtime_error("no row");
        return entries_.GetAt(count).object;
    } catch (const std::exception&) {
        DebugOutput("AddTempChild - Error\n");
        return nullptr;
    }
}

void DBChildren::RemoveItem(int index) {
    if (index == 0) {
        RemoveAllItems();
        return;
    }
    if (index < 1 || index > entries_.GetCount()) return;
    // A copy, because the slot is gone after RemoveAt. The row is freed last, when no entry refers
    // to it any more.
    ChildEntry entry = entries_.GetAt(index);
    if (!entry.created) return;
    entries_.RemoveAt(static_cast<unsigned>(index));
    delete entry.object;
}

// Frees every made row, unsaved changes included; DropEntriesKeepingUnsaved is the variant that
// spares them.
void DBChildren::RemoveAllItems() {
    const int count = entries_.GetCount();
    for (int i = 1; i <= count; ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (entry.created) delete entry.object;
    }
    entries_.RemoveAll();
}

void DBChildren::DropEntriesKeepingUnsaved() {
    COneBasedArray<ChildEntry> kept;
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        // Entries with the keys 5 (unchanged), -1 and 7 (changed) leave -1 and 7, in that order. A
        // key below 1 is enough to stay, because the database has no row to read it back from.
        if (entry.id < 1 || (entry.created && entry.object && entry.object->HasUnsavedChanges()))
            kept.Add(entry);
        else if (entry.created)
            delete entry.object;
    }
    // The kept rows may now sit at other positions than they remember; IndexOfMade verifies the
    // hint and corrects it.
    entries_ = kept;
}

void DBChildren::ClearChecks() {
    try {
        if (record_->HasField("$$Checked")) record_->SetValue("$$Checked", Variant::Bool(false), true);
        for (int i = 1; i <= entries_.GetCount(); ++i) {
            const ChildEntry& entry = entries_.GetAt(i);
            // Entries without a row object need no clearing, since trimming does not let a checked
            // row go.
            if (entry.created && entry.object) entry.object->ClearObjectChecks();
        }
    } catch (const std::exception&) {
    }
}

bool DBChildren::HasUnsavedRows() const {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (!entry.created) continue;
        if (entry.id < 1 || (entry.object && entry.object->HasUnsavedChanges())) return true;
    }
    return false;
}

// A parent link or secondary key below 1 means that the parent has no stored key, so no stored row
// can belong to this list. The secondary key counts only when the template has no parent link;
// with neither, the answer is false.
bool DBChildren::IsUnsavedParentList() const {
    if (record_->GetIndexOfKind(FieldRoleParentLink))
        return record_->GetIntValueOfKind(FieldRoleParentLink) < 1;
    if (record_->GetIndexOfKind(FieldRoleSecondaryKey))
        return record_->GetIntValueOfKind(FieldRoleSecondaryKey) < 1;
    return false;
}

void DBChildren::CallLoadCallback(CDataObject* row) {
    if (loadCallback_ && row) loadCallback_(row, userData_, 0);
}

// ======================================================================
// Searches
// ======================================================================

CDataObject* DBChildren::FindByTemplateValues(int firstField, int secondField, int matchNumber) {
    // Declared outside the try block so that the recordset can still be closed after an exception.
    CDBRecordset* rs = nullptr;
    try {
        // The values searched for are those in the list's own record, which the FindBy methods
        // fill in before they call this. A secondField of -1 means one condition instead of two.
        const Variant first = record_->GetValueAt(firstField);
        const Variant second =
            secondField == -1 ? Variant::OfType(VT_INT, 0) : record_->GetValueAt(secondField);
        int matches = 0;
        for (int i = 1; i <= entries_.GetCount(); ++i) {
            const ChildEntry& entry = entries_.GetAt(i);
            // Rows not made have no values in memory to compare; the query further down covers
            // them.
            if (!entry.created || !entry.object) continue;
            const CDataRecord* row = entry.object->record_;
            if (!SameValue(row->GetValueAt(firstField), first)) continue;
            if (secondField != -1 && !SameValue(row->GetValueAt(secondField), second)) continue;
            ++matches;
            // A matchNumber of 0 or 1 gives the first match, 2 the second, counted in list order.
            if (matchNumber == 0 || matches == matchNumber) return entry.object;
        }
        if (matches > 0) return nullptr;
        if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return nullptr;
        const int32_t one = firstField;
        const int32_t two = secondField;
        const std::string sql = database_->BuildObjectSelectSql(
            tableName_.c_str(), record_, GetExcludedID(), false, false, false,
            firstField == -1 ? nullptr : &one, secondField == -1 ? nullptr : &two, false);
        if (!database_->OpenRecordset(&rs, sql.c_str(), false, record_)) return nullptr;
        // Steps to the wanted match: a matchNumber of 3 moves twice, 0 and 1 stay on the first
        // record.
        for (int n = 1; n < matchNumber && !database_->IsEof(rs); ++n) {
            if (!database_->MoveNext(rs)) break;
        }
        CDataObject* found = nullptr;
        if (!database_->IsEof(rs)) {
            const int32_t key = database_->GetKeyFieldValue(rs, record_->GetFieldNameOfKind(FieldRoleKey));
            // A key already in the list goes through its entry, so that one stored row does not
            // end up with two row objects.
            for (int i = 1; i <= entries_.GetCount() && !found; ++i) {
                if (entries_.GetAt(i).id == key) found = GetItem(i, false);
            }
            if (!found) {
                CDataObject* row = CreateItemObject(record_, key, 0);
                if (row) {
                    // The recordset already stands on the row, so its values are taken from there
                    // without a second query. The new entry goes to the end of the list, wherever
                    // the row would come in the list's order.
                    database_->ReadValues(rs, row->record_, nullptr);
                    entries_.Add({row, 1, key});
                    found = row;
                }
            }
        }
        database_->CloseRecordset(&rs);
        return found;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs && database_) database_->CloseRecordset(&rs);
    return nullptr;
}

CDataObject* DBChildren::FindByIntField(const char* fieldName, int32_t value, int matchNumber) {
    const int index = record_->FindField(fieldName);
    if (!index) return nullptr;
    CDataObject* row = nullptr;
    try {
        // The list's record doubles as the search pattern and as the template for new rows. The
        // value is therefore set back to 0 after the search, or rows made later would start with
        // it.
        record_->SetValueAt(index, Variant::OfType(VT_INT, value), false);
        row = FindByTemplateValues(index, -1, matchNumber);
        record_->SetValueAt(index, Variant::OfType(VT_INT, 0), false);
    } catch (const std::exception&) {
    }
    // A search value is not an edit, so the record must not be left marked as changed.
    record_->modified = 0;
    return row;
}

CDataObject* DBChildren::FindByTwoIntFields(const char* name1, int32_t value1, const char* name2,
                                            int32_t value2) {
    const int first = record_->FindField(name1);
    const int second = record_->FindField(name2);
    // Both columns must exist; searching by one alone would match too many rows.
    if (!first || !second) return nullptr;
    CDataObject* row = nullptr;
    try {
        record_->SetValueAt(first, Variant::OfType(VT_INT, value1), false);
        record_->SetValueAt(second, Variant::OfType(VT_INT, value2), false);
        row = FindByTemplateValues(first, second, 0);
        record_->SetValueAt(first, Variant::OfType(VT_INT, 0), false);
        record_->SetValueAt(second, Variant::OfType(VT_INT, 0), false);
    } catch (const std::exception&) {
    }
    record_->modified = 0;
    return row;
}

CDataObject* DBChildren::FindByTextField(const char* fieldName, const char* text) {
    const int index = record_->FindField(fieldName);
    if (!index) return nullptr;
    CDataObject* row = nullptr;
    try {
        // A null text is searched for as the empty string.
        record_->SetValueAt(index, Variant(text ? text : ""), false);
        row = FindByTemplateValues(index, -1, 0);
        record_->SetValueAt(index, Variant(""), false);
    } catch (const std::exception&) {
    }
    record_->modified = 0;
    return row;
}

void DBChildren::ClearFilterFields(const char* name1, const char* name2, const char* name3) {
    for (const char* name : {name1, name2, name3}) {
        // Names left out of the call arrive as null and are skipped, as are names without a field.
        if (!name) continue;
        const int index = record_->FindField(name);
        if (!index) continue;
        try {
            // Clearing as text is tried first; a field that refuses it is set to the integer 0
            // instead. Each field has its own try block, so a failure in one does not keep the
            // next from being cleared.
            if (!record_->SetTextValueAt(index, "", 0)) {
                record_->SetValueAt(index, Variant::OfType(VT_INT, 0), false);
                record_->modified = 0;
            }
        } catch (const std::exception&) {
        }
    }
}

DBChildren* DBChildren::FindRecordType(const char* tableName) {
    if (!tableName || !*tableName) return nullptr;
    if (tableName_ == tableName) return this;
    try {
        // A null result covers both a table that is not found and a node that is not a list.
        return AsList(record_->FindChildObject(tableName));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace zem
