// The commands of the main menu, the toolbar and the device state bar that
// the main view runs, and the enable states it keeps for them.
#include <string>

#include "platform/document_opener.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/app/calibration_dialog.h"
#include "zem/app/command_table.h"
#include "zem/app/export_dialog.h"
#include "zem/app/firmware_update.h"
#include "zem/app/firmware_version.h"
#include "zem/app/parameter_dialogs.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/session_dialogs.h"
#include "zem/app/settings_dialogs.h"
#include "zem/app/wait_cursor.h"
#include "zem/app/zem_view.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/report_output.h"
#include "zem/charts/spreadsheet_export.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// Redraw flag sets of the commands.
constexpr int kSessionFlags = CDisplay::kSessionFlags;
constexpr int kStateFlags = CDisplay::kStateChangedFlags;
constexpr int kProjectClosedFlags =
    kUpdateLogo | kUpdateState | kUpdatePresentGauges | kUpdatePresentLogo | kUpdatePaint | kUpdateReset;
// Pins the combined value, so a change to the kUpdate constants that alters this sum stops the
// build here instead of silently changing what a redraw covers.
static_assert(kProjectClosedFlags == 7752);
constexpr int kProjectDevicesFlags = kUpdateState | kUpdateAll | kUpdatePresentGauges;
static_assert(kProjectDevicesFlags == 704);

// Device kinds whose calibration is the ZEM family's dialog 114.
bool ZemFamilyCalibration(int32_t kind) { return kind == 1 || kind == 7 || kind == 8 || kind == 9; }
// Kept apart from the kinds above: OnCalibrationDialog gets its window for this kind from
// calibrationFactory_, and OnSyncDevice opens a device of this kind without a project.
constexpr int32_t kZem7200Kind = 14;

// Turns a missing text into an empty string, so callers may pass the result on or append it to a
// std::string without a null test.
const char* Text(int id) {
    const char* text = g_languageStore.GetText(id);
    return text ? text : "";
}

// The parameter commands' hold on the view.
class ViewParameterHost final : public IParameterCommandHost {
public:
    // Borrows the view and the app without owning them. The commands below create it on the stack,
    // so it is valid only until the command returns. The app may be null; the getters then answer
    // null or false.
    ViewParameterHost(CZEMView& view, CZEMApp* app) : view_(view), app_(app) {}
    CSessionContext* ShownContext() override { return view_.Display()->Context(); }
    CDataObject* StandardParametersRow() override { return app_ ? app_->m_parameters : nullptr; }
    DBChildren* DeviceList() override { return app_ ? app_->m_devices : nullptr; }
    bool IsExternalDatabase() override { return app_ && app_->m_externalDatabase; }
    void RecalculateStatistics(bool quick) override { view_.RecalculateStatistics(quick); }
    void CommitCheckpoint() override { view_.CommitCheckpoint(); }
    void UpdateDisplay(unsigned flags) override { view_.Display()->Update(static_cast<int>(flags)); }

private:
    CZEMView& view_;
    CZEMApp* app_;
};

// Keeps a pointer set for the length of a scope.
template <typename T>
class ScopedPointer {
public:
    // Overwrites whatever the slot held; the destructor sets null and does not bring the old value
    // back. Nesting two of these on one slot would therefore leave it null after the inner one
    // ends.
    ScopedPointer(T*& slot, T* value) : slot_(slot) { slot_ = value; }
    ~ScopedPointer() { slot_ = nullptr; }
    // Not copyable, because the end of a copy would clear the slot while the first holder is still
    // in scope.
    ScopedPointer(const ScopedPointer&) = delete;
    ScopedPointer& operator=(const ScopedPointer&) = delete;

private:
    T*& slot_;
};

}  // namespace

