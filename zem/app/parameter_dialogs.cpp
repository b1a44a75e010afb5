/*
 * Moves capability limits, relay settings, default devices and the force factor of device 2
 * between database rows and dialog controls, and runs the commands that open these dialogs. A
 * command loads a dialog model from its rows, runs it modally and then acts on the outcome. The
 * models keep plain pointers to those rows, so the rows must stay alive while the dialog is open.
 * Loading comes first, because OnInitDialog fills the controls from the members. OnOK checks the
 * typed numbers before it writes to a row, so a rejected entry leaves the stored values as they
 * were.
 */
#include "zem/app/parameter_dialogs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/lang_lookup.h"
#include "zem/charts/display.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

// These are text numbers for LookupLangText; each call passes an English text along with the
// number.
constexpr int kBasedOnHeightLimitText = 10155;
constexpr int kPercentText = 10096;
constexpr int kErrorCaption = 10001;
constexpr int kPeakForceRedraw = CDisplay::kStateChangedFlags;

}  // namespace

// ---- CLimitDialog ----

const double CLimitDialog::kOptimumHeights[kOptimumHeightCount] = {
    0.0, 119.1, 119.2, 119.35, 119.38, 119.65, 119.7, 135.78, 135.8, 160.0, 190.0, 212.0, 213.0};

// Factor from millimetres to the shown way unit; 1.0 means the heights are shown in mm. It is
// fetched at each call, so ReadLimits and WriteLimits cancel out only while the unit setting stays
// the same between them.
double CLimitDialog::WayFactor() { return GetDisplayUnitSettings().wayFactor; }

// A null row leaves the members as they are, and a column without a value counts as 0. WriteLimits
// must mirror every conversion made here, or each OK would shift the stored values.
void CLimitDialog::ReadLimits(CDataObject* row) {
    if (!row) return;
    m_cmkLimitForce = rowfield::Double(row, "CMKLimitForce").value_or(0.0);
    // The row holds the specification limits as a half width to either side, the dialog shows the
    // full band: a stored 3.0 is shown as 6.0 and written back as 3.0. The Cmk limits are not
    // doubled.
    m_specLimitForce = rowfield::Double(row, "SpecificationLimitForce").value_or(0.0) * 2.0;
    m_cmkLimitForceExternal = rowfield::Double(row, "CMKLimitForceTORVA").value_or(0.0);
    m_specLimitForceExternal = rowfield::Double(row, "SpecificationLimitForceTORVA").value_or(0.0) * 2.0;
    m_cmkLimitHeight = rowfield::Double(row, "CMKLimitWay").value_or(0.0);
    m_specLimitHeight = rowfield::Double(row, "SpecificationLimitWay").value_or(0.0) * 2.0;
    m_heightOffset = rowfield::Double(row, "SpecificationLimitWayOffset").value_or(0.0);
    m_optimumHeight = rowfield::Double(row, "OptimumHeight").value_or(0.0) * WayFactor();
    // Any non-zero mode becomes 1, so a row that held another non-zero number is normalised to 1
    // at the next write.
    m_teachShutHeight = rowfield::Int(row, "Sh_Mode").value_or(0) != 0 ? 1 : 0;
}

// Reverses ReadLimits: bands are halved and the optimum height goes back to mm. The caller has to
// save the row afterwards.
void CLimitDialog::WriteLimits(CDataObject* row) const {
    rowfield::SetDouble(row, "CMKLimitForce", m_cmkLimitForce);
    rowfield::SetDouble(row, "SpecificationLimitForce", m_specLimitForce / 2.0);
    rowfield::SetDouble(row, "CMKLimitForceTORVA", m_cmkLimitForceExternal);
    rowfield::SetDouble(row, "SpecificationLimitForceTORVA", m_specLimitForceExternal / 2.0);
    rowfield::SetDouble(row, "CMKLimitWay", m_cmkLimitHeight);
    rowfield::SetDouble(row, "SpecificationLimitWay", m_specLimitHeight / 2.0);
    // The offset is a µm value like the height limit beside it: no way unit.
    rowfield::SetDouble(row, "SpecificationLimitWayOffset", m_heightOffset);
    rowfield::SetDouble(row, "OptimumHeight", m_optimumHeight / WayFactor());
    rowfield::SetInt(row, "Sh_Mode", m_teachShutHeight);
}

