// The ZEM7200 calibration and service dialog without a screen: it holds the
// device in its service mode while it is open, sends the CAL requests of
// its page actions one at a time through the device's link, shows the
// answers through the page controls and draws the page's diagram. The Qt
// dialog gives it the page controls, the window operations and the
// diagram's window; everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zem/charts/plot_canvas.h"
#include "zem/devices/comm/cal/cal_response_flags.h"
#include "zem/service/calibration_values.h"

namespace vexo {
class ITimerHost;
}  // namespace vexo

namespace zem {

class CDataObject;
class CDisplay;
class CHardware;
class CSessionContext;
class DBChildren;

// Where the dialog's requests go: one request line out, and whether the
// answer of a (command, index) pair has come (taken once).
class ICalRequestLink {
public:
    virtual ~ICalRequestLink() = default;
    virtual bool Send(const CDeviceRequest& request) = 0;
    virtual bool TakeReceived(int command, int index) = 0;
};

// The window around the page controls.
class ICalibrationDialogHost {
public:
    virtual ~ICalibrationDialogHost() = default;
    virtual void EnableDialog(bool enable) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // The modeless wait window (message dialog 113, OK disabled) and its end.
    virtual void ShowWaitWindow(const std::string& text) = 0;
    virtual void CloseWaitWindow() = 0;
    // A modal message window.
    virtual void ShowMessage(const std::string& text) = 0;
    // The tab strip shows the page (no page-change steps).
    virtual void SelectPage(int page) = 0;
    // The window of control 129 on the current page and its size; null on
    // pages without a diagram.
    virtual IPlotWindow* DiagramWindow(int* width, int* height) = 0;
    virtual void Activate() = 0;
    virtual void EndDialog(int code) = 0;
};

class CALCalibrationModel {
public:
    static constexpr int kDialogId = 556;
    static constexpr int kTabControl = 1828;
    static constexpr int kWaitText = 1760;  // "Waiting for automatic mode change of $DEVICE1$"
    static constexpr const char* kSpringLoadedText =
        "Für diese Aktion muss die Kraft-Feder entlastet werden!";
    // Timers (ids per dialog).
    static constexpr int kTimerEnter = 1;
    static constexpr int kTimerEnterPoll = 2;
    static constexpr int kTimerLeave = 3;
    static constexpr int kTimerLeavePoll = 4;
    static constexpr int kTimerQueue = 10;
    static constexpr int kTimerSend = 11;
    static constexpr int kTimerWait = 12;
    static constexpr int kTimerWatch = 20;
    static constexpr int kTimerDiagram = 99;
    // Timers of 0 or 1 ms run at this period.
    static constexpr uint32_t kShortestPeriodMs = 10;
    // Unanswered polls before a request goes out again, and the sends of
    // one request before the chain is given up.
    static constexpr int kWaitPolls = 100;
    static constexpr int kMaxSends = 10;
    // The numbers the device checks before it switches its service mode
    // (253) and before a full reset (255). They are read from the machine-wide
    // settings file that only root writes (vexo::ReadMachineValue,
    // "SOFTWARE\VEXO\ZEM2" "ServiceModeGuard" and "FullResetGuard", DWORDs)
    // so that they can be set to a device's values without a new build;
    // without them these defaults hold. Nothing is written.
    static constexpr int32_t kServiceModeGuard = 0x5A17C3E9;
    static constexpr int32_t kFullResetGuard = 0x3CA5F00F;
    static int32_t ServiceModeGuard();
    static int32_t FullResetGuard();
    // Serial numbers are 9 bytes of Windows-1252.
    static constexpr int kSerialBytes = 9;

    // timers not owned; texts null: the program's store.
    CALCalibrationModel(ICalibrationView& view, ICalibrationDialogHost& host, vexo::ITimerHost& timers,
                        ILanguageTexts* texts = nullptr);
    ~CALCalibrationModel();
    CALCalibrationModel(const CALCalibrationModel&) = delete;
    CALCalibrationModel& operator=(const CALCalibrationModel&) = delete;

    // The display (its session context and renderer; may be null) and device
    // 1. The requests go through the device's link unless a link is given.
    void SetSource(CDisplay* display, CHardware* device);
    void SetSource(CSessionContext* context, CHardware* device);
    void SetLink(ICalRequestLink* link) { link_ = link; }

    // ---- the dialog's steps ----
    void OnInitDialog();
    void RequestPageValues();
    void RefreshPageValues();
    void RedrawDiagram();
    // code -1: the control's local id; kind 0 released, 1 Space or a
    // combo's choice, 2 pressed.
    void OnControl(int code, int controlId, int kind);
    bool CheckActionAllowed(int32_t value, bool absolute);
    void UpdateDisplay(int command, int index) { values_.UpdateDisplay(command, index); }
    // The close command and the window's close: both start the leave step,
    // except while a chain of requests runs.
    void OnClose();
    void OnTimer(int id);

    // ---- state ----
    CHardware* Device() const { return device_; }
    bool ChainRunning() const { return head_ != nullptr; }
    int LastAcceptedPage() const { return lastPage_; }
    bool Ended() const { return ended_; }
    // The leave step has begun (closed, or the device went offline).
    bool Leaving() const { return leaving_; }
    CPlotCanvas& Canvas() { return canvas_; }

private:
    // Appending: set with a value, set with a text, get.
    CDeviceRequest& Append();
    void Set(int command, int index, int32_t value, bool noWait = false);
    void SetText(int command, int index, const std::string& bytes);
    void Get(int command, int index);
    void StartQueue();
    void QueueRequest();
    void RequestLogbook();
    void ReleaseChain();
    void SendCurrent();
    void WaitStep();
    void ServiceStep(bool enter);
    void ServicePoll(bool enter);
    void StopEntry();
    void StartTimer(int id, uint32_t periodMs);
    void StopTimer(int id);
    bool Online() const;
    // The session context still has the dialog's device as device 1.
    bool DeviceStillFirst() const;
    void DropDevice();
    int Page() const { return view_.CurrentPage(); }
    int ControlInt(int localId);
    double ControlDouble(int localId);
    int ListMark(int localId);
    void AddTestPoint();
    const char* Text(int id) const;

    ICalibrationView& view_;
    ICalibrationDialogHost& host_;
    vexo::ITimerHost& timers_;
    ILanguageTexts* texts_;
    CCalibrationValues values_;
    CDisplay* display_ = nullptr;
    CSessionContext* context_ = nullptr;
    CHardware* device_ = nullptr;
    DBChildren* calibrations_ = nullptr;
    CDataObject* calibrationSetup_ = nullptr;
    ICalRequestLink* link_ = nullptr;
    std::unique_ptr<ICalRequestLink> deviceLink_;
    std::unique_ptr<CDeviceRequest> head_;
    CDeviceRequest* current_ = nullptr;
    int waitCount_ = 0;
    int sendCount_ = 0;
    int lastPage_ = 0;
    bool waitWindow_ = false;
    bool leaving_ = false;  // the leave step has begun
    bool ended_ = false;
    bool deviceLost_ = false;
    CPlotCanvas canvas_;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
};

// The serial number as the device takes it: double quotes and control
// characters dropped, then cut or padded with blanks to 9 bytes of
// Windows-1252 (whole characters).
std::string CalSerialBytes(const std::string& text);

}  // namespace zem