// The settings dialogs' hold on the view; a change of language also
// translates the main window through the frame's host when one is set.
class CZEMView::SettingsHost final : public ISettingsCommandHost, public ILanguageChangeHost {
public:
    // Nested in CZEMView to reach its private members. It holds a reference, so the view must
    // outlive it; each command makes one for the length of its dialog.
    explicit SettingsHost(CZEMView& view) : view_(view) {}
    CSessionContext* ShownContext() override { return view_.display_.Context(); }
    CDisplay* ShownDisplay() override { return &view_.display_; }
    bool IsExternalDatabase() override { return view_.app_ && view_.app_->m_externalDatabase; }
    void CommitCheckpoint() override { view_.CommitCheckpoint(); }
    void RunCommand(int command) override { view_.RunCommand(command); }
    void ReloadUnitCaptions(bool areaMode) override {
        // Looked up at each call and tested at both levels, so without program objects or plot
        // captions the reload is skipped.
        ProgramObjects* objects = CurrentProgramObjects();
        if (objects && objects->plotCaptions) objects->plotCaptions->Load(true, areaMode);
    }
    void UpdateDisplay(unsigned flags) override { view_.display_.Update(static_cast<int>(flags)); }
    void TranslateMainMenu() override {
        if (view_.languageHost_) view_.languageHost_->TranslateMainMenu();
    }
    void RefreshDeviceCaptions() override { view_.RefreshDeviceCaptions(); }
    void TranslateDialogBar() override {
        if (view_.languageHost_) view_.languageHost_->TranslateDialogBar();
    }
    void RetranslateOpenWindows() override { view_.RetranslateOpenWindows(); }

private:
    CZEMView& view_;
};

// ---- command states ----

CommandStateInput CZEMView::GatherCommandState() {
    // Starts from the defaults of CommandStateInput and fills only what can be read now. The first
    // five fields and the window count need no session context, so they are set before the early
    // return.
    CommandStateInput in;
    in.database = app_ && app_->m_root != nullptr;
    in.external = app_ && app_->m_externalDatabase;
    in.syncOpen = sync_ != nullptr;
    in.suspended = display_.TimersSuspended();
    in.comPortSearch = comPortSearch_;
    // Counts the open statistic windows, giving 0 to 3; AddStatisticWindow finds a free slot only
    // while this is below 3.
    for (ViewWindowSlot slot : {kSlotStatistic1, kSlotStatistic2, kSlotStatistic3})
        if (slots_[slot].open) ++in.statisticWindowsOpen;
    CSessionContext* context = display_.Context();
    // Without a context everything below keeps its default, including both devices, whose state is
    // read through the context.
    if (!context) return in;
    in.context = true;
    in.project = context->Project() != nullptr;
    // Keeps the pending save: only asks whether a session holds unsaved curves.
    in.unsavedSession = context->GetUnsavedSession(CSessionContext::kUnsavedForSave, true) != nullptr;
    const SessionSelection& selection = context->Selection();
    in.measuringSession = selection.Measuring != 0;
    in.relayOn = selection.RelayOn != 0;
    in.measuredIndex = selection.MeasuredCurve;
    in.compareIndex = selection.CompareCurve;
    in.opened = context->FinishedSession() != nullptr;
    in.compare = context->CompareSession() != nullptr;
    // Copies what the command rules need from a device into plain values. A null device gives the
    // default state with present not set, so both slots go through the same code.
    auto device = [](const CHardware* d) {
        CommandDeviceState s;
        if (!d) return s;
        s.present = true;
        s.enabled = d->IsEnabled();
        s.identified = d->IsIdentified();
        s.measuring = d->Measuring != 0;
        s.taughtIn = d->TeachInDone != 0;
        s.deviceType = d->GetDeviceType();
        // Packs the features into a mask with feature n at bit n. A device with features 3 and 5
        // gets 8 + 32 = 40. Bit 0 stays clear, and 31 is the last number that fits the 32-bit
        // shift.
        for (int n = 1; n < 32; ++n)
            if (d->HasFeature(n)) s.features |= 1u << n;
        return s;
    };
    in.device1 = device(context->GetFirstDevice());
    in.device2 = device(context->GetSecondDevice());
    return in;
}

void CZEMView::UpdateCommandStates() {
    // The zem:: prefix is needed: inside the class the plain name finds this member and hides the
    // free function. The new states are stored before the listener runs, so a listener that calls
    // CommandItem sees them.
    commandStates_ = zem::UpdateCommandStates(GatherCommandState());
    if (commandStatesListener_) commandStatesListener_();
}

CommandUi CZEMView::CommandItem(int id) {
    // Answers from the states stored by the last UpdateCommandStates, while the restriction and
    // the conversion offer are worked out afresh. Call UpdateCommandStates first when the state
    // may have changed, as RunCommand does for the bar buttons.
    CommandUiInput in;
    in.restricted = IsRestricted();
    // Conversion is offered only with no context shown, and only if ConversionTargetEngine names
    // an engine other than the present one.
    if (!display_.Context()) {
        if (CDBDatabase* db = Database()) {
            const int engine = db->GetEngineType();
            in.conversionOffered = ConversionTargetEngine(db->GetDisplayName(), engine) != engine;
        }
    }
    return CommandUpdate(id, commandStates_, in);
}

