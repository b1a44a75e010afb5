#include "zem/devices/control/monitor_rows.h"

#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

std::string MachineIdOf(CHardware& device) {
    return rowfield::Text(device.GetDeviceRow(), "MachineID").value_or(std::string());
}

void MarkCurve(SessionSelection& selection, CDataObject* row, double peak) {
    rowfield::TrySetValue(row, curve_fields::kMaxTORVAForce, vexo::Variant(peak));
    selection.MeasuredCurve = row->GetIndexInParent();
    rowfield::TrySetValue(row, curve_fields::kTORVACurveFlag, vexo::Variant::Bool(true));
}

}  // namespace zem
