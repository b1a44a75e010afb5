/*
 * Runs the calibration dialog: it edits the project's calibration setup, sends calibration
 * commands to the device and lists the measured rows, newest on top. SetSource comes first,
 * because opening reads the rows and the setup found there. Opening switches the device into
 * calibration and keeps the controls disabled until the wait timer sees the device ready or the
 * time limit passes. Edits hold text, which ExchangeData checks and turns into the values that are
 * stored. Close takes the device out of calibration again.
 */
#include "zem/app/calibration_dialog.h"

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/charts/display.h"
#include "zem/db/data_record.h"
#include "zem/devices/comm/zem/zem_telegrams.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/data_object.h"
#include "zem/service/format_text.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// The store answers "" for an id it does not have.
const char* Text(int id) { return g_languageStore.GetText(id); }

constexpr const char* kCycleLimitText = "Wert für Zyklen überschreitet Limit!";

struct ColumnSpec {
    int textId;
    int width;
    int format;
};
constexpr ColumnSpec kColumns[] = {
    {1751, 40, LVCFMT_LEFT}, {1752, 50, LVCFMT_LEFT}, {1753, 50, LVCFMT_LEFT},
    {1754, 65, LVCFMT_LEFT}, {1755, 50, LVCFMT_LEFT}, {1756, 65, LVCFMT_LEFT},
    {1757, 50, LVCFMT_LEFT}, {1758, 50, LVCFMT_LEFT}, {1759, 80, LVCFMT_CENTER}};

// A null row, a row without a record and a value that does not convert all give 0, so callers need
// no checks of their own. ChangeType returns 0 on success.
double Dbl(CDataObject* row, const char* name) {
    vexo::Variant v = row && row->GetRecord() ? row->GetRecord()->GetValue(name) : vexo::Variant();
    return v.ChangeType(vexo::VT_R8) == 0 ? v.dblVal : 0.0;
}
int32_t Int(CDataObject* row, const char* name) {
    vexo::Variant v = row && row->GetRecord() ? row->GetRecord()->GetValue(name) : vexo::Variant();
    return v.ChangeType(vexo::VT_I4) == 0 ? v.lVal : 0;
}
std::string Str(CDataObject* row, const char* name) {
    return row && row->GetRecord() ? row->GetRecord()->GetString(name) : std::string();
}

}  // namespace

CCalibration::~CCalibration() {
    // Close() talks to the device and the database; an exception leaving a destructor would end
    // the program.
    try {
        Close();
    } catch (...) {
    }
}

void CCalibration::SetSource(CDisplay* display, CHardware* device) {
    SetSource(display ? display->Context() : nullptr, device);
}

// Everything about the project is derived from the context here. A null context or a project
// without these children leaves null pointers, which the other methods test for.
void CCalibration::SetSource(CSessionContext* context, CHardware* device) {
    context_ = context;
    device_ = device;
    project_ = context ? context->Project() : nullptr;
    calibrations_ = project_ ? project_->GetChildListByName("CALIBRATIONS") : nullptr;
    setup_ = project_ ? project_->GetFirstChild("CALIBRATIONSETUP", false) : nullptr;
}

void CCalibration::SetServices(vexo::ITimerHost* timers, vexo::IUserPrompt* prompt, vexo::IClock* clock) {
    timers_ = timers;
    prompt_ = prompt;
    clock_ = clock;
}

vexo::IClock& CCalibration::Clock() const { return clock_ ? *clock_ : vexo::SystemClock(); }

int CCalibration::Message(const std::string& text, unsigned flags) {
    vexo::IUserPrompt& prompt = prompt_ ? *prompt_ : vexo::UserPrompt();
    return prompt.MessageBox(text, Text(10001), flags);
}

CCalibration::Setting* CCalibration::Find(int id) {
    for (Setting& s : settings_)
        if (s.edit == id) return &s;
    return nullptr;
}