// ---- the command map ----

void CZEMView::OnCommand(int command) { RunCommand(command); }

// Returns true when the view owns the command, even if a missing context, device or app meant that
// nothing was done. False means the command is not in the table, belongs to another owner or has
// no case here.
bool CZEMView::RunCommand(int command) {
    const CommandRow* row = FindCommand(command);
    if (!row || row->owner != CommandOwner::kView) return false;
    // The buttons of the device state bar run their commands only while
    // those are enabled: with an external database shown the enable buttons
    // would write into the file opened for viewing.
    if (row->standsFor != kCmdNone) {
        // The states are gathered again right before the test, since the stored ones may be older
        // than the last change of a device or session.
        UpdateCommandStates();
        // A disabled button counts as handled, so the command is not reported back as unknown.
        if (!CommandItem(command).enabled) return true;
        // Runs the command behind the button through this same function, so the work is written
        // once, in the case of that command.
        return RunCommand(row->standsFor);
    }
    CSessionContext* context = display_.Context();
    switch (command) {
        case kCmdPrint:
            CReportOutput(*this).OnFilePrint();
            return true;
        case kCmdSaveJpeg:
            CReportOutput(*this).OnSaveAsJpeg();
            return true;
        case kCmdSavePdf:
            CReportOutput(*this).OnSaveAsPdf();
            return true;
        case kCmdExportSpreadsheet: {
            if (!context) return true;
            // Shows the wait cursor until the block ends, which covers the whole export.
            CWaitCursor wait;
            ExportSessionToSpreadsheet(context, app_ ? app_->m_programFolder : std::string(), *this, Opener(),
                                       relay_.get());
            return true;
        }
        case kCmdHardware:
            if (app_ && app_->m_devices) {
                CDevicesDialogModel devices(app_->m_devices, app_->m_externalDatabase);
                DialogHost().DoModal(devices);
                // Runs after the dialog whatever its result, so changes made inside it are
                // committed even when it is not closed with OK.
                CommitCheckpoint();
            }
            return true;
        case kCmdExportDatabase:
            if (app_) {
                CExport dialog;
                dialog.SetProjects(app_->m_projects);
                // A context can be there without an open project, as after
                // OpenDeviceWithoutProject; the export dialog then gets null as its shown project.
                dialog.SetShownProject(display_.ProjectOpen() ? context : nullptr);
                dialog.m_fileChooser = app_->m_fileChooser;
                DialogHost().DoModal(dialog);
            }
            return true;
        case kCmdDevice2Setup:
            OnMonitorSetup();
            return true;
        case kCmdDevice1Setup:
            OnFirstDeviceSetup();
            return true;
        case kCmdProjectSettings:
            OnProjectSettings();
            return true;
        case kCmdRelaySettings:
            if (context && context->Project()) {
                SettingsHost host(*this);
                OnRelaySettings(host);
            }
            return true;
        case kCmdDevice1Enable:
            ToggleDeviceEnable(1);
            return true;
        case kCmdDevice2Enable:
            if (context && context->Project()) ToggleDeviceEnable(2);
            return true;
        case kCmdRelayStart:
            if (context) context->StartRelay();
            return true;
        case kCmdRelayStop:
            if (context) context->StopRelay();
            return true;
        case kCmdRelayStep:
            if (context) context->StepRelay();
            return true;
        case kCmdDevice1SwitchOff:
            if (CHardware* d1 = LiveDevice(1)) d1->SwitchOff(true);
            return true;
        case kCmdSessionNew:
            if (context) {
                context->StartNewSession(false);
                display_.Update(kSessionFlags);
            }
            return true;
        case kCmdCurveNext:
            // StepCurve takes the action as a number: 1, 2 and 3 are next, previous and delete for
            // the measured curves, and 4, 5 and 6 are the same for the compare curves.
            display_.StepCurve(1, 0);
            return true;
        case kCmdCurvePrevious:
            display_.StepCurve(2, 0);
            return true;
        case kCmdCurveDelete:
            display_.StepCurve(3, 0);
            return true;
        case kCmdCompareNext:
            display_.StepCurve(4, 0);
            return true;
        case kCmdComparePrevious:
            display_.StepCurve(5, 0);
            return true;
        case kCmdCompareDelete:
            display_.StepCurve(6, 0);
            return true;
        case kCmdDevice1Information:
            OnDeviceInformation(1);
            return true;
        case kCmdDevice2Information:
            OnDeviceInformation(2);
            return true;
        case kCmdDevice1FirmwareUpdate:
            OnFirmwareUpdate(1);
            return true;
        case kCmdDevice2FirmwareUpdate:
            OnFirmwareUpdate(2);
            return true;
        case kCmdDevice1Calibration:
            OnCalibrationDialog();
            return true;
        case kCmdDevice2Calibration:
            OnDeviceCalibration2();
            return true;
        case kCmdSessionLoad:
            OnSessionLoad();
            return true;
        case kCmdSessionUnload:
            OnSessionUnload();
            return true;
        case kCmdProjectClose:
            OnProjectClose();
            return true;
        case kCmdSessionSave:
            SaveSession(CSessionContext::kUnsavedForSave);
            return true;
        case kCmdParameters:
            OnParameters();
            return true;
        case kCmdGlobalParameters:
            OnStandardParameters();
            return true;
        case kCmdComTimeout:
            if (context && context->Project()) {
                SettingsHost host(*this);
                OnCommunicationSettings(host);
            }
            return true;
        case kCmdForceCalibration:
            OnPeakForceSetup();
            return true;
        case kCmdDebugWindow:
            // The opener is called only while the slot is closed, so repeating the command does
            // not ask for a second debug window.
            if (!slots_[kSlotDebug].open && debugWindowOpener_) debugWindowOpener_();
            return true;
        case kCmdForceWindow:
        case kCmdWayWindow:
        case kCmdTorvaForceWindow:
        case kCmdForceWayWindow:
        case kCmdCorrelationWindow:
        case kCmdNormalForce1Window:
        case kCmdNormalWay1Window:
        case kCmdNormalForce2Window:
            OpenWindowCommand(command);
            return true;
        case kCmdAddStatisticWindow:
            AddStatisticWindow();
            return true;
        case kCmdCloseStatisticWindows:
            // Goes through all three slots without asking which are open, leaving that to
            // CloseSlot.
            for (ViewWindowSlot slot : {kSlotStatistic1, kSlotStatistic2, kSlotStatistic3}) CloseSlot(slot);
            return true;
        case kCmdCompactDatabase:
            if (CDBDatabase* db = Database()) {
                CWaitCursor wait;
                db->Compact(0);
            }
            return true;
        case kCmdConvertDatabase:
            OnConvertDatabase();
            return true;
        case kCmdLanguage: {
            SettingsHost host(*this);
            CLanguageSettings dialog(g_languageStore, &host);
            DialogHost().DoModal(dialog);
            return true;
        }
        case kCmdStartComPortSearch:
            OnStartComPortSearch();
            return true;
        case kCmdStopComPortSearch:
            OnStopComPortSearch();
            return true;
        case kCmdManual710x:
            OpenManual(10024);
            return true;
        case kCmdManual720x:
            OpenManual(10107);
            return true;
        case kCmdSessionClose:
            if (context) {
                // Only takes the finished session out of the context. Unlike kCmdSessionUnload it
                // does not release the session's child list.
                context->SetFinishedSession(nullptr);
                display_.Update(kSessionFlags);
            }
            return true;
        case kCmdSessionNotes:
            if (context && app_) {
                CSESSIONNOTES notes(*app_);
                notes.SetSession(context->GetSelectedSession());
                DialogHost().DoModal(notes);
            }
            return true;
        case kCmdUnits:
            if (app_) {
                SettingsHost host(*this);
                CVisualSettings dialog;
                dialog.SetRows(app_->m_parameters, app_->m_rootRow);
                dialog.SetProgramFolder(app_->m_programFolder);
                dialog.SetFileChooser(app_->m_fileChooser);
                // The callback holds this view, so the view must outlive the dialog; the dialog is
                // local to this block.
                dialog.SetLogoStored([this] { LoadPrintLogo(); });
                OnVisualSettings(host, dialog);
            }
            return true;
        case kCmdDatabaseLocation:
            OnSetDatabaseLocation();
            return true;
        case kCmdImportFromDevice:
            OnSyncDevice();
            return true;
        default:
            return false;
    }
}

