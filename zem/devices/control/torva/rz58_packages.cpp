/*
 * Moves data between RZ58 telegrams and the program's rows. On sending, FillRequest takes channel,
 * status and setup values from the device's rows; on receipt, ProcessReceived records the command
 * and mode and passes system blocks and curves to the Store methods. The two directions meet in
 * the task's copy of the system block: StoreSystem keeps it and a later set-system request is
 * built on it, so the monitor's block has to be read before it can be written.
 */
#include "zem/devices/control/torva/rz58_packages.h"

#include <cstring>
#include <vector>

#include "platform/variant.h"
#include "zem/devices/comm/be_bytes.h"
#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/control/curve_row.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/monitor_rows.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/torva/torva_task.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

constexpr const char* kMaxDigiPeak = session_fields::kMaxDigiPeakForceDevice2;

vexo::Variant Typed(vexo::VARTYPE type, int64_t value) { return vexo::Variant::OfType(type, value); }

}  // namespace

RZ58Packages::RZ58Packages(CSessionContext* context, CHardware& device, bool hostToDevice,
                           bool deviceInitiated)
    : Rz58PackagesBase(hostToDevice, deviceInitiated, MachineIdOf(device)),
      context_(context),
      device_(device) {}

namespace {

// F1 of a request: 1 for the channel-1 value, 2 for the channel-2 value.
int32_t ChannelCode(int32_t channel) { return channel == 1 ? 1 : channel == 10 ? 2 : 0; }

constexpr struct {
    const char* Column;
    int Offset;
} kRz58Floats[4] = {{"PkfrcVolt1", 0}, {"PkfrcVolt2", 4}, {"PkfrcWeight1", 8}, {"PkfrcWeight2", 12}};
constexpr int kRz58UnitAt = 34;

// The curve points of a data telegram: the halved sum of each pair.
std::vector<int32_t> PairPoints(const uint8_t* d, int at, int32_t count) {
    // Point i takes the two words that start at byte at + 4 * i. With at = 156, point 2 reads the
    // words at 164 and 166; values of 100 and 103 give 203 / 2 = 101, the half being cut off. The
    // sum is formed in 32 bits, so two large words cannot overflow it.
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] =
            (int32_t{ReadBe16(d + at + 4 * i)} + ReadBe16(d + at + 4 * i + 2)) / 2;
    return values;
}

}  // namespace

void RZ58Packages::FillRequest() {
    ITelegram* header = Header();
    if (!header) return;
    uint8_t* h = header->GetData();
    CDataObject* row = device_.GetDeviceRow();
    const int32_t command = HeaderCommand();
    // The row holds 1 or 10 as its channel, which become 1 or 2 in F1; a missing or other value
    // becomes 0.
    if (command == kRz58StartTransmission || command == kRz58SetStatus) {
        WriteDecimal(h + Control_RZ58Pack::kF1At, 2, ChannelCode(rowfield::Int(row, "Channel").value_or(0)));
        if (command == kRz58StartTransmission) WriteDecimal(h + Control_RZ58Pack::kF2At, 2, 1);
    }
    ITelegram* telegram = Telegram();
    if (!telegram) return;
    uint8_t* d = telegram->GetData();
    if (command == kRz58SetStatus) {
        WriteBe16(d, rowfield::Int(row, "Status").value_or(0));
    } else if (command == kRz58SetSystem) {
        // Without the monitor's own block there is nothing sound to send.
        CTorvaTask* task = TorvaTaskOf(device_);
        if (!task || !task->Rz58SystemStored) {
            Withhold();
            return;
        }
        // The whole stored block goes in first, then the setup row's fields replace their bytes.
        // The other bytes return to the monitor as it sent them; the reverse order would overwrite
        // the new setup values.
        std::memcpy(d, task->Rz58System, kRz58SystemLength);
        CDataObject* setup = device_.GetTorvaSetup();
        for (const auto& f : kRz58Floats)
            WriteBe32f(d + f.Offset, static_cast<float>(rowfield::Double(setup, f.Column).value_or(0.0)));
        WriteBe16(d + kRz58UnitAt, rowfield::Int(setup, "Unit").value_or(0));
    }
}

