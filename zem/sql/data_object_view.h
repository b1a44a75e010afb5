// What the statement builders read of a node of the data object tree: a row
// or a list (the rows of one table, or the child rows of one parent row).
// The data object model's row and list classes implement it; a child-list
// field of a template record holds its prototype list as a CRecordHolder.
#pragma once

#include <cstdint>
#include <string>

#include "zem/db/data_record.h"

namespace zem {

class IDBDataObject : public CRecordHolder {
public:
    // Name of the record type's table.
    virtual std::string GetTableName() const = 0;
    // Value of a row's key field; 0 when it cannot be read.
    virtual int32_t GetID() = 0;
    // Entries of a list; 0 for a row or when counting fails.
    virtual int32_t GetCount() { return 0; }
    // Row object of the 1-based entry; null outside 1..count or on error. Unless
    // doNotCreate is set, a row not yet in memory is created and read.
    virtual IDBDataObject* GetItem(int32_t index, bool doNotCreate) { return nullptr; }
};

}  // namespace zem
