/*
 * Reads and marks the model rows of monitor curves: a curve's peak and flag go into its row, and
 * its index into the session selection.
 */
#include "zem/devices/control/monitor_rows.h"

#include <algorithm>

#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

std::string MachineIdOf(CHardware& device) {
    return rowfield::Text(device.GetDeviceRow(), "MachineID").value_or(std::string());
}

// The row must not be null, since its index is read directly; the same holds for the overload
// below.
void MarkCurve(SessionSelection& selection, CDataObject* row, double peak) {
    rowfield::TrySetValue(row, curve_fields::kMaxTORVAForce, vexo::Variant(peak));
    selection.MeasuredCurve = row->GetIndexInParent();
    rowfield::TrySetValue(row, curve_fields::kTORVACurveFlag, vexo::Variant::Bool(true));
}

int32_t CurvePoints(CDataObject* session, const char* countField) {
    // A missing or negative count gives 0, and one above kMonitorCurvePoints is cut to it.
    return std::clamp(rowfield::Int(session, countField).value_or(0), 0, kMonitorCurvePoints);
}

// Takes the field names from the device's FieldSet and also stores the digital peak and the unit
// factor in the session.
void MarkCurve(CHardware& device, SessionSelection& selection, CDataObject* session, CDataObject* row,
               const vexo::Variant& peak, const vexo::Variant& digitalPeak) {
    const CCurveFieldSet& names = device.FieldSet;
    rowfield::TrySetValue(row, names.MaxForce, peak);
    rowfield::TrySetValue(session, session_fields::kMaxDigiPeakForceDevice2, digitalPeak);
    rowfield::TrySetValue(session, names.Unit, vexo::Variant(names.UnitFactor));
    selection.MeasuredCurve = row->GetIndexInParent();
    rowfield::TrySetValue(row, names.CurveFlag, vexo::Variant::Bool(true));
}

}  // namespace zem
