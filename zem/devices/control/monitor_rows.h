// What the monitors' exchanges share about their rows: the device's machine
// id, the points a data telegram is read for and the closing fields of a
// stored curve. Fields are written through
// rowfield::TrySetValue: a field that the row lacks, or a value its column
// cannot hold, is left as it is.
#pragma once

#include <cstdint>
#include <string>

namespace vexo {
class Variant;
}

namespace zem {

class CHardware;
class CDataObject;
struct SessionSelection;

// The DEVICES "MachineID" text of the device ("" when none).
std::string MachineIdOf(CHardware& device);
// The row's peak force, its index as the measured curve, and its curve flag.
void MarkCurve(SessionSelection& selection, CDataObject* row, double peak);

// Curve points a TORVA or RZ58 data telegram carries.
inline constexpr int32_t kMonitorCurvePoints = 150;

// The points a data telegram is read for: the session's count field, within
// the points the telegram carries.
int32_t CurvePoints(CDataObject* session, const char* countField);

// The closing fields of a stored curve under the names of the device's
// field set: peak, digital peak, unit, measured curve and curve flag.
void MarkCurve(CHardware& device, SessionSelection& selection, CDataObject* session, CDataObject* row,
               const vexo::Variant& peak, const vexo::Variant& digitalPeak);

}  // namespace zem
