// The main view without a screen: it owns the display, receives the two
// display timers, the serial events of both device ports and the press
// program's events on the UI thread, keeps the modeless windows in slots with
// one open flag each, shows the one message window, and shuts the shown
// project down. Its Qt widget paints the display's canvases and passes
// clicks and resizes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "zem/app/app_view.h"
#include "zem/app/command_states.h"
#include "zem/app/dialog_host.h"
#include "zem/app/frame_view.h"
#include "zem/app/unsaved_sessions_file.h"
#include "zem/charts/chart_window_owner.h"
#include "zem/charts/display.h"
#include "zem/charts/display_host.h"
#include "zem/charts/print_style.h"
#include "zem/charts/report_host.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/device_view.h"
#include "zem/model/curve_store.h"
#include "zem/ui/message_window.h"
#include "zem/ui/picture.h"

namespace vexo {
class UiRelay;
struct Rect;
}  // namespace vexo

namespace zem {

class CDBDatabase;
class CHardware;
class DBChildren;
class CZEMApp;
class CSaveSession;
class ILanguageChangeHost;

// A modeless window held in a slot of the view.
class IViewWindow {
public:
    virtual ~IViewWindow() = default;
    // Closes and deletes the window (the view's way out at shutdown).
    virtual void Destroy() = 0;
    // Shown once the view holds it in its slot.
    virtual void Show() {}
    // Translated anew with the text id, then given its title again.
    virtual void Retranslate(int /*textId*/) {}
    // What the display asks of the open chart windows (each window takes
    // the calls of its kind).
    virtual void SetSession(CDataObject* /*session*/) {}
    virtual void ShowCurves(CDataObject* /*curve*/, CDataObject* /*session*/, CDataObject* /*compare*/,
                            bool /*compareOnly*/) {}
    virtual void Redraw() {}
    virtual void Reload() {}
    virtual void OnNewData() {}
};

// Makes the view's chart windows (the Qt layer; without one no window opens).
// Each is attached to the display, marked open through the owner and not
// shown yet; null when it cannot be made.
class IViewWindowFactory {
public:
    virtual ~IViewWindowFactory() = default;
    virtual IViewWindow* MakeChartWindow(int command, IChartWindowOwner& owner, CDisplay& display) = 0;
    // Statistic window 0, 1 or 2.
    virtual IViewWindow* MakeStatisticWindow(int index, IChartWindowOwner& owner, CDisplay& display) = 0;
};

// The device synchronisation window as the view holds it: made with its
// source, finished once its import has ended, closed from its button, and
// deleted by the view alone.
class ISyncWindow : public IViewWindow {
public:
    virtual void SetSource(int source) = 0;
    virtual bool IsFinished() const = 0;
    virtual void OnCloseButton() = 0;
};

// The ZEM7200 calibration dialog, run modally: its page values asked for and
// shown again. Returns IDOK or IDCANCEL.
class ICalibrationWindow {
public:
    virtual ~ICalibrationWindow() = default;
    virtual int RunModal() = 0;
    virtual void RequestPageValues() = 0;
    virtual void RefreshPageValues() = 0;
    // The dialog leaves the service mode and ends when the device is back.
    virtual bool IsClosing() const = 0;
};

// The view's window slots: the chart window slots and the debug window.
enum ViewWindowSlot : int {
    kSlotForce = kForceWindowSlot,
    kSlotWay = kWayWindowSlot,
    kSlotTorvaForce = kTorvaForceWindowSlot,
    kSlotForceWay = kForceWayWindowSlot,
    kSlotNormalForce1 = kNormalForce1WindowSlot,
    kSlotNormalWay1 = kNormalWay1WindowSlot,
    kSlotNormalForce2 = kNormalForce2WindowSlot,
    kSlotCorrelation = kCorrelationWindowSlot,
    kSlotStatistic1 = kStatisticWindowSlot1,
    kSlotStatistic2 = kStatisticWindowSlot2,
    kSlotStatistic3 = kStatisticWindowSlot3,
    kSlotDebug = kChartWindowSlotCount,
    kViewWindowSlots
};

struct ViewWindowSlotState {
    bool open = false;
    IViewWindow* window = nullptr;  // owned while open
};

// The curve a double click on the run chart of peak values selects: the
// three chart areas that hold its bars, the session's curve count n, the selected
// curve's position c (0 none) and the visible curve count v. 0 when the
// click misses; a click right of the newest curve selects the newest.
int StripCurveAt(const std::array<vexo::Rect, 3>& rects, int x, int y, int n, int c, int v);

class CZEMView : public IAppView,
                 public IFrameView,
                 public ILinkHost,
                 public IDeviceView,
                 public IDisplayHost,
                 public IReportHost,
                 public IChartWindowOwner {
public:
    static constexpr int kServiceReminderText = 10018;

    // app, timers, dispatcher and window are not owned; the message factory
    // makes the one modeless message window.
    CZEMView(CZEMApp* app, vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, IPlotWindow* window,
             CMessageSlot::Factory messageFactory);
    ~CZEMView() override;
    CZEMView(const CZEMView&) = delete;
    CZEMView& operator=(const CZEMView&) = delete;

    // Created at width x height: the display bound to the window, canvases and timers reset.
    void OnCreate(int width, int height);

    // ---- IAppView ----
    void ShowProject(CDataObject* project, CDataObject* session, CDataObject* rootRow) override;
    CDisplay* Display() override { return &display_; }
    bool IsProjectShown() override { return display_.Context() != nullptr; }
    void CloseProject() override;
    void RebuildValueFormats() override {}

    // ---- IFrameView ----
    void Resize(int cx, int cy) override { display_.Resize(cx, cy); }
    void Paint() override { display_.Update(kUpdatePaint); }
    void Shutdown() override;

    // ---- ILinkHost ----
    vexo::IUiDispatcher* Dispatcher() override { return dispatcher_; }
    void RegisterSerialDevice(int32_t slot, ILinkDevice* device) override;
    void RegisterRemoteDevice(ILinkDevice* device) override { remoteDevice_ = device; }
    void ShowMessage(int32_t textId) override;
    void ServiceDevices(int32_t event, int32_t flag, int32_t mask) override;
    bool IsClosing() const override { return display_.IsClosing(); }
    // The application's COM-port table, from which a port search takes its ports.
    CComPortList* PortList() override;
    // The registered messages "CSerialWnd_DefaultComMsg" (slot 1) and
    // "CSerialWnd_DefaultComMsg2" (slot 2); the low word is the event mask.
    intptr_t OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void OnReceiverReply() override;
    void OnReceiverDestroyed() override;
    void OnReceiveCall() override;
    void OnReceiveData(const uint8_t* data, size_t size) override;

    // ---- IDeviceView ----
    ILinkHost* LinkHost() override { return this; }
    void ShowMessageText(const std::string& text) override;
    void OnStopComPortSearch() override;
    void RefreshDeviceCaptions() override;
    void ShowMotorBar(bool show) override;
    void UpdateMotorForcePosition() override;
    void UpdateMotorHeight() override;
    CDataObject* SelectedSession() const override { return selectedSession_; }
    void SetSelectedSession(CDataObject* session) override { selectedSession_ = session; }
    bool CalibrationOpen() const override { return calibration_ != nullptr || calibrationDialog_ != nullptr; }
    bool CalibrationClosing() const override { return calibration_ && calibration_->IsClosing(); }
    // A telegram of the device under calibration: the running dialog's row.
    void AddCalibrationRow() override;
    void RequestCalibrationPageValues() override;
    void RefreshCalibrationPageValues() override;
    bool SyncOpen() const override { return sync_ != nullptr; }
    bool SyncClosing() const override { return sync_ && sync_->IsFinished(); }
    bool FirmwareUpdateRunning() const override { return firmwareUpdateRunning_; }
    void SetFirmwareUpdateRunning(bool running) override { firmwareUpdateRunning_ = running; }
    bool ServiceReminderShown() const override { return serviceReminderShown_; }
    void SetServiceReminderShown(bool shown) override { serviceReminderShown_ = shown; }

    // ---- IDisplayHost ----
    IPlotWindow* ViewWindow() override { return window_; }
    IDeviceView* DeviceView() override { return this; }
    vexo::ITimerHost* Timers() override { return timers_; }
    void OnDisplayTimer(int id) override;
    // The dialog bars' calls go to the application's bars, when it has them.
    ITextControlHost* DialogBar() override;
    void SetCompareCurveRange(int count) override;
    void SetMeasuredCurveRange(int count) override;
    void SetCurveScrollPos(int scrollBarId, int position) override;
    void RestoreGauges() override;
    void UpdateState(CSessionContext* context) override;
    void PresentGauges() override;
    void PaintGauges() override;
    // Kept and shown on the main window.
    void SetMainWindowTitle(const std::string& title) override;
    void SetCurveWindowsSession(CDataObject* session) override;
    void ShowCurvesInCurveWindows(CDataObject* curve, CDataObject* session, CDataObject* compare,
                                  bool compareOnly) override;
    void RedrawNormalWindows() override;
    void RedrawCorrelationWindows() override;
    void ReloadStatisticsWindows() override;
    void NewDataInStatisticsWindows() override;

    // ---- IChartWindowOwner ----
    bool IsChartWindowOpen(int slot) const override;
    // A window's own close clears its slot; the window deletes itself.
    void SetChartWindowOpen(int slot, bool open) override;

    // ---- operations ----
    // The shown project opened anew after a change of device or project
    // settings: the session context and its curves stay, the devices are built again.
    void ReopenProjectDevices();
    // A single device of the kind without a project.
    void OpenDeviceWithoutProject(int deviceType);
    // The statistics computed again (quick: the shown session only) and redrawn.
    void RecalculateStatistics(bool quick);
    // The root row's "PrintLogo" file, relative to the program folder.
    void LoadPrintLogo();
    // Every open window translated anew after a change of language.
    void RetranslateOpenWindows();
    // The chart window of command 32146, 32148, 32144, 32823, 32813, 32173,
    // 32174 or 32175; false when its slot is open or no window can be made.
    bool OpenChartWindow(int command);
    // The first free of the three statistic windows; false when all are open.
    bool OpenStatisticWindow();
    // The window commands open through it too.
    void SetWindowFactory(IViewWindowFactory* factory);
    void OnStartComPortSearch();
    // Commits the open transaction and begins a new one; nothing while an
    // external database is shown.
    void CommitCheckpoint();
    // Offers the unsaved session for saving (mode 0, -1000 at shutdown, -2000 the menu's save).
    virtual void SaveSession(int mode);
    // A double click in client pixels: the curve view of a panel opens its
    // curve window, a bar of the run chart selects its curve, anywhere else
    // nothing happens.
    void OnLButtonDblClk(int x, int y);
    // Runs a window command of the view (the curve windows, closing the statistic windows).
    virtual void OnCommand(int command);

    // ---- window slots ----
    ViewWindowSlotState& Slot(ViewWindowSlot slot) { return slots_[slot]; }
    // Puts a window into a free slot; false (window untouched) when the slot is in use.
    bool OpenSlot(ViewWindowSlot slot, IViewWindow* window);
    // A window's own close: its flag cleared, the window deletes itself.
    void OnSlotClosed(ViewWindowSlot slot);
    void SetSyncWindow(ISyncWindow* window);
    ISyncWindow* SyncWindow() const { return sync_; }
    void SetCalibrationWindow(ICalibrationWindow* window) { calibration_ = window; }
    bool MessageShown() const { return messages_.HasWindow(); }
    IMessageWindow* MessageWindow() const { return messages_.GetWindow(); }

    // ---- state ----
    ILinkDevice* SerialDevice(int slot) const {
        return slot == 1 ? serial1_ : slot == 2 ? serial2_ : nullptr;
    }
    ILinkDevice* RemoteDevice() const { return remoteDevice_; }
    bool ComPortSearch() const { return comPortSearch_; }
    const std::string& Title() const { return title_; }

protected:
    // The two calls of a serial event on the slot's link.
    virtual void FinishTransmit(CDeviceLink& link) { link.FinishTransmit(); }
    virtual void ReadSerial(CDeviceLink& link) { link.OnSerialEvent(); }
    // The project database's transaction.
    virtual CDBDatabase* Database() const;
    virtual void CommitTransaction();
    virtual void BeginTransaction();
    // Closing the message window at shutdown.
    virtual void CloseMessageWindow();

private:
    void ServiceRemote(int32_t reply);
    // Every measured curve on disk soon after its telegram: the rows of the
    // sessions that hold measured curves not saved by the user are written
    // at once and committed at most every interval of the curve store, at a
    // timer tick at the latest, the record beside the database naming those
    // sessions. They stay unsaved for the user: the save dialog decides.
    void StoreMeasuredCurves(bool tick);
    // The sessions of the shown project with measured curves the user has not
    // saved, with the record's entries of other projects.
    std::vector<UnsavedSessionEntry> UnsavedSessions();
    // Offers the save dialog for the sessions of the project that the record
    // names (curves kept from a run that ended without a save). A session
    // deleted by a Cancel is cleared from *shown when it is that one.
    void OfferKeptSessions(CDataObject* project, CDataObject** shown);
    // Runs the save dialog; a program ending on a signal saves as OK would.
    void RunSaveDialog(CSaveSession& dialog);
    // The newest session of the project that holds a measured curve.
    static CDataObject* NewestSessionWithCurves(CDataObject* project);
    // More than one curve row, or one with a peak force (not only the row
    // the teach-in prepares for the first crimp).
    static bool HasMeasuredCurve(CDataObject* session);
    // A cancelled save at the end of a measurement: the curves that were
    // never saved go, and with them a session of which nothing was saved.
    void DiscardUnsavedCurves(CSessionContext& context, CDataObject* session);
    // Unit captions of the plots for the shown project's curve-area mode.
    void ReloadUnitCaptions();
    // The windows of the slots that are open, in the order given.
    template <typename F>
    void ForOpen(std::initializer_list<ViewWindowSlot> slots, F call);
    CHardware* RemoteHardware() const;
    void CloseSlot(ViewWindowSlot slot);

    CZEMApp* app_;
    vexo::ITimerHost* timers_;
    vexo::IUiDispatcher* dispatcher_;
    // What the document opener reports later reaches the view through it, while the view lives.
    std::unique_ptr<vexo::UiRelay> relay_;
    IPlotWindow* window_;
    CDisplay display_;
    CMessageSlot messages_;
    std::array<ViewWindowSlotState, kViewWindowSlots> slots_{};
    ISyncWindow* sync_ = nullptr;
    ICalibrationWindow* calibration_ = nullptr;
    ILinkDevice* serial1_ = nullptr;
    ILinkDevice* serial2_ = nullptr;
    ILinkDevice* remoteDevice_ = nullptr;
    CDataObject* selectedSession_ = nullptr;
    CUnsavedSessionsFile unsaved_;
    CCurveStore curveStore_;
    // Entries of the record for sessions of other projects; they stay.
    std::vector<UnsavedSessionEntry> keptElsewhere_;
    IViewWindowFactory* windowFactory_ = nullptr;
    CPicture printLogoPicture_;
    std::string title_;
    bool firmwareUpdateRunning_ = false;
    bool serviceReminderShown_ = false;
    bool comPortSearch_ = false;

    // ---- commands ----
public:
    // Recomputes the 58 flags from the view's state and tells the listener.
    void UpdateCommandStates() override;
    // 32826: the import from a device through the synchronisation window.
    void OnSyncDevice() override;
    const CommandStates& CommandStateFlags() const { return commandStates_; }
    // The state the flags are computed from, as it is now.
    virtual CommandStateInput GatherCommandState();
    // The menu item of a command from the current flags.
    CommandUi CommandItem(int id);
    // Called after every recomputation of the flags (the frame's actions follow them).
    void SetCommandStatesListener(std::function<void()> listener) {
        commandStatesListener_ = std::move(listener);
    }

    // The modeless windows come from the Qt side: the chart window of a
    // window command (its slot is free), a statistic window for a free slot
    // (0..2), the debug window, the synchronisation window.
    void SetChartWindowOpener(std::function<void(int command)> opener) {
        chartWindowOpener_ = std::move(opener);
    }
    void SetStatisticWindowOpener(std::function<void(int slot)> opener) {
        statisticWindowOpener_ = std::move(opener);
    }
    void SetDebugWindowOpener(std::function<void()> opener) { debugWindowOpener_ = std::move(opener); }
    // The synchronisation window is made over the PROJECTS list and device 1, sourced and shown.
    using SyncWindowFactory = std::function<ISyncWindow*(DBChildren* projects, CHardware* device)>;
    void SetSyncWindowFactory(SyncWindowFactory factory) { syncWindowFactory_ = std::move(factory); }
    // The ZEM7200 calibration dialog of 32128, made for the display and device 1.
    using CalibrationWindowFactory =
        std::function<std::unique_ptr<ICalibrationWindow>(CDisplay&, CHardware&)>;
    void SetCalibrationWindowFactory(CalibrationWindowFactory factory) {
        calibrationFactory_ = std::move(factory);
    }
    // The dialog of 32814 or 32128 while it runs (null otherwise).
    CDialogModel* RunningCalibrationDialog() const { return calibrationDialog_; }
    // The print layout dialog and the printer of the report commands.
    void SetPrintStyleRunner(std::function<bool(CPrintStyle&)> run) { printStyleRunner_ = std::move(run); }
    void SetReportPrinter(IReportPrinter* printer) { reportPrinter_ = printer; }
    void SetPrintLogo(const CPicture* logo) { printLogo_ = logo; }
    // The program ends on a signal: a save dialog it ends keeps the curves,
    // and no save dialog is offered any more.
    void EndBySignal() { endedBySignal_ = true; }
    // How often measured curves are committed at most (0: after every telegram).
    void SetCurveCommitInterval(uint32_t ms) { curveStore_.SetInterval(ms); }
    bool EndedBySignal() const { return endedBySignal_; }
    // The main window's part of a change of language (its menu and curve bar).
    void SetLanguageChangeHost(ILanguageChangeHost* host) { languageHost_ = host; }

    // ---- IReportHost ----
    bool RunPrintStyle(CPrintStyle& style) override;
    ReportLayoutChoice& LayoutChoice() override { return layoutChoice_; }
    CSessionContext* SessionContext() override { return display_.Context(); }
    // The report printer once a printer has been chosen in the print setup.
    IReportPrinter* Printer() override;
    void RunPrintSetup() override;
    vexo::IUserPrompt& Prompt() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    const CPicture* PrintLogo() override { return printLogo_; }
    vexo::IDocumentOpener& Opener() override;
    std::function<void()> OnUiThread(std::function<void()> fn) override;

    // The handlers the command ids run.
    void OnProjectSettings();
    void OnProjectClose();
    void OnSessionLoad();
    void OnSessionUnload();
    void OnCalibrationDialog();
    void OnPeakForceSetup();
    void OnFirmwareUpdate(int device);
    void OnSetDatabaseLocation();
    void OnConvertDatabase();
    void OpenManual(int textId);
    void ToggleDeviceEnable(int device);

private:
    bool RunCommand(int command);
    void OpenWindowCommand(int command);
    void AddStatisticWindow();
    void OnFirstDeviceSetup();
    void OnMonitorSetup();
    void OnParameters();
    void OnStandardParameters();
    void OnDeviceInformation(int device);
    void OnDeviceCalibration2();
    void RunCalibrationDialog(CHardware* device);
    // What the settings dialogs ask of the view.
    class SettingsHost;
    CHardware* LiveDevice(int device) const;

    CommandStates commandStates_{};
    std::function<void()> commandStatesListener_;
    std::function<void(int)> chartWindowOpener_;
    std::function<void(int)> statisticWindowOpener_;
    std::function<void()> debugWindowOpener_;
    SyncWindowFactory syncWindowFactory_;
    CalibrationWindowFactory calibrationFactory_;
    CDialogModel* calibrationDialog_ = nullptr;
    ILanguageChangeHost* languageHost_ = nullptr;
    bool endedBySignal_ = false;
    std::function<bool(CPrintStyle&)> printStyleRunner_;
    IReportPrinter* reportPrinter_ = nullptr;
    const CPicture* printLogo_ = nullptr;
    ReportLayoutChoice layoutChoice_;
};

}  // namespace zem
