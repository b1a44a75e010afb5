// The heart of the main view: the session context of the shown project, the
// plotter and the two canvases of the view (the curve page and the logo
// page). Its device timer is the heartbeat of the measuring side: every tick
// checks the devices' reply watchdogs and runs a step of their task
// machines, every received telegram runs the step of the device that sent
// it; afterwards the display takes the change flags the machines set and
// redraws exactly what changed through Update. It also opens and closes
// projects, steps through the curves and follows the view's size.
// User-interface thread only; device threads never call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "zem/charts/plot_canvas.h"

namespace zem {

class CDataObject;
class CPlotter;
class CSessionContext;
class IDeviceView;
class IDisplayHost;

// One timer of the display. Active: in use; running: started on the timer host.
struct DisplayTimer {
    int32_t Active = 0;
    int32_t Running = 0;
    int32_t Id = 0;
    int32_t Period = 0;  // ms
};

enum DisplayTimerOp : uint8_t {
    kTimerStart = 1,
    kTimerStop = 2,
    kTimerPause = 3,
    kTimerResume = 4,
};

// Bits of CDisplay::Update: what changed.
enum DisplayUpdate : int {
    kUpdatePage = 0x1,         // draw the curve page of the shown session
    kUpdateGauges = 0x2,       // restore the state bar's gauges
    kUpdateRestore = 0x4,      // curve page background to its composed layer
    kUpdateLogo = 0x8,         // draw the logo page
    kUpdateStatistics = 0x10,  // statistics panels
    kUpdateValues = 0x20,      // value panels, chart windows, counters, scroll bars
    kUpdateState = 0x40,       // state bar, title, relay and device temperature
    kUpdateAll = 0x80,
    kUpdatePresentCurve = 0x100,  // curve canvas to the screen (project open)
    kUpdatePresentGauges = 0x200,
    kUpdatePresentLogo = 0x400,  // logo canvas to the screen (no project open)
    kUpdatePaint = 0x800,        // inside the view's paint
    kUpdateReset = 0x1000,       // counters and texts back to empty
    kUpdateQuietPanel2 = 0x2000,
    kUpdateQuietPanels01 = 0x4000,
};

class CDisplay {
public:
    static constexpr int kDeviceTimerId = 1001;
    static constexpr int kBookkeepingTimerId = 1002;
    static constexpr int32_t kDefaultDevicePeriodMs = 250;
    static constexpr int32_t kBookkeepingPeriodMs = 1000;
    // Bytes of the stored main window title.
    static constexpr size_t kTitleMax = 999;
    // Dialog bar items.
    static constexpr int kMeasuredCounterItem = 1199;
    static constexpr int kCompareCounterItem = 1193;
    static constexpr int kCurveTemperatureItem = 1317;
    static constexpr int kRelayItem = 1234;
    static constexpr int kDeviceTemperatureItem = 1278;

    // Flag sets of the device service.
    static constexpr int kStateChangedFlags = kUpdateState | kUpdatePresentGauges;
    static_assert(kStateChangedFlags == 576);
    static constexpr int kCurveStepFlags =
        kUpdateRestore | kUpdateStatistics | kUpdateValues | kUpdatePresentCurve;
    static_assert(kCurveStepFlags == 308);
    static constexpr int kDevice1DataFlags = kCurveStepFlags | kUpdateQuietPanel2;
    static_assert(kDevice1DataFlags == 8500);
    static constexpr int kDevice2DataFlags = kCurveStepFlags | kUpdateQuietPanels01;
    static_assert(kDevice2DataFlags == 16692);
    static constexpr int kFullRefreshFlags =
        kCurveStepFlags | kUpdatePage | kUpdateState | kUpdatePresentGauges;
    static_assert(kFullRefreshFlags == 885);
    static constexpr int kClosedFlags = kUpdateReset;
    static_assert(kClosedFlags == 4096);
    // Flag sets of the view and the chart windows: everything drawn anew and
    // both canvases presented; a chart or statistic window shown; a session
    // started, closed, loaded or unloaded, or a curve window shown.
    static constexpr int kRedrawAllFlags = kUpdateAll | kUpdatePresentCurve | kUpdatePresentGauges;
    static_assert(kRedrawAllFlags == 896);
    static constexpr int kChartWindowFlags = kCurveStepFlags | kUpdatePage | kUpdatePresentGauges;
    static_assert(kChartWindowFlags == 821);
    static constexpr int kSessionFlags = kChartWindowFlags | kUpdateAll;
    static_assert(kSessionFlags == 949);

