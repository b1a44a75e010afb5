// Typed writes into the fields of a row, as the CAL exchange makes them: a
// missing row or field is skipped.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem::cal_rows {

inline CDataRecord* FieldOf(CDataObject* row, const char* name) {
    CDataRecord* r = row ? row->GetRecord() : nullptr;
    return r && name && *name && r->HasField(name) ? r : nullptr;
}
inline void SetInt(CDataObject* row, const char* name, int32_t value) {
    if (CDataRecord* r = FieldOf(row, name)) r->SetIntValue(name, value, false);
}
inline void SetDbl(CDataObject* row, const char* name, double value) {
    if (CDataRecord* r = FieldOf(row, name)) r->SetValue(name, vexo::Variant(value), false);
}
inline void SetFlag(CDataObject* row, const char* name, bool value) {
    if (CDataRecord* r = FieldOf(row, name)) r->SetValue(name, vexo::Variant::Bool(value), false);
}
inline void SetText(CDataObject* row, const char* name, const std::string& text) {
    if (CDataRecord* r = FieldOf(row, name)) r->SetString(name, text, false);
}
// The values as 32-bit little-endian integers (4 bytes a value).
inline void SetWords(CDataObject* row, const char* name, const int32_t* values, size_t count) {
    CDataRecord* r = FieldOf(row, name);
    if (!r) return;
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[4 * i + k] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * k));
    r->SetBlob(name, bytes.data(), static_cast<uint32_t>(bytes.size()), false);
}

}  // namespace zem::cal_rows
