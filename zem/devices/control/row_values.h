// Reading typed values of a row's fields.
#pragma once

namespace zem {

class CDataObject;

// The field as a double; false (out untouched) for a missing row or field,
// an empty or null value, or one that is no number.
bool ReadDouble(CDataObject* row, const char* name, double* out);

}  // namespace zem