CHardware* CZEMView::LiveDevice(int device) const {
    // Reads the device from the context on each call and gives null without a context or for a
    // number other than 1 and 2. Commands that rebuild the station or change the session should
    // ask again and not keep an older pointer.
    CSessionContext* context = display_.Context();
    if (!context) return nullptr;
    return device == 1 ? context->GetFirstDevice() : device == 2 ? context->GetSecondDevice() : nullptr;
}

// ---- windows ----

void CZEMView::OpenWindowCommand(int command) {
    // This first value is never used as a fallback: each known command sets its own slot, and an
    // unknown one returns in the default branch.
    ViewWindowSlot slot = kSlotForce;
    switch (command) {
        case kCmdForceWindow:
            slot = kSlotForce;
            break;
        case kCmdWayWindow:
            slot = kSlotWay;
            break;
        case kCmdTorvaForceWindow:
            slot = kSlotTorvaForce;
            break;
        case kCmdForceWayWindow:
            slot = kSlotForceWay;
            break;
        case kCmdCorrelationWindow:
            slot = kSlotCorrelation;
            break;
        case kCmdNormalForce1Window:
            slot = kSlotNormalForce1;
            break;
        case kCmdNormalWay1Window:
            slot = kSlotNormalWay1;
            break;
        case kCmdNormalForce2Window:
            slot = kSlotNormalForce2;
            break;
        default:
            return;
    }
    // A window that is already open is left as it is. The opener gets the command number and not
    // the slot, so it has to make its own choice from the command.
    if (slots_[slot].open || !chartWindowOpener_) return;
    chartWindowOpener_(command);
}