// Rebuilds the shared controls from the members and discards the previous optimum list. Changes
// that a dialog makes to the same controls, such as disabled edits or replacement texts, must
// follow this call or they are overwritten.
void CLimitDialog::ShowLimits() {
    ShowDouble(kIdCmkForce, m_cmkLimitForce);
    ShowDouble(kIdSpecForce, m_specLimitForce);
    ShowDouble(kIdCmkForceExternal, m_cmkLimitForceExternal);
    ShowDouble(kIdSpecForceExternal, m_specLimitForceExternal);
    ShowDouble(kIdCmkHeight, m_cmkLimitHeight);
    ShowDouble(kIdSpecHeight, m_specLimitHeight);
    ShowDouble(kIdHeightOffset, m_heightOffset);
    SetChecked(kIdTeachShutHeight, m_teachShutHeight != 0);
    Enable(kIdOk, !IsExternalDatabase());
    SetText(kIdCmkForceLabel, LookupLangText(kIdCmkForceLabel, "Cmk Limit Force:"));
    SetText(kIdCmkForceExternalLabel, LookupLangText(kIdCmkForceExternalLabel, "Cmk Limit external Force:"));
    SetText(kIdTeachShutHeight, "");

    // Heights in mm are listed with three decimals, converted ones with seven, because a larger
    // unit needs more digits to keep neighbours such as 119.35 and 119.38 mm apart and to convert
    // back closely.
    const double factor = WayFactor();
    const bool metric = factor == 1.0;
    const int decimals = metric ? 3 : 7;
    ComboControl& optimum = ComboRef(kIdOptimum);
    optimum = ComboControl();
    for (double height : kOptimumHeights) {
        char text[64];
        std::snprintf(text, sizeof text, metric ? "%5.3f" : "%5.7f", height * factor);
        optimum.entries.emplace_back(text);
    }
    // The member is rounded to the decimals of the list before the search, since the unit
    // conversion can leave a tiny binary remainder. In mm, 119.3500001 becomes 119.35 and can
    // match the entry "119.350".
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::floor(m_optimumHeight * scale + 0.5) / scale;
    // A stored height outside the fixed list gets an entry of its own at the end and is selected
    // there. Without it the dialog could not show the value, and OK would replace it with another
    // height.
    if (!SelectComboValue(optimum, rounded, decimals)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
        optimum.entries.emplace_back(text);
        optimum.selected = static_cast<int>(optimum.entries.size()) - 1;
    }
    // The text is set from the selected entry, so both branches above must leave a valid
    // selection. ReadLimitControls later reads the height through this same control id.
    SetText(kIdOptimum, optimum.entries[static_cast<size_t>(optimum.selected)]);
    SetText(kIdWayUnit,
            GetDisplayUnitSettings().metric ? LookupLangText(10102, "mm") : LookupLangText(10101, "Inch"));
}

// Puts texts in place of numbers, so SetAutoForceLimits(true) has to be in effect before OK;
// otherwise ReadLimitControls would try to parse them. Call it after ShowLimits, which writes
// numbers into the same two edits.
void CLimitDialog::ShowAutoForceLimits(const std::string& device1Text, const std::string& device2Text) {
    Enable(kIdSpecForce, false);
    Enable(kIdSpecForceExternal, false);
    SetText(kIdSpecForce, device1Text);
    SetText(kIdSpecForceExternal, device2Text);
}

