// Creates the tables of a record-type tree that a database does not have
// yet, each from its template record (the key first, the stored columns in
// template order, the parent link last). The structure check of the
// database layer does this and more; this is the plain creation step.
#pragma once

#include <string>

namespace zem {

class CDBDatabase;
class DBChildren;

// The record type's table and those of every prototype below it. False when
// the database is not open or a table cannot be created (reason in *log).
bool CreateRecordTypeTables(CDBDatabase* db, DBChildren* recordType, std::string* log = nullptr);

}  // namespace zem