const CCalibration::Setting* CCalibration::Find(int id) const {
    for (const Setting& s : settings_)
        if (s.edit == id) return &s;
    return nullptr;
}

// The serial number is free text kept apart from the numeric settings; an unknown id gives an
// empty text.
std::string CCalibration::EditText(int id) const {
    if (id == kSerialEdit) return serial_;
    const Setting* s = Find(id);
    return s ? s->text : std::string();
}

void CCalibration::SetEditText(int id, const std::string& text) {
    if (id == kSerialEdit) {
        serial_ = text;
    } else if (Setting* s = Find(id)) {
        s->text = text;
    }
}

// Turns each edit's text into its value and stops at the first bad one, so settings before it
// already hold their new values while the rest keep the old ones. Spaces around the number are
// allowed: " 12 " gives 12 if the limit permits, while an empty text, "12a" and "-1" are refused.
bool CCalibration::ExchangeData() {
    for (Setting& s : settings_) {
        const char* begin = s.text.c_str();
        while (*begin == ' ') ++begin;
        char* end = nullptr;
        // strtoll sets errno only on failure, so an old ERANGE has to be cleared first or a good
        // number would be refused.
        errno = 0;
        const long long v = std::strtoll(begin, &end, 10);
        while (end && *end == ' ') ++end;
        if (!*begin || !end || *end || errno == ERANGE || v < 0 || v > s.max) {
            Message(FormatText("Please enter an integer between 0 and %d.", s.max), vexo::MB_ICONINFORMATION);
            return false;
        }
        s.value = static_cast<int32_t>(v);
    }
    return true;
}

void CCalibration::FillEdits() {
    for (Setting& s : settings_) s.text = std::to_string(s.value);
}

void CCalibration::FillSerial() {
    serial_ = Str(device_ ? device_->GetDeviceRow() : nullptr, "SerialNumber");
}

std::string CCalibration::RelayButtonText() const {
    const bool running = context_ && context_->Selection().RelayOn;
    return Text(running ? 20 : 19);
}

// Also guards the button's own handler, which uses the device and its ZEM task without further
// checks.
bool CCalibration::GetFromDeviceEnabled() const {
    const CZemTask* zem = device_ ? ZemTaskOf(*device_) : nullptr;
    return zem && zem->Exchange.SystemCalibration.Received;
}