void CZEMView::AddStatisticWindow() {
    const ViewWindowSlot slots[3] = {kSlotStatistic1, kSlotStatistic2, kSlotStatistic3};
    for (int i = 0; i < 3; ++i) {
        // Takes the first closed slot, so gaps are filled before later ones: with windows 1 and 3
        // open, the opener gets index 1, the second slot. With all three open the loop ends and
        // nothing happens.
        if (slots_[slots[i]].open) continue;
        if (statisticWindowOpener_) statisticWindowOpener_(i);
        return;
    }
}

// ---- projects and sessions ----

void CZEMView::OnProjectSettings() {
    CSessionContext* context = display_.Context();
    if (!context || !context->Project() || !app_) return;
    CProject dialog;
    dialog.SetApp(app_);
    dialog.Init(context->Project(), context->Devices(), app_->m_parameters, false);
    DialogHost().DoModal(dialog);
    // The result of DoModal is not looked at; only a change of devices calls for the rebuild
    // below.
    if (!dialog.DevicesChanged()) return;
    // Another device of the project: a new session on the devices built anew.
    context->StartNewSession(false);
    // Two redraws on purpose: this one shows the new empty session, and the one after
    // ReopenProjectDevices brings in the state and gauges of the rebuilt devices.
    display_.Update(kSessionFlags);
    ReopenProjectDevices();
    display_.Update(kProjectDevicesFlags);
}

void CZEMView::OnProjectClose() {
    // Also the last step of OnSyncDevice when a finished synchronisation is closed. The redraw
    // comes after Shutdown, so that it shows the closed state and not the project being left.
    CWaitCursor wait;
    Shutdown();
    display_.Update(kProjectClosedFlags);
    if (app_) app_->ShowMotorBar(false);
}

void CZEMView::OnSessionLoad() {
    CSessionContext* context = display_.Context();
    if (!context || !app_) return;
    CSessions sessions(*app_);
    sessions.Init(context, &display_.Plotter());
    DialogHost().DoModal(sessions);
    // Decided by m_loaded and not by the result of DoModal; without a load the display is left
    // untouched.
    if (!sessions.m_loaded) return;
    // Hands the display the compare session the context holds after the dialog, so both agree
    // before the redraw. It may be null when none was chosen.
    display_.LoadCompareSession(context->CompareSession());
    display_.Update(kSessionFlags);
}

void CZEMView::OnSessionUnload() {
    CSessionContext* context = display_.Context();
    // Unloads one session per call, the finished one first. With both a finished and a compare
    // session shown, the first call removes the finished one and the next call the compare one.
    if (!context) return;
    CWaitCursor wait;
    if (CDataObject* opened = context->FinishedSession()) {
        // The context lets go of the session before its rows are released, so it does not keep a
        // pointer to freed rows.
        context->SetFinishedSession(nullptr);
        // Removed from its list and freed; read again when it is next needed.
        opened->ReleaseChildList(0);
        context->SelectStatistics(false);
    } else if (CDataObject* compare = context->CompareSession()) {
        // Same order as above: the display drops the compare session first, and only then are its
        // rows released.
        display_.LoadCompareSession(nullptr);
        compare->ReleaseChildList(0);
    }
    display_.Update(kSessionFlags);
}

// ---- devices ----

