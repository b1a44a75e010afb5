/*
 * Translates between TORVA telegrams and the device's rows. FillRequest writes channel, status or
 * setup values into a request; ProcessReceived dispatches on the command and stores a status, the
 * setup or a curve. One field table drives the setup in both directions. A curve must pass a
 * channel check before it is stored, and one from another channel resets LastCommand to 0. The
 * teach-in sample count read with the setup goes to the task, which later compares it with the
 * curves received.
 */
#include "zem/devices/control/torva/torva_packages.h"

#include <algorithm>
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

// The "Channel" value of a monitor's channel number; 0 for no such channel.
int32_t ChannelValue(int32_t channel) { return channel == 1 ? 1 : channel == 2 ? 10 : 0; }

// True when a data telegram's channel number is the device's "Channel";
// a number other than 1 and 2 never is.
bool OwnChannel(CHardware& device, int32_t channel) {
    // The test for 0 matters: without it an unknown channel number would match a device whose
    // "Channel" is missing, as both give 0. Number 2 matches a device with channel 10.
    const int32_t value = ChannelValue(channel);
    return value != 0 && value == rowfield::Int(device.GetDeviceRow(), "Channel").value_or(0);
}

}  // namespace

// ---------------------------------------------------------------- TORVA

TORVAPackages::TORVAPackages(CSessionContext* context, int32_t frameLength, CHardware& device, uint8_t lead)
    : TorvaPackagesBase(frameLength, lead, MachineIdOf(device)), context_(context), device_(device) {}

void TORVAPackages::FillRequest() {
    ITelegram* telegram = Telegram();
    if (!telegram) return;
    uint8_t* d = telegram->GetData();
    CDataObject* row = device_.GetDeviceRow();
    switch (HeaderCommand()) {
        case kTorvaStartTransmission:
            WriteDecimal(d, 2, rowfield::Int(row, "Channel").value_or(0));
            WriteDecimal(d + 3, 2, 1);
            break;
        case kTorvaSetStatus:
            WriteBe16(d + 13, rowfield::Int(row, "Status").value_or(0));
            break;
        case kTorvaSetSystem: {
            CDataObject* setup = device_.GetTorvaSetup();
            // Each table entry gives a column, its byte offset and its type, so a further field of
            // an existing type needs an entry there and no code here or in StoreSetup.
            for (const TorvaSetupField& f : kTorvaSetupFields) {
                switch (f.Type) {
                    case TorvaSetupField::Float:
                        WriteBe32f(d + f.Offset,
                                   static_cast<float>(rowfield::Double(setup, f.Column).value_or(0.0)));
                        break;
                    case TorvaSetupField::Word:
                        WriteBe16(d + f.Offset, rowfield::Int(setup, f.Column).value_or(0));
                        break;
                    case TorvaSetupField::Byte:
                    case TorvaSetupField::Option:
                        // Both kinds keep the low eight bits, so -1 is sent as 0xFF and 300 as 44.
                        // They differ in StoreSetup, where 0xFF is read back as -1 for Byte and as
                        // 255 for Option.
                        d[f.Offset] = static_cast<uint8_t>(rowfield::Int(setup, f.Column).value_or(0) & 0xFF);
                        break;
                }
            }
            break;
        }
        default:
            break;
    }
}

void TORVAPackages::ProcessReceived() {
    ITelegram* telegram = Telegram();
    if (!telegram) return;
    const int32_t command = HeaderCommand();
    device_.LastCommand = command;
    const uint8_t* d = telegram->GetData();
    CDataObject* row = device_.GetDeviceRow();
    auto storeStatus = [&] {
        if (telegram->GetLength() < 15) return;  // a request-set get-status carries no status word
        const int16_t status = ReadBe16(d + 13);
        rowfield::TrySetValue(row, "Status", Typed(vexo::VT_I2, status));
        device_.DeviceMode = status;
    };
    switch (command) {
        case kTorvaGetStatus:
            storeStatus();
            break;
        case kTorvaSetStatus:
            // An answer with lead '%' and a header length other than 39 is read as a two-digit
            // code instead of a status word. Code 0 makes the row's Status the current mode, which
            // is what the task's WriteStatus waits for; any other code leaves the mode alone, and
            // that wait goes on.
            if (Lead() == '%' && HeaderLength() != 39) {
                if (ReadDecimal(d, 2) == 0)
                    device_.DeviceMode = static_cast<int16_t>(rowfield::Int(row, "Status").value_or(0));
            } else {
                storeStatus();
            }
            break;
        case kTorvaGetSystem:
            StoreSetup();
            break;
        case kTorvaOperationData:
            StoreOperationData();
            break;
        case kTorvaTeachInData:
            StoreTeachIn();
            break;
        default:
            break;
    }
}

