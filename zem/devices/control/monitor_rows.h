// Small writes and reads of the rows a monitor's exchange touches: a field
// that the row lacks, or a value its column cannot hold, is left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant.h"

namespace zem {

class CHardware;
class CDataObject;
struct SessionSelection;

// The field as an integer; 0 for a missing row, field or number.
int32_t RowInt(CDataObject* row, const char* name);
void PutValue(CDataObject* row, const char* name, const vexo::Variant& value);
// The values as 32-bit little-endian integers into a blob column.
void PutWords(CDataObject* row, const char* name, const std::vector<int32_t>& values);
// The DEVICES "MachineID" text of the device ("" when none).
std::string MachineIdOf(CHardware& device);
// The row's peak force, its index as the measured curve, and its curve flag.
void MarkCurve(SessionSelection& selection, CDataObject* row, double peak);

}  // namespace zem
