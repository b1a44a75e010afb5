/*
 * Translates between the monitor's payload bytes and the program's state. Outgoing requests take
 * their set numbers from the counts in CCfmVelaTask; incoming status telegrams refresh those
 * counts and may at once draw a request for a data set. Teach and operation sets then pass through
 * TakeNewDataSet, which drops repeats, before curve and peak force go into the newest session's
 * rows. The object serves one telegram, so whatever must last lives in the task, the device or the
 * rows.
 */
#include "zem/devices/control/cfmvela/cfmvela_packages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/variant.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/curve_row.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/monitor_rows.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// n curve words from the payload as 32-bit integers into the blob column.
void StoreCurve(CDataObject* row, const uint8_t* words, int n) {
    // Each word is two bytes, low byte first, so n words need 2 * n readable bytes: 200 points
    // take 400. The caller must pass n of 0 or more, because it is converted to an unsigned size.
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values[i] = ReadLe16(words + 2 * i);
    curve_blob::Write(row, curve_fields::kTORVAValues, values);
}

}  // namespace

// vela_ is null when the device runs another kind of task. FillRequest and ProcessReceived return
// early then, which is why the private handlers use it unchecked.
CFMVelaPackages::CFMVelaPackages(CSessionContext* context, int32_t frameLength, CHardware& device)
    : CfmVelaPackagesBase(frameLength, MachineIdOf(device)),
      context_(context),
      device_(device),
      vela_(CfmVelaTaskOf(device)) {}

void CFMVelaPackages::FillRequest() {
    ITelegram* telegram = Telegram();
    if (!telegram || !vela_) return;
    uint8_t* d = telegram->GetData();
    switch (HeaderCommand()) {
        case kCfmVelaSetStatus:
            d[0] = static_cast<uint8_t>(rowfield::Int(device_.GetDeviceRow(), "Status").value_or(0));
            break;
        case kCfmVelaGetTeachData:
            // TeachSets is a count and sets are asked for by number from 0: with 5 sets, number 4
            // is requested. The zero test keeps the unsigned subtraction from wrapping round.
            WriteLe32(d, vela_->TeachSets ? vela_->TeachSets - 1 : 0);
            // Keeps the count, not the set number, because ProcessStatus compares it with the next
            // reported count.
            vela_->TeachSetRequested = vela_->TeachSets;
            break;
        case kCfmVelaGetOperationData: {
            const uint32_t sets = vela_->OperationSets;
            // With 7 sets, a normal fetch asks for number 6, the last one counted, and a current
            // fetch for number 7.
            WriteLe32(d, sets == 0 ? 0 : vela_->FetchCurrent ? sets : sets - 1);
            // The flag serves one request. OperationSetRequested stays as it was for such a fetch,
            // so a change of the count is still noticed in measure mode.
            if (vela_->FetchCurrent)
                vela_->FetchCurrent = false;
            else
                vela_->OperationSetRequested = sets;
            break;
        }
        case kCfmVelaSetParameter:
            if (d[0] == kCfmVelaCalibrationLoadId && telegram->GetDynamicData() &&
                telegram->GetDynamicLength() >= 2) {
                // Clamped before the cast, since converting a double outside the unsigned 32-bit
                // range is undefined. The low byte goes first: a load of 1000 is written as 232,
                // then 3.
                const double load = std::clamp(vela_->CalibrationLoad, 0.0, 4294967295.0);
                const uint32_t value = static_cast<uint32_t>(load);
                telegram->GetDynamicData()[0] = static_cast<uint8_t>(value);
                telegram->GetDynamicData()[1] = static_cast<uint8_t>(value >> 8);
            }
            break;
        case kCfmVelaGetMasterPeak:
        case kCfmVelaGetCalibrationLoad:
        case kCfmVelaGetLoadUnit:
            // These three commands share one request on the line and differ in the parameter id.
            // The id is chosen by the header command first; after that the command byte is
            // replaced by kCfmVelaGetParameter.
            d[0] = HeaderCommand() == kCfmVelaGetMasterPeak        ? kCfmVelaMasterPeakId
                   : HeaderCommand() == kCfmVelaGetCalibrationLoad ? kCfmVelaCalibrationLoadId
                                                                   : kCfmVelaLoadUnitId;
            CfmHeader().GetData()[0] = kCfmVelaGetParameter;
            break;
        default:
            break;
    }
}