// Stops at the first control that cannot be read. Members read before that point already hold the
// new values, but no row has been touched, so the user can correct the entry and press OK again.
bool CLimitDialog::ReadLimitControls() {
    // While the force limits follow the height limit their edits show texts;
    // the stored values stay as they are.
    const bool forceLimits = !autoForceLimits_;
    if (!ReadDouble(kIdCmkForce, &m_cmkLimitForce)) return false;
    if (forceLimits && !ReadDouble(kIdSpecForce, &m_specLimitForce)) return false;
    if (!ReadDouble(kIdCmkForceExternal, &m_cmkLimitForceExternal)) return false;
    if (forceLimits && !ReadDouble(kIdSpecForceExternal, &m_specLimitForceExternal)) return false;
    if (!ReadDouble(kIdCmkHeight, &m_cmkLimitHeight)) return false;
    if (!ReadDouble(kIdSpecHeight, &m_specLimitHeight)) return false;
    if (!ReadDouble(kIdHeightOffset, &m_heightOffset)) return false;
    if (!ReadDouble(kIdOptimum, &m_optimumHeight)) return false;
    m_teachShutHeight = IsChecked(kIdTeachShutHeight) ? 1 : 0;
    return true;
}

// ---- CSetupZEM ----

void CSetupZEM::LoadFromProject(CDataObject* project, CHardware* device1) {
    project_ = project;
    device1_ = device1;
    ReadLimits(project);
}

// The percentage is the full width of the force band: factors 1.03 and 0.97 give (1.03 - 0.97) *
// 100, shown as 6.0%. A result longer than the buffer is cut off, not overrun.
std::string CSetupZEM::ForceLimitText(CCalculations* calculations) {
    const std::string text = LookupLangText(kBasedOnHeightLimitText, "Based on height limit");
    CStatisticSeries* force = calculations ? calculations->GetForceSeries() : nullptr;
    if (!force) return text;
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s (%.1f%s)", text.c_str(),
                  (force->upperFactor - force->lowerFactor) * 100.0,
                  LookupLangText(kPercentText, "%").c_str());
    return buffer;
}

void CSetupZEM::OnInitDialog() {
    // A device 1 that cannot teach the shut height: any kind but a ZEM7200,
    // or a ZEM7200 whose identified firmware is older than minor version 60.
    // The member is cleared first, so the box shows (and OK stores) 0.
    bool teachAllowed = true;
    // Without a device 1 the box stays available. A ZEM7200 that has not been identified is also
    // accepted, since its revision is tested only after identification; an identified one needs at
    // least 60, so 59 is refused.
    if (device1_) {
        teachAllowed = device1_->DeviceType == kDeviceZem7200 &&
                       !(device1_->Identified && device1_->InterfaceRevision < 60);
        if (!teachAllowed) m_teachShutHeight = 0;
    }
    // The order matters: the shared controls are filled first, then the teach box is restricted,
    // and the automatic texts come last because they replace the force limits just shown.
    ShowLimits();
    Enable(kIdTeachShutHeight, teachAllowed);
    SetAutoForceLimits(project_ && rowfield::Int(project_, "AutoForceLimitsByHeightLimit").value_or(0) != 0);
    if (AutoForceLimits())
        ShowAutoForceLimits(ForceLimitText(calculations_[0]), ForceLimitText(calculations_[1]));
}

// Answering No still closes the dialog: true is returned, but the row is unchanged and IsSaved()
// stays false, so OnParameters starts no recalculation. False, from an unreadable entry, is the
// only result that rejects OK.
bool CSetupZEM::OnOK() {
    if (!ReadLimitControls()) return false;
    const int answer = vexo::UserPrompt().MessageBox(
        LookupLangText(kQuestionText,
                       "Parameter change requires recalculations of all measurements. It may take "
                       "some minutes! Should this change be made?"),
        LookupLangText(kNotifyCaption, "Notify"), vexo::MB_YESNO | vexo::MB_ICONSTOP);
    if (answer == vexo::IDYES && project_) {
        // The members go into the row before Save; saved_ then tells the command that the
        // statistics no longer match the limits.
        WriteLimits(project_);
        project_->Save(false, true);
        saved_ = true;
    }
    return true;
}

// ---- CStandardParameters ----