void CZEMView::ToggleDeviceEnable(int device) {
    CHardware* d = LiveDevice(device);
    if (!d) return;
    CDataObject* row = d->DeviceRow();
    // A device without a row or record has nowhere to keep the flag, so the command ends before
    // anything changes.
    if (!row || !row->GetRecord()) return;
    // Any stored value other than 0 counts as enabled, so 0 becomes true and 1 becomes false.
    const bool enabled = RecordInt(row->GetRecord(), "Enable") != 0;
    row->GetRecord()->SetValue("Enable", vexo::Variant::Bool(!enabled), false);
    row->Save(false, true);
    // The row is changed and saved before the device is told, and the redraw comes last, so that
    // it shows the device's new state.
    d->UpdateEnableState(true);
    display_.Update(kStateFlags);
}

void CZEMView::OnFirstDeviceSetup() {
    CHardware* d1 = LiveDevice(1);
    if (!d1) return;
    CSessionContext* context = display_.Context();
    CDeviceSetupModel dialog;
    dialog.m_row = d1->DeviceRow();
    dialog.m_devices = context->Devices();
    dialog.m_slot = 1;
    dialog.m_externalDatabase = app_ && app_->m_externalDatabase;
    dialog.m_device1Kind = d1->GetDeviceType();
    // Both are needed: the dialog closed with OK and its input accepted. Otherwise only the
    // checkpoint at the end runs.
    if (DialogHost().DoModal(dialog) == vexo::IDOK && dialog.m_accepted) {
        // The row is loaded again only if the connection settings changed, and this comes before
        // Activate and Restart, so the device starts with the new settings.
        if (dialog.m_connectionChanged) d1->ReloadDevice(0);
        // Activate is left out while the task state is -1; the restart follows in either case.
        if (d1->GetTaskState() != -1) d1->Activate();
        d1->Restart(false);
        display_.Update(kStateFlags);
        CDataObject* chosen = dialog.m_chosen;
        // Three cases end here without a rebuild: no choice, the same row as before, and a row
        // without a record. Device 1 cannot be cleared this way, unlike device 2 in
        // OnMonitorSetup.
        if (chosen && chosen != dialog.m_row && chosen->GetRecord()) {
            // Another row for device 1: the station is built on it anew.
            d1->SwitchOff(false);
            if (CDataObject* project = context->Project()) {
                // With a project the choice is kept in the project row, which is saved before the
                // devices are opened again from it.
                project->GetRecord()->SetIntValue("HardwareDevice1", chosen->GetID(), false);
                project->Save(true, true);
                ReopenProjectDevices();
            } else {
                // Without a project there is no row to store the choice in, so the station is
                // opened by the device type of the chosen row.
                OpenDeviceWithoutProject(RecordInt(chosen->GetRecord(), "DeviceType"));
            }
        }
    }
    CommitCheckpoint();
}

void CZEMView::OnMonitorSetup() {
    CSessionContext* context = display_.Context();
    if (!context || !context->Project()) return;
    CHardware* d2 = LiveDevice(2);
    CHardware* d1 = LiveDevice(1);
    CDeviceSetupModel dialog;
    // Device 2 may be missing. The dialog then starts without a row, and choosing one counts as a
    // change below.
    dialog.m_row = d2 ? d2->DeviceRow() : nullptr;
    dialog.m_devices = context->Devices();
    dialog.m_slot = 2;
    dialog.m_externalDatabase = app_ && app_->m_externalDatabase;
    if (d1) dialog.m_device1Kind = d1->GetDeviceType();
    if (DialogHost().DoModal(dialog) == vexo::IDOK && dialog.m_accepted) {
        if (d2) {
            // The remote port goes to the link before a reload or restart, so that the device
            // comes back up with it.
            if (CDeviceLink* link = d2->Link()) link->ApplyRemotePort();
            if (dialog.m_connectionChanged) d2->ReloadDevice(0);
            if (d2->GetTaskState() != -1) d2->Activate();
            d2->Restart(false);
            display_.Update(kStateFlags);
        }
        // Compares row pointers, with null meaning no device. Nothing before and nothing chosen is
        // no change; going from a device to none stores -1 as the id and opens the project's
        // devices again.
        if (dialog.m_chosen != dialog.m_row) {
            CDataObject* project = context->Project();
            project->GetRecord()->SetIntValue("HardwareDevice2",
                                              dialog.m_chosen ? dialog.m_chosen->GetID() : -1, false);
            project->Save(true, true);
            ReopenProjectDevices();
        }
    }
    CommitCheckpoint();
}

