/*
 * Moves settings between database rows, dialog controls and the running program. A model takes its
 * values from a row, puts them into controls by id in OnInitDialog, and in OnOK reads them back,
 * saves them and sets a flag. The relay and time-out models need LoadFromProject before the run,
 * because it also keeps the row that OnOK writes. The command functions at the end run three of
 * the models, test that flag rather than the modal result, bring the timer, relay or display in
 * line and then commit a checkpoint. The visual settings also write the shared
 * DisplayUnitSettings, and the language model drives its host directly from OnOK.
 */
#include "zem/app/settings_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>

#include "platform/canvas.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/file_helpers.h"
#include "zem/base/lang_lookup.h"
#include "zem/charts/display.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"
#include "zem/ui/command_ids.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// A null row, a row without a record and a record without the field all read as empty text, so
// callers need no checks of their own.
std::string RowText(CDataObject* row, const char* name) {
    const CDataRecord* record = row ? row->GetRecord() : nullptr;
    if (!record || !record->HasField(name)) return {};
    return record->GetTextCopyAt(record->FindField(name));
}

// Splits at "/" alone: "pics/logo.bmp" gives "logo.bmp", and a path without a slash comes back
// whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The logo's stored name below the program folder; a "\" of older rows counts as "/".
std::string LogoPathOf(const std::string& folder, std::string name) {
    // An empty name yields the bare folder, so callers have to test the name and not just the
    // path, as LoadLogo does.
    std::replace(name.begin(), name.end(), '\\', '/');
    return folder + name;
}

constexpr unsigned kUnitsRedraw = CDisplay::kRedrawAllFlags;
// A new language: everything drawn anew but the gauges.
constexpr unsigned kLanguageRedraw = kUpdatePage | kUpdateRestore | kUpdateLogo | kUpdateStatistics |
                                     kUpdateValues | kUpdateState | kUpdateAll | kUpdatePresentCurve |
                                     kUpdatePresentGauges | kUpdatePresentLogo;
// Pins the combined mask: a flag that gets another value in its own header stops the build here
// instead of silently changing what a language change redraws.
static_assert(kLanguageRedraw == 2045);

}  // namespace

// ---- CProgramSettings ----

void CProgramSettings::LoadFromProject(CDataObject* project) {
    project_ = project;
    const int32_t timeout = rowfield::Int(project, "ComTimeOut").value_or(0);
    // 0 stands for "use the default", both for a missing field and for a stored 0, so the edit
    // then shows 250.
    m_timeout = timeout == 0 ? kDefaultTimeoutMs : timeout;
}

// With an external database OK is disabled, so the values can be looked at but not saved from the
// dialog.
void CProgramSettings::OnInitDialog() {
    ShowInt(kIdTimeout, m_timeout);
    Enable(kIdOk, !IsExternalDatabase());
}

// 0 passes the range check and is stored as 0; LoadFromProject and OnCommunicationSettings each
// turn it back into 250 ms. Input that fails the check leaves the row and the flag untouched.
bool CProgramSettings::OnOK() {
    // The device timer cannot run with a negative period.
    if (!ReadInt(kIdTimeout, &m_timeout, 0, INT32_MAX)) return false;
    // Set even without a project row, so the command still gives the running timer the new period.
    changed_ = true;
    if (project_) {
        rowfield::SetInt(project_, "ComTimeOut", m_timeout);
        project_->Save(false, true);
    }
    return true;
}

// ---- CRelaySettings ----

int32_t CRelaySettings::OnTime() const {
    const int32_t on = rowfield::Int(project_, "RelayOnTime").value_or(0);
    return on == 0 ? 200 : on;
}

void CRelaySettings::LoadFromProject(CDataObject* project) {
    // Must come before the position is worked out, since OnTime reads the on time through
    // project_.
    project_ = project;
    m_cycles = rowfield::Int(project, "RelayCycles").value_or(0);
    const int32_t off = rowfield::Int(project, "RelayOffTime").value_or(0);
    // Inverse of CycleTime, as the row holds the off time and not the cycle. Off 800 and on 200
    // give (1000 - 400) / 100 = position 6, which OnOK turns back into 1000 - 200 = 800. An off
    // time of 0 with on 200 would give -2 and is raised to position 1.
    m_position = std::max(kMinPosition, static_cast<int>((off + OnTime() - 400) / 100));
}