void CStandardParameters::LoadFromParameters(CDataObject* parameters, DBChildren* devices) {
    parameters_ = parameters;
    devices_ = devices;
    if (!parameters) return;
    ReadLimits(parameters);
    m_relayOffTime = rowfield::Int(parameters, "RelayOffTime").value_or(0);
    m_relayCycles = rowfield::Int(parameters, "RelayCycles").value_or(0);
}

void CStandardParameters::OnInitDialog() {
    ShowLimits();
    ShowInt(kIdRelayOffTime, m_relayOffTime);
    ShowInt(kIdRelayCycles, m_relayCycles);
    FillDeviceLists();
    SetAutoForceLimits(parameters_ &&
                       rowfield::Int(parameters_, "AutoForceLimitsByHeightLimit").value_or(0) != 0);
    // There is no project here and so no force series to take a percentage from; both edits show
    // the plain text.
    if (AutoForceLimits()) {
        const std::string text = LookupLangText(kBasedOnHeightLimitText, "Based on height limit");
        ShowAutoForceLimits(text, text);
    }
}

// Fills two combos and two parallel lists. Each combo entry must be added together with its list
// entry, because Selected() finds the device by position alone: combo index 2 is list entry 3.
void CStandardParameters::FillDeviceLists() {
    Enable(kIdDevice1, !IsExternalDatabase());
    Enable(kIdDevice2, !IsExternalDatabase());
    ComboControl& combo1 = ComboRef(kIdDevice1);
    ComboControl& combo2 = ComboRef(kIdDevice2);
    combo1 = ComboControl();
    combo2 = ComboControl();
    device1List_ = COneBasedArray<DeviceListEntry>();
    device2List_ = COneBasedArray<DeviceListEntry>();

    const int32_t stored1 = rowfield::Int(parameters_, "HardwareDevice1").value_or(0);
    const int32_t stored2 = rowfield::Int(parameters_, "HardwareDevice2").value_or(0);
    const CDeviceTypeTable& table = DeviceTypeTable();
    // Only the second list offers "no device", always as its first line with id 0. Choosing it
    // stores 0 for HardwareDevice2.
    combo2.entries.emplace_back(TextOrEmpty(table.Entry(kDeviceNone)->BracketName));
    device2List_.Add(DeviceListEntry{0, 0});

    int found1 = -1, found2 = -1;
    const int n = devices_ ? devices_->GetCount() : 0;
    // One pass per order number sorts the devices by the table's Order, and rows with the same
    // Order keep their sequence in the DEVICES list. Rows of a kind the table does not know, or
    // with an Order outside 0 to 18, are not listed.
    for (int order = 0; order <= 18; ++order) {
        for (int i = 1; i <= n; ++i) {
            CDataObject* row = devices_->GetItem(i);
            if (!row) continue;
            const int32_t kind = rowfield::Int(row, "DeviceType").value_or(0);
            const DeviceTypeEntry* entry = table.Entry(kind);
            if (!entry || entry->Order != order) continue;
            const DeviceListEntry item{row->GetID(), kind};
            // The kind decides the list: press analysers can only be device 1, all others only
            // device 2.
            const bool first = entry->PressAnalyser;
            ComboControl& combo = first ? combo1 : combo2;
            combo.entries.push_back(row->GetDisplayName(true, false));
            (first ? device1List_ : device2List_).Add(item);
            // The index is taken after the entry was added, so it already counts the "no device"
            // line of the second list.
            const int index = static_cast<int>(combo.entries.size()) - 1;
            if (first && item.id == stored1) found1 = index;
            if (!first && item.id == stored2) found2 = index;
        }
    }
    const auto firstEntry = [](const ComboControl& c) { return c.entries.empty() ? -1 : 0; };
    // With no default stored, index 1 is preferred where it exists. In the second list index 0 is
    // "no device", so this proposes the first real device.
    if (stored1 == 0 && stored2 == 0) {
        combo1.selected = combo1.entries.size() >= 2 ? 1 : firstEntry(combo1);
        combo2.selected = combo2.entries.size() >= 2 ? 1 : firstEntry(combo2);
    } else {
        // A stored device that was found is selected; a device 0, or one not
        // found, shows the first entry.
        combo1.selected = stored1 != 0 && found1 >= 0 ? found1 : firstEntry(combo1);
        combo2.selected = stored2 != 0 && found2 >= 0 ? found2 : firstEntry(combo2);
    }
}

