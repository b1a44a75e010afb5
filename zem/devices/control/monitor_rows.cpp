#include "zem/devices/control/monitor_rows.h"

#include <cstring>

#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

CDataRecord* RecordOf(CDataObject* row) { return row ? row->GetRecord() : nullptr; }

}  // namespace

int32_t RowInt(CDataObject* row, const char* name) {
    CDataRecord* record = RecordOf(row);
    if (!record || !record->HasField(name)) return 0;
    vexo::Variant value = record->GetValue(name);
    return value.ChangeType(vexo::VT_I4) == 0 ? value.lVal : 0;
}

void PutValue(CDataObject* row, const char* name, const vexo::Variant& value) {
    CDataRecord* record = RecordOf(row);
    if (!record || !record->HasField(name)) return;
    try {
        record->SetValue(name, value, false);
    } catch (const vexo::ComError&) {
    }
}

void PutWords(CDataObject* row, const char* name, const std::vector<int32_t>& values) {
    CDataRecord* record = RecordOf(row);
    if (!record || !record->HasField(name)) return;
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(values[i]);
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    record->SetBlob(name, bytes.data(), static_cast<uint32_t>(bytes.size()), false);
}

std::string MachineIdOf(CHardware& device) {
    CDataRecord* record = RecordOf(device.GetDeviceRow());
    return record && record->HasField("MachineID") ? record->GetString("MachineID") : std::string();
}

void MarkCurve(SessionSelection& selection, CDataObject* row, double peak) {
    PutValue(row, "MaxTORVAForce", vexo::Variant(peak));
    selection.MeasuredCurve = row->GetIndexInParent();
    PutValue(row, "bTORVACurve", vexo::Variant::Bool(true));
}

}  // namespace zem
