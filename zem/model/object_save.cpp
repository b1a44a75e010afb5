// Writing rows and lists: one prepared UPDATE and one prepared INSERT per
// list on the statement engines, an updatable recordset on the recordset
// engine, sections on a text file being written; inserts at once, copies and
// deletes with children first.
#include <algorithm>
#include <exception>
#include <string>

#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/db/access_engine.h"
#include "zem/db/database.h"
#include "zem/db/recordset.h"
#include "zem/model/data_object.h"

namespace zem {

using namespace vexo;

namespace {

// True for an open database that is not a text file; a null pointer gives false, so callers need
// no check of their own.
bool IsSqlDatabase(const CDBDatabase* db) { return db && db->IsOpen() && !db->IsTextFileOpen(); }

// Commits a transaction begun by the caller's operation, or rolls it back
// when the operation failed or the commit did not go through.
bool EndOwnTransaction(CDBDatabase* db, bool ok) {
    // Whether the commit worked is seen from the transaction state: if a transaction is still open
    // afterwards, it is rolled back and the operation counts as failed.
    if (ok) {
        db->CommitTransaction();
        if (!db->InTransaction()) return true;
    }
    db->RollbackTransaction();
    return false;
}

}  // namespace

// ======================================================================
// Rows
// ======================================================================

bool CDataObject::WriteRow() {
    // Both kinds of engine share the sequence below: open for writing, write the values, update. A
    // new row needs AddNew in front and a key afterwards.
    const int32_t key = GetID();
    const bool isNew = key < 1;                   // never stored: inserted, never updated by key
    if (!isNew && record_->written) return true;  // written since its last change
    const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
    std::string sql;
    // On a statement engine the text is the INSERT or UPDATE itself; otherwise it is a SELECT
    // whose recordset is then edited.
    if (database_->UsesStatementWrites()) {
        sql = isNew ? database_->BuildInsertSql(tableName_.c_str(), record_, false)
                    : database_->BuildUpdateSql(tableName_.c_str(), record_, false);
    } else {
        sql = isNew ? database_->BuildObjectSelectSql(tableName_.c_str(), record_, 0, false, false, false,
                                                      nullptr, nullptr, false)
                    : database_->BuildObjectListSelectSql(tableName_.c_str(), record_, 0, false, false, false,
                                                          nullptr, false);
    }
    CDBRecordset* rs = nullptr;
    if (!database_->OpenRecordset(&rs, sql.c_str(), true, record_)) return false;
    bool ok = true;
    try {
        // The end test matters for stored rows alone; a new row has no record to stand on before
        // AddNew.
        if (!database_->IsEof(rs) || isNew) {
            if (isNew && !database_->AddNew(rs)) {
                ok = false;
            } else if (!database_->WriteValues(rs, record_, isNew)) {
                ok = false;
            } else if (!database_->Update(rs)) {
                ok = false;
            } else if (isNew) {
                // Keys below 1 mean "not stored", so such an id cannot be accepted as the key of
                // an inserted row.
                const int32_t id = database_->GetNewId(rs, keyName);
                if (id < 1) {
                    ok = false;
                } else {
                    // The new key has to reach the row, its list entry and its child lists. An
                    // entry left below 1 would have the next list update insert the row a second
                    // time, and child rows would be stored without the right parent.
                    TakeNewKey(id);
                    if (owningList_) {
                        if (ChildEntry* entry = owningList_->FindEntry(this)) entry->id = id;
                    }
                    PassKeyToChildren(id);
                }
            }
        }
    } catch (...) {
        // The callers' handlers cannot see this recordset, so it is closed before the exception
        // goes on.
        database_->CloseRecordset(&rs);
        throw;
    }
    database_->CloseRecordset(&rs);
    return ok;
}

// Writes this row and then, if recursive, its created lists, keyed lists and keyed objects. The
// row goes first because child rows need its key. List updates that have written the row
// themselves pass writeRow false and use this call for the levels below.
bool CDataObject::Save(bool recursive, bool writeRow) {
    if (IsList()) return static_cast<DBChildren*>(this)->Update(recursive);
    if (!database_) return true;
    bool ok = true;
    try {
        // Saving takes back a deletion mark, so a row that was marked and then saved is kept.
        SetDeletionMark(false);
        if (writeRow) {
            if (IsSqlDatabase(database_)) {
                ok = WriteRow();
            } else if (database_->IsTextExport()) {
                // On a text file the row is written as a section under its table name, whether it
                // changed or not.
                database_->WriteValues(nullptr, record_, true, tableName_.c_str());
            } else if (!database_->IsTextImport()) {
                // A closed database stores nothing: changes not written yet are reported.
                ok = GetID() >= 1 && !(record_->modified && !record_->written);
            }
        }
        if (recursive) {
            for (int i = 1; i <= createdLists_.GetCount(); ++i) {
                // The call stands before "&& ok" on purpose: the other way round, one failure
                // would keep the following lists from being saved. The loops below do the same.
                if (DBChildren* list = AsList(record_->GetObjectAt(createdLists_.GetAt(i))))
                    ok = list->Update(recursive) && ok;
            }
            // Lists kept by key come in groups; a group may have no items, hence the test in the
            // inner loop.
            if (COneBasedArray<KeyedListEntry>* groups = record_->GetKeyedLists()) {
                for (int g = 1; g <= groups->GetCount(); ++g) {
                    COneBasedArray<KeyedListItem>* items = groups->GetAt(g).items;
                    for (int k = 1; items && k <= items->GetCount(); ++k) {
                        if (DBChildren* list = AsList(items->GetAt(k).list))
                            ok = list->Update(recursive) && ok;
                    }
                }
            }
            if (COneBasedArray<KeyedObjectEntry>* objects = record_->GetKeyedObjects()) {
                for (int k = 1; k <= objects->GetCount(); ++k) {
                    // An entry that is not a row object is passed over. Here writeRow is true,
                    // since no list writes keyed objects for their owner.
                    if (auto* object = dynamic_cast<CDataObject*>(objects->GetAt(k).object))
                        ok = object->Save(recursive, true) && ok;
                }
            }
        }
        return ok;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    return false;
}

// Stores a copy of this row under a new key. The row is first read from the database, so the copy
// gets stored values and edits in memory are lost. Afterwards this object stands for the copy,
// while the original row stays in the table. loadChildren fills the child lists but does not copy
// their rows.
bool CDataObject::SaveAsNewRow(bool loadChildren) {
    if (!database_ || !database_->IsOpen() || database_->IsTextFileOpen()) return false;
    CDBRecordset* rs = nullptr;
    try {
        if (!Load(loadChildren, 0, false, false)) return true;  // no such row: nothing to copy
        const std::string sql = database_->UsesStatementWrites()
                                    ? database_->BuildInsertSql(tableName_.c_str(), record_, false)
                                    : database_->BuildObjectSelectSql(tableName_.c_str(), record_, 0, false,
                                                                      false, false, nullptr, nullptr, false);
        if (!database_->OpenRecordset(&rs, sql.c_str(), true, record_)) return false;
        // The chain stops at the first step that fails, and the key is asked for only after a
        // successful update.
        bool ok = database_->AddNew(rs) && database_->WriteValues(rs, record_, true) && database_->Update(rs);
        if (ok) {
            const int32_t id = database_->GetNewId(rs, record_->GetFieldNameOfKind(FieldRoleKey));
            ok = id >= 1;
            if (ok) TakeNewKey(id);
        }
        database_->CloseRecordset(&rs);
        return ok;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    return false;
}

// Returns 1 when the row was removed from a database; with remove false, on a text file or after a
// failure it is 0. After a successful removal the object may have been freed, so the caller must
// not use it again.
int CDataObject::Delete(bool remove) {
    if (IsList()) return static_cast<DBChildren*>(this)->DeleteAll();
    try {
        int result = 0;
        DeleteRow(remove, &result);
        return result;
    } catch (const std::exception&) {
        return 0;
    }
}

// Empties the child lists of this row, field by field, and stops at the first failure so that the
// caller can roll everything back. The return value and *ok say the same.
bool CDataObject::DeleteChildren(bool* ok) {
    *ok = true;
    for (int f = 1; f <= record_->GetFieldCount(); ++f) {
        const _datainfo* info = record_->GetFieldInfo(f);
        if (!info) continue;
        DBChildren* list = nullptr;
        if (info->role == FieldRoleChildList) {
            // DeleteAllRows does nothing for an empty list, so an empty one is asked for a single
            // row first. One row is enough to make the count differ from 0; DeleteAllRows then
            // loads the rest itself.
            list = GetChildList(f, 1, false, false);
            // A list created before holds what it read then; ask the database again.
            if (list && list->GetCount() == 0) list->Load(false, 1, false, false);
        } else if (info->role == FieldRoleKeyedChildList || info->role == FieldRoleKeyedObject) {
            list = GetKeyedChildList(f, 0, 1);
        }
        int result = 0;
        if (list && !list->DeleteAllRows(&result)) {
            *ok = false;
            return false;
        }
    }
    return true;
}

// Used after a rollback, when rows that were deleted are back in the database. Keys alone are read
// and loaded rows are kept, so the lists regain their entries without losing what is in memory.
void CDataObject::ReloadCreatedLists() {
    for (int i = 1; i <= createdLists_.GetCount(); ++i) {
        if (DBChildren* list = AsList(record_->GetObjectAt(createdLists_.GetAt(i))))
            list->Load(false, 0, true, false);
    }
}

// Deletes the children first and then, with remove set, the row itself and its object. With remove
// false the row stays, because DeleteAllRows removes all rows of a list with one statement. After
// success with remove set, this object may no longer exist.
bool CDataObject::DeleteRow(bool remove, int* result) {
    *result = 0;
    CDBDatabase* db = database_;
    const int32_t key = GetID();
    const bool sql = IsSqlDatabase(db);
    const bool text = db && db->IsTextFileOpen();

    // The row and its children go in one transaction.
    bool begun = false;
    // A transaction is begun only if none is open. Nested calls for child rows therefore run
    // inside the outermost one, and begun makes sure that only the call that started it ends it.
    if (remove && key >= 1 && sql && !db->InTransaction()) {
        begun = db->BeginTransaction();
        if (!begun) return false;
    }
    bool ok = true;
    if (key >= 1) DeleteChildren(&ok);  // a row not stored yet has no stored children

    // Stays 1 when no statement is needed, so taking out a row that was never stored also counts
    // as a deletion.
    int deleted = 1;
    if (ok && remove && db && !text && key >= 1) {
        const std::string statement = db->BuildDeleteSql(
            tableName_.c_str(), record_->GetFieldNameOfKind(FieldRoleKey), key,
            record_->GetFieldNameOfKind(FieldRoleParentLink), record_->GetIntValueOfKind(FieldRoleParentLink),
            record_->GetFieldNameOfKind(FieldRoleSecondaryKey),
            record_->GetIntValueOfKind(FieldRoleSecondaryKey));
        deleted = db->ExecuteSql(false, statement.c_str(), nullptr) ? 1 : 0;
        ok = deleted == 1;
    }
    // A commit that fails turns ok to false here, before the object is taken out of memory.
    if (begun) ok = EndOwnTransaction(db, ok);
    if (!ok) {
        // The row stays; after a rollback its lists read their rows again.
        if (begun) ReloadCreatedLists();
        return false;
    }
    *result = remove && !text ? deleted : 0;
    if (!remove) return true;

    if (owningList_) {
        // The position is looked up while the row is still in the list; after RemoveItem no member
        // may be touched, hence the return right behind it.
        const int position = GetIndexInParent();
        if (position > 0) {
            owningList_->RemoveItem(position);  // frees this row
            return true;
        }
    }
    if (ownerRow_) {
        // A keyed object leaves its owner's table of keyed objects.
        if (COneBasedArray<KeyedObjectEntry>* objects = ownerRow_->record_->GetKeyedObjects()) {
            // Runs from the back, because each removal shifts the entries behind it.
            for (int k = objects->GetCount(); k >= 1; --k) {
                if (objects->GetAt(k).object == static_cast<CRecordHolder*>(this))
                    objects->RemoveAt(static_cast<unsigned>(k));
            }
        }
        // The owner no longer refers to this object, so it can free itself; nothing after this
        // line uses a member. A row with neither a list nor an owner is left to its holder.
        delete this;
    }
    return true;
}

// ======================================================================
// Lists
// ======================================================================

bool DBChildren::Update(bool recursive) {
    // Without a database there is nowhere to store anything, which counts as success.
    if (!database_) return true;
    try {
        // The state of the database picks the path: sections while a text file is written, nothing
        // while one is read, otherwise prepared statements or an updatable recordset.
        if (database_->IsTextExport()) return UpdateTextExport(recursive);
        if (database_->IsTextImport()) return true;
        if (!database_->IsOpen()) return !HasUnsavedRows() && !HasMarkedRows();  // nothing can be stored
        return database_->UsesStatementWrites() ? UpdateStatements(recursive) : UpdateRecordset(recursive);
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
        DebugOutput("DBChildren::Update\n");
    }
    return false;
}

// The mark sits on the row object, so an entry without one cannot be marked and nothing has to be
// loaded.
bool DBChildren::HasMarkedRows() const {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (entry.created && entry.object && entry.object->GetDeletionMark()) return true;
    }
    return false;
}

// Writes each row followed by its children. This order matters, because ImportSections gives a
// child section to the row read last. Rows are written whether changed or not, since the file is
// to hold the whole tree; marked rows are left out together with their children.
bool DBChildren::UpdateTextExport(bool recursive) {
    for (int i = 1; i <= entries_.GetCount(); ++i) {
        ChildEntry& entry = entries_.GetAt(i);
        if (!entry.created) {
            entry.object = CreateItemObject(record_, entry.id, 0);
            if (!entry.object) continue;
            entry.created = 1;
            entry.object->Load(true, 0, false, false);
        }
        CDataObject* row = entry.object;
        if (!row || row->GetDeletionMark()) continue;
        database_->WriteValues(nullptr, row->record_, true, tableName_.c_str());
        // writeRow is false because the section of the row has just been written; only the levels
        // below remain.
        row->Save(recursive, false);
    }
    return true;
}

// Stores the list in four steps: changed rows, new rows, marked rows, then the levels below. The
// last step comes after the inserts so that child rows find the new keys of their parents. A row
// that fails clears the result but does not stop the others.
bool DBChildren::UpdateStatements(bool recursive) {
    const int n = entries_.GetCount();
    const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
    // The first pass only finds out which steps are needed, so no statement is prepared that would
    // have no rows.
    bool ok = true;
    bool hasNew = false;
    bool hasMarked = false;
    bool hasChanged = false;
    for (int i = 1; i <= n; ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (!entry.created || !entry.object) continue;
        if (entry.id < 1)
            hasNew = true;
        else if (entry.object->GetDeletionMark())
            hasMarked = true;
        else if (!entry.object->record_->written)
            hasChanged = true;
    }

    CDBRecordset* rs = nullptr;
    try {
        // Stored rows: one prepared UPDATE, the key bound last.
        if (hasChanged) {
            // The text is built from the list's own record and serves for all its rows; each row
            // then supplies its own values.
            const std::string sql = database_->BuildUpdateSql(tableName_.c_str(), record_, true);
            if (!database_->OpenRecordset(&rs, sql.c_str(), true, record_)) {
                ok = false;
            } else {
                for (int i = 1; i <= n; ++i) {
                    const ChildEntry& entry = entries_.GetAt(i);
                    if (!entry.created || !entry.object || entry.id < 1 || entry.object->GetDeletionMark())
                        continue;
                    CDataRecord* record = entry.object->record_;
                    // A row written since its last change needs no UPDATE.
                    if (record->written || database_->IsEof(rs)) continue;
                    if (!database_->WriteValues(rs, record, false, nullptr, true, true) ||
                        !database_->Update(rs))
                        ok = false;
                    // Done after a failure too, so that the prepared statement is ready for the
                    // values of the next row.
                    database_->ResetStatement(rs);
                }
                database_->CloseRecordset(&rs);
            }
        }

        // Rows not stored yet: one prepared INSERT; each takes the new key.
        if (hasNew) {
            const std::string sql = database_->BuildInsertSql(tableName_.c_str(), record_, false);
            if (!database_->OpenRecordset(&rs, sql.c_str(), true, record_)) {
                ok = false;
            } else {
                for (int i = 1; i <= n; ++i) {
                    ChildEntry& entry = entries_.GetAt(i);
                    if (!entry.created || !entry.object || entry.id >= 1 || entry.object->GetDeletionMark())
                        continue;
                    // The chain takes a key only after the row is stored. If a step fails, the
                    // entry keeps its id below 1 and is tried again with the next update.
                    if (!database_->WriteValues(rs, entry.object->record_, true) || !database_->Update(rs) ||
                        !TakeInsertedKey(entry, rs, keyName))
                        ok = false;
                    database_->ResetStatement(rs);
                }
                database_->CloseRecordset(&rs);
            }
        }
    } catch (...) {
        // Update catches the exception but does not know this recordset, so it is closed here
        // first.
        if (rs) database_->CloseRecordset(&rs);
        throw;
    }

    // Marked rows, from the back.
    if (hasMarked && !DeleteMarkedRows(n)) ok = false;

    // Deletions may have shortened the list, hence the smaller of the two counts. The rows are
    // written already, so Save gets writeRow false and only goes down to their lists.
    for (int i = 1; i <= std::min(n, entries_.GetCount()); ++i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (entry.created && entry.object) ok = entry.object->Save(recursive, false) && ok;
    }
    return ok;
}

// Walks the entries and one updatable recordset side by side. The recordset moves forward only, so
// the entries must stand in the order of the rows. With entries 2, 5 and rows 2, 3, 5 the walk
// writes 2, passes 3 and stops at 5.
bool DBChildren::UpdateRecordset(bool recursive) {
    const int n = entries_.GetCount();
    const char* keyName = record_->GetFieldNameOfKind(FieldRoleKey);
    const std::string sql = database_->BuildObjectSelectSql(tableName_.c_str(), record_, GetExcludedID(),
                                                            false, false, false, nullptr, nullptr, true);
    CDBRecordset* rs = nullptr;
    if (!database_->OpenRecordset(&rs, sql.c_str(), true, record_)) return false;
    bool ok = true;
    bool hasNew = false;
    bool hasMarked = false;
    try {
        for (int i = 1; i <= n; ++i) {
            const ChildEntry& entry = entries_.GetAt(i);
            if (entry.id < 1) {
                // New rows wait until the walk over the stored ones is finished, because they are
                // added through the same recordset.
                hasNew = entry.created != 0 || hasNew;
                continue;
            }
            while (!database_->IsEof(rs) && database_->GetKeyFieldValue(rs, keyName) != entry.id)
                database_->MoveNext(rs);
            if (database_->IsEof(rs) || !entry.created || !entry.object) continue;
            // Marked rows are only noted here; they are deleted after the recordset has been
            // closed.
            if (entry.object->GetDeletionMark()) {
                hasMarked = true;
                continue;
            }
            CDataRecord* record = entry.object->record_;
            if (!record->written && (!database_->WriteValues(rs, record, false) || !database_->Update(rs)))
                ok = false;
            ok = entry.object->Save(recursive, false) && ok;
        }
        if (hasNew) {
            for (int i = 1; i <= n; ++i) {
                ChildEntry& entry = entries_.GetAt(i);
                if (!entry.created || !entry.object || entry.id >= 1 || entry.object->GetDeletionMark())
                    continue;
                CDataObject* row = entry.object;
                if (!database_->AddNew(rs) || !database_->WriteValues(rs, row->record_, true) ||
                    !database_->Update(rs) || !TakeInsertedKey(entry, rs, keyName))
                    ok = false;
                // By now the row has passed its new key to its child lists, so their rows can be
                // saved under it.
                ok = row->Save(recursive, false) && ok;
            }
        }
    } catch (...) {
        database_->CloseRecordset(&rs);
        throw;
    }
    // Closed before the deletions, which run statements and recordsets of their own.
    database_->CloseRecordset(&rs);
    if (hasMarked && !DeleteMarkedRows(n)) ok = false;
    return ok;
}

// Gives a freshly inserted row its key in the three places that must agree: the entry, the row and
// the links of its children. Without a valid key nothing is changed, so the row still counts as
// not stored.
bool DBChildren::TakeInsertedKey(ChildEntry& entry, CDBRecordset* rs, const char* keyName) {
    const int32_t id = database_->GetNewId(rs, keyName);
    if (id < 1) return false;
    entry.id = id;
    entry.object->TakeNewKey(id);
    entry.object->PassKeyToChildren(id);
    return true;
}

// Goes from the back because a deleted row leaves the list and the entries behind it move up. With
// 2 and 4 marked, 4 goes first and 2 is still at its place. A row that cannot be deleted stays,
// and the others are still tried.
bool DBChildren::DeleteMarkedRows(int n) {
    bool ok = true;
    for (int i = std::min(n, entries_.GetCount()); i >= 1; --i) {
        const ChildEntry& entry = entries_.GetAt(i);
        if (!entry.created || !entry.object || !entry.object->GetDeletionMark()) continue;
        int result = 0;
        if (!entry.object->DeleteRow(true, &result)) ok = false;
    }
    return ok;
}

// Opens the recordset through which AddNew and AddNewRows insert rows; the caller closes it.
// linksOnly is handed on to InsertLinkedRow, and it is false only when the ordered SELECT reports
// onlyKey.
bool DBChildren::OpenLinkedInsert(CDBRecordset** rs, bool* linksOnly) {
    std::string sql;
    *linksOnly = true;
    if (database_->UsesStatementWrites()) {
        sql = database_->BuildInsertSql(tableName_.c_str(), record_, true);
    } else {
        bool onlyKey = false;
        bool accessOnlyKey = false;
        sql = database_->BuildOrderedSelectSql(tableName_.c_str(), record_, &onlyKey, &accessOnlyKey);
        // When this second flag is set, the full SELECT of the table is used instead, but
        // linksOnly still follows the first flag.
        if (accessOnlyKey)
            sql = database_->BuildObjectSelectSql(tableName_.c_str(), record_, 0, false, false, false,
                                                  nullptr, nullptr, false);
        *linksOnly = !onlyKey;
    }
    return database_->OpenRecordset(rs, sql.c_str(), true, record_);
}

// Inserts one row with the values of the list's own record, which serves as a template. It can be
// called again on the same recordset, as AddNewRows does. *id is 0 unless the row was stored, and
// a key below 1 counts as a failure.
bool DBChildren::InsertLinkedRow(CDBRecordset* rs, bool linksOnly, int32_t* id) {
    *id = 0;
    const bool ok = database_->AddNew(rs) &&
                    database_->WriteValues(rs, record_, true, nullptr, false, false, linksOnly) &&
                    database_->Update(rs);
    if (ok) *id = database_->GetNewId(rs, record_->GetFieldNameOfKind(FieldRoleKey));
    database_->ResetStatement(rs);
    // The record only lent its values, so it must count neither as written nor as modified
    // afterwards.
    record_->written = 0;
    record_->modified = 0;
    return ok && *id >= 1;
}

// Inserts the row at once and then adds an entry with the key the database gave it. If the insert
// fails, the list stays unchanged and the result is null.
CDataObject* DBChildren::AddNew() {
    CDBRecordset* rs = nullptr;
    try {
        int32_t id = 0;
        if (IsSqlDatabase(database_)) {
            // The rows of a parent not stored yet are inserted with the parent.
            if (IsUnsavedParentList()) return AddTempChild();
            bool linksOnly = true;
            if (!OpenLinkedInsert(&rs, &linksOnly)) return nullptr;
            const bool ok = InsertLinkedRow(rs, linksOnly, &id);
            database_->CloseRecordset(&rs);
            if (!ok) return nullptr;
        } else {
            // With a text file, a closed database or no database at all, no INSERT can supply a
            // key, so it comes from OfflineId and the row exists in memory only.
            OfflineId(&id, true);
        }
        const int count = AppendNewEntry(id);
        return count ? entries_.GetAt(count).object : nullptr;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
    return nullptr;
}

// Adds several rows through one open recordset, where calling AddNew repeatedly would open one for
// each row. A count of 0 or less does nothing.
void DBChildren::AddNewRows(int count) {
    if (count <= 0) return;
    CDBRecordset* rs = nullptr;
    try {
        if (IsSqlDatabase(database_)) {
            if (IsUnsavedParentList()) {
                for (int i = 0; i < count; ++i) AddTempChild();
                return;
            }
            bool linksOnly = true;
            if (!OpenLinkedInsert(&rs, &linksOnly)) return;
            for (int i = 0; i < count; ++i) {
                int32_t id = 0;
                // A failed insert ends the loop; the rows inserted before it stay in the database
                // and in the list.
                if (!InsertLinkedRow(rs, linksOnly, &id)) break;
                AppendNewEntry(id);
            }
            database_->CloseRecordset(&rs);
            return;
        }
        // AddNew still makes a row in this case. A list without any database passes this test and
        // gets its rows from the loop below.
        if (database_ && !database_->IsTextFileOpen()) return;  // a closed database appends nothing
        for (int i = 0; i < count; ++i) {
            int32_t id = 0;
            OfflineId(&id, true);
            AppendNewEntry(id);
        }
        return;
    } catch (const ComError& e) {
        DebugOutput(access::ErrorText(e) + "\n");
    } catch (const std::exception&) {
    }
    if (rs) database_->CloseRecordset(&rs);
}

// Gives the result of DeleteAllRows without its success flag, so 0 can mean a failure, an empty
// list or a text file.
int DBChildren::DeleteAll() {
    try {
        int result = 0;
        DeleteAllRows(&result);
        return result;
    } catch (const std::exception&) {
        return 0;
    }
}

// Deletes all rows of the list: the children of each row first, then the rows with one statement,
// and the objects in memory last. Without a database it reports 1 although nothing is done; an
// empty list succeeds with 0.
bool DBChildren::DeleteAllRows(int* result) {
    *result = 1;
    if (!database_) return true;
    *result = 0;
    if (entries_.GetCount() == 0) return true;  // never loaded: nothing is deleted
    const bool text = database_->IsTextFileOpen();
    const bool sql = IsSqlDatabase(database_);
    if (!sql && !text) return false;  // a closed database deletes nothing
    // The rows of a parent that is not stored: none in the database.
    const bool stored = sql && !IsUnsavedParentList();

    bool begun = false;
    // When called for a child list during a larger deletion, a transaction is already open and the
    // outer call decides about commit or rollback.
    if (stored && !database_->InTransaction()) {
        begun = database_->BeginTransaction();
        if (!begun) return false;
    }
    bool ok = true;
    // The list may hold only part of its rows, for instance the single one DeleteChildren asked
    // for. All must be present, or the children of the others would stay behind.
    if (stored) ok = Load(true, 0, false, false);
    for (int i = 1; ok && i <= entries_.GetCount(); ++i) {
        CDataObject* row = GetItem(i, false);
        int rowResult = 0;
        // remove is false, so just the children go. The row keeps its entry, which also keeps the
        // positions of this loop valid.
        if (row && !row->DeleteRow(false, &rowResult)) ok = false;
    }
    int deleted = 1;
    if (ok && stored) {
        // A link limits the DELETE to the rows of this parent. Without link fields and with a key
        // below 1 the list stands for the whole table, and the statement that empties the table is
        // used.
        const bool linked =
            record_->GetIndexOfKind(FieldRoleParentLink) || record_->GetIndexOfKind(FieldRoleSecondaryKey);
        const int32_t key = record_->GetIntValueOfKind(FieldRoleKey);
        const std::string statement =
            linked || key >= 1
                ? database_->BuildDeleteSql(tableName_.c_str(), record_->GetFieldNameOfKind(FieldRoleKey),
                                            key, record_->GetFieldNameOfKind(FieldRoleParentLink),
                                            record_->GetIntValueOfKind(FieldRoleParentLink),
                                            record_->GetFieldNameOfKind(FieldRoleSecondaryKey),
                                            record_->GetIntValueOfKind(FieldRoleSecondaryKey))
                : database_->BuildDeleteAllSql(tableName_.c_str());
        deleted = database_->ExecuteSql(false, statement.c_str(), nullptr) ? 1 : 0;
        ok = deleted == 1;
    }
    if (begun) ok = EndOwnTransaction(database_, ok);
    if (!ok) {
        // After the rollback the rows exist again, so their keys are read back while loaded rows
        // are kept. Inside an outer transaction this is left to the call that began it.
        if (begun) Load(false, 0, true, false);
        return false;
    }
    // Reached only after the commit, so a failure leaves the objects in memory.
    RemoveAllItems();
    *result = text ? 0 : deleted;
    return true;
}

// Runs the deletion of orphaned rows in the child table of one field. The result is 1 when the
// statement ran, not the number of rows deleted.
int DBChildren::DeleteOrphans(int fieldIndex) {
    if (fieldIndex == 0 || !IsSqlDatabase(database_)) return 0;
    const _datainfo* info = record_->GetFieldInfo(fieldIndex);
    if (!info || info->role != FieldRoleChildList) return 0;
    try {
        // The child table's link column is named after this list's table.
        const std::string sql = database_->BuildDeleteOrphansSql(
            info->name, tableName_.c_str(), record_->GetFieldNameOfKind(FieldRoleParentLink),
            record_->GetIntValueOfKind(FieldRoleParentLink), record_->GetFieldNameOfKind(FieldRoleKey));
        return database_->ExecuteSql(false, sql.c_str(), nullptr) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int DBChildren::DeleteOrphansByName(const char* fieldName) {
    if (!fieldName || !*fieldName) return 0;
    // An unknown name gives index 0, which DeleteOrphans answers with 0.
    return DeleteOrphans(record_->FindField(fieldName));
}

// Replaces the rows of this list with copies of the rows of source. AddNew inserts each row in an
// open database at once, but the copied values are only set in memory and need a later save.
// source must be another list, since this one is emptied before the first row is read.
void DBChildren::CopyRowsFrom(DBChildren* source) {
    if (!source) return;
    try {
        DeleteAll();
        for (int i = 1; i <= source->GetCount(); ++i) {
            CDataObject* from = source->GetItem(i, false);
            if (!from) continue;
            CDataObject* to = AddNew();
            if (!to) continue;
            const CDataRecord* values = from->record_;
            for (int f = 1; f <= values->GetFieldCount(); ++f) {
                // Keys and links have other roles than data, so each copy keeps its own key and
                // its place under this list's parent. Blob and object fields are left out.
                const _datainfo* info = values->GetFieldInfo(f);
                if (!info || info->role != FieldRoleData || info->vartype == VT_BLOB_OBJECT ||
                    info->vartype == VT_DISPATCH)
                    continue;
                // Fields are matched by name, so the two tables may differ; a field the target
                // does not have is skipped.
                if (const int target = to->record_->FindField(info->name))
                    to->record_->SetValueAt(target, values->GetValueAt(f), false);
            }
        }
    } catch (const std::exception&) {
    }
}

// Like CopyRowsFrom, but the rows come from AddTempChild, so no INSERT is run for them here. The
// old rows are still deleted from the database by DeleteAll.
void DBChildren::CopyTempRowsFrom(DBChildren* source) {
    if (!source) return;
    try {
        DeleteAll();
        for (int i = 1; i <= source->GetCount(); ++i) {
            CDataObject* from = source->GetItem(i, false);
            if (!from) continue;
            // Assigns the whole record by name in one call, without the choice of fields by role
            // and type that CopyRowsFrom makes.
            if (CDataObject* to = AddTempChild()) to->record_->AssignValuesByName(*from->record_);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace zem
