// Column, table and schema definitions: the tables a database holds and the
// tables the record types want. Positions are 0-based; ordinals 1-based.
#pragma once

#include <string>

#include "zem/base/one_based_array.h"

namespace zem {

class CDBFieldDef {
public:
    CDBFieldDef(int ordinal, const char* name);
    CDBFieldDef(int ordinal, const char* name, int vartype, int size, bool primaryKey, bool autoIncrement,
                bool notNull, bool indexed, bool ignored, bool date);
    CDBFieldDef(const CDBFieldDef&) = default;
    CDBFieldDef& operator=(const CDBFieldDef&) = default;

    // At least n characters, all upper-case letters.
    bool IsUpperCaseName(int n) const;
    void Clear();
    const char* GetName() const { return name.c_str(); }

    int ordinal = 0;
    std::string name;
    int vartype = 0;
    int size = 0;  // bytes of a record field holding the column's value
    bool primaryKey = false;
    bool autoIncrement = false;
    bool notNull = false;
    bool indexed = false;
    bool keyLike = false;  // set by the schema tools; never copied
    bool spare = false;
    bool date = false;
};

using FieldDefList = COneBasedArray<CDBFieldDef*>;

// Deletes the definitions of a list and the list.
void DeleteFieldDefList(FieldDefList* list);

class CDBTableDef {
public:
    explicit CDBTableDef(const std::string& name);
    // Takes over the list (null: an empty one).
    CDBTableDef(const std::string& name, FieldDefList* columns);
    ~CDBTableDef();
    CDBTableDef(const CDBTableDef&) = delete;
    CDBTableDef& operator=(const CDBTableDef&) = delete;

    const std::string& GetName() const { return name_; }
    void DeleteFields();
    int GetFieldCount() const { return columns_->GetCount(); }
    CDBFieldDef* GetFieldAt(int position) const;
    CDBFieldDef* FindField(const char* name) const;
    CDBFieldDef* FindAutoIncrementField() const;
    CDBFieldDef* FindPrimaryKeyField() const;
    CDBFieldDef* NextIndexedField(int start, int* position = nullptr) const;
    bool HasIndexedFields() const { return NextIndexedField(0) != nullptr; }
    // Before the first column with a greater ordinal; ownership passes.
    void InsertField(CDBFieldDef* column);
    CDBFieldDef* InsertFieldCopy(const CDBFieldDef* column);
    // "Index_" + table + "_" + column marks that column indexed.
    void MarkIndexFromName(const char* indexName);
    const FieldDefList& GetColumns() const { return *columns_; }

private:
    std::string name_;
    FieldDefList* columns_;
};

class CDBSchema {
public:
    CDBSchema();
    ~CDBSchema();
    CDBSchema(const CDBSchema&) = delete;
    CDBSchema& operator=(const CDBSchema&) = delete;

    void RemoveAll();
    int GetCount() const { return tables_->GetCount(); }
    CDBTableDef* GetAt(int position) const;
    void Add(CDBTableDef* table);
    int AddCopy(const CDBTableDef* table);
    CDBTableDef* FindTable(const char* name) const;

private:
    COneBasedArray<CDBTableDef*>* tables_;
};

}  // namespace zem