void RZ58Packages::ProcessReceived() {
    ITelegram* telegram = Telegram();
    if (!telegram) return;
    const int32_t command = HeaderCommand();
    device_.LastCommand = command;
    const uint8_t* d = telegram->GetData();
    // The status holds a mode word for each of two channels: bytes 0 and 1 serve channel 1, bytes
    // 2 and 3 any other channel value.
    auto storeMode = [&] {
        device_.DeviceMode =
            rowfield::Int(device_.GetDeviceRow(), "Channel").value_or(0) == 1 ? ReadBe16(d) : ReadBe16(d + 2);
    };
    // Answers to the program's own requests end here, so curve data is stored only from telegrams
    // that the monitor started itself.
    if (!DeviceInitiated()) {
        if (command == kRz58GetStatus) storeMode();
        if (command == kRz58GetSystem) StoreSystem();
        return;
    }
    switch (command) {
        case kRz58SetStatus:
            storeMode();
            break;
        case kRz58TeachInData:
            StoreTeachIn();
            break;
        case kRz58OperationData:
            StoreOperationData();
            break;
        default:
            break;
    }
}

void RZ58Packages::StoreSystem() {
    const uint8_t* d = Telegram()->GetData();
    CDataObject* setup = device_.GetTorvaSetup();
    for (const auto& f : kRz58Floats)
        rowfield::TrySetValue(setup, f.Column, vexo::Variant(ReadBe32f(d + f.Offset)));
    rowfield::TrySetValue(setup, "Unit", Typed(vexo::VT_I2, ReadBe16(d + kRz58UnitAt)));
    if (CTorvaTask* task = TorvaTaskOf(device_)) {
        // Raw copy that FillRequest needs; the flag is set after the copy and ends the withholding
        // of set-system requests.
        std::memcpy(task->Rz58System, d, kRz58SystemLength);
        task->Rz58SystemStored = true;
    }
}

void RZ58Packages::StoreTeachIn() {
    ++device_.CurveCount;
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session) return;
    const uint8_t* d = Telegram()->GetData();
    const CCurveFieldSet& names = device_.FieldSet;
    // Set before CurvePoints is called with this field below, as that call decides how many points
    // are read.
    rowfield::TrySetValue(session, names.NumCurveValues, Typed(vexo::VT_INT, kMonitorCurvePoints));
    // Multiplied before dividing to keep the precision of whole numbers: 200 gives 200000 / 150 =
    // 1333, while dividing first would give 1000.
    rowfield::TrySetValue(session, names.SampleRate, Typed(vexo::VT_INT, ReadBe16(d + 30) * 1000 / 150));
    rowfield::TrySetValue(session, names.Gain, vexo::Variant(static_cast<float>(ReadBe16(d + 2))));
    rowfield::TrySetValue(session, names.Unit, vexo::Variant(names.UnitFactor));
    rowfield::TrySetValue(session, kMaxDigiPeak, Typed(vexo::VT_INT, 999));
    CDataObject* row = session->GetFirstChild(curve_fields::kTable, false);
    device_.CurveIndex = 1;
    if (!row) return;
    curve_blob::Write(row, names.CurveValues, PairPoints(d, 156, CurvePoints(session, names.NumCurveValues)));
    MarkCurve(device_, context_->Selection(), session, row, Typed(vexo::VT_INT, 0), Typed(vexo::VT_INT, 999));
}

void RZ58Packages::StoreOperationData() {
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    DBChildren* list = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
    if (!list) return;
    SessionSelection& selection = context_->Selection();
    CDataObject* row = ChooseCurveRow(device_, selection, list, true);
    if (!row) return;
    const uint8_t* d = Telegram()->GetData();
    const CCurveFieldSet& names = device_.FieldSet;
    curve_blob::Write(row, names.CurveValues, PairPoints(d, 200, CurvePoints(session, names.NumCurveValues)));
    MarkCurve(device_, selection, session, row, vexo::Variant(static_cast<double>(ReadBe32f(d + 28))),
              Typed(vexo::VT_INT, 999));
}

}  // namespace zem
