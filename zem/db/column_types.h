// Translations between record fields, column definitions and the engines'
// column types: column clauses with defaults, the types a field is stored and
// read back as, and definitions made from schema rows and from records.
// Each depends on the engine code of the database that calls it.
#pragma once

#include <memory>
#include <string>

#include "zem/db/data_record.h"
#include "zem/db/db_types.h"
#include "zem/db/table_def.h"

struct sqlite3;

namespace zem {

// Column clause (" LONG DEFAULT 0", " INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 0", ...)
// and the bare default ("0", "0.0", "''" or empty). Either out text may be null;
// both are empty for engines without column types. notNull is not used.
void BuildColumnSql(DBEngineType engine, int vartype, int size, bool notNull, bool primaryKey,
                    bool autoIncrement, std::string* clause, std::string* defaultText);
void ColumnTypeAndDefaultSql(DBEngineType engine, const CDBFieldDef* column, std::string* clause,
                             std::string* defaultText);
std::string ColumnTypeSql(DBEngineType engine, const CDBFieldDef* column);
// A key field (FieldRoleKey) is not null, primary key and auto-increment.
void ColumnSqlFromFieldInfo(DBEngineType engine, const _datainfo* info, std::string* clause,
                            std::string* defaultText);
std::string ColumnTypeSqlFromFieldInfo(DBEngineType engine, const _datainfo* info);

// The VARTYPE an Access column of the ADO data type is read as; 0 on other engines.
int AdoTypeToVarType(DBEngineType engine, int adoType);
// The VARTYPE the schema reader reports for a column made from a field of this
// type and size; 0 for types the engine does not store and engines without types.
int StorableVarType(DBEngineType engine, int vartype, int size);

// One row of "PRAGMA table_info(": cid-based ordinal, name, declared type.
// Null unless name and type are given, the type is not empty and the engine is SQLite.
CDBFieldDef* FieldDefFromSqliteColumn(DBEngineType engine, int ordinal, const char* name,
                                      const char* declaredType, bool firstColumn, bool notNull,
                                      bool primaryKey);
CDBFieldDef* FieldDefFromMySqlColumn(DBEngineType engine, int position, const char* name,
                                     const char* dataType, const char* nullText, const char* keyText,
                                     const char* extraText);

// A record with one field per definition (auto-increment columns get the key role).
std::unique_ptr<CDataRecord> RecordFromFieldDefs(const FieldDefList* columns);
// Definitions of the stored fields of a record; the caller owns the list
// (DeleteFieldDefList or a CDBTableDef taking it over). Null for a null record.
FieldDefList* FieldDefsFromRecord(const CDataRecord* record);
// The wanted table of a record type: its table name and the record's stored fields.
std::unique_ptr<CDBTableDef> TableDefFromRecord(const std::string& tableName, const CDataRecord* record);

// Columns of a table of an open SQLite connection, read through
// "PRAGMA table_info(" with FieldDefFromSqliteColumn; ordinals are cid + 1.
// Null (and the SQLite message appended to the error text) when the statement fails.
std::unique_ptr<CDBTableDef> ReadSqliteTableDef(sqlite3* db, DBEngineType engine,
                                                const std::string& tableName, std::string* error);

}  // namespace zem
