/*
 * Walks a tree of record prototypes depth first and creates each table the database lacks, a
 * parent before its children. The public function checks its arguments and turns standard
 * exceptions into false; the recursive helper does the work and combines the results.
 */
#include "zem/model/record_type_tables.h"

#include <exception>

#include "zem/db/column_types.h"
#include "zem/db/database.h"
#include "zem/db/table_def.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

constexpr int kMaxDepth = 64;  // guards against a cycle of prototypes

bool CreateTables(CDBDatabase* db, DBChildren* recordType, std::string* log, int depth) {
    // A child list without a prototype counts as success, and so does a branch cut off below depth
    // 64.
    if (!recordType || depth > kMaxDepth) return true;
    CDataRecord* record = recordType->GetRecord();
    const std::string name = recordType->GetTableName();
    bool ok = true;
    if (!name.empty() && !db->TableExists(name.c_str(), log)) {
        std::unique_ptr<CDBTableDef> table = TableDefFromRecord(name, record);
        ok = table && db->CreateTable(table.get(), nullptr, false, log, record);
    }
    for (int i = 1; i <= record->GetFieldCount(); ++i) {
        const _datainfo* info = record->GetFieldInfo(i);
        if (!info || (info->role != FieldRoleChildList && info->role != FieldRoleKeyedChildList &&
                      info->role != FieldRoleKeyedObject))
            continue;
        // The call stands before "&& ok" so that a failed table does not stop its siblings from
        // being created.
        ok = CreateTables(db, AsList(record->GetObjectAt(i)), log, depth + 1) && ok;
    }
    return ok;
}

}  // namespace

bool CreateRecordTypeTables(CDBDatabase* db, DBChildren* recordType, std::string* log) {
    if (!db || !db->IsOpen() || !recordType) return false;
    try {
        return CreateTables(db, recordType, log, 0);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zem
