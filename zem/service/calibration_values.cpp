/*
 * Turns the device's calibration data into the texts, selections and list rows of the dialog's
 * pages. A (command, index) pair goes to UpdateDisplay, which reads the matching values from the
 * shared device data and writes the controls that show them; commands that change several values
 * call it again for their parts. The Fill functions rebuild whole combos and lists, and the combo
 * rows they create are later read back by ComboSel as indexes into the calibration points, so the
 * row order on both sides must agree. Without device data these functions leave the controls
 * alone.
 */
#include "zem/service/calibration_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/encoding.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/service/cal_device_words.h"
#include "zem/service/format_text.h"

namespace zem {

using namespace cal;

namespace {

constexpr double kFullScaleAD = 4096.0;  // 0 to 4096 stand for 0 to 5 V
// Also the number of rows in combo 62; row i reads HeightPoint(i).
constexpr int kHeightSteps = 10;
// Combo 131 has one row more than this, because row 0 is the 8 kN position.
constexpr int kPositionSteps = 10;
constexpr int kStepForce = 2000;  // N between height steps, motor steps between positions

struct ModelRow {
    const char* name;
    int number;
};
// The row here is also the row in the model combo, so the order matters to ModelName,
// ModelNumberOf, ModelIndexOf and FillModelCombo alike.
constexpr ModelRow kModels[kModelCount] = {
    {"ZEM7200", kModelNumberZem7200}, {"ZEM7101", kModelNumberZem7101}, {"ZEM7103", kModelNumberZem7103}};

// Truncated toward zero and held to the int range; 0 when not finite.
int ToInt(double v) {
    // Has to come before the clamp: NaN passes through std::clamp, and converting it to int is
    // undefined.
    if (!std::isfinite(v)) return 0;
    // Clamped while still a double, because casting a value outside the int range is undefined;
    // 1e12 becomes INT_MAX.
    return static_cast<int>(std::clamp(std::trunc(v), double{INT_MIN}, double{INT_MAX}));
}

// "%4d (%d%%)" with the share of the 12-bit range.
std::string RangeText(int v) { return FormatText("%4d (%d%%)", v, ToInt(v * 100.0 / kFullScaleAD)); }

// "%4d (%d%%)" with the compression against the target AD; the value alone
// while the device has not reported a target.
std::string CompressionText(int v, int target) {
    if (target == 0) return FormatText("%4d", v);
    // The quotient is truncated before the subtraction, so a partial percent of compression counts
    // as a whole one: 1999 of 2000 is 99.95, cut to 99, and shows 1%. A value above the target
    // gives a negative share, 2100 of 2000 showing -5%.
    return FormatText("%4d (%d%%)", v, ToInt(100.0 - std::trunc(v * 100.0 / target)));
}

// (offset + ad x reference / reference AD) / 1000; 0 without a reference AD.
double Calibrated(int offset, int ad, int reference, int referenceAD) {
    if (referenceAD == 0) return 0.0;
    // The cast makes the product a double, so large readings cannot overflow int. Offset 500, AD
    // 2000, reference 25000 at reference AD 2000 gives (500 + 25000) / 1000 = 25.5.
    return (offset + static_cast<double>(ad) * reference / referenceAD) / 1000.0;
}

// Any nonzero word counts as calibrated.
const char* StateText(uint16_t valid) { return valid ? "kalibriert" : "nicht kalibriert"; }

// An AD value of 2048 gives 2.5 V.
double Volts(int ad) { return ad * 5.0 / kFullScaleAD; }

}  // namespace

// A row outside the table gives an empty name, and ModelNumberOf gives 0 for it, so a combo's "no
// selection" of -1 may be passed in directly.
const char* ModelName(int row) { return row >= 0 && row < kModelCount ? kModels[row].name : ""; }
int ModelNumberOf(int row) { return row >= 0 && row < kModelCount ? kModels[row].number : 0; }

int ModelIndexOf(int modelNumber) {
    for (int row = 0; row < kModelCount; ++row)
        if (kModels[row].number == modelNumber) return row;
    // An unknown number gives the first row, so callers cannot tell it from the first model.
    return 0;
}

void CCalibrationValues::Text(int localId, const std::string& text) {
    WriteDlgItemText(&view_, Id(localId), text);
}
void CCalibrationValues::Int(int localId, int value) { WriteDlgItemInt(&view_, Id(localId), value); }
void CCalibrationValues::Double(int localId, double value) {
    WriteDlgItemDouble(&view_, Id(localId), value, 2);
}

int CCalibrationValues::ComboSel(int localId) const {
    const int id = Id(localId);
    // A page without the combo behaves as if its first row were chosen.
    if (!view_.HasControl(id)) return 0;
    // No selection is negative and becomes row 0. The upper end is not checked here; it rests on
    // the combo having been filled with the row counts of this file.
    return std::max(view_.GetComboSel(id), 0);
}

void CCalibrationValues::FillCombo(int localId, int selection, const std::string* items, int count) {
    const int id = Id(localId);
    if (!view_.HasControl(id)) return;
    // Emptying the box loses its selection. Callers that want to keep it pass ComboSel as the
    // argument, which is evaluated before this runs.
    view_.ResetComboContent(id);
    for (int k = 0; k < count; ++k) view_.AddComboItem(id, items[k]);
    view_.SetComboSel(id, std::max(selection, 0));
}

// Redraws what one pair stands for from the data as it is now, so the data must be updated before
// the call. Unknown commands and unused indexes do nothing. The recursive cases call simpler
// commands that do not lead back to them, so the recursion ends.
void CCalibrationValues::UpdateDisplay(int command, int index) {
    if (!data_) return;
    const CCalDeviceData& d = *data_;
    const int page = view_.CurrentPage();
    switch (command) {
        case kCalStableAD:
            // Control 31 is shared with the peak height below; whichever command comes last is
            // what it shows.
            if (index == 1) Text(31, CompressionText(StableHeightAD(d), TargetAD(d)));
            break;
        case kCalLiveAD:
            if (index == 0) Text(27, RangeText(LiveForceSensorAD(d)));
            if (index == 1) Text(28, CompressionText(LiveHeightAD(d), TargetAD(d)));
            break;
        case kCalPeakAD:
            if (index == 0) Text(30, RangeText(PeakForceSensorAD(d)));
            if (index == 1) Text(31, CompressionText(PeakHeightAD(d), TargetAD(d)));
            break;
        case kCalClearResults:
            // Index -2 empties the three test rows, then -1 redraws the result row.
            for (int i : {-2, -1})
                for (int c : {kCalTestRefHeight, kCalTestRefForce, kCalTestForceAD}) UpdateDisplay(c, i);
            break;
        case kCalTestRefHeight:
        case kCalTestRefForce:
        case kCalTestForceAD:
            TestRow(command, index);
            break;
        case kCalTestForce:
            // Control 71 is also the force cell of the "Result" row, which TestRow's page 5 branch
            // leaves out for this text.
            if (page == 5) Text(71, FormatText("Kraft: %.3fKN", TestForceN(d) / 1000.0));
            break;
        case kCalClock: {
            const CalDateTime t = CCalDeviceData::UnpackDateTime(RtcDate(d), RtcTime(d));
            Text(113,
                 FormatText("%d.%d.%d %02d:%02d:%02d", t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second));
            break;
        }
        case kCalGain:
            // The gain itself is the combo row, without a mapping table.
            if (view_.HasControl(Id(34))) view_.SetComboSel(Id(34), ForceGain(d));
            break;
        case kCalTemperature:
            Text(12, FormatText("AD: %4d | Real: %3.2f'C", TemperatureAD(d),
                                Calibrated(TempOffset(d), TemperatureAD(d), TempRef(d), TempRefAD(d))));
            break;
        case kCalBatteryAD:
            Text(16, FormatText("AD: %4d | Real: %3.2fV", BatteryAD(d),
                                Calibrated(VoltOffset(d), BatteryAD(d), VoltRef(d), VoltRefAD(d))));
            break;
        case kCalCorrection:
            // Index 0 is the adjust value; any other index means the active flag.
            if (index == 0)
                Text(20, FormatText("Adjust: %4d", CorrectionAdjust(d)));
            else if (view_.HasControl(Id(23)))
                view_.SetCheck(Id(23), CorrectionActive(d));
            break;
        case kCalHeightAD:
            if (index == 0)
                Text(19, FormatText("Free: %4d", FreeAD(d)));
            else
                Text(21, FormatText("Target: %4d", TargetAD(d)));
            break;
        case kCalMotorPosition:
            Text(47, FormatText("Position: %d", CurrentMotorPosition(d)));
            if (view_.HasControl(Id(51))) {
                // The range is set first so that the position is applied to the new range; a
                // negative maximum is held to 0 so that the range cannot turn around.
                view_.SetSliderRange(Id(51), 0, std::max(MaxMotorPosition(d), 0));
                view_.SetSliderPos(Id(51), CurrentMotorPosition(d));
            }
            break;
        case kCalPositionForce: {
            const int k = ComboSel(131);
            // Row 0 has no stored point and shows the fixed 8000 N. The other rows are shifted by
            // one: row 3, "MP:6000", reads PositionPoint(2).
            Int(55, k == 0 ? 8000 : d.Info.PositionPoint(k - 1).Force);
            break;
        }
        case kCalPositionRawHeight: {
            const int k = ComboSel(131);
            // For the 8 kN row the raw value at height 0 stands in for a stored point.
            const int v = k == 0 ? d.HeightToRaw(0) : d.Info.PositionPoint(k - 1).RawHeight;
            Text(68, CompressionText(v, TargetAD(d)));
            break;
        }
        case kCalHeightForce:
            // Unlike the position combo, this one has no extra first row, so the selection is the
            // point index: row 2, "6000N", is HeightPoint(2).
            Int(55, d.Info.HeightPoint(ComboSel(62)).Force);
            break;
        case kCalHeightRaw:
            Text(68, CompressionText(d.Info.HeightPoint(ComboSel(62)).Raw, TargetAD(d)));
            break;
        case kCalHeightHeight: {
            const int height = d.Info.HeightPoint(ComboSel(62)).Height;
            Int(57, height);
            Int(59, height);
            break;
        }
        case kCalHeightStore:  // the selected height step again
            for (int c : {kCalHeightForce, kCalHeightHeight, kCalHeightRaw, kCalCalibrationTemperature})
                UpdateDisplay(c, 0);
            break;
        case kCalSpringRate:
            Text(110, FormatText("%.3f KN/mm", SpringRate(d)));
            break;
        case kCalHeightZeroOffset:
            Int(107, HeightOffsetUm(d));
            // Rebuilds the step combo with its selection kept, and the zero-point and shift texts
            // with it.
            FillHeightSteps(false);
            break;
        case kCalPosition8000N:
            Int(139, Position8kN(d));
            break;
        case kCalCalibrationTemperature:
            // Dashes instead of a division by zero while no reference AD is known.
            if (TempRefAD(d) == 0)
                Text(66, "TCal: -----");
            else
                Text(66, FormatText("TCal: %3.2f'C", static_cast<double>(CalTemperatureAD(d)) * TempRef(d) /
                                                         TempRefAD(d) / 1000.0));
            break;
        case kCalReferenceRawHeight:
            // The same value in two forms: page 2 shows it converted to a height, or dashes if the
            // conversion finds none, and page 1 shows the raw number.
            if (page == 2) {
                bool found = false;
                const int height = Signed16(d.RawToHeight(ZeroHeightAD(d), &found));
                Text(137, found ? FormatText("%dµm", height) : std::string("-----"));
            } else if (page == 1) {
                Int(134, ZeroHeightAD(d));
            }
            break;
        case kCalHeightCalibrationStore:
            for (int c : {kCalReferenceRawHeight, kCalHeightZeroOffset, kCalCalibrationTemperature})
                UpdateDisplay(c, 0);
            break;
        case kCalTemperatureScaleA:
            // This is what Calibrated gives when the reading equals the reference AD: reference
            // 25000 and offset 500 show as 25.50.
            Double(11, (TempRef(d) + static_cast<double>(TempOffset(d))) / 1000.0);
            break;
        case kCalVoltageScaleA:
            Double(15, (VoltRef(d) + static_cast<double>(VoltOffset(d))) / 1000.0);
            break;
        case kCalCycles:
            if (index == 0) Int(3, CycleCount(d));
            if (index == 1) Int(115, CycleLimit(d));
            break;
        case kCalModelNumber:
            if (view_.HasControl(Id(8))) view_.SetComboSel(Id(8), ModelIndexOf(ModelNumber(d)));
            break;
        case kCalSerialNumber:
            // The serial number is held in the device's Windows-1252 bytes, while the controls are
            // given UTF-8.
            Text(7, vexo::ToUtf8(SerialNumber(d)));
            break;
        case kCalServiceMode:
            Text(130, ServiceModeState(d) ? "Service Mode: [aktiviert]" : "Service Mode: [deaktiviert]");
            break;
        default:
            break;
    }
}

// Rows "Test 1" to "Test 3" (index 0 to 2) and "Result" (-1) of pages 4 and
// 5; one column per command; index -2 empties the three test rows.
void CCalibrationValues::TestRow(int command, int index) {
    const CCalDeviceData& d = *data_;
    const int column = command == kCalTestRefHeight ? 0 : command == kCalTestRefForce ? 1 : 2;
    // Indexed by column, then row: kCalTestRefForce with index 1 is column 1, row 1, control 79.
    static constexpr int kTestIds[3][3] = {{74, 78, 82}, {75, 79, 83}, {76, 80, 84}};
    static constexpr int kResultIds[3] = {70, 71, 72};

    // The row of the running step takes the current test values. The range check keeps the table
    // access within bounds; a test row that is not the running step falls through every branch and
    // keeps its text.
    if (index >= -1 && index <= 2 && index == TestStepIndex(d)) {
        const int id = index == -1 ? kResultIds[column] : kTestIds[column][index];
        if (command == kCalTestRefHeight) Text(id, FormatText("VIZ: %dµm", TestRefHeightUm(d)));
        if (command == kCalTestRefForce) Text(id, FormatText("VIZ: %.3fKN", TestRefForceN(d) / 1000.0));
        if (command == kCalTestForceAD) Text(id, FormatText("Force: %d AD", TestForceAD(d)));
        return;
    }
    if (index == -1) {
        const int id = kResultIds[column];
        const int page = view_.CurrentPage();
        // The result row outside its own step: page 4 shows the result values with the live force
        // AD, page 5 the test height under another label, and other pages are blanked.
        if (page == 4) {
            if (command == kCalTestRefHeight) Text(id, FormatText("VIZ: %dµm", ResultRefHeightUm(d)));
            if (command == kCalTestRefForce) Text(id, FormatText("VIZ: %.3fKN", ResultRefForceN(d) / 1000.0));
            if (command == kCalTestForceAD) Text(id, FormatText("Force: %d AD", LiveForceAD(d)));
        } else if (page == 5) {
            if (command == kCalTestRefHeight) Text(id, FormatText("Höhe: %dµm", TestRefHeightUm(d)));
            if (command == kCalTestForceAD) Text(id, "");
        } else {
            Text(id, "");
        }
        return;
    }
    if (index == -2)
        for (int id : kTestIds[column]) Text(id, "");
}

void CCalibrationValues::FillModelCombo(bool selectReported) {
    if (!data_) return;
    std::string names[kModelCount];
    for (int row = 0; row < kModelCount; ++row) names[row] = kModels[row].name;
    // With selectReported false the user's choice survives the refill; otherwise the row follows
    // the number the device reported.
    FillCombo(8, selectReported ? ModelIndexOf(ModelNumber(*data_)) : ComboSel(8), names, kModelCount);
}

void CCalibrationValues::FillPositionCombo(bool reset) {
    if (!data_) return;
    std::string items[kPositionSteps + 1] = {"(8KN-Position)"};
    for (int i = 0; i < kPositionSteps; ++i)
        items[i + 1] =
            FormatText("MP:%d [%s]", (i + 1) * kStepForce, StateText(data_->Info.PositionPoint(i).Valid));
    FillCombo(131, reset ? 0 : ComboSel(131), items, kPositionSteps + 1);
}

void CCalibrationValues::FillHeightSteps(bool reset) {
    if (!data_) return;
    const CCalDeviceData& d = *data_;
    std::string items[kHeightSteps];
    for (int i = 0; i < kHeightSteps; ++i)
        items[i] = FormatText("%dN [%s]", (i + 1) * kStepForce, StateText(d.Info.HeightPoint(i).Valid));
    FillCombo(62, reset ? 0 : ComboSel(62), items, kHeightSteps);

    // Zero point: the height value at 0 µm, its force and its distance from half the target.
    bool found = false;
    // The found flag decides between values and "fehlt" in the zero-point texts below, as the
    // returned number alone does not tell whether 0 µm lies on the curve.
    const int h = d.HeightToRaw(0, &found);
    const int halfTarget = TargetAD(d) / 2;
    const std::string missing = "fehlt";
    Text(92, found ? std::string("0µm") : missing);
    Text(90, found ? FormatText("%.3fKN", d.RawToForce(h) / 1000.0) : missing);
    Text(94, found ? FormatText("%d [%.2fV]", h, Volts(h)) : missing);
    // With a target of 3000 the half is 1500, and h = 1200 gives 100 - 80 = 20.0%. A target of 0
    // or 1 halves to 0 and also shows "fehlt", which avoids the division.
    Text(96, found && halfTarget != 0 ? FormatText("%.1f%%", 100.0 - h * 100.0 / halfTarget) : missing);

    // Zero-point shift: the height value at 8 kN.
    const int a = d.ForceToRaw(8000);
    // Goes from force to raw value and from there to height, so it shows the height that belongs
    // to 8 kN.
    Text(103, FormatText("%dµm", Signed16(d.RawToHeight(a))));
    Text(101, "8.000KN");
    Text(105, FormatText("%d [%.2fV]", a, Volts(a)));
}

void CCalibrationValues::FillForcePointList() {
    // Asks for the list by its fixed page, not the current one; page 5 has its own list under the
    // same local id 86.
    IListRows* list = view_.GetList(CalControlId(4, 86));
    if (!data_ || !list) return;
    const CCalDeviceData& d = *data_;
    list->DeleteAllRows();
    for (int i = 0; i < CalDeviceInfo::kForcePoints; ++i) {
        const CalForcePoint p = d.Info.ForcePoint(i);
        // The first invalid point ends the list, so valid points behind a gap are not shown.
        if (!p.Valid) break;
        const int row = list->AppendRow(FormatText("%d", i));
        bool found = false;
        // RawA is the height reading here: it is converted for the µm column and shown unconverted
        // in the last one, while RawB is printed as newtons.
        const int height = Signed16(d.RawToHeight(p.RawA, &found));
        list->SetCellText(row, 1, FormatText("%d N", p.RawB));
        list->SetCellText(row, 2, found ? FormatText("%d µm", height) : std::string("außerhalb"));
        list->SetCellText(row, 3, FormatText("%d AD", p.Mantissa));
        list->SetCellText(row, 4, FormatText("%d AD", p.RawA));
    }
    FinishReportList(*list);
}

void CCalibrationValues::FillTestPointList() {
    IListRows* list = view_.GetList(CalControlId(5, 86));
    if (!data_ || !list) return;
    const CCalDeviceData& d = *data_;
    list->DeleteAllRows();
    for (int i = 0; i < CCalDeviceData::kTestPoints; ++i) {
        const CalTestPoint& p = d.TestTable[static_cast<size_t>(i)];
        // As with the force points, the table counts as filled from the front and ends at the
        // first invalid entry.
        if (!p.Valid) break;
        const int row = list->AppendRow(FormatText("%d", i));
        bool found = false;
        const int height = Signed16(d.RawToHeight(p.HeightAD, &found));
        // Converts with the gain stored in the point, not the device's present gain, so older
        // points keep their force after the gain is changed.
        list->SetCellText(
            row, 1, FormatText("%.3f KN", Signed16(d.ForceValueToRawStrict(p.ForceAD, p.Gain)) / 1000.0));
        list->SetCellText(row, 2, found ? FormatText("%d µm", height) : std::string("out of range!"));
    }
    FinishReportList(*list);
}

void CCalibrationValues::FillLogbook() {
    IListRows* list = view_.GetList(CalControlId(6, 117));
    if (!data_ || !list) return;
    FillLogbookList(*data_, *list, true, texts_);
}

}  // namespace zem