    CDisplay();
    virtual ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    // Once, when the view is created: binds both canvases to the view's
    // window at that size and lays out the plotter.
    void Init(IDisplayHost* host, int width, int height);
    // Right after Init: the logo canvas white, the curve canvas black, both
    // timers inactive (1001 at 250 ms, 1002 at 1000 ms).
    void ResetCanvasesAndTimers();

    // ---- projects ----
    // With both: a new session context for the project and the root's
    // "DEVICES". Without them the context stays and builds its devices anew
    // (nothing without a context). Sets the device timer's period from
    // "ComTimeOut" and starts both timers unless they are suspended.
    void OpenProject(CDataObject* project = nullptr, CDataObject* root = nullptr);
    // A single device 1 of the kind, without a project.
    void OpenDeviceByType(int deviceType, CDataObject* root);
    void LoadCompareSession(CDataObject* session);
    // Stops the timers, switches the devices off, deletes the context and
    // resets the counters (Update 4096). Closing is set meanwhile.
    void CloseProject();

    // ---- device service ----
    // One step of the devices in the mask (bit 1 device 1, bit 2 device 2)
    // with the event and flag, then the redraw their change flags ask for.
    // Telegrams call it with (0, 1, slot). A call that comes while a
    // service runs (a modal prompt's event loop inside a task step) is
    // posted and runs once the running one has returned.
    void ServiceDevices(int event, unsigned flag, int mask);
    // The device timer's tick: the reply watchdogs of both live devices,
    // then ServiceDevices (1, 0, 3), under the same guard.
    void KickDevices();

    // ---- curves, timers, size ----
    // 1/2 measured curve next/previous, 4/5 compare curve next/previous,
    // 7/8 compare/measured curve = value; 3 and 6 nothing. Always Update (kCurveStepFlags).
    void StepCurve(unsigned op, int value);
    void ControlTimer(DisplayTimer* timer, uint8_t op);
    // Visible curve count (width - 270) / 7.5, layout, canvases, Update (0x80).
    void Resize(int width, int height);
    // A calibration row of device 1 in the open calibration dialog.
    void AddCalibrationRow();

    // Brings what the bits name up to date (see DisplayUpdate). An update
    // asked for while one runs is dropped.
    virtual void Update(int flags);

    // ---- state ----
    CSessionContext* Context() const { return context_.get(); }
    CPlotter& Plotter() { return *plotter_; }
    CPlotCanvas& CurveCanvas() { return curveCanvas_; }
    CPlotCanvas& LogoCanvas() { return logoCanvas_; }
    // The page the view shows: the curve canvas with a project open, else the logo canvas.
    CPlotCanvas& ShownCanvas() { return projectOpen_ ? curveCanvas_ : logoCanvas_; }
    DisplayTimer& DeviceTimer() { return deviceTimer_; }
    DisplayTimer& BookkeepingTimer() { return bookkeepingTimer_; }
    bool IsClosing() const { return closing_; }
    bool IsServicing() const { return servicing_; }
    // Set by the view: 1 a project is shown, 0 a single device or nothing.
    int32_t ProjectOpen() const { return projectOpen_; }
    void SetProjectOpen(int32_t open) { projectOpen_ = open; }
    bool TimersSuspended() const { return timersSuspended_; }
    void SetTimersSuspended(bool suspended) { timersSuspended_ = suspended; }
    const std::string& Title() const { return title_; }

private:
    struct ServiceCall {
        bool tick;
        int event;
        unsigned flag;
        int mask;
    };
    IDeviceView* DeviceView() const;
    void RunService(const ServiceCall& call);
    void Service(int event, unsigned flag, int mask);
    void Defer(const ServiceCall& call);
    void PostDeferred();
    void RunDeferred();
    void DropContext();
    void RunUpdate(int flags);
    void SetTitle(std::string title);

    IDisplayHost* host_ = nullptr;
    std::string title_;
    CPlotCanvas curveCanvas_;
    CPlotCanvas logoCanvas_;
    bool closing_ = false;
    DisplayTimer deviceTimer_;
    DisplayTimer bookkeepingTimer_;
    std::unique_ptr<CPlotter> plotter_;
    std::unique_ptr<CSessionContext> context_;
    int32_t projectOpen_ = 0;
    bool timersSuspended_ = false;
    bool updating_ = false;
    // The device service's guard and the calls that came while it ran.
    bool servicing_ = false;
    bool drainPosted_ = false;
    bool draining_ = false;
    std::deque<ServiceCall> deferred_;
    // Expires with the display, so a posted drain that runs later does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zem