// Shows milliseconds: position 1 reads 500 and position 46 reads 5000.
void CRelaySettings::ShowCycleTime() { SetText(kIdCycleTime, std::to_string(CycleTime(m_position))); }

void CRelaySettings::OnInitDialog() {
    ShowInt(kIdCycles, m_cycles);
    Enable(kIdOk, !IsExternalDatabase());
    ShowCycleTime();
}

// The line codes step by one and stop at the limits. A thumb position is taken as reported, so the
// scroll bar itself has to be set to the range 1..46. Page codes leave the position alone.
void CRelaySettings::OnHScroll(int code, int position) {
    switch (code) {
        case kLineLeft:
            if (m_position > kMinPosition) --m_position;
            break;
        case kLineRight:
            if (m_position < kMaxPosition) ++m_position;
            break;
        case kThumbPosition:
        case kThumbTrack:
            m_position = position;
            break;
        default:
            break;
    }
    ShowCycleTime();
}

bool CRelaySettings::OnOK() {
    // Read before the row is touched, so a bad count keeps the dialog open with nothing half
    // written.
    if (!ReadInt(kIdCycles, &m_cycles)) return false;
    if (project_) {
        // An on time longer than the cycle leaves no off time, never a negative one.
        rowfield::SetInt(project_, "RelayOffTime", std::max<int32_t>(0, CycleTime(m_position) - OnTime()));
        rowfield::SetInt(project_, "RelayCycles", m_cycles);
        project_->Save(false, true);
    }
    saved_ = true;
    return true;
}

// ---- CLanguageSettings ----

namespace {

// Lets the language store fill a ComboControl through its own combo interface. It keeps a
// reference, so the control must outlive the filler.
class ComboFiller final : public ILanguageCombo {
public:
    explicit ComboFiller(ComboControl& combo) : combo_(combo) {}
    void AddString(const std::string& text) override { combo_.entries.push_back(text); }
    void SetCurSel(int index) override {
        // The index is checked against the lines added so far, so the lines have to be added
        // before the selection; an index outside them means no selection.
        combo_.selected = index >= 0 && index < static_cast<int>(combo_.entries.size()) ? index : -1;
    }

private:
    ComboControl& combo_;
};

}  // namespace

void CLanguageSettings::OnInitDialog() {
    ComboControl& combo = ComboRef(kIdLanguage);
    // Emptied first, because the filler appends and a second run would otherwise list the
    // languages twice.
    combo = ComboControl();
    ComboFiller filler(combo);
    store_.FillLanguageCombo(&filler, -1);
}

bool CLanguageSettings::OnOK() {
    const int n = Combo(kIdLanguage).selected + 1;
    // Choosing the language already in use skips the saving and all retranslation, yet still ends
    // the dialog as saved.
    if (n != store_.GetLanguage()) {
        CWaitCursor wait;
        store_.SetLanguage(n);
        store_.SaveToRegistry();
        // The store already holds the new language here, so texts looked up by the host's calls
        // come out in it. Without a host just the store changes.
        if (host_) {
            host_->TranslateMainMenu();
            host_->RefreshDeviceCaptions();
            host_->UpdateDisplay(kLanguageRedraw);
            host_->TranslateDialogBar();
            host_->RetranslateOpenWindows();
        }
    }
    saved_ = true;
    return true;
}

// ---- CVisualSettings ----

int HeightCaptionIndex(int32_t kind) { return kind == 1 ? 1 : 0; }
// Everything but 1 falls back to 0, including the -1 of a list without a selection.
int32_t HeightCaptionKind(int index) { return index == 1 ? 1 : 0; }

namespace {
// List index -> display kind of the force lists.
constexpr int32_t kForceKinds[5] = {3, 0, 1, 2, 4};
}  // namespace

