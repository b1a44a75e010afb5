// Record types of a data object tree as the schema tools see them: the list
// of a table found from the root, and its "$$DoNotTouchDesign" opt-out.
#pragma once

#include "zem/sql/data_object_view.h"

namespace zem {

// The root itself when its table name equals the name, else the prototype
// list held by the first child-list field of that name (roles 1 and 4),
// searched depth-first from the root's template record. Null for an empty name.
IDBDataObject* FindRecordType(IDBDataObject* root, const char* tableName);
// The record type's "$$DoNotTouchDesign" read as a truth value; false without
// a record type or when it cannot be read.
bool IsDesignFrozen(IDBDataObject* recordType);

}  // namespace zem
