/*
 * Keeps column definitions in tables and tables in a schema, with each container deleting what it
 * holds. Public positions count from 0 while the underlying arrays count from 1, so inner loops
 * run from 1 to GetCount() and position p is read as GetAt(p + 1). InsertField places columns by
 * ordinal, and AddCopy builds an independent table through the same path. Returned pointers are
 * borrowed and end with DeleteFields, RemoveAll or the destructor of their container.
 */
#include "zem/db/table_def.h"

#include <cstring>

namespace zem {

CDBFieldDef::CDBFieldDef(int ordinal, const char* name) : ordinal(ordinal), name(name ? name : "") {}

CDBFieldDef::CDBFieldDef(int ordinal, const char* name, int vartype, int size, bool primaryKey,
                         bool autoIncrement, bool notNull, bool indexed, bool /*ignored*/, bool date)
    : ordinal(ordinal),
      name(name ? name : ""),
      vartype(vartype),
      size(size),
      primaryKey(primaryKey),
      autoIncrement(autoIncrement),
      notNull(notNull),
      indexed(indexed),
      date(date) {}

// Digits and underscores fail as well, and n is only a minimum: with n = 3, "ABCD" passes while
// "AB" and "AB_1" do not.
bool CDBFieldDef::IsUpperCaseName(int n) const {
    if (static_cast<int>(name.size()) < n) return false;
    for (char c : name) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

// Assigning a fresh definition resets the flags and sizes along with the name, which becomes empty
// through the null.
void CDBFieldDef::Clear() { *this = CDBFieldDef(0, nullptr); }

void DeleteFieldDefList(FieldDefList* list) {
    if (!list) return;
    for (int i = 1; i <= list->GetCount(); ++i) delete list->GetAt(i);
    delete list;
}

// ---- CDBTableDef ----

CDBTableDef::CDBTableDef(const std::string& name) : name_(name), columns_(new FieldDefList) {}

CDBTableDef::CDBTableDef(const std::string& name, FieldDefList* columns)
    : name_(name), columns_(columns ? columns : new FieldDefList) {}

CDBTableDef::~CDBTableDef() {
    DeleteFields();
    delete columns_;
}

// The array holds bare pointers, so the definitions are deleted before it is emptied; columns_
// itself stays usable for new fields.
void CDBTableDef::DeleteFields() {
    for (int i = 1; i <= columns_->GetCount(); ++i) delete columns_->GetAt(i);
    columns_->RemoveAll();
}

CDBFieldDef* CDBTableDef::GetFieldAt(int position) const {
    if (position < 0 || position >= columns_->GetCount()) return nullptr;
    return columns_->GetAt(position + 1);
}

CDBFieldDef* CDBTableDef::FindField(const char* name) const {
    if (!name) return nullptr;
    for (int i = 1; i <= columns_->GetCount(); ++i) {
        CDBFieldDef* column = columns_->GetAt(i);
        if (column && column->name == name) return column;
    }
    return nullptr;
}

CDBFieldDef* CDBTableDef::FindAutoIncrementField() const {
    for (int i = 1; i <= columns_->GetCount(); ++i) {
        if (columns_->GetAt(i)->autoIncrement) return columns_->GetAt(i);
    }
    return nullptr;
}

CDBFieldDef* CDBTableDef::FindPrimaryKeyField() const {
    for (int i = 1; i <= columns_->GetCount(); ++i) {
        if (columns_->GetAt(i)->primaryKey) return columns_->GetAt(i);
    }
    return nullptr;
}

// To walk the indexed columns, pass the last *position plus 1 as the next start. When none is
// left, null is returned and *position keeps its old value.
CDBFieldDef* CDBTableDef::NextIndexedField(int start, int* position) const {
    if (start < 0) start = 0;
    for (int p = start; p < columns_->GetCount(); ++p) {
        CDBFieldDef* column = columns_->GetAt(p + 1);
        if (column->indexed) {
            if (position) *position = p;
            return column;
        }
    }
    return nullptr;
}

void CDBTableDef::InsertField(CDBFieldDef* column) {
    if (!column) return;
    const int count = columns_->GetCount();
    for (int i = 1; i <= count; ++i) {
        // Only a greater ordinal stops the search, so equal ordinals keep their order of arrival:
        // inserting another 2 into 1, 2, 5 puts it just before the 5.
        if (columns_->GetAt(i)->ordinal > column->ordinal) {
            columns_->InsertAt(column, static_cast<unsigned>(i));
            return;
        }
    }
    columns_->Add(column);
}

CDBFieldDef* CDBTableDef::InsertFieldCopy(const CDBFieldDef* column) {
    if (!column) return nullptr;
    auto* copy = new CDBFieldDef(*column);
    copy->keyLike = false;
    copy->spare = false;
    InsertField(copy);
    return copy;
}

// Splits from the right: in "Index_Orders_Date" the last underscore, at 12, gives column "Date",
// and the one at 5 gives table "Orders" and prefix "Index". Names of other tables or unknown
// columns change nothing.
void CDBTableDef::MarkIndexFromName(const char* indexName) {
    if (!indexName) return;
    const std::string text(indexName);
    const size_t last = text.rfind('_');
    if (last == std::string::npos || last == 0) return;
    const std::string column = text.substr(last + 1);
    const std::string rest = text.substr(0, last);
    const size_t middle = rest.rfind('_');
    if (middle == std::string::npos || middle == 0) return;
    const std::string table = rest.substr(middle + 1);
    const std::string prefix = rest.substr(0, middle);
    if (prefix != "Index" || table != name_) return;
    if (CDBFieldDef* field = FindField(column.c_str())) field->indexed = true;
}

// ---- CDBSchema ----

CDBSchema::CDBSchema() : tables_(new COneBasedArray<CDBTableDef*>) {}

CDBSchema::~CDBSchema() {
    RemoveAll();
    delete tables_;
}

void CDBSchema::RemoveAll() {
    for (int i = 1; i <= tables_->GetCount(); ++i) delete tables_->GetAt(i);
    tables_->RemoveAll();
}

CDBTableDef* CDBSchema::GetAt(int position) const {
    if (position < 0 || position >= tables_->GetCount()) return nullptr;
    return tables_->GetAt(position + 1);
}

void CDBSchema::Add(CDBTableDef* table) {
    if (table) tables_->Add(table);
}

// Returns the new table count, so the copy's position for GetAt is the result minus 1; 0 means a
// null table and nothing added.
int CDBSchema::AddCopy(const CDBTableDef* table) {
    if (!table) return 0;
    auto* copy = new CDBTableDef(table->GetName());
    for (int p = 0; p < table->GetFieldCount(); ++p) copy->InsertFieldCopy(table->GetFieldAt(p));
    tables_->Add(copy);
    return tables_->GetCount();
}

CDBTableDef* CDBSchema::FindTable(const char* name) const {
    if (!name) return nullptr;
    for (int i = 1; i <= tables_->GetCount(); ++i) {
        if (tables_->GetAt(i)->GetName() == name) return tables_->GetAt(i);
    }
    return nullptr;
}

}  // namespace zem