void CFMVelaPackages::ProcessReceived() {
    device_.LastCommand = HeaderCommand();
    if (!Telegram() || !vela_) return;
    switch (HeaderCommand()) {
        case kCfmVelaStatus:
            ProcessStatus();
            break;
        case kCfmVelaParameter:
            ProcessParameter();
            break;
        case kCfmVelaTeachData:
            StoreTeachData();
            break;
        case kCfmVelaOperationData:
            StoreOperationData();
            break;
        default:
            break;
    }
}

// Byte 0 is the mode, bytes 3 to 6 the teach count and bytes 7 to 10 the operation count. A
// changed count in the matching mode goes first; without one, the current operation set is asked
// for once the teach-in has given a curve and no data set is awaited.
void CFMVelaPackages::ProcessStatus() {
    const uint8_t* d = Telegram()->GetData();
    device_.DeviceMode = d[0];
    vela_->TeachSets = ReadLe32(d + 3);
    vela_->OperationSets = ReadLe32(d + 7);
    rowfield::TrySetValue(device_.GetDeviceRow(), "Status",
                          vexo::Variant::OfType(vexo::VT_I2, device_.DeviceMode));
    // Off until the task's ReadStatus has noted the sets the monitor already holds; before that,
    // old sets would look new.
    if (!vela_->FetchEnabled) return;
    int32_t command = 0;
    // Any difference counts, a lower count too. In measure mode a step from 4 to 5 draws a request
    // for set 4, and FillRequest then notes 5 as requested.
    if (device_.DeviceMode == kCfmVelaModeMeasure && vela_->OperationSets != vela_->OperationSetRequested) {
        command = kCfmVelaGetOperationData;
    } else if (device_.DeviceMode == kCfmVelaModeTeach && vela_->TeachSets != vela_->TeachSetRequested) {
        command = kCfmVelaGetTeachData;
    } else if (!vela_->AwaitingReply && device_.TeachInDone) {
        // Must be set before the send, as FillRequest reads it to choose the set number.
        vela_->FetchCurrent = true;
        command = kCfmVelaGetOperationData;
    }
    if (!command) return;
    // Cleared by the task when a curve arrives or a request times out.
    vela_->AwaitingReply = true;
    device_.SendCommand(command);
}

void CFMVelaPackages::ProcessParameter() {
    ITelegram* telegram = Telegram();
    const uint8_t* d = telegram->GetData();
    const uint8_t* value = telegram->GetDynamicData();
    const int32_t length = telegram->GetDynamicLength();
    if (!value || length <= 0) return;
    switch (d[1]) {
        case kCfmVelaCalibrationLoadId: {
            // A value wider than 32 bits does not fit the load: kept as it was.
            if (length > 4) return;
            uint32_t load = 0;
            // Runs from the last byte down because the value comes low byte first: 232, 3 gives 3
            // * 256 + 232 = 1000.
            for (int i = length - 1; i >= 0; --i) load = (load << 8) | value[i];
            vela_->CalibrationLoad = load;
            if (CDataObject* session = context_ ? context_->GetNewestSession() : nullptr)
                rowfield::TrySetValue(session, session_fields::kUnitTORVA,
                                      vexo::Variant(vela_->CalibrationLoad * 0.1 * 0.001));
            break;
        }
        case kCfmVelaLoadUnitId:
            if (length != 1) return;
            // An unknown unit code leaves the factor as it was.
            if (value[0] == 0)
                device_.FieldSet.UnitFactor = 0.009806652;
            else if (value[0] == 1)
                device_.FieldSet.UnitFactor = 1.0;
            else if (value[0] == 2)
                device_.FieldSet.UnitFactor = 0.0044482225;
            break;
        default:
            break;
    }
}

// A scaled peak is divided by a thousandth of the calibration load: a raw 5000 with a load of 2000
// gives 2500. A load of 0 counts as divisor 1. The load must have been read before, which the task
// does in CheckUnit ahead of Operate.
double CFMVelaPackages::PeakForce(int offset, bool scaled) const {
    const uint8_t* d = const_cast<CFMVelaPackages*>(this)->Telegram()->GetData();
    double peak = ReadLe16(d + offset);
    if (scaled) peak /= vela_->CalibrationLoad != 0.0 ? vela_->CalibrationLoad * 0.001 : 1.0;
    return peak;
}

