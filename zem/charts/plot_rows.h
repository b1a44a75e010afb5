// What the chart drawings read from rows and settings: a field as number or
// flag, and the capability display setting of a quantity.
#pragma once

namespace zem {

class CDataObject;

// A field of the row as double; a value that does not convert raises ComError.
double FieldNumber(CDataObject* row, const char* field);
// A field of the row as flag; a value that does not convert raises ComError.
bool FieldFlag(CDataObject* row, const char* field);
// The capability display setting of a quantity (0 force of device 1, 1 way,
// 2 force of device 2); off for any other.
int CapabilitySetting(int quantity);

}  // namespace zem
