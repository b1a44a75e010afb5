/*
 * Turns device, partner and session data into the texts sent to the PressCOM, and received texts
 * into device state and curve rows. For sending, FillRequest leads to BuildMessage, which gathers
 * the figures for the message kind. For receiving, TakeSlpcText must come first, since it sets the
 * kind and text that ProcessReceived then interprets. Press information has to arrive before press
 * data can be matched, because its press number selects the data read. Operation curves go through
 * PlaceOperationCurve, which settles with the partner which row a crimp belongs to.
 */
#include "zem/devices/control/slpc/slpc_packages.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/variant.h"
#include "zem/base/array_helpers.h"
#include "zem/base/trace_log.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/slpc/slpc_task.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/caption_table.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

// The program's version, as the monitor is told it.
constexpr int kVersionMajor = 2, kVersionMinor = 1, kVersionBuild = 23;
// Used both for resampling and for the NumCurveValues field of the session, so the stored count
// matches the stored points.
constexpr int kCurvePoints = 150;
constexpr uint32_t kSampleRate = 6666;
constexpr double kDigitalPeakFactor = 1.25;
// Format of Cm and Cmk among the field set's formats (D5).
constexpr int kIndexFormat = 7;

// The format must take the double first and may then take the unit as a string; a format without a
// place for the unit ignores it. Texts longer than 63 characters are cut by snprintf.
std::string Formatted(const char* format, double value, const std::string& unit) {
    char text[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, value, unit.c_str());
#pragma GCC diagnostic pop
    return text;
}

// The five texts of a series: mean, deviation and delta with the value's
// format and unit, the indices with the index format.
SlpcValueStatistics StatisticsOf(const CStatisticSeries* series, const CCurveFieldSet& fields,
                                 int valueFormat, const std::string& unit) {
    SlpcValueStatistics s;
    if (!series) return s;
    const char* format = fields.GetFormat(valueFormat);
    const char* index = fields.GetFormat(kIndexFormat);
    s.AveragePeak = Formatted(format, series->mean, unit);
    s.Cmk = Formatted(index, series->cmk, {});
    s.Cm = Formatted(index, series->cm, {});
    s.StandardDeviation = Formatted(format, series->standardDeviation, unit);
    // The spread of the series: a maximum of 520 and a minimum of 480 give 40.
    s.Delta = Formatted(format, series->maximum - series->minimum, unit);
    return s;
}

void Trace(const char* text) { g_traceLog.TraceF("%s", text); }

}  // namespace

SLPCPackages::SLPCPackages(CSessionContext* context, CHardware& device, int32_t kind, int32_t value,
                           bool enabled)
    : context_(context), device_(device), kind_(kind), value_(value), enabled_(enabled) {}

// ---- sending ----

SlpcDeviceInfo SLPCPackages::PartnerInformation() const {
    SlpcDeviceInfo info;
    const CHardware* partner = device_.Partner;
    // Without a partner, or with one in a negative state, the message goes out with the
    // default-made values.
    if (!partner || partner->TaskState < 0) return info;
    if (partner->TypeEntry && partner->TypeEntry->LongName) info.DeviceType = partner->TypeEntry->LongName;
    CDataObject* row = partner->GetDeviceRow();
    if (row && row->GetRecord() && row->GetRecord()->HasField("SerialNumber"))
        info.SerialNumber = row->GetRecord()->GetString("SerialNumber");
    // Version 3 with build 12 gives "3.12". The software version below is this program's own,
    // "2.1.23", and not the partner's.
    info.FirmwareVersion =
        std::to_string(partner->FirmwareVersion) + "." + std::to_string(partner->FirmwareBuild);
    info.SoftwareVersion = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                           std::to_string(kVersionBuild);
    const CZemTask* zem = ZemTaskOf(*partner);
    // A partner whose machine is not a ZEM task has no cycle counter and is reported as "-1".
    info.LeftCycles = std::to_string(zem ? zem->CycleCounter : -1);
    return info;
}

SlpcResult SLPCPackages::ResultValues() const {
    SlpcResult result;
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
    // The cycles are the curve rows of the newest session, and "0" when there is no context,
    // session or curve list.
    result.CountCycles = std::to_string(curves ? curves->GetCount() : 0);
    const CHardware* partner = device_.Partner;
    // The partner's series fill the ZEM figures and the device's own series the CFM force, each
    // with its own field set and device type for format and unit. A side without calculations
    // keeps its default values.
    if (partner && partner->TaskState >= 0 && partner->GetCalculations()) {
        const CCalculations* c = partner->GetCalculations();
        result.ZemForce = StatisticsOf(c->GetForceSeries(), partner->FieldSet, CCurveFieldSet::kForceWithUnit,
                                       ForceUnitCaptionText(partner->DeviceType));
        result.ZemWay = StatisticsOf(c->GetHeightSeries(), partner->FieldSet, CCurveFieldSet::kWayWithUnit,
                                     WayUnitCaptionText());
    }
    if (const CCalculations* own = device_.GetCalculations())
        result.CfmForce =
            StatisticsOf(own->GetForceSeries(), device_.FieldSet, CCurveFieldSet::kForceWithUnit,
                         ForceUnitCaptionText(device_.DeviceType));
    return result;
}