void TORVAPackages::StoreSetup() {
    const int32_t length = HeaderLength();
    // The offsets are applied to these two lengths; any other is dropped before a byte is read.
    if (length != 100 && length != 150) return;
    const uint8_t* d = Telegram()->GetData();
    // Stored even when the setup row is missing: TakeStatus needs the number to tell whether the
    // teach-in is complete.
    if (CTorvaTask* task = TorvaTaskOf(device_)) task->TeachSamples = ReadBe16(d + 53);
    CDataObject* setup = device_.GetTorvaSetup();
    if (!setup) return;
    for (const TorvaSetupField& f : kTorvaSetupFields) {
        switch (f.Type) {
            case TorvaSetupField::Float:
                rowfield::TrySetValue(setup, f.Column, vexo::Variant(ReadBe32f(d + f.Offset)));
                break;
            case TorvaSetupField::Word:
                rowfield::TrySetValue(setup, f.Column, Typed(vexo::VT_I2, ReadBe16(d + f.Offset)));
                break;
            case TorvaSetupField::Byte:
                rowfield::TrySetValue(setup, f.Column, Typed(vexo::VT_I1, static_cast<int8_t>(d[f.Offset])));
                break;
            case TorvaSetupField::Option:
                rowfield::TrySetValue(setup, f.Column, Typed(vexo::VT_UI1, d[f.Offset]));
                break;
        }
    }
    setup->Save(true, true);
}

void TORVAPackages::StoreOperationData() {
    // Counted before the checks, so curves that are dropped below count too. The task compares
    // this number with the partner's to see whether the partner lags.
    ++device_.CurveCount;
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    DBChildren* list = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
    if (!list) return;
    SessionSelection& selection = context_->Selection();
    if (!selection.Measuring && device_.ResultReceived) return;
    const uint8_t* d = Telegram()->GetData();
    if (!OwnChannel(device_, ReadDecimal(d + 3, 2))) {
        device_.LastCommand = 0;
        return;
    }
    CDataObject* row = ChooseCurveRow(device_, selection, list);
    if (!row) return;
    const CCurveFieldSet& names = device_.FieldSet;
    std::vector<int32_t> values(static_cast<size_t>(CurvePoints(session, names.NumCurveValues)));
    // Each point is one byte, 0 to 255, which matches the 255.0 passed to MarkCurve below.
    for (size_t i = 0; i < values.size(); ++i) values[i] = d[17 + i];
    curve_blob::Write(row, names.CurveValues, values);
    const double peak = ReadBe32f(d + 389);
    double stored = 0.0;
    // The peak is stored in kilonewtons whatever unit the setup has: 250 hundredths give 2.5, and
    // 449.618 pounds give 449.618 / 224.809 = 2. A unit outside these three stores 0.
    switch (rowfield::Int(device_.GetTorvaSetup(), "Unit").value_or(0)) {
        case kTorvaUnitKilonewton:
            stored = peak;
            break;
        case kTorvaUnitHundredths:
            stored = peak * 0.01;
            break;
        case kTorvaUnitPound:
            stored = peak / 224.809;
            break;
        default:
            break;
    }
    MarkCurve(device_, selection, session, row, vexo::Variant(stored), vexo::Variant(255.0));
}

void TORVAPackages::StoreTeachIn() {
    ++device_.CurveCount;
    const uint8_t* d = Telegram()->GetData();
    // The channel stands at the start of this telegram, not at byte 3 as in operation data. The
    // check comes before the session is looked up, so a curve of another channel changes no
    // session field.
    if (!OwnChannel(device_, ReadDecimal(d, 2))) {
        device_.LastCommand = 0;
        return;
    }
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session) return;
    const CCurveFieldSet& names = device_.FieldSet;
    rowfield::TrySetValue(session, names.NumCurveValues, Typed(vexo::VT_INT, kMonitorCurvePoints));
    // The product comes first: 100 gives 100000 / 150 = 666, while dividing first would give 0.
    rowfield::TrySetValue(session, names.SampleRate, Typed(vexo::VT_INT, ReadBe16(d + 187) * 1000 / 150));
    rowfield::TrySetValue(session, names.Gain, vexo::Variant(ReadBe32f(d + 17)));
    rowfield::TrySetValue(session, names.Unit, vexo::Variant(names.UnitFactor));
    CDataObject* row = session->GetFirstChild(curve_fields::kTable, true);
    // The first child is asked for with true and, when that finds none, with false; CurveIndex
    // moves on only in the second case.
    if (!row) {
        ++device_.CurveIndex;
        row = session->GetFirstChild(curve_fields::kTable, false);
    }
    if (!row) return;
    std::vector<int32_t> values(static_cast<size_t>(CurvePoints(session, names.NumCurveValues)));
    for (size_t i = 0; i < values.size(); ++i) values[i] = d[21 + i];
    curve_blob::Write(row, names.CurveValues, values);
    MarkCurve(device_, context_->Selection(), session, row, Typed(vexo::VT_INT, 0), vexo::Variant(255.0));
}

}  // namespace zem
