// Pieces shared by the SELECT builders of the data object model.
#pragma once

#include <string>

#include "zem/sql/sql_dialect.h"

namespace zem {

// The record, or an empty one for a null record.
const CDataRecord& RecordOrEmpty(const CDataRecord* record);

// 1-based indexes of the fields that "$$sortfield" and "$$sortfield2" name;
// 0 for none (also for an index that names no field).
struct SortFields {
    int32_t first = 0;
    int32_t second = 0;
};
SortFields ReadSortFields(const CDataRecord* record, bool noPrimarySort);

// Fields that hold a child list, a keyed object or a hidden setting: none
// is a column of the record's table.
bool IsColumnlessRole(int role);

// True when the record has a parent link or a secondary key: its list holds
// the rows of one parent, never a whole table.
bool HasLinkFields(const CDataRecord* record);

// Appends the piece with the separator in front when the list is not empty;
// an empty piece adds nothing.
void AppendPiece(std::string& list, const std::string& piece, const char* separator);

// " ORDER BY " with the sort fields, then the key and the group list when
// there is one.
std::string OrderPart(const CSqlDialect& dialect, const CDataRecord* record, const SortFields& sort,
                      const std::string& key, const std::string& group);

}  // namespace zem