int ForceCaptionIndex(int32_t kind) {
    for (int i = 0; i < 5; ++i)
        if (kForceKinds[i] == kind) return i;
    return 0;
}

int32_t ForceCaptionKind(int index) { return index >= 0 && index < 5 ? kForceKinds[index] : 3; }

// Sets all four boxes at once so that metric and imperial stay opposite within each pair.
void CVisualSettings::ShowChecks(bool imperial) {
    SetChecked(kIdMetricWay, !imperial);
    SetChecked(kIdMetricForce, !imperial);
    SetChecked(kIdImperialWay, imperial);
    SetChecked(kIdImperialForce, imperial);
}

void CVisualSettings::OnInitDialog() {
    const int32_t printSize = rowfield::Int(parameters_, "PrintSize").value_or(0);
    // A print size of 0 or a missing one marks a row without settings: the unit fields are then
    // ignored in favour of 100 percent and metric.
    if (printSize == 0) {
        m_printSize = 100;
        ShowChecks(false);
    } else {
        m_printSize = printSize;
        SetChecked(kIdMetricForce, rowfield::Int(parameters_, "MetricsForce").value_or(0) == 0);
        SetChecked(kIdImperialForce, rowfield::Int(parameters_, "MetricsForce").value_or(0) != 0);
        SetChecked(kIdMetricWay, rowfield::Int(parameters_, "MetricsWay").value_or(0) == 0);
        SetChecked(kIdImperialWay, rowfield::Int(parameters_, "MetricsWay").value_or(0) != 0);
    }
    ShowInt(kIdPrintSize, m_printSize);

    ComboControl& height = ComboRef(kIdHeightCaptions);
    height = ComboControl();
    height.entries = {LookupLangText(1312, "Cm / Cmk"), LookupLangText(1311, "Cp / Cpk")};
    height.selected = HeightCaptionIndex(rowfield::Int(parameters_, "Device1Height").value_or(0));
    // The order has to match kForceKinds, which turns a line number into the stored kind; a line
    // moved here alone would store the wrong kind.
    const std::vector<std::string> forceEntries = {
        LookupLangText(1310, "(not displayed)"), LookupLangText(1312, "Cm / Cmk"),
        LookupLangText(1311, "Cp / Cpk"), LookupLangText(1313, "Fr / Frx"),
        LookupLangText(1314, "Display off")};
    for (const auto& [id, field] :
         {std::pair{kIdForceCaptions, "Device1Force"}, std::pair{kIdExternalForceCaptions, "Device2Force"}}) {
        ComboControl& list = ComboRef(id);
        list.entries = forceEntries;
        list.selected = ForceCaptionIndex(rowfield::Int(parameters_, field).value_or(0));
    }

    if (root_) {
        logoName_ = RowText(root_, "PrintLogo");
        logoPath_ = LogoPathOf(programFolder_, logoName_);
        LoadLogo();
    }
}

void CVisualSettings::OnClicked(int id) {
    switch (id) {
        case kIdMetricWay:
        case kIdMetricForce:
            ShowChecks(false);  // way and force units change together
            break;
        case kIdImperialWay:
        case kIdImperialForce:
            ShowChecks(true);
            break;
        case kIdClear:
            // Clears the logo in memory; the root row keeps its old name until OnOK sees
            // logoChanged_.
            logoChanged_ = true;
            logoName_.clear();
            logoPath_.clear();
            logo_.Free();
            loaded_ = false;
            ++logoVersion_;
            // Goes back to the print scale in force, not to the stored row. The 0.5 rounds: 0.29 *
            // 100 comes out just below 29 in floating point and would otherwise be cut to 28.
            m_printSize = static_cast<int32_t>(GetDisplayUnitSettings().printScale * 100.0 + 0.5);
            ShowInt(kIdPrintSize, m_printSize);
            break;
        default:
            break;
    }
}