// The lists count from 1 and the combos from 0, hence the + 1. An empty combo has selection -1 and
// gives id 0, which OnOK stores as no device.
DeviceListEntry CStandardParameters::Selected(int comboId) const {
    const int index = Combo(comboId).selected;
    if (index < 0) return DeviceListEntry{};
    return (comboId == kIdDevice1 ? device1List_ : device2List_).GetAt(index + 1);
}

// OK needs at least one real device: it is off when both ids are 0, and in an external database
// whatever is selected.
void CStandardParameters::ApplyOkRule() {
    Enable(kIdOk, !IsExternalDatabase() && !(Selected(kIdDevice1).id == 0 && Selected(kIdDevice2).id == 0));
}

// A ZEM7103 as device 1 pulls in its LSA counterpart as device 2: the first such entry in list 2
// is selected unless one is selected already. If the list has none, the current device 2 stays.
void CStandardParameters::OnSelChangeDevice1() {
    ApplyOkRule();
    if (Selected(kIdDevice1).deviceType != kDeviceZem7103 ||
        Selected(kIdDevice2).deviceType == kDeviceZem7103Lsa)
        return;
    for (int i = 1; i <= device2List_.GetCount(); ++i) {
        if (device2List_.GetAt(i).deviceType == kDeviceZem7103Lsa) {
            // List entry i belongs to combo index i - 1.
            ComboRef(kIdDevice2).selected = i - 1;
            return;
        }
    }
}

void CStandardParameters::OnSelChangeDevice2() { ApplyOkRule(); }

void CStandardParameters::OnSelChange(int id) {
    if (id == kIdDevice1) OnSelChangeDevice1();
    if (id == kIdDevice2) OnSelChangeDevice2();
}

// Unlike the project dialog this asks no question. All numbers are read before the first write, so
// a bad relay value also keeps the limits out of the row.
bool CStandardParameters::OnOK() {
    if (!ReadLimitControls()) return false;
    if (!ReadInt(kIdRelayOffTime, &m_relayOffTime)) return false;
    if (!ReadInt(kIdRelayCycles, &m_relayCycles)) return false;
    if (parameters_) {
        WriteLimits(parameters_);
        rowfield::SetInt(parameters_, "RelayOffTime", m_relayOffTime);
        rowfield::SetInt(parameters_, "RelayCycles", m_relayCycles);
        rowfield::SetInt(parameters_, "HardwareDevice1", Selected(kIdDevice1).id);
        rowfield::SetInt(parameters_, "HardwareDevice2", Selected(kIdDevice2).id);
        parameters_->Save(false, true);
        saved_ = true;
    }
    return true;
}

// ---- CDevicePeakForce ----

double CDevicePeakForce::Truncate3(double value) {
    if (!std::isfinite(value)) return value;
    // The product is taken to millionths of the last kept digit before the
    // truncation, so that 1.001 x 1000 = 1000.9999999999999 counts as 1001.
    const double scaled = std::round(value * 1000.0 * 1e6) / 1e6;
    return std::trunc(scaled) / 1000.0;
}

