// What the display needs of the main view: the window its canvases show in,
// the view as the devices' view, its timers and dispatcher, the dialog bar's
// items and curve scroll bars, the state bar's gauges, the main window's
// title, the command states and the open chart windows. The main view
// implements it; tests use a recording host.
#pragma once

#include <string>

namespace vexo {
class ITimerHost;
class IUiDispatcher;
}  // namespace vexo

namespace zem {

class CDataObject;
class CSessionContext;
class IDeviceView;
class IPlotWindow;
class ITextControlHost;

class IDisplayHost {
public:
    // The dialog bar's two curve scroll bars.
    static constexpr int kCompareScrollBar = 1241;
    static constexpr int kMeasuredScrollBar = 1242;

    virtual ~IDisplayHost() = default;

    // ---- the view ----
    // The window both canvases of the display are shown in.
    virtual IPlotWindow* ViewWindow() = 0;
    // The view as the devices see it: messages, captions, motor bar, the
    // open calibration dialog.
    virtual IDeviceView* DeviceView() = 0;
    virtual vexo::ITimerHost* Timers() = 0;
    virtual vexo::IUiDispatcher* Dispatcher() = 0;
    // A display timer elapsed (1001 the devices, 1002 the bookkeeping): the
    // view's tick handlers.
    virtual void OnDisplayTimer(int id) = 0;
    virtual void UpdateCommandStates() = 0;

    // ---- dialog bar ----
    // Its items by id (counters, temperatures, relay text).
    virtual ITextControlHost* DialogBar() = 0;
    // Scroll range 1..count of the compare and the measured curve bar (0: none).
    virtual void SetCompareCurveRange(int count) = 0;
    virtual void SetMeasuredCurveRange(int count) = 0;
    // Position of scroll bar 1241 or 1242, redrawn.
    virtual void SetCurveScrollPos(int scrollBarId, int position) = 0;

    // ---- state bar ----
    virtual void RestoreGauges() = 0;
    virtual void UpdateState(CSessionContext* context) = 0;
    virtual void PresentGauges() = 0;
    virtual void PaintGauges() = 0;

    // ---- main window ----
    virtual void SetMainWindowTitle(const std::string& title) = 0;

    // ---- the open chart windows; each call reaches every open window of its kind ----
    virtual void SetCurveWindowsSession(CDataObject* session) = 0;
    virtual void ShowCurvesInCurveWindows(CDataObject* curve, CDataObject* session, CDataObject* compareCurve,
                                          bool compareOnly) = 0;
    virtual void RedrawNormalWindows() = 0;
    virtual void RedrawCorrelationWindows() = 0;
    virtual void ReloadStatisticsWindows() = 0;
    virtual void NewDataInStatisticsWindows() = 0;
};

}  // namespace zem