const uint8_t* CFMVelaPackages::TakeNewDataSet(uint32_t& stored) {
    ITelegram* telegram = Telegram();
    if (telegram->GetLength() > 1) {
        const uint8_t* d = telegram->GetData();
        const uint32_t set = ReadLe32(d + CfmVelaLayout::kSetNumber);
        // The number is taken and the curve counted before the caller looks for a session or row,
        // so a set that finds neither is used up and not stored later.
        if (set > stored) {
            stored = set;
            ++device_.CurveCount;
            return d;
        }
    }
    // Withdraws the command noted by ProcessReceived, so a repeated or empty set does not stand as
    // a new curve.
    device_.LastCommand = 0;
    return nullptr;
}

void CFMVelaPackages::StoreTeachData() {
    const uint8_t* d = TakeNewDataSet(vela_->TeachSetStored);
    if (!d) return;
    const int32_t length = Telegram()->GetLength();
    // Kept before the session check, because TakeStatus judges by these two counts whether the
    // teach-in is complete, session or not. The place of the required count depends on the
    // telegram's length.
    vela_->TeachCurvesRequired = d[CfmVelaLayout::TeachRequired(length)];
    vela_->TeachCurvesTaken = d[CfmVelaLayout::kTeachTaken];
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session) return;
    rowfield::TrySetValue(session, session_fields::kNumCurveValuesTORVA,
                          vexo::Variant::OfType(vexo::VT_I4, 200));
    rowfield::TrySetValue(session, session_fields::kSampleRateTORVA,
                          vexo::Variant(d[CfmVelaLayout::kSampleRateFlag] == 1 ? 40.0 : 200.0));
    rowfield::TrySetValue(session, session_fields::kGainTORVA, vexo::Variant(1.0));
    DBChildren* list = session->GetChildListByName(curve_fields::kTable);
    CDataObject* row = FirstCurveRow(device_, list);
    if (!row) return;
    const uint8_t* curve = d + CfmVelaLayout::kTeachCurve;
    StoreCurve(row, curve, CfmVelaLayout::kCurvePoints);
    int32_t largest = 0;
    for (int i = 0; i < CfmVelaLayout::kCurvePoints; ++i)
        largest = std::max<int32_t>(largest, ReadLe16(curve + 2 * i));
    rowfield::TrySetValue(row, curve_fields::kMaxTORVAForce,
                          vexo::Variant(PeakForce(CfmVelaLayout::TeachPeak(length), length == 868)));
    // The largest raw curve value plus a quarter, in whole numbers: 1000 gives 1250, and 10 gives
    // 12.
    rowfield::TrySetValue(session, session_fields::kMaxDigiPeakForceDevice2,
                          vexo::Variant::OfType(vexo::VT_I4, largest * 5 / 4));
    context_->Selection().MeasuredCurve = row->GetIndexInParent();
    rowfield::TrySetValue(row, curve_fields::kTORVACurveFlag, vexo::Variant::Bool(true));
}

void CFMVelaPackages::StoreOperationData() {
    const uint8_t* d = TakeNewDataSet(vela_->OperationSetStored);
    if (!d) return;
    const int32_t length = Telegram()->GetLength();
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session) return;
    CDataObject* row =
        ChooseCurveRow(device_, context_->Selection(), session->GetChildListByName(curve_fields::kTable));
    if (!row) return;
    // The set carries 200 values, whatever the session asks for.
    const int n = std::clamp(rowfield::Int(session, session_fields::kNumCurveValuesTORVA).value_or(0), 0,
                             CfmVelaLayout::kCurvePoints);
    // A session asking for 150 values gets the first 150; one without a value, or with a negative
    // one, gets an empty curve.
    StoreCurve(row, d + CfmVelaLayout::kOperationCurve, n);
    MarkCurve(context_->Selection(), row, PeakForce(CfmVelaLayout::OperationPeak(length), length == 879));
}

}  // namespace zem
