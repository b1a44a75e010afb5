/*
 * Handles the telegrams of the SLE monitor. RecreatePackage builds the telegram object named by
 * the first byte of the header, and ProcessReceived then acts on its content. A teach response
 * sets the reference in the device's task, a status sets its error code, and an operation curve is
 * written to a row of the newest session with its peak as a percentage of that reference. The task
 * thus carries the state from one telegram to the next.
 */
#include "zem/devices/control/sle/sle_packages.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/variant.h"
#include "zem/devices/control/curve_row.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/monitor_rows.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/sle/sle_task.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

SLEPackages::SLEPackages(CSessionContext* context, CHardware& device) : context_(context), device_(device) {
    CreatePackage(kSleHeader, true);
}

uint8_t SLEPackages::MonitorAddress() const { return SleAddress(MachineIdOf(device_)); }

bool SLEPackages::CheckAddress() const { return address_ == MonitorAddress(); }

void SLEPackages::CreatePackage(int32_t command, bool sending) {
    telegram_.reset();
    if (command == kSleHeader) {
        header_ = std::make_unique<Control_SLEPack>();
    } else {
        telegram_ = MakeSleTelegram(command);
    }
    // Sets the address for a header made to receive and for a telegram made to send. In the other
    // two cases it stays, so RecreatePackage leaves untouched the value that CheckAddress
    // compares.
    if (sending != (command == kSleHeader)) address_ = MonitorAddress();
}

bool SLEPackages::RecreatePackage(bool) {
    // Without a header the command is 0. The result is false when no telegram object comes of the
    // command.
    CreatePackage(header_ ? header_->GetData()[0] : 0, false);
    return telegram_ != nullptr;
}

void SLEPackages::ProcessReceived() {
    const int32_t command = header_ ? header_->GetData()[0] : 0;
    // Recorded even when no telegram was built for the command.
    device_.LastCommand = command;
    if (!telegram_) return;
    switch (command) {
        case kSleOperationCurve:
            StoreOperationCurve();
            break;
        case kSleTeachResponse: {
            auto* teach = static_cast<TeachResponse_SLEPack*>(telegram_.get());
            // The largest teach sample becomes the reference, the 100 percent for later curves in
            // StoreOperationCurve.
            uint32_t reference = 0;
            for (int i = 0; i < TeachResponse_SLEPack::kSamples; ++i)
                reference = std::max<uint32_t>(reference, static_cast<uint32_t>(teach->Sample(i)));
            if (CSleTask* task = SleTaskOf(device_)) {
                task->Reference = reference;
                task->TeachValue = static_cast<uint32_t>(teach->TeachValue());
            }
            break;
        }
        case kSleStatus: {
            bool known = true;
            const int32_t code =
                SleErrorCode(static_cast<StatusResponse_SLEPack*>(telegram_.get())->Code(), &known);
            // The code is stored whether or not it is known; a value above 0 puts the device into
            // setup mode.
            if (CSleTask* task = SleTaskOf(device_)) task->ErrorCode = code;
            if (!known) {
                // The length is given because the data need not end in a zero byte.
                std::string text(reinterpret_cast<const char*>(telegram_->GetData()), 8);
                vexo::DebugOutput(text + "\n");
            }
            break;
        }
        default:
            break;
    }
}

// Each curve is counted, even if it is not stored. Outside measuring, a curve is skipped once a
// result has been received. An active partner must be ahead: with this device at index 4, a
// partner at 4 stops the storing and one at 5 lets it go on.
void SLEPackages::StoreOperationCurve() {
    ++device_.CurveCount;
    SessionSelection* selection = context_ ? &context_->Selection() : nullptr;
    if (!selection) return;
    if (!selection->Measuring && device_.ResultReceived) return;
    // An active partner that has not stored the curve of a newer crimp yet.
    if (CHardware* partner = device_.Partner;
        partner && partner->TaskState >= 0 && partner->CurveIndex <= device_.CurveIndex)
        return;
    CDataObject* session = context_->GetNewestSession();
    // With no session, or no row at the index (after a reset), the flags
    // have moved on and nothing is written.
    CDataObject* row = ChooseCurveRow(device_, *selection,
                                      session ? session->GetChildListByName(curve_fields::kTable) : nullptr);
    // A row can only come from the session's list, so the session is not null after this test.
    if (!row) return;
    rowfield::TrySetValue(row, curve_fields::kTORVACurveFlag, vexo::Variant::Bool(true));
    rowfield::TrySetValue(session, session_fields::kSampleRateTORVA, vexo::Variant::OfType(vexo::VT_I4, 6));
    rowfield::TrySetValue(session, session_fields::kGainTORVA, vexo::Variant::OfType(vexo::VT_I4, 1));
    rowfield::TrySetValue(session, session_fields::kUnitTORVA, vexo::Variant(device_.FieldSet.UnitFactor));
    rowfield::TrySetValue(session, session_fields::kNumCurveValuesTORVA,
                          vexo::Variant::OfType(vexo::VT_I4, 150));
    rowfield::TrySetValue(session, session_fields::kMaxDigiPeakForceDevice2,
                          vexo::Variant::OfType(vexo::VT_I4, 999));
    rowfield::SetText(row, curve_fields::kCreateDate, GetNowText());
    auto* op = static_cast<OpResponse_SLEPack*>(telegram_.get());
    int32_t samples[OpResponse_SLEPack::kSamples];
    // The peak is taken from the raw samples, before resampling, as the teach reference is, so the
    // two can be compared. It starts at 0 and cannot become negative.
    int32_t peak = 0;
    for (int i = 0; i < OpResponse_SLEPack::kSamples; ++i) {
        samples[i] = op->Sample(i);
        peak = std::max(peak, samples[i]);
    }
    const auto values = ResampleSleCurve(samples);
    double force = 100.0;
    CSleTask* task = SleTaskOf(device_);
    // With reference 200 and peak 150 the force is 75. Without a reference this curve becomes the
    // reference and counts as 100; if its peak is 0, the reference stays 0 and the next curve
    // takes the role.
    if (task && task->Reference > 0)
        force = peak * 100.0 / task->Reference;
    else if (task)
        task->Reference = static_cast<uint32_t>(peak);
    curve_blob::Write(row, curve_fields::kTORVAValues, std::vector<int32_t>(values.begin(), values.end()));
    rowfield::TrySetValue(row, curve_fields::kMaxTORVAForce, vexo::Variant(force));
    // Set last, when the row already holds its values; the index counts from 1.
    selection->MeasuredCurve = row->GetIndexInParent();
}

}  // namespace zem