// Rows and columns are cleared first, so that opening again does not add a second set of columns.
void CCalibration::InsertColumns() {
    list_.DeleteAllRows();
    list_.DeleteAllColumns();
    int column = 0;
    for (const ColumnSpec& c : kColumns) list_.InsertColumn(column++, Text(c.textId), c.format, c.width);
    list_.SetListStyle(LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
}

// Writes into list row 0, so the caller inserts the new row, with its number in column 0,
// beforehand.
void CCalibration::ShowRow(CDataObject* row) {
    const double unitFactor = device_ ? device_->GetUnitFactor() : 1.0;
    list_.SetCellText(0, 1, FormatText("%d", Int(row, "LightB")));
    list_.SetCellText(0, 2, FormatText("%d", Int(row, "WayActualValue")));
    list_.SetCellText(0, 3, FormatText("%d", Int(row, "WayTargetValue")));
    list_.SetCellText(0, 4, FormatText("%5.1f", Dbl(row, "WayDeflection")));
    list_.SetCellText(0, 5, FormatText("%5.1f", Dbl(row, "UnitWayDeflection")));
    list_.SetCellText(0, 6, FormatText("%5.1f", Dbl(row, "Temperature")));
    // A stored 200 with a unit force of 0.5 and a unit factor of 2 shows as 200.00; without a
    // device the factor is 1.
    list_.SetCellText(0, 7, FormatText("%5.2f", Dbl(row, "ForceValue") * Dbl(row, "UnitForce") * unitFactor));
    list_.SetCellText(0, 8, Str(row, "CreateDate"));
}

void CCalibration::OnInitDialog() {
    opened_ = true;
    projectText_ = FormatText("%s %d", Text(1750), Int(project_, "ID"));
    if (device_) {
        // The partner is deactivated before this device enters calibration.
        if (device_->Partner) device_->Partner->Deactivate();
        device_->StartCalibration(true);
    }
    InsertColumns();
    for (Setting& s : settings_) s.value = Int(setup_, s.column);
    FillEdits();
    FillSerial();
    ExchangeData();  // a stored value outside its range is told; the dialog opens all the same
    counter_ = 0;
    rowsShown_ = 0;
    if (calibrations_) {
        calibrations_->Load(true, 0, true, false);
        const int n = calibrations_->GetCount();
        for (int i = 1; i <= n; ++i) {  // the list counts from 1
            ++counter_;
            // Each row goes in at the top, so three stored rows read 3, 2, 1 downwards.
            list_.InsertRow(0, FormatText("%d", counter_));
            ShowRow(calibrations_->GetItem(i));
        }
        // Counts the stored rows already listed; AddMeasurementRow compares against it to
        // recognise a new one.
        rowsShown_ = n;
        if (n > 0) list_.SetSelectionMark(0);
    }
    waiting_ = true;
    enabled_ = false;
    deadlineMs_ = Clock().NowMs() + kWaitLimitMs;
    if (timers_) timers_->StartTimer(kWaitTimer, kWaitPeriodMs, [this] { OnWaitTimer(); });
    Changed();
}

// Returns without effect until the device reports its calibration step or the deadline passes. The
// controls are then enabled in both cases.
void CCalibration::OnWaitTimer() {
    const bool step = device_ && device_->IsCalibrationStep(false);
    if (Clock().NowMs() <= deadlineMs_ && !step) return;
    waiting_ = false;
    if (timers_) timers_->StopTimer(kWaitTimer);
    // Reached on a timeout only: the device's task is set to state 21, since it did not report the
    // step itself.
    if (device_ && !step) device_->SetTaskState(21);
    enabled_ = true;
    Changed();
}

void CCalibration::AddMeasurementRow() {
    ++counter_;
    list_.InsertRow(0, FormatText("%d", counter_));
    const int stored = calibrations_ ? calibrations_->GetCount() : 0;
    // Both conditions are needed: the last command was a calibration row and the store has grown.
    // With 4 rows listed and 5 stored, item 5 is shown.
    if (device_ && device_->LastCommand == kZemCalibrationRow && stored > rowsShown_) {
        ShowRow(calibrations_->GetItem(stored));
        rowsShown_ = stored;
    } else if (device_) {
        // No row came with this telegram: the device's live values.
        const CZemTask* zem = ZemTaskOf(*device_);
        // A device without a ZEM task gives a default readout. Only columns 1 to 5 are filled on
        // this path.
        const ZemCalibrationReadout r = zem ? zem->Exchange.Readout : ZemCalibrationReadout{};
        list_.SetCellText(0, 1, FormatText("%d", r.LightBarrier));
        list_.SetCellText(0, 2, FormatText("%d", r.WayActual));
        list_.SetCellText(0, 3, FormatText("%d", r.WayTarget));
        list_.SetCellText(0, 4, FormatText("%5.1f", r.WayDeflection));
        list_.SetCellText(0, 5, FormatText("%5.1f", r.UnitWayDeflection));
    }
    list_.SetSelectionMark(0);
    Changed();
}

// Cases that return early, such as a refused input, skip the Changed() call at the end.
void CCalibration::OnButton(int id) {
    switch (id) {
        case kUpdateDeviceButton: {
            if (!ExchangeData()) return;
            // A limit of its own, checked on top of the edit's maximum; nothing is stored or sent
            // when it is exceeded.
            if (Find(kServiceCyclesEdit)->value > kCycleLimit) {
                Message(kCycleLimitText, vexo::MB_OK);
                return;
            }
            if (setup_ && setup_->GetRecord()) {
                // The values are written to the setup row and saved before the write command goes
                // out.
                for (const Setting& s : settings_) setup_->GetRecord()->SetIntValue(s.column, s.value, false);
                setup_->Save(true, true);
            }
            if (device_) device_->SendCommand(kZemWriteCalibration);
            break;
        }
        case kStartSpringButton:
            if (device_) device_->SendCommand(kZemCalibrateSpring);
            // Makes Close() send the end command later.
            started_ = true;
            break;
        case kStartFreeButton:
            if (device_) device_->SendCommand(kZemCalibrateFree);
            started_ = true;
            break;
        case kRelayButton:
            // Asks for the opposite of the present relay state; without a context the relay counts
            // as off.
            if (device_) device_->StartStopRelay(!(context_ && context_->Selection().RelayOn));
            break;
        case kGetFromDeviceButton: {
            if (!GetFromDeviceEnabled()) return;
            const ZemSystemCalibration& c = ZemTaskOf(*device_)->Exchange.SystemCalibration;
            Find(kUnitWayEdit)->value = c.UnitWay;
            Find(kUnitForceEdit)->value = c.UnitForce;
            Find(kServiceCyclesEdit)->value = c.SupportCycles;
            Find(kOffsetLoadEdit)->value = c.OffsetLoad;
            Find(kOffsetUnloadEdit)->value = c.OffsetUnload;
            // The device's values reach the edits only; the setup row changes when the update
            // button is pressed.
            FillEdits();
            break;
        }
        case kUpdateSerialButton: {
            // Checks the numeric edits too, so a bad number there also keeps the serial number
            // from being sent.
            if (!ExchangeData()) return;
            CDataObject* row = device_ ? device_->GetDeviceRow() : nullptr;
            if (row && row->GetRecord()) row->GetRecord()->SetString("SerialNumber", serial_, false);
            if (device_) device_->SendCommand(kZemWriteSerial);
            break;
        }
        case kDeleteDataButton:
            if (calibrations_) calibrations_->DeleteAll();
            // The count is taken anew after deletion, so that the next stored row is seen as new.
            rowsShown_ = calibrations_ ? calibrations_->GetCount() : 0;
            [[fallthrough]];
        // Clears the list and its numbering but leaves rowsShown_ alone: the stored rows still
        // exist and must not be taken for new ones.
        case kClearDisplayButton:
            list_.DeleteAllRows();
            counter_ = 0;
            break;
        case kCloseButton:
            if (timers_) timers_->StopTimer(kWaitTimer);
            // The end handler runs at most once, however often the button is pressed.
            if (!ended_) {
                ended_ = true;
                if (end_) end_(vexo::IDCANCEL);
            }
            break;
        default:
            return;
    }
    Changed();
}

// Works once, and only after the dialog was opened. closed_ is set before the work, so if a step
// throws, the destructor's call does not repeat the sequence.
void CCalibration::Close() {
    if (!opened_ || closed_) return;
    closed_ = true;
    if (timers_) timers_->StopTimer(kWaitTimer);
    vexo::IClock& clock = Clock();
    // Needed only if a spring or free calibration was started here.
    if (started_) {
        if (device_) device_->SendCommand(kZemCalibrateEnd);
        started_ = false;
    }
    // A pause follows each step, so the caller is held for five of them. The order matters:
    // calibration is ended and the rows updated before the device leaves calibration mode and is
    // deactivated.
    clock.SleepMs(kClosePauseMs);
    if (calibrations_) calibrations_->Update(false);
    clock.SleepMs(kClosePauseMs);
    if (device_) device_->StartCalibration(false);
    clock.SleepMs(kClosePauseMs);
    if (device_) device_->Deactivate();
    clock.SleepMs(kClosePauseMs);
    if (device_) device_->ApplyEnableState(false);
    clock.SleepMs(kClosePauseMs);
}

}  // namespace zem