// Collects what the calibration compares: the mean peak force of each device over the curves of
// the project's last session. Each missing link, from the context down to the curve list, leads to
// null pointers and zero counts, and CanDeriveFactor() then reports false.
void CDevicePeakForce::LoadFromSession(CSessionContext* context) {
    context_ = context;
    project_ = context ? context->Project() : nullptr;
    DBChildren* sessions = project_ ? project_->GetChildListByName(session_fields::kTable) : nullptr;
    // The child list counts from 1, so the item at GetCount() is the last session.
    session_ = sessions && sessions->GetCount() > 0 ? sessions->GetItem(sessions->GetCount()) : nullptr;
    curves_ = session_ ? session_->GetChildListByName(curve_fields::kTable) : nullptr;
    CHardware* device1 = context ? context->GetFirstDevice() : nullptr;
    CHardware* device2 = context ? context->GetSecondDevice() : nullptr;
    device2Row_ = device2 ? device2->GetDeviceRow() : nullptr;

    const double unitForce = rowfield::Double(session_, session_fields::kUnitForce).value_or(0.0);
    const double unitExternal = rowfield::Double(session_, session_fields::kUnitTORVA).value_or(0.0);
    const double factor1 = device1 ? device1->GetUnitFactor() : 0.0;
    const double factor2 = device2 ? device2->GetUnitFactor() : 0.0;
    double sum1 = 0.0, sum2 = 0.0;
    count1_ = count2_ = 0;
    // Flags and peaks from their columns (rows in memory with their own values):
    // no curve row is made for the means.
    struct Peaks {
        bool counts1 = false, counts2 = false;
        double peak1 = 0.0, peak2 = 0.0;
    };
    const auto peaksOf = [](const CDataRecord& curve) {
        return Peaks{rowfield::Int(&curve, curve_fields::kZEMCurveFlag).value_or(0) != 0,
                     rowfield::Int(&curve, curve_fields::kTORVACurveFlag).value_or(0) != 0,
                     rowfield::Double(&curve, curve_fields::kMaxForce).value_or(0.0),
                     rowfield::Double(&curve, curve_fields::kMaxTORVAForce).value_or(0.0)};
    };
    std::vector<Peaks> peaks;
    // When the columns cannot be collected, whatever was gathered is dropped and the rows are
    // walked one by one. Without the clear, curves could enter the means twice.
    if (curves_ &&
        !curves_->CollectColumnValues<Peaks>({curve_fields::kZEMCurveFlag, curve_fields::kTORVACurveFlag,
                                              curve_fields::kMaxForce, curve_fields::kMaxTORVAForce},
                                             peaksOf, &peaks)) {
        peaks.clear();
        for (int i = 1; i <= curves_->GetCount(); ++i)
            if (CDataObject* curve = curves_->GetItem(i)) peaks.push_back(peaksOf(*curve->GetRecord()));
    }
    for (const Peaks& curve : peaks) {
        // A curve enters a mean only if its flag is set and the device is present, so the two
        // counts can differ. The raw peak is scaled by the session's unit and the device's unit
        // factor, which brings both means to shown forces.
        if (device1 && curve.counts1) {
            sum1 += curve.peak1 * unitForce * factor1;
            ++count1_;
        }
        if (device2 && curve.counts2) {
            sum2 += curve.peak2 * unitExternal * factor2;
            ++count2_;
        }
    }
    // No counted curve gives no mean (0, and no factor can be derived).
    m_mean1 = count1_ > 0 ? Truncate3(sum1 / count1_) : 0.0;
    m_mean2 = count2_ > 0 ? Truncate3(sum2 / count2_) : 0.0;
    m_oldFactor = device2 ? Truncate3(device2->GetForceFactor()) : 0.0;
    // The proposal is the mean of device 1, so OK without typing matches device 2 to device 1.
    m_newPeakForce = m_mean1;
    m_newFactor = CanDeriveFactor() ? NewFactor(m_newPeakForce) : 0.0;
}

// Scales the old factor by the ratio of wanted to measured force: with a mean of 80 at factor 1.2,
// a new peak force of 100 gives 100 / 80 * 1.2 = 1.5. Callers must check CanDeriveFactor() first,
// as it excludes a zero mean.
double CDevicePeakForce::NewFactor(double newPeakForce) const {
    return Truncate3(newPeakForce / m_mean2 * m_oldFactor);
}

void CDevicePeakForce::OnInitDialog() {
    ShowDouble(kIdMean1, m_mean1);
    ShowDouble(kIdMean2, m_mean2);
    ShowDouble(kIdNewPeakForce, m_newPeakForce);
    Enable(kIdOk, !IsExternalDatabase() && CanDeriveFactor() && device2Row_);
    if (!CanDeriveFactor())
        SetText(kIdNotice,
                "Notice: The current session holds no peak force of both devices to compare; "
                "no new factor can be set.");
}