// Works on logoName_ and logoPath_, which the caller sets first. An exception while loading is
// reported and leaves no logo, and the dialog goes on.
void CVisualSettings::LoadLogo() {
    CWaitCursor wait;
    try {
        if (!logoName_.empty() && FileExists(logoPath_)) {
            logo_.Free();
            loaded_ = logo_.LoadFromFile(logoPath_);
        }
    } catch (const std::exception&) {
        vexo::UserPrompt().MessageBox("Error loading picture", "", vexo::MB_OK);
        logo_.Free();
        loaded_ = false;
    }
    // Raised after a failed load too, so the view also repaints when the picture has gone.
    ++logoVersion_;
}

void CVisualSettings::OnDoubleClick(int x, int y) {
    const vexo::Rect& a = kLogoArea;
    // The edges do not count: x must be 28..211 and y 181..299.
    if (x <= a.left || x >= a.right || y <= a.top || y >= a.bottom || !chooser_) return;
    const std::string path =
        chooser_->ChooseSaveFile(LookupLangText(kChooserTitle, "Select a picture file..."), "", {});
    // An empty path means no file was chosen, and the present logo stays.
    if (path.empty()) return;
    logoPath_ = path;
    logoName_ = FileNameOf(path);
    LoadLogo();
    logoChanged_ = true;
}

void CVisualSettings::OnDropFiles(const std::vector<std::string>& paths) {
    if (paths.size() != 1) return;
    // The full path serves as the name as well; LoadLogo needs a name that is not empty, and OnOK
    // stores the file from the path.
    logoPath_ = logoName_ = paths.front();
    LoadLogo();
    logoChanged_ = true;
}

// Shrinks but does not enlarge, keeping the proportions. An extent of 400 x 200 in the 185 x 120
// area first becomes 240 x 120 by height, then 185 x 92.5 by width, and is placed at 27, 194 with
// a height of 92. The width step can only lower the height further, so both limits hold at the
// end.
vexo::Rect CVisualSettings::FitLogo(vexo::Size extent, const vexo::Rect& area) {
    double w = extent.cx, h = extent.cy;
    const double areaWidth = area.Width(), areaHeight = area.Height();
    if (areaHeight < h) {
        w = w * areaHeight / h;
        h = areaHeight;
    }
    if (areaWidth < w) {
        h = h * areaWidth / w;
        w = areaWidth;
    }
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    const int x = (area.Width() - width) / 2 + area.left;
    const int y = (area.Height() - height) / 2 + area.top;
    return {x, y, x + width, y + height};
}

void CVisualSettings::PaintLogo(vexo::ICanvas& canvas) const {
    if (!loaded_ || !logo_.IsLoaded()) {
        // The null brush leaves the inside of the frame unpainted, and the saved state gives the
        // caller its own pen and brush back.
        canvas.SaveState();
        canvas.SelectPen(vexo::Pen{});
        canvas.SelectBrush(vexo::Brush{vexo::BrushStyle::Null});
        canvas.Rectangle(kLogoArea.Inflate(1, 1));
        canvas.RestoreState();
        return;
    }
    const vexo::Rect r = FitLogo(logo_.GetHimetricSize());
    logo_.Draw(canvas, r.left, r.top, r.Width(), r.Height());
}

