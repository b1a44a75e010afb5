/*
 * Turns received UVO frames into device state and session data. The setup telegram hands its teach
 * curve count to the task machine, which measures the teach-in against it. Both curve kinds raise
 * the device's curve count, but only a production curve has its values written to a row of the
 * newest session.
 */
#include "zem/devices/control/uvo/uvo_packages.h"

#include <vector>

#include "platform/variant.h"
#include "zem/devices/control/curve_row.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/monitor_rows.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/uvo/uvo_task.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

UVOPackages::UVOPackages(CSessionContext* context, CHardware& device, int32_t direction)
    : UvoPackagesBase(direction, MachineIdOf(device)), context_(context), device_(device) {}

void UVOPackages::ProcessReceived() {
    // Recorded before the telegram is checked, so a frame without a telegram still leaves its
    // command in the device.
    device_.LastCommand = HeaderCommand();
    ITelegram* telegram = Telegram();
    if (!telegram) return;
    switch (HeaderCommand()) {
        case kUvoSetup:
            if (CUvoTask* task = UvoTaskOf(device_))
                task->TeachCurvesRequired =
                    static_cast<int16_t>(static_cast<ReceiveSetup_UVOPack*>(telegram)->TeachCurvesRequired());
            break;
        case kUvoOperationDataGood:
        case kUvoOperationDataBad:
            StoreOperationData();
            break;
        case kUvoReferenceCurve0:
        case kUvoReferenceCurve1:
        case kUvoReferenceCurve1WithAck:
            TakeReferenceCurve();
            break;
        default:
            break;
    }
}

void UVOPackages::StoreOperationData() {
    // Counted before the early returns, so a curve that finds no session or row still raises the
    // count.
    ++device_.CurveCount;
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session) return;
    SessionSelection& selection = context_->Selection();
    CDataObject* row = ChooseCurveRow(device_, selection, session->GetChildListByName(curve_fields::kTable));
    if (!row) return;
    // GOOD and BAD share the layout.
    const uint8_t* d = Telegram()->GetData();
    const auto values = ResampleUvoCurve(d + OperationDataGOOD_UVOPack::kCurveAt);
    curve_blob::Write(row, curve_fields::kTORVAValues, std::vector<int32_t>(values.begin(), values.end()));
    // Dividing by 1000.0 keeps the fraction: a raw peak of 12345 is stored as 12.345.
    rowfield::TrySetValue(row, curve_fields::kMaxTORVAForce,
                          vexo::Variant(ReadUvoPeakForce(d + OperationDataGOOD_UVOPack::kPeakAt) / 1000.0));
    rowfield::TrySetValue(session, session_fields::kUnitTORVA, vexo::Variant(device_.FieldSet.UnitFactor));
    // The selection moves to this row only after the values and peak were written.
    selection.MeasuredCurve = row->GetIndexInParent();
    rowfield::TrySetValue(row, curve_fields::kTORVACurveFlag, vexo::Variant::Bool(true));
    rowfield::TrySetValue(session, session_fields::kMaxDigiPeakForceDevice2,
                          vexo::Variant::OfType(vexo::VT_I4, 999));
    // Must stay equal to the number of values the resampling yields, since it is stored apart from
    // the blob.
    rowfield::TrySetValue(session, session_fields::kNumCurveValuesTORVA,
                          vexo::Variant::OfType(vexo::VT_I4, 150));
    rowfield::TrySetValue(session, session_fields::kSampleRateTORVA, vexo::Variant::OfType(vexo::VT_I4, 1));
}

// A reference curve is counted and its row made; nothing is written into it.
void UVOPackages::TakeReferenceCurve() {
    ++device_.CurveCount;
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (session) FirstCurveRow(device_, session->GetChildListByName(curve_fields::kTable));
}

}  // namespace zem