bool CDevicePeakForce::OnOK() {
    // OK stays disabled without a mean to derive from; a late call stores nothing.
    if (!IsEnabled(kIdOk) || !CanDeriveFactor() || !device2Row_) return false;
    if (!ReadDouble(kIdNewPeakForce, &m_newPeakForce)) return false;
    const double factor = NewFactor(m_newPeakForce);
    // NaN would slip past the comparison with 0, so finiteness is tested separately. The second
    // test also catches small positive results: 0.0004 is truncated to 0 and refused. m_newFactor
    // and the row keep their values in that case.
    if (!std::isfinite(factor) || factor <= 0.0) {
        vexo::UserPrompt().MessageBox("The new Max-Force gives no valid force factor.",
                                      LookupLangText(kErrorCaption, "Error"),
                                      vexo::MB_OK | vexo::MB_ICONINFORMATION);
        SetFocusControl(kIdNewPeakForce);
        return false;
    }
    m_newFactor = factor;
    // Only the row receives the factor here; the live device takes it over in OnPeakForceSetup,
    // which checks IsChanged().
    rowfield::SetDouble(device2Row_, "ForceFactor", m_newFactor);
    device2Row_->Save(true, true);
    changed_ = true;
    return true;
}

// ---- commands ----

int OnStandardParameters(IParameterCommandHost& host) {
    CStandardParameters dialog;
    dialog.SetExternalDatabase(host.IsExternalDatabase());
    dialog.LoadFromParameters(host.StandardParametersRow(), host.DeviceList());
    const int result = DialogHost().DoModal(dialog);
    host.CommitCheckpoint();
    return result;
}

int OnParameters(IParameterCommandHost& host) {
    CSessionContext* context = host.ShownContext();
    if (!context) return OnStandardParameters(host);
    CSetupZEM dialog;
    dialog.SetExternalDatabase(host.IsExternalDatabase());
    dialog.LoadFromProject(context->Project(), context->GetFirstDevice());
    dialog.SetCalculations(context->GetCalculations(kValueForce1), context->GetCalculations(kValueForce2));
    const int result = DialogHost().DoModal(dialog);
    // The dialog's end code does not tell whether limits were stored, because OK followed by No
    // ends the dialog as well; IsSaved() does.
    if (dialog.IsSaved()) host.RecalculateStatistics(false);
    return result;
}

int OnPeakForceSetup(IParameterCommandHost& host) {
    CSessionContext* context = host.ShownContext();
    // Without both devices there is nothing to compare, and the command ends before a dialog is
    // made.
    if (!context || !context->GetFirstDevice() || !context->GetSecondDevice()) return 0;
    CDevicePeakForce dialog;
    dialog.SetExternalDatabase(host.IsExternalDatabase());
    dialog.LoadFromSession(context);
    const int result = DialogHost().DoModal(dialog);
    if (!dialog.IsChanged()) return result;
    {
        // The inner block ends the wait cursor before the display is redrawn. In it the new factor
        // is committed first and applied to the device second.
        CWaitCursor wait;
        host.CommitCheckpoint();
        CHardware* device2 = context->GetSecondDevice();
        device2->ApplyForceFactor();
        // The kinds listed here are restarted after taking the factor; any other kind just keeps
        // running with it.
        switch (device2->DeviceType) {
            case kDeviceTorva:
            case kDeviceZem7103Lsa:
            case kDeviceLsa:
            case kDeviceUvo:
            case kDeviceSle:
            case kDeviceBb07:
            case kDeviceRz58:
            case kDeviceCfmVela:
                // The device takes the factor before it teaches in anew.
                vexo::SystemClock().SleepMs(1000);
                device2->Restart(false);
                break;
            default:
                break;
        }
    }
    host.UpdateDisplay(kPeakForceRedraw);
    return result;
}

}  // namespace zem