bool CVisualSettings::OnOK() {
    // Checked before anything is written, so a size outside 1..100 leaves the rows, the logo and
    // the shared units as they were.
    if (!ReadInt(kIdPrintSize, &m_printSize, 1, 100)) return false;
    const bool imperialForce = IsChecked(kIdImperialForce);
    const bool imperialWay = IsChecked(kIdImperialWay);
    const int32_t heightKind = HeightCaptionKind(Combo(kIdHeightCaptions).selected);
    const int32_t forceKind = ForceCaptionKind(Combo(kIdForceCaptions).selected);
    const int32_t externalKind = ForceCaptionKind(Combo(kIdExternalForceCaptions).selected);
    if (parameters_) {
        CDataRecord* r = parameters_->GetRecord();
        rowfield::SetInt(parameters_, "PrintSize", m_printSize);
        r->SetValue("MetricsForce", vexo::Variant::Bool(imperialForce), false);
        r->SetValue("MetricsWay", vexo::Variant::Bool(imperialWay), false);
        rowfield::SetInt(parameters_, "Device1Height", heightKind);
        rowfield::SetInt(parameters_, "Device1Force", forceKind);
        rowfield::SetInt(parameters_, "Device2Force", externalKind);
        parameters_->Save(false, true);
    }
    // An untouched logo is not stored again. The row takes the name StorePictureFile hands back,
    // not logoName_, and the callback runs after the save so that a reload finds the new name.
    if (root_ && logoChanged_) {
        std::string name;
        StorePictureFile(logoPath_, &name, true);
        root_->GetRecord()->SetText("PrintLogo", name.c_str(), false);
        root_->Save(false, true);
        if (logoStored_) logoStored_();
    }

    DisplayUnitSettings& units = GetDisplayUnitSettings();
    const bool metric = IsChecked(kIdMetricForce);
    units.metric = metric;
    units.wayFactor = metric ? 1.0 : kImperialWayFactor;
    units.forceFactor1 = units.forceFactor2 = metric ? 1.0 : kImperialForceFactor;
    // Has to follow the line above, which sets both force factors; in area mode the second keeps
    // its unit conversion.
    if (context_ && context_->AreaMode) units.forceFactor1 = 1.0;
    units.capabilityCaptionsWay1 = heightKind;
    units.capabilityCaptionsForce1 = forceKind;
    units.capabilityCaptionsForce2 = externalKind;
    units.printScale = m_printSize / 100.0;
    if (context_) {
        // Comes after the shared units are set, so formats built from them are up to date. A kind
        // without a device is passed over.
        for (unsigned kind : {kValueForce1, kValueForce2})
            if (CHardware* device = context_->GetHardware(kind)) device->FieldSet.BuildValueFormats();
    }
    changed_ = true;
    return true;
}

// ---- commands ----

int OnCommunicationSettings(ISettingsCommandHost& host) {
    CSessionContext* context = host.ShownContext();
    CProgramSettings dialog;
    dialog.SetExternalDatabase(host.IsExternalDatabase());
    dialog.LoadFromProject(context ? context->Project() : nullptr);
    const int result = DialogHost().DoModal(dialog);
    if (!dialog.IsChanged()) return result;
    if (CDisplay* display = host.ShownDisplay()) {
        DisplayTimer& timer = display->DeviceTimer();
        // The timer is paused while its period changes and resumed with the new one.
        display->ControlTimer(&timer, kTimerPause);
        timer.Period = dialog.m_timeout == 0 ? CProgramSettings::kDefaultTimeoutMs : dialog.m_timeout;
        display->ControlTimer(&timer, kTimerResume);
        // Pauses the task machines count in ticks follow the new period at once.
        if (context) context->PollPeriodMs = timer.Period;
    }
    host.CommitCheckpoint();
    return result;
}

int OnRelaySettings(ISettingsCommandHost& host) {
    CSessionContext* context = host.ShownContext();
    CRelaySettings dialog;
    dialog.SetExternalDatabase(host.IsExternalDatabase());
    dialog.LoadFromProject(context ? context->Project() : nullptr);
    const int result = DialogHost().DoModal(dialog);
    if (!dialog.IsSaved()) return result;
    if (context) {
        // OnOK has saved the project row by now, so code that acts on the mark finds the new cycle
        // there.
        context->Selection().RelayCyclesDone = 0;
        context->Selection().RelaySettingsChanged = 1;
    }
    host.CommitCheckpoint();
    return result;
}

int OnVisualSettings(ISettingsCommandHost& host, CVisualSettings& dialog) {
    CSessionContext* context = host.ShownContext();
    dialog.SetSessionContext(context);
    const int result = DialogHost().DoModal(dialog);
    if (!dialog.IsChanged()) return result;
    // The order matters: the settings are committed before the new session begins, and the
    // captions are reloaded before the redraw that shows them.
    host.CommitCheckpoint();
    host.RunCommand(kCmdSessionNew);
    {
        // The inner block ends the wait cursor before the display is redrawn.
        CWaitCursor wait;
        host.ReloadUnitCaptions(context && context->AreaMode);
    }
    host.UpdateDisplay(kUnitsRedraw);
    return result;
}

}  // namespace zem