void SLPCPackages::BuildMessage() {
    if (!enabled_) return;
    switch (kind_) {
        case kSlpcMode:
            text_ = BuildSlpcModeMessage(value_);
            break;
        case kSlpcInfo:
            text_ = BuildSlpcInfoMessage(value_);
            break;
        case kSlpcDeviceInfo:
            text_ = BuildSlpcDeviceInfoMessage(PartnerInformation());
            break;
        case kSlpcResult:
            text_ = BuildSlpcResultMessage(ResultValues());
            break;
        default:
            break;
    }
}

// ---- receiving ----

bool SLPCPackages::TakeSlpcText(std::string_view text) {
    SlpcReceivedText received = TakeSlpcElement(text);
    // Kind 0 means no message was taken; the kind and text held so far stay unchanged.
    if (received.Kind == 0) return false;
    kind_ = received.Kind;
    text_ = std::move(received.Text);
    return true;
}

void SLPCPackages::ProcessReceived() {
    try {
        ProcessReceivedText();
    } catch (...) {
    }
}

void SLPCPackages::ProcessReceivedText() {
    // Set before the text is read, so the device shows the kind even when reading it throws. Kinds
    // other than 1 and 2 do nothing more.
    device_.LastCommand = kind_;
    if (kind_ == kSlpcPressInfo)
        ProcessPressInfo();
    else if (kind_ == kSlpcPressData)
        ProcessPressData();
}

void SLPCPackages::ProcessPressInfo() {
    CSlpcTask* task = SlpcTaskOf(device_);
    if (!task) return;
    const SlpcPressInfo info = ReadSlpcPressInfo(text_);
    // Cut to the 39 bytes the device keeps, never inside a UTF-8 sequence.
    size_t n = std::min(info.Version.size(), sizeof task->PressVersion - 1);
    // Steps back while the first byte left out is a continuation byte. If a two-byte character
    // lies at positions 38 and 39, n goes from 39 to 38 and the whole character is dropped. The
    // test above keeps index n inside the text.
    if (n < info.Version.size())
        while (n > 0 && (static_cast<uint8_t>(info.Version[n]) & 0xC0) == 0x80) --n;
    // Clearing all 40 bytes removes a longer earlier version and leaves the closing zero, as n is
    // at most 39.
    std::memset(task->PressVersion, 0, sizeof task->PressVersion);
    std::memcpy(task->PressVersion, info.Version.data(), n);
    task->PressNumber = info.PressNumber;
}

// Maps the monitor's curve number to a row counted from 1, using CurveIndex and CurveToggle of
// both devices so that one crimp shares one row. The caller must have checked the context and the
// task, which are used here without a test.
CDataObject* SLPCPackages::PlaceOperationCurve(CDataObject* session, int32_t n) {
    DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
    if (!curves) return nullptr;
    SessionSelection& sel = context_->Selection();
    CHardware& d = device_;
    CSlpcTask& task = *SlpcTaskOf(d);
    CHardware* partner = d.Partner;
    int32_t count = curves->GetCount();
    int32_t row = 0;
    if (sel.Measuring || !d.ResultReceived) {
        if (d.ResultReceived) {
            d.CurveToggle = !d.CurveToggle;
            // With a base of 100, curve 101 gives index 2, as row 1 belongs to the base curve. The
            // sum is formed in 64 bits because n + 1 could overflow an int32_t; the clamp brings
            // it back into range.
            const int64_t index = static_cast<int64_t>(n) + 1 - task.BaseCurveNumber;
            d.CurveIndex = static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
        } else {
            // The first curve sets the base and takes the partner's toggle, so the two devices
            // start in step.
            d.CurveIndex = 0;
            d.ResultReceived = 1;
            if (partner) d.CurveToggle = partner->CurveToggle;
            task.BaseCurveNumber = n;
        }
        if (d.CurveIndex > count) {
            // The index lies past the last row: with 3 rows and index 4, a fourth is added and
            // returned.
            CDataObject* added = curves->AddTempChild();
            sel.NewSessionCurves = curves->GetCount();
            return added;
        }
        if (d.CurveIndex == count) {
            row = d.CurveIndex;
        } else {
            if (partner) {
                // The partner is further on, so its row is taken: own index 5 and partner index 7
                // give row 7.
                if (d.CurveIndex < partner->CurveIndex) {
                    d.CurveIndex = partner->CurveIndex;
                } else if (d.CurveIndex == partner->CurveIndex && d.CurveToggle != partner->CurveToggle) {
                    // Same index but unequal toggles: the curve gets a new row at the end instead
                    // of sharing the partner's. The second flip undoes the one made above for this
                    // curve.
                    curves->AddTempChild();
                    count = curves->GetCount();
                    sel.NewSessionCurves = count;
                    d.CurveIndex = count;
                    d.CurveToggle = !d.CurveToggle;
                }
            }
            row = d.CurveIndex == 0 ? 1 : d.CurveIndex;
        }
    } else {
        row = 1;
        // Before measuring starts, each curve goes to row 1 and becomes the new base, so if n is
        // the last of them, n + 1 later gives index 2.
        if (!sel.Measuring && d.ResultReceived) task.BaseCurveNumber = n;
    }
    // Catches row 0 of an empty list and negative indices, which come from numbers well below the
    // base; such a curve is not stored.
    if (row < 1 || row > count) return nullptr;
    return curves->GetItem(row);
}