void CZEMView::OnParameters() {
    ViewParameterHost host(*this, app_);
    // Calls the free function; without zem:: the name would find this member, which takes no host.
    // The two other parameter commands do the same.
    zem::OnParameters(host);
}

void CZEMView::OnStandardParameters() {
    ViewParameterHost host(*this, app_);
    zem::OnStandardParameters(host);
}

void CZEMView::OnDeviceInformation(int device) {
    CHardware* d = LiveDevice(device);
    if (!d) return;
    CFirmwareVersion dialog;
    dialog.SetSource(d);
    DialogHost().DoModal(dialog);
}

void CZEMView::OnFirmwareUpdate(int device) {
    CHardware* d = LiveDevice(device);
    if (!d) return;
    // Anything but OK in the warning ends the command before the running flag is set.
    if (Prompt().MessageBox(Text(10010), Text(10021), vexo::MB_ICONERROR | vexo::MB_OKCANCEL) != vexo::IDOK)
        return;
    // Both devices' updates run with the flag set: the update dialog ends at
    // its first check while it is clear.
    firmwareUpdateRunning_ = true;
    {
        CZEMFirmwareUpdate dialog;
        dialog.SetSource(&display_, d);
        DialogHost().DoModal(dialog);
    }
    // Cleared only after the inner block has ended, so the dialog's destructor still runs with the
    // flag set.
    firmwareUpdateRunning_ = false;
}

void CZEMView::RunCalibrationDialog(CHardware* device) {
    CCalibration dialog;
    dialog.SetSource(&display_, device);
    // Cleared before the dialog's closing sequence runs in its destructor.
    ScopedPointer<CDialogModel> running(calibrationDialog_, &dialog);
    DialogHost().DoModal(dialog);
}

void CZEMView::AddCalibrationRow() {
    // Does nothing when no dialog is running, since dynamic_cast of null gives null, or when the
    // running one is not a CCalibration. The window of kind 14 is held in calibration_ and is not
    // reached from here.
    if (auto* dialog = dynamic_cast<CCalibration*>(calibrationDialog_)) dialog->AddMeasurementRow();
}

void CZEMView::OnCalibrationDialog() {
    CHardware* d1 = LiveDevice(1);
    if (!d1) return;
    CSessionContext* context = display_.Context();
    // Calibration starts from the live device, so a loaded session is sent through the normal
    // unload command first.
    if (context->FinishedSession() || context->CompareSession()) {
        RunCommand(kCmdSessionUnload);
        // Read again because the unload changes the session and redraws; the pointer from before
        // is not relied on.
        d1 = LiveDevice(1);
        if (!d1) return;
    }
    const int32_t kind = d1->GetDeviceType();
    // Three ways: kind 14 opens the window made by the factory, kinds 1, 7, 8 and 9 open the
    // CCalibration dialog, and for other kinds nothing opens.
    if (kind == kZem7200Kind) {
        if (!calibrationFactory_) return;
        std::unique_ptr<ICalibrationWindow> window = calibrationFactory_(display_, *d1);
        if (!window) return;
        // Declared after the window, so it is destroyed first: calibration_ is null again before
        // the window itself is deleted.
        ScopedPointer<ICalibrationWindow> running(calibration_, window.get());
        window->RunModal();
    } else if (ZemFamilyCalibration(kind)) {
        RunCalibrationDialog(d1);
    }
}

void CZEMView::OnDeviceCalibration2() {
    if (!display_.Context()) return;
    RunCalibrationDialog(LiveDevice(2));
}

void CZEMView::OnPeakForceSetup() {
    ViewParameterHost host(*this, app_);
    zem::OnPeakForceSetup(host);
}

// ---- synchronisation ----

void CZEMView::OnSyncDevice() {
    // One command opens and closes the window. While it is open, a further call either finishes
    // the job or passes the wish to close on to the window, which can then react to a running
    // transfer.
    if (sync_) {
        if (sync_->IsFinished()) {
            ISyncWindow* sync = sync_;
            // Cleared before Destroy, so code that runs during the teardown, such as
            // GatherCommandState, no longer sees an open synchronisation.
            sync_ = nullptr;
            sync->Destroy();
            OnProjectClose();
        } else {
            sync_->OnCloseButton();
        }
        return;
    }
    if (!syncWindowFactory_ || !app_ || !app_->m_rootRow) return;
    // The device has to be opened first, because the factory below gets it from the new context.
    // It may still be null if no context or device came up.
    OpenDeviceWithoutProject(kZem7200Kind);
    CSessionContext* context = display_.Context();
    CHardware* device = context ? context->GetFirstDevice() : nullptr;
    sync_ = syncWindowFactory_(app_->m_projects, device);
}

