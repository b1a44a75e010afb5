// What the monitors' exchanges share about their rows: the device's machine
// id and the closing fields of a stored curve. Fields are written through
// rowfield::TrySetValue: a field that the row lacks, or a value its column
// cannot hold, is left as it is.
#pragma once

#include <cstdint>
#include <string>

namespace zem {

class CHardware;
class CDataObject;
struct SessionSelection;

// The DEVICES "MachineID" text of the device ("" when none).
std::string MachineIdOf(CHardware& device);
// The row's peak force, its index as the measured curve, and its curve flag.
void MarkCurve(SessionSelection& selection, CDataObject* row, double peak);

}  // namespace zem
