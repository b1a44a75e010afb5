/*
 * Turns the curve rows of a session into running force, height and temperature statistics and
 * writes the force and height results back into the session row. Update is the usual entry: it
 * compares the row count with the last evaluated one and either runs Evaluate over everything or
 * lets AddLatest append a single curve, then stores the result and extends the trends. Both routes
 * end in AddValues, which feeds the series and fixes their targets; limits follow from the
 * targets, and capability is updated last. Session, series, area reference and counters are shared
 * members, so a session must be bound through CalculateSession before Update has any effect. The
 * quantity methods at the end map the numbers 0 to 11 to series, trends, captions and units.
 */
#include "zem/stats/calculations.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/variant.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/text_helpers.h"
#include "zem/db/data_record.h"
#include "zem/model/caption_table.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"

namespace zem {

using vexo::Variant;

namespace {

constexpr double kTempCoefficient = 6.5e-6;  // height change per degree and mm
constexpr double kReferenceTemp = 27.0;

// A field by position (0: none) as a number; 0 for a missing record or
// field or a failed conversion.
double NumberAt(const CDataRecord* record, int index) {
    if (!record || index <= 0) return 0.0;
    // 32-bit integers and doubles straight from the field, as their Variant
    // would give them; every other type through the Variant.
    const _datainfo* info = record->GetFieldInfo(index);
    const uint8_t* bytes = info ? record->FieldBytes(index) : nullptr;
    // The size check keeps the copy inside the field, and memcpy reads it without needing aligned
    // bytes. A shorter field falls through to the Variant below.
    if (bytes && (info->vartype == vexo::VT_I4 || info->vartype == vexo::VT_INT) && info->size >= 4) {
        int32_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    if (bytes && info->vartype == vexo::VT_R8 && info->size >= 8) {
        double value;
        std::memcpy(&value, bytes, sizeof value);
        return FiniteOrZero(value);
    }
    // A failing read or conversion of one field counts as 0, so it does not end the evaluation of
    // the whole session.
    try {
        Variant value = record->GetValueAt(index);
        if (value.ChangeType(vexo::VT_R8) < 0) return 0.0;
        return FiniteOrZero(value.dblVal);
    } catch (const std::exception&) {
        return 0.0;
    }
}

double Number(const CDataRecord* record, const char* name) {
    return record && name ? NumberAt(record, record->FindField(name)) : 0.0;
}

double Number(const CDataObject* row, const char* name) { return row ? Number(row->GetRecord(), name) : 0.0; }

// A flag is set only for the value true.
bool FlagAt(const CDataRecord* record, int index) {
    // Index 0 or below stands for a field that was not found, so a row without the flag column
    // does not count.
    if (!record || index <= 0) return false;
    // A boolean field reads as true for any non-zero first byte.
    const _datainfo* info = record->GetFieldInfo(index);
    if (info && info->vartype == vexo::VT_BOOL) {
        const uint8_t* bytes = record->FieldBytes(index);
        return bytes && info->size > 0 && bytes[0] != 0;
    }
    try {
        Variant value = record->GetValueAt(index);
        if (value.ChangeType(vexo::VT_BOOL) < 0) return false;
        // For types other than boolean the converted value must equal VARIANT_TRUE exactly; any
        // other result is false.
        return value.boolVal == vexo::VARIANT_TRUE;
    } catch (const std::exception&) {
        return false;
    }
}

bool Flag(const CDataRecord* record, const char* name) {
    return record && name && FlagAt(record, record->FindField(name));
}

// Nothing is caught here: an exception from SetValue travels up to Store, which reports it as
// false.
void Write(CDataRecord* record, const char* name, double value) {
    record->SetValue(name, Variant(FiniteOrZero(value)), false);
}

// The series wanted: an existing one reset and kept, a new one made, an
// unwanted one dropped.
void Want(std::unique_ptr<CStatisticSeries>& series, bool wanted) {
    // Resetting keeps the object itself, so a pointer handed out by GetForceSeries or its siblings
    // survives a new evaluation as long as the series is still wanted.
    if (!wanted)
        series.reset();
    else if (series)
        series->Reset();
    else
        series = std::make_unique<CStatisticSeries>();
}

// Id 0, which CmWord and CmkWord return for a style without words, becomes an empty text and is
// not looked up.
std::string Word(int textId) { return textId ? CaptionText(textId) : std::string(); }

}  // namespace

int CmWord(int style) {
    switch (style) {
        case kCaptionsCmCmk:
            return 10041;
        case kCaptionsCpCpk:
            return 10145;
        case kCaptionsFrFrx:
            return 10098;
        default:
            return 0;
    }
}
int CmkWord(int style) {
    switch (style) {
        case kCaptionsCmCmk:
            return 10042;
        case kCaptionsCpCpk:
            return 10146;
        case kCaptionsFrFrx:
            return 10043;
        default:
            return 0;
    }
}

std::vector<double> ReadCurveSamples(CDataObject* row, const char* field, int count) {
    // The vector has the requested length whatever the blob holds: count 5 with 3 stored samples
    // ends in two zeros, and stored samples beyond count are ignored. A count of 0 or less gives
    // an empty vector.
    std::vector<double> samples(count > 0 ? static_cast<size_t>(count) : 0, 0.0);
    const DBBlob* blob = curve_blob::Find(row, field);
    if (!blob || !blob->bytes) return samples;
    const size_t held = std::min<size_t>(curve_blob::SampleCount(blob->count), samples.size());
    // The samples are read as unsigned words.
    for (size_t k = 0; k < held; ++k)
        samples[k] = static_cast<double>(static_cast<uint32_t>(curve_blob::SampleAt(blob->bytes, k)));
    return samples;
}

// The device is neither copied nor owned, so it must outlive this object. A null device is
// accepted here; Evaluate and Update then do nothing.
CCalculations::CCalculations(const IEvaluatedDevice* hardware) : hardware_(hardware) {}

CCalculations::~CCalculations() = default;

// ======================================================================
// Rows and settings
// ======================================================================

CDataObject* CCalculations::Project() const {
    // The project is reached upward, as the parent row of the list that owns the session. A
    // session outside such a list has no project, and the project settings then read as 0 or
    // false.
    DBChildren* sessions = session_ ? session_->GetOwningList() : nullptr;
    return sessions ? sessions->GetParentRow() : nullptr;
}

// With readRows false no Load is made here, which is enough for taking the count or running the
// column query. With true the list is made ready for a visit to every row.
DBChildren* CCalculations::CurveList(bool readRows) const {
    if (!session_) return nullptr;
    DBChildren* curves = session_->GetChildListByName(curve_fields::kTable, 0, false, readRows);
    // The keys once more, in one query, unless every row is made; rows made
    // before (and changes not saved yet) are kept. The rows are read as they
    // are visited.
    if (curves && readRows && (curves->GetCount() == 0 || curves->GetCreatedCount() < curves->GetCount()))
        curves->Load(false, 0, true, false);
    return curves;
}

const CCalculations::CurveFields& CCalculations::FieldsOf(const CDataRecord* record) const {
    // Rows of one list share their layout, and with it their descriptors.
    if (fields_.probe && record->GetFieldInfo(fields_.probeIndex) == fields_.probe) return fields_;
    const EvaluatedFieldNames& names = hardware_->GetFieldNames();
    fields_ = CurveFields();
    fields_.counts = record->FindField(names.counts);
    fields_.peakForce = record->FindField(names.peakForce);
    fields_.temperature = record->FindField(names.temperature);
    fields_.maxWay = record->FindField(curve_fields::kMaxWay);
    fields_.absoluteWay = record->FindField(curve_fields::kAbsoluteWay);
    for (int index :
         {fields_.counts, fields_.peakForce, fields_.temperature, fields_.maxWay, fields_.absoluteWay}) {
        // The first field that exists serves as the probe, since any of the five may be missing
        // from the table.
        if (index > 0) {
            fields_.probeIndex = index;
            fields_.probe = record->GetFieldInfo(index);
            break;
        }
    }
    return fields_;
}

// The row itself must not be null; a row without a record does not count.
bool CCalculations::Counts(CDataObject* row) const {
    const CDataRecord* record = row->GetRecord();
    return record && FlagAt(record, FieldsOf(record).counts);
}

// Starts an evaluation from zero: reads the settings, then empties or creates the series before
// their factors are filled in. Session and device must be present, which Evaluate checks
// beforehand.
void CCalculations::SetUpSeries() {
    const EvaluatedFieldNames& names = hardware_->GetFieldNames();
    const CDataRecord* session = session_->GetRecord();
    const CDataObject* projectRow = Project();
    const CDataRecord* project = projectRow ? projectRow->GetRecord() : nullptr;

    fields_ = CurveFields();  // found again on the rows of this evaluation
    calcAreas_ = Flag(project, "CalcAreas");
    sampleCount_ = static_cast<int>(Number(session, names.samplesPerCurve));
    unitTemp_ = Number(session, session_fields::kUnitTemp);

    Want(force_, true);
    Want(height_, hardware_->HasFeature(kFeatureHeightSeries));
    Want(temperature_, hardware_->HasFeature(kFeatureTemperatureSeries));

    force_->unitFactor = hardware_->GetUnitFactor() * Number(session, names.forceUnit);
    // The force tolerance is entered in percent: 5 becomes 0.05, which SetForceLimits turns into
    // the factors 1.05 and 0.95.
    force_->tolerance = Number(project, names.forceTolerance) / 100.0;
    force_->autoLimit = Flag(project, "AutoForceLimitsByHeightLimit") ? 1 : 0;
    if (height_) {
        height_->unitFactor = Number(session, session_fields::kUnitWay) * 1e-4;
        // The way limit is divided by 1000 and used as an absolute distance from the target: 50
        // becomes 0.05. Unlike the force tolerance it is not relative.
        height_->tolerance = Number(project, "SpecificationLimitWay") / 1000.0;
        height_->optimumHeight = Number(project, "OptimumHeight");
        height_->heightMode = static_cast<uint8_t>(Number(project, "Sh_Mode"));
        height_->wayOffset = Number(session, session_fields::kOffsetWay);
        height_->limitOffset = Number(project, "SpecificationLimitWayOffset") / 1000.0;
    }
    if (temperature_) temperature_->unitFactor = unitTemp_;
    // A count of 0 also makes the next Update run a full evaluation, because AddLatest needs a
    // series that already holds a value.
    valueCount_ = 0;
}

// ======================================================================
// Values of one curve row
// ======================================================================

CCalculations::CurveNumbers CCalculations::NumbersOf(const CDataRecord* record) const {
    // Both the column query and the row-by-row path go through this reading, so they see the same
    // numbers. Fields that are missing stay 0, and counts stays false.
    CurveNumbers curve;
    if (!record) return curve;
    const CurveFields& fields = FieldsOf(record);
    curve.counts = FlagAt(record, fields.counts);
    curve.peakForce = NumberAt(record, fields.peakForce);
    curve.temperature = NumberAt(record, fields.temperature);
    curve.maxWay = NumberAt(record, fields.maxWay);
    curve.absoluteWay = NumberAt(record, fields.absoluteWay);
    return curve;
}

double CCalculations::ForceOf(const CurveNumbers& curve) const {
    if (!force_) return 0.0;
    // Scales the raw peak and rounds it to one digit more than the device's force decimals. A peak
    // of 1234 with factor 0.1 gives 123.4.
    const double v = curve.peakForce * force_->unitFactor;
    return FiniteOrZero(RoundHalfUp(v, hardware_->GetForceDecimals() + 1));
}

double CCalculations::HeightOf(const CurveNumbers& curve) const {
    // Without the absolute way the height cannot be computed: a failed value.
    if (!height_ || curve.absoluteWay == 0.0) return 0.0;
    const CStatisticSeries& s = *height_;
    // The way ratio in thousandths, less the offset, is scaled and added to the optimum height.
    // With optimum 1.5, no limit offset, maxWay 500, absoluteWay 1000, wayOffset 480 and
    // unitFactor 0.0001, the ratio is 500, the difference 20 and the height 1.502.
    double h = s.optimumHeight + s.limitOffset +
               (curve.maxWay * 1000.0 / curve.absoluteWay - s.wayOffset) * s.unitFactor;
    // Without a temperature unit there is no temperature to compensate.
    if (hardware_->GetTempCompensation() && unitTemp_ != 0.0)
        h += kTempCoefficient * s.optimumHeight * (TemperatureOf(curve) - kReferenceTemp);
    return FiniteOrZero(RoundHalfUp(h, hardware_->GetWayDecimals()));
}

double CCalculations::TemperatureOf(const CurveNumbers& curve) const {
    // The unit is a divisor, so a session without it yields 0. A raw 275 with unit 10 gives 27.5
    // degrees, rounded to one decimal.
    if (unitTemp_ == 0.0) return 0.0;
    return FiniteOrZero(RoundHalfUp(curve.temperature / unitTemp_, 1));
}

double CCalculations::GetForce(CDataObject* row) {
    if (!row || !force_) return 0.0;
    // In area mode the force value is a deviation from the taught reference and not a peak, so
    // TeachForceArea must have run first for the result to mean anything.
    if (calcAreas_) return GetForceArea(row);
    const CDataRecord* record = row->GetRecord();
    return record ? ForceOf(NumbersOf(record)) : 0.0;
}

double CCalculations::GetHeight(CDataObject* row) {
    if (!row || !height_) return 0.0;
    const CDataRecord* record = row->GetRecord();
    return record ? HeightOf(NumbersOf(record)) : 0.0;
}

double CCalculations::GetTemperature(CDataObject* row) {
    if (!row || !row->GetRecord() || unitTemp_ == 0.0) return 0.0;
    return TemperatureOf(NumbersOf(row->GetRecord()));
}

// Finds the window around the peak of a reference curve and the factor that scales its sum to
// 1000. Samples 0, 10, 80, 100, 100, 95, 85, 20 give the thresholds 75 and 90; the window starts
// at 80 and ends before 85, so it holds 4 samples with the sum 375 and the factor is 1000 / 375,
// about 2.667.
void CCalculations::TeachForceArea(CDataObject* row) {
    if (!row) return;
    const std::vector<double> s = ReadCurveSamples(row, hardware_->GetFieldNames().samples, sampleCount_);
    const int n = static_cast<int>(s.size());
    double peak = 0.0;
    int first = -1, equalLater = 0;
    for (int k = 0; k < n; ++k) {
        // The test for first lets the first sample in even when it is 0. A higher sample starts
        // the count of equal ones again.
        if (first < 0 || s[k] > peak) {
            peak = s[k];
            first = k;
            equalLater = 0;
        } else if (s[k] == peak) {
            ++equalLater;
        }
    }
    // Half of the later equal samples moves the position from the start of a flat peak towards its
    // middle: first 3 with two equal ones after it gives 4. Without samples it is -1, and the
    // missing start rejects the curve below.
    const int peakPosition = first + equalLater / 2;
    areaStartThreshold_ = 0.75 * peak;
    areaEndThreshold_ = 0.9 * peak;

    int start = -1, end = -1;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        if (start < 0) {
            if (s[k] > areaStartThreshold_) {
                start = k;
                sum += s[k];
            }
            continue;
        }
        if (end >= 0) break;
        // The window may close only after the peak. On the rising side, samples between 75 and 90
        // % of the peak would otherwise end it at once.
        if (k > peakPosition && s[k] < areaEndThreshold_)
            end = k;
        else
            sum += s[k];
    }
    // If the window never closed, end is still -1 and the difference is negative, which the next
    // check catches.
    const int window = end - start;
    // A reference without a window above its threshold, or one that never
    // falls back below 90 % after its peak, is not taught.
    if (start < 0 || window <= 0 || sum <= 0.0) {
        // With window and factor at 0, GetForceArea adds no samples and returns -1000 for every
        // curve until a usable reference is taught.
        areaWindow_ = 0;
        areaFactor_ = 0.0;
        return;
    }
    areaWindow_ = window;
    areaFactor_ = 1000.0 / sum;
}

// Sums as many samples as the reference window held, starting at this curve's own first sample
// above the start threshold, so a shift in time does not matter. The result is the deviation in
// thousandths: with a reference sum of 375, a sum of 390 gives 40 and an equal curve gives about
// 0.
double CCalculations::GetForceArea(CDataObject* row) {
    if (!row) return 0.0;
    const std::vector<double> s = ReadCurveSamples(row, hardware_->GetFieldNames().samples, sampleCount_);
    double sum = 0.0;
    int added = 0;
    bool inWindow = false;
    for (double sample : s) {
        if (!inWindow) inWindow = sample > areaStartThreshold_;
        if (!inWindow) continue;
        // Tested before adding, so at most areaWindow_ samples are summed; a curve that ends early
        // contributes fewer.
        if (added >= areaWindow_) break;
        sum += sample;
        ++added;
    }
    return FiniteOrZero(sum * areaFactor_ - 1000.0);
}

// ======================================================================
// Evaluation
// ======================================================================

void CCalculations::AddCurve(int i, CDataObject* row) {
    // Teaching must come before GetForce, which already uses the new window and factor. Row 1 is
    // measured against itself and comes out near 0.
    if (calcAreas_ && i == 1) TeachForceArea(row);
    AddValues(i, GetForce(row), GetHeight(row), GetTemperature(row));
}

void CCalculations::AddValues(int i, double v, double height, double temperature) {
    // Force: a relative-force device shows each curve in percent of its
    // first counted curve; a zero reference gives 0.
    if (hardware_->IsAreaUnitKind()) {
        // The count is read before the value is added, so 0 marks the first counted curve. With a
        // reference of 200, that curve is recorded as 100 and a following 210 as 105.
        if (force_->GetCount() == 0) {
            force_->reference = v;
            v = v != 0.0 ? 100.0 : 0.0;
        } else {
            v = force_->reference != 0.0 ? 100.0 / force_->reference * v : 0.0;
        }
    }
    force_->AddValue(i, v);
    valueCount_ = force_->GetCount();
    // The target is the mean of the values so far up to the fifth, then stays fixed, so later
    // drift shows against it. This must follow AddValue, which supplies the new sum and count: 100
    // and then 102 give 101.
    if (valueCount_ < 6) force_->target = force_->sum / valueCount_;

    if (height_) {
        height_->AddValue(i, height);
        const int n = height_->GetCount();
        // Mode 1 learns the height target from the first five values as the force does. In every
        // other mode the project's optimum height is taken over once, with the first value.
        if (height_->heightMode == 1) {
            if (n < 6) height_->target = height_->sum / n;
        } else if (n == 1) {
            height_->target = height_->optimumHeight;
        }
    }
    if (temperature_) {
        temperature_->AddValue(i, temperature);
        // The first temperature alone is the target; there are no limits for this series.
        if (temperature_->GetCount() == 1) temperature_->target = temperature_->current;
    }
}

// Sets limits and factors together from the current target, so it has to run again whenever the
// target moves. Tolerance limits are the base case: target 200 with tolerance 0.05 gives 210 and
// 190. The automatic limits replace them only when a partner device exists and its data are
// usable.
void CCalculations::SetForceLimits() {
    CStatisticSeries& s = *force_;
    if (calcAreas_) {
        // Area values are deviations around 0 in thousandths, so the limits are fixed numbers
        // independent of target and tolerance.
        s.upperLimit = 50.0;
        s.lowerLimit = -50.0;
        s.upperFactor = s.lowerFactor = 50.0;
        return;
    }
    s.upperFactor = 1.0 + s.tolerance;
    s.lowerFactor = 1.0 - s.tolerance;
    s.upperLimit = s.target * s.upperFactor;
    s.lowerLimit = s.target * s.lowerFactor;
    const IEvaluatedDevice* partner = hardware_->GetPartner();
    if (!s.autoLimit || !partner) return;
    const CDataRecord* session = session_->GetRecord();
    if (hardware_->IsAreaUnitKind()) {
        // The partner's factors, built on its height limit.
        const EvaluatedFieldNames& names = partner->GetFieldNames();
        // The partner's factors come from the session row, where its own Store has put them. A
        // stored target of 0 means there is nothing to take over, and the tolerance limits stay.
        if (Number(session, names.forceTarget) == 0.0) return;
        s.upperFactor = Number(session, names.upperFactor);
        s.lowerFactor = Number(session, names.lowerFactor);
        // Values of a relative-force device are percentages of the first curve, so the factors
        // apply to 100 and not to the target.
        s.upperLimit = 100.0 * s.upperFactor;
        s.lowerLimit = 100.0 * s.lowerFactor;
        return;
    }
    double springRate = Number(partner->GetDeviceRow(), "SpringRate");
    // A missing or too small spring rate is replaced by 40; Number returns 0 for a missing one.
    if (springRate < 1.0) springRate = 40.0;
    const CDataObject* project = Project();
    const double way = Number(project ? project->GetRecord() : nullptr, "SpecificationLimitWay") / 1000.0;
    // The rounded target only serves as divisor; the limits use the exact one. Spring rate 40 and
    // way 0.05 allow a change of 2: with target 200.3, t is 200, the upper factor 1.01 and the
    // upper limit 202.303. If t is 0 the tolerance limits stay.
    const double t = RoundHalfUp(s.target, 0);
    if (t == 0.0) return;
    s.upperFactor = 1.0 + springRate * way / t;
    s.lowerFactor = 1.0 - springRate * way / t;
    s.upperLimit = s.upperFactor * s.target;
    s.lowerLimit = s.lowerFactor * s.target;
}

// The tolerance is added and not multiplied: target 1.5 with 0.05 gives 1.55 and 1.45. The caller
// must have checked that the height series exists.
void CCalculations::SetHeightLimits() {
    height_->upperLimit = height_->target + height_->tolerance;
    height_->lowerLimit = height_->target - height_->tolerance;
}

bool CCalculations::Evaluate() {
    if (!session_ || !hardware_) return false;
    try {
        SetUpSeries();
        // The series start again from nothing, so trends built on their old values are replaced by
        // empty ones. Update fills them afterwards.
        if (trendsEnabled_) CreateTrends(true);
        // Peak values come from their columns; area deviations need every
        // curve's samples, and so its row, read one after the other without
        // keeping them.
        DBChildren* curves = CurveList(false);
        // The column query is tried first because it avoids making row objects. If it cannot run,
        // the series are still empty and the row loop can start cleanly at row 1.
        if (!curves || calcAreas_ || !EvaluateStored(curves)) {
            curves = CurveList(true);
            int i = 0;
            if (curves && !curves->ForEachRow([&](CDataObject* row) {
                    // Rows that do not count still advance i, so a value keeps the position of its
                    // row in the list.
                    ++i;
                    if (Counts(row)) AddCurve(i, row);
                    return true;
                }))
                return false;
        }
        // This is the number of all rows, counted or not, because Update compares it with the
        // length of the list.
        const int m = curves ? curves->GetCount() : 0;
        // Limits come before capability, which is to be worked out from the limits of this
        // evaluation.
        SetForceLimits();
        force_->UpdateCapability();
        if (height_) {
            SetHeightLimits();
            height_->UpdateCapability();
        }
        evaluatedCurveCount_ = m;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CCalculations::EvaluateStored(DBChildren* curves) {
    const EvaluatedFieldNames& names = hardware_->GetFieldNames();
    std::vector<CurveNumbers> curvesRead;
    // Everything is collected before the first value is added. A failed query therefore leaves the
    // series untouched for the fallback in Evaluate.
    if (!curves->CollectColumnValues(
            {names.counts, names.peakForce, names.temperature, curve_fields::kMaxWay,
             curve_fields::kAbsoluteWay},
            [this](const CDataRecord& record) { return NumbersOf(&record); }, &curvesRead))
        return false;
    for (size_t k = 0; k < curvesRead.size(); ++k) {
        const CurveNumbers& curve = curvesRead[k];
        if (curve.counts)
            AddValues(static_cast<int>(k) + 1, ForceOf(curve), HeightOf(curve), TemperatureOf(curve));
    }
    return true;
}

void CCalculations::CalculateSession(CDataObject* session) {
    // The row is kept as a plain pointer and must stay alive while it is bound.
    if (session) session_ = session;
    if (session_) Evaluate();
}

bool CCalculations::AddLatest(DBChildren* curves, int m) {
    CDataObject* row = curves->GetItem(m);
    if (!row) return false;
    // A new row that does not count is still a success: nothing changes in the series, and Update
    // can move its row count forward.
    if (!Counts(row)) return true;
    force_->ClearCapability();
    if (height_) height_->ClearCapability();
    AddCurve(m, row);
    // The target moves only during the first five values, so from the sixth on the limits already
    // stand. Update sends the first value through Evaluate, so limits have been set at least once
    // by then.
    if (valueCount_ < 6) SetForceLimits();
    force_->UpdateCapability();
    if (height_) {
        // Only mode 1 has a moving height target; with a fixed optimum height the limits from the
        // full evaluation remain right.
        if (height_->heightMode == 1 && height_->GetCount() < 6) SetHeightLimits();
        height_->UpdateCapability();
    }
    return true;
}

// Fills the record in memory only; saving the row is left to the caller, as RecalculateProject
// does. Temperature results are not written. If a field fails, those written before it keep their
// new values.
bool CCalculations::Store() {
    CDataRecord* session = session_->GetRecord();
    if (!session) return false;
    try {
        const EvaluatedFieldNames& names = hardware_->GetFieldNames();
        if (force_) {
            const CStatisticSeries& s = *force_;
            Write(session, names.forceMean, s.mean);
            Write(session, names.forceTarget, s.target);
            Write(session, names.forceMaximum, s.maximum);
            Write(session, names.forceMinimum, s.minimum);
            Write(session, names.forceDeviation, s.standardDeviation);
            Write(session, names.forceCmk, s.cmk);
            Write(session, names.forceCm, s.cm);
            // The factors are stored in place of the limits. SetForceLimits of a partner device
            // reads them back from this row.
            Write(session, names.upperFactor, s.upperFactor);
            Write(session, names.lowerFactor, s.lowerFactor);
        }
        if (height_) {
            const CStatisticSeries& s = *height_;
            Write(session, session_fields::kWayAverageMax, s.mean);
            Write(session, session_fields::kWayStartValue, s.target);
            Write(session, session_fields::kWayMaximum, s.maximum);
            Write(session, session_fields::kWayMinimum, s.minimum);
            Write(session, session_fields::kForceWayStandardTolerance, s.standardDeviation);
            Write(session, session_fields::kCMKWay, s.cmk);
            Write(session, session_fields::kCMWay, s.cm);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CCalculations::Update(bool recalc, bool noStore, bool force) {
    if (!session_ || !hardware_) return;
    try {
        DBChildren* curves = CurveList(false);
        const int m = curves ? curves->GetCount() : 0;
        // Without new rows there is nothing to do unless the caller insists.
        if (m == evaluatedCurveCount_ && !recalc && !force) return;
        // With 7 rows evaluated, a count of 8 appends one curve, while 9 or 6 leads to a full
        // evaluation. The force flag alone does not prevent appending; recalc does. Without a list
        // m is 0, which cannot be one more than the evaluated count, so AddLatest does not receive
        // a null list.
        const bool ok = (m != evaluatedCurveCount_ + 1 || valueCount_ == 0 || recalc || !force_)
                            ? Evaluate()
                            : AddLatest(curves, m);
        if (!ok) return;
        if (!noStore && !Store()) return;
        evaluatedCurveCount_ = m;
        // Trends come last because they read the finished series; after a failed evaluation or
        // store they are left as they were.
        if (trendsEnabled_) UpdateTrends();
    } catch (const std::exception&) {
    }
}

void CCalculations::RecalculateProject(CDataObject* project) {
    if (!project) return;
    DBChildren* sessions = project->GetChildListByName(session_fields::kTable, 0, false, true);
    if (!sessions) return;
    // The sessions are loaded again when the list is empty or some of its rows have not been made
    // yet.
    if (sessions->GetCount() == 0 || sessions->GetCreatedCount() < sessions->GetCount())
        sessions->Load(true, 0, true, false);
    for (int i = 1; i <= sessions->GetCount(); ++i) {
        CDataObject* row = sessions->GetItem(i);
        if (!row) continue;
        // A session's curves read only for this go again once it is saved.
        const bool curvesMade = row->GetChildListByName(curve_fields::kTable, 0, true) != nullptr;
        // CalculateSession binds the row, and Update with recalc evaluates it and writes the
        // results into its record. Save has to follow, or it would store the old values.
        CalculateSession(row);
        Update(true, false, false);
        row->Save(false, true);
        // The pointer stays null when the curve list existed before, so only lists made by this
        // loop are released, and only without unsaved rows. This keeps memory low over many
        // sessions.
        DBChildren* curves = curvesMade ? nullptr : row->GetChildListByName(curve_fields::kTable, 0, true);
        if (curves && !curves->HasUnsavedRows()) row->ReleaseChildListByName(curve_fields::kTable);
    }
}

// ======================================================================
// Trends
// ======================================================================

void CCalculations::CreateTrends(bool force) {
    // Existing trends survive an unforced call. Evaluate forces the replacement, since its series
    // have been reset.
    if (trendsEnabled_ && !force) return;
    try {
        // A trend is made only for a series that exists; the others become null, which ExtendTrend
        // and GetTrend accept.
        forceTrend_.reset(force_ ? new CStatisticTrend : nullptr);
        heightTrend_.reset(height_ ? new CStatisticTrend : nullptr);
        temperatureTrend_.reset(temperature_ ? new CStatisticTrend : nullptr);
        trendsEnabled_ = true;
    } catch (const std::exception&) {
        // Should creation fail halfway, trends count as disabled and Update no longer extends
        // them.
        trendsEnabled_ = false;
    }
}

// All three are brought up to the shared value count; for temperature only the mean is followed.
void CCalculations::UpdateTrends() {
    ExtendTrend(forceTrend_.get(), force_.get(), false);
    ExtendTrend(heightTrend_.get(), height_.get(), false);
    ExtendTrend(temperatureTrend_.get(), temperature_.get(), true);
}

int CCalculations::ExtendTrend(CStatisticTrend* trend, const CStatisticSeries* series, bool meanOnly) {
    if (!trend || !series) return 0;
    try {
        return trend->Extend(*series, valueCount_, meanOnly);
    } catch (const std::exception&) {
        // After a failure the caller still learns how far the trend has come.
        return trend->processedCount;
    }
}

void CCalculations::DeleteTrends() {
    if (!trendsEnabled_) return;
    forceTrend_.reset();
    heightTrend_.reset();
    temperatureTrend_.reset();
    trendsEnabled_ = false;
}

// ======================================================================
// Quantities
// ======================================================================

CStatisticTrend* CCalculations::GetTrend(int q) const {
    // Each block runs in the same order: value, mean, standard deviation, Cm, Cmk. Force has 0 to
    // 4, height 5 to 9, and temperature only value and mean as 10 and 11. Without the series its
    // trend is withheld as well.
    if (q >= 0 && q <= 4) return force_ ? forceTrend_.get() : nullptr;
    if (q >= 5 && q <= 9) return height_ ? heightTrend_.get() : nullptr;
    if (q == 10 || q == 11) return temperature_ ? temperatureTrend_.get() : nullptr;
    return nullptr;
}

bool CCalculations::GetRange(int q, double range[2]) const {
    if (q < 0 || q >= kQuantityCount) return false;
    // The plain values take their range from the series, so they work with trends switched off.
    // The derived quantities need a trend; when false is returned, range is left untouched.
    const CStatisticSeries* series = q == 0    ? force_.get()
                                     : q == 5  ? height_.get()
                                     : q == 10 ? temperature_.get()
                                               : nullptr;
    if (series) {
        range[0] = series->minimum;
        range[1] = series->maximum;
        return true;
    }
    const CStatisticTrend* trend = GetTrend(q);
    if (!trend) return false;
    switch (q) {
        case 0:
        case 5:
        case 10:
            range[0] = trend->valueMin;
            range[1] = trend->valueMax;
            return true;
        case 1:
        case 6:
        case 11:
            range[0] = trend->meanMin;
            range[1] = trend->meanMax;
            return true;
        case 2:
        case 7:
            range[0] = trend->deviationMin;
            range[1] = trend->deviationMax;
            return true;
        case 3:
        case 8:
            range[0] = trend->cmMin;
            range[1] = trend->cmMax;
            return true;
        // Only 4 and 9 arrive here, because the number was checked at the top.
        default:
            range[0] = trend->cmkMin;
            range[1] = trend->cmkMax;
            return true;
    }
}

int CCalculations::GetQuantityCaption(int q, char* buffer, size_t size) const {
    static constexpr int kWords[kQuantityCount][2] = {
        {1758, 1799},  {1758, 10040}, {1758, 10125}, {1758, 10041}, {1758, 10042}, {1753, 1799},
        {1753, 10040}, {1753, 10125}, {1753, 10041}, {1753, 10042}, {1757, 1799},  {1757, 10040},
    };
    std::string first, second;
    if (q >= 0 && q < kQuantityCount) {
        first = CaptionText(kWords[q][0]);
        second = CaptionText(kWords[q][1]);
    }
    // Without a buffer only the length is worked out, not counting the terminating zero, so a
    // caller can size its buffer first. A short buffer gets a truncated text but the full length
    // is returned. An unknown quantity leaves both words empty and gives "-:", length 2.
    if (!buffer || size == 0) return std::snprintf(nullptr, 0, "%s-%s:", first.c_str(), second.c_str());
    return std::snprintf(buffer, size, "%s-%s:", first.c_str(), second.c_str());
}

std::string CCalculations::GetUnitCaption(int q, bool secondDevice) const {
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    // The second device differs only in the style of its force Cm and Cmk words; the height words
    // use one style for both.
    const int forceStyle = secondDevice ? units.capabilityCaptionsForce2 : units.capabilityCaptionsForce1;
    switch (q) {
        case 0:
        case 1:
        case 2:
            return hardware_ ? ForceUnitCaptionText(hardware_->GetDeviceKind()) : std::string();
        case 3:
            return Word(CmWord(forceStyle));
        case 4:
            return Word(CmkWord(forceStyle));
        case 5:
        case 6:
        case 7:
            return CaptionText(units.metric ? 10102 : 10101);
        case 8:
            return Word(CmWord(units.capabilityCaptionsWay1));
        case 9:
            return Word(CmkWord(units.capabilityCaptionsWay1));
        case 10:
        case 11:
            return "'C";
        default:
            return std::string();
    }
}

double CCalculations::GetUnitFactor(int q) const {
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    switch (q) {
        case 0:
        case 1:
        case 2:
            return units.forceFactor1;
        case 5:
        case 6:
        case 7:
            return units.wayFactor;
        case 3:
        case 4:
        case 8:
        case 9:
        case 10:
        case 11:
            // Cm and Cmk are ratios without a unit, and temperature is shown as computed, so
            // neither is converted. An unknown quantity gives 0.
            return 1.0;
        default:
            return 0.0;
    }
}

int CCalculations::GetScaleGroup(int q) const {
    // Equal numbers put quantities in one group: value and mean go together, both deviations share
    // 2, and the Cm and Cmk of force and height share 3.
    static constexpr int kGroups[kQuantityCount] = {1, 1, 2, 3, 3, 5, 5, 2, 3, 3, 6, 6};
    return q >= 0 && q < kQuantityCount ? kGroups[q] : 0;
}

// Returns a pointer to a member and not a value, so the caller can apply one choice to any number
// of trend points.
double TrendPoint::*CCalculations::GetPointOffset(int q) {
    switch (q) {
        case 0:
        case 5:
        case 10:
            return &TrendPoint::value;
        case 1:
        case 6:
        case 11:
            return &TrendPoint::mean;
        case 2:
        case 7:
            return &TrendPoint::standardDeviation;
        case 3:
        case 8:
            return &TrendPoint::cm;
        case 4:
        case 9:
            return &TrendPoint::cmk;
        default:
            return nullptr;
    }
}

double CCalculations::GetTrendValue(int q, int i) const {
    // Points count from 1. Only the lower bound is checked here; an index beyond the last point is
    // passed on to GetPoint.
    if (i <= 0) return 0.0;
    const CStatisticTrend* trend = GetTrend(q);
    double TrendPoint::*field = GetPointOffset(q);
    if (!trend || !field) return 0.0;
    return trend->GetPoint(i).*field;
}

}  // namespace zem