void SLPCPackages::ProcessPressData() {
    CHardware& d = device_;
    CSlpcTask* task = SlpcTaskOf(d);
    if (!task) return;
    const SlpcPressData data = ReadSlpcPressData(text_, task->PressNumber);
    // Data of another press must leave mode, counters and rows untouched.
    if (!data.ForThisPress) return;

    // The old mode is kept because DeviceMode is overwritten before the curve is stored. A change
    // into operation starts measuring and keeps its curve. Any other mode coming straight after
    // kSlpcNoMode is only noted: the first learn message sets the mode, and its curve is dropped.
    const int16_t before = d.DeviceMode;
    bool operationStarted = false;
    bool dropCurve = false;
    if (data.Mode == kSlpcOperation && before != kSlpcOperation) {
        d.Measuring = 1;
        operationStarted = true;
    } else if (before == kSlpcNoMode) {
        dropCurve = true;
    }
    d.DeviceMode = data.Mode;
    if (dropCurve || !data.HasCurve) return;
    if (data.ValuesFound != data.Count) Trace("SLPC: count of values and values differ\n");

    // Counted before the session and row are looked up, so a curve that finds no row still counts.
    // CSlpcTask::PartnerBehind compares this number with the partner's.
    ++d.CurveCount;
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session) return;
    SessionSelection& sel = context_->Selection();
    CDataObject* row = nullptr;
    if (d.DeviceMode == kSlpcLearn) {
        DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
        const bool empty = !curves || curves->GetCount() == 0;
        row = session->GetFirstChild(curve_fields::kTable, false);
        if (empty && curves) sel.NewSessionCurves = curves->GetCount();
    } else if (d.DeviceMode == kSlpcOperation) {
        row = PlaceOperationCurve(session, data.CurveNumber);
    }
    // Standby and bypass choose no row, so their curves end here.
    if (!row) return;

    const CCurveFieldSet& f = d.FieldSet;
    std::vector<int32_t> points;
    if (ResampleSignedCurve(data.Values.data(), data.Count, kCurvePoints, &points))
        curve_blob::Write(row, f.CurveValues, points);
    rowfield::TrySetValue(row, f.MaxForce, vexo::Variant(static_cast<double>(data.Peak)));
    rowfield::TrySetValue(row, f.CurveFlag, vexo::Variant::Bool(true));
    rowfield::TrySetValue(session, session_fields::kAngleStartDevice2, vexo::Variant(data.AngleBegin));
    rowfield::TrySetValue(session, session_fields::kAngleEndDevice2, vexo::Variant(data.AngleEnd));
    rowfield::TrySetValue(session, f.Gain, vexo::Variant(1.0));
    rowfield::TrySetValue(session, f.Unit, vexo::Variant(1.0));
    rowfield::TrySetValue(session, f.NumCurveValues, vexo::Variant::OfType(vexo::VT_UI4, kCurvePoints));
    rowfield::TrySetValue(session, f.SampleRate, vexo::Variant::OfType(vexo::VT_UI4, kSampleRate));
    if (d.DeviceMode == kSlpcLearn) {
        // The peak of a 32-bit curve times 1.25 may pass the column's range.
        const double peak = std::min(data.Peak * kDigitalPeakFactor, static_cast<double>(INT32_MAX));
        rowfield::TrySetValue(session, f.DigiPeakForce, vexo::Variant(peak));
    }
    sel.MeasuredCurve = row->GetIndexInParent();
    // Comes last, so that the calculation finds the row already written.
    if (operationStarted)
        if (CCalculations* c = d.GetCalculations()) c->Update(true, false, false);
}

}  // namespace zem
