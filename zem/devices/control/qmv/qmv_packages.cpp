/*
 * Turns a press program's result record into a stored curve. The record first marks the device as
 * answering and raises its curve count; then the teach-in state, the station's measuring flag and
 * the partner's progress decide which CURVES row receives it. Since the record holds one force and
 * no curve, a three-point curve with that force in the middle is written.
 */
#include "zem/devices/control/qmv/qmv_packages.h"

#include <vector>

#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

constexpr int32_t kUnknownDigiPeak = 999;

DBChildren* CurvesOf(CDataObject* session) {
    return session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
}

}  // namespace

void QMVPackages::StoreCurve(const IpcRecord& record) {
    CHardware& d = device_;
    d.MarkReply();
    if (record.Kind != 1 || record.Command != 0) return;
    d.LastCommand = kQmvRecord;
    // Counted even when no row is found below, as the count also tells whether a later teach-in
    // may start the measuring.
    ++d.CurveCount;
    if (!context_) return;
    SessionSelection& sel = context_->Selection();
    CDataObject* session = context_->GetNewestSession();
    DBChildren* curves = CurvesOf(session);
    CHardware* p = d.Partner;

    CDataObject* row = nullptr;
    if (!d.TeachInDone) {
        d.TeachInDone = 1;
        // The very first record never starts the measuring. From the second on it starts at once
        // without an active partner, otherwise only if the partner has finished its own teach-in.
        if (d.CurveCount > 1) {
            if (p && p->TaskState > 0) {
                if (p->TeachInDone) {
                    d.RecalculateSession();
                    sel.Measuring = 1;
                }
            } else {
                sel.Measuring = 1;
                d.RecalculateSession();
            }
        }
        if (!curves) return;
        if (curves->GetCount() == 0) {
            ++d.CurveIndex;
            row = session->GetFirstChild(curve_fields::kTable, false);
        } else {
            row = curves->GetItem(1);
        }
    } else if (sel.Measuring) {
        if (!curves) return;
        ++d.CurveIndex;
        // CurveIndex counts from 1: with 4 rows, index 5 appends a row, while index 4 reuses the
        // last one.
        if (d.CurveIndex > curves->GetCount()) {
            row = curves->AddTempChild();
            sel.NewSessionCurves = curves->GetCount();
        } else {
            // Catches up with an active partner that is ahead, so both devices write to the same
            // crimp's row.
            if (p && p->TaskState > 0 && d.CurveIndex < p->CurveIndex) d.CurveIndex = p->CurveIndex;
            row = curves->GetItem(d.CurveIndex);
        }
    }
    // Reached without a row when teach-in is done but the station is not measuring; the record is
    // then only counted.
    if (!row) return;

    rowfield::SetText(row, curve_fields::kCreateDate, GetNowText());
    rowfield::SetDouble(row, curve_fields::kMaxTORVAForce, record.Value / 1000.0);
    rowfield::SetInt(session, session_fields::kNumCurveValuesTORVA, 3);
    rowfield::SetInt(session, session_fields::kMaxDigiPeakForceDevice2, kUnknownDigiPeak);
    // A negative force is stored as 0: it has no unsigned value.
    const double scaled = rowfield::Double(row, curve_fields::kMaxTORVAForce).value_or(0.0) * kCurveScale;
    std::vector<int32_t> words(kCurveWords, 0);
    // For a Value of 2500 the row holds 2.5, and 2.5 x 66.6 = 166.5 is cut to 166. The three
    // points are then 0, 166, 0; the remaining words stay 0.
    words[1] = scaled > 0.0 ? static_cast<int32_t>(static_cast<uint32_t>(scaled)) : 0;
    curve_blob::Write(row, curve_fields::kTORVAValues, words);
    rowfield::SetDouble(session, session_fields::kUnitTORVA, d.FieldSet.UnitFactor);
    sel.MeasuredCurve = row->GetIndexInParent();
    rowfield::SetFlag(row, curve_fields::kTORVACurveFlag, true);
}

}  // namespace zem
