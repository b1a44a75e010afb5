/*
 * Finds a table's record type in the object tree and reads its design mark. Standard exceptions
 * and missing records end as null or false, so callers test the result only.
 */
#include "zem/sql/record_types.h"

#include <exception>

namespace zem {

IDBDataObject* FindRecordType(IDBDataObject* root, const char* tableName) {
    if (!root || !tableName || !*tableName) return nullptr;
    try {
        if (root->GetTableName() == tableName) return root;
        const CDataRecord* record = root->GetHolderRecord();
        if (!record) return nullptr;
        // A child that is not a data object also gives null.
        return dynamic_cast<IDBDataObject*>(record->FindChildObject(tableName));
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool IsDesignFrozen(IDBDataObject* recordType) {
    if (!recordType) return false;
    try {
        const CDataRecord* record = recordType->GetHolderRecord();
        if (!record || !record->HasField("$$DoNotTouchDesign")) return false;
        vexo::Variant value = record->GetValue("$$DoNotTouchDesign");
        // A nonzero result means the conversion failed, which counts as not frozen.
        if (value.ChangeType(vexo::VT_BOOL) != 0) return false;
        return value.boolVal != 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zem