// ---- database ----

void CZEMView::OnSetDatabaseLocation() {
    if (!app_ || !app_->m_fileChooser) return;
    CDBDatabase* db = Database();
    const std::string current = db ? db->GetDisplayName() : std::string();
    const std::vector<vexo::FileFilter> filters = {{"All database files", "*.db;*.mdb"},
                                                   {"Access database files (*.mdb)", "*.mdb"},
                                                   {"SQLite3 database files (*.db)", "*.db"}};
    const std::string chosen = app_->m_fileChooser->ChooseSaveFile(Text(10151), current, filters);
    // An empty answer means no file was chosen, and the stored path stays as it is.
    if (chosen.empty()) return;
    {
        CWaitCursor wait;
        // The standard file in the program folder is stored as an empty path, any other file by
        // its full name. The folder is joined without a separator, so m_programFolder has to end
        // with one.
        app_->m_databasePath = chosen == app_->m_programFolder + "projects.db" ? std::string() : chosen;
        app_->WriteDatabasePath();
    }
    // Comes after the path is written, and outside the block, so the wait cursor set above has
    // already ended.
    app_->OpenProjectDatabase(nullptr, true);
}

void CZEMView::OnConvertDatabase() {
    CDBDatabase* db = Database();
    if (!app_ || !db) return;
    if (Prompt().MessageBox(Text(10316), Text(10014), vexo::MB_ICONERROR | vexo::MB_OKCANCEL) != vexo::IDOK)
        return;
    std::unique_ptr<CDBDatabase> converted;
    {
        CWaitCursor wait;
        const int engine = db->GetEngineType();
        // The target engine follows from the present name and engine, the same call CommandItem
        // uses to decide whether to offer the conversion.
        converted = CDBDatabase::ConvertToEngine(db, ConversionTargetEngine(db->GetDisplayName(), engine));
    }
    // Without a result the stored path is untouched and the present database stays open.
    if (!converted) return;
    {
        CWaitCursor wait;
        // The name is read before Close and reset, because the object is gone after them.
        const std::string name = converted->GetDisplayName();
        app_->m_databasePath = name == app_->m_programFolder + "projects.db" ? std::string() : name;
        app_->WriteDatabasePath();
        // The converted database is closed and freed before the app opens it by its path, so the
        // file is not held open twice.
        converted->Close();
        converted.reset();
    }
    app_->OpenProjectDatabase(nullptr, true);
}

void CZEMView::OpenManual(int textId) {
    // The file name comes from the language store, so it can differ by language; it is joined
    // directly to the program folder.
    const std::string folder = app_ ? app_->m_programFolder : std::string();
    Opener().Open(folder + Text(textId));
}

// ---- IReportHost ----

bool CZEMView::RunPrintStyle(CPrintStyle& style) {
    // Without a runner the answer is false, the same as a style dialog that was not confirmed.
    return printStyleRunner_ ? printStyleRunner_(style) : false;
}

IReportPrinter* CZEMView::Printer() {
    // With an app, a printer is given out only while its print DC is attached. Without an app this
    // test is skipped and reportPrinter_ is returned as it is.
    if (app_ && !app_->m_printDCAttached) return nullptr;
    return reportPrinter_;
}

void CZEMView::RunPrintSetup() {
    if (app_) app_->OnFilePrintSetup();
}

vexo::IUserPrompt& CZEMView::Prompt() { return vexo::UserPrompt(); }

void CZEMView::BeginWaitCursor() {
    // Begin and end each look up the current cursor, so without one both do nothing. Callers must
    // pair them, unlike CWaitCursor, which ends with its scope.
    if (IWaitCursor* cursor = CurrentWaitCursor()) cursor->BeginWaitCursor();
}

void CZEMView::EndWaitCursor() {
    if (IWaitCursor* cursor = CurrentWaitCursor()) cursor->EndWaitCursor();
}

vexo::IDocumentOpener& CZEMView::Opener() { return vexo::DocumentOpener(); }

// Returns a wrapped function and does not run fn here. relay_ must be set before this is called,
// since it is used without a test.
std::function<void()> CZEMView::OnUiThread(std::function<void()> fn) { return relay_->Wrap(std::move(fn)); }

}  // namespace zem
