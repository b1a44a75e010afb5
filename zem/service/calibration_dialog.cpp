/*
 * Runs the calibration dialog: it turns button, combo and tab events into requests for the device
 * and shows the answers and diagrams of the open page. OnControl and RequestPageValues append
 * requests to one linked chain; timers then send them one at a time, wait for the answer, update
 * the matching field and move on. The dialog stays disabled while a chain runs. Around this,
 * ServiceStep and ServicePoll bring the device into calibration mode after opening and out of it
 * before closing. Each timer tick first checks that the device is still the session's first one;
 * if not, the dialog is dropped without touching the device again.
 */
#include "zem/service/calibration_dialog.h"

#include <cstring>

#include "platform/debug_sink.h"
#include "platform/encoding.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/display.h"
#include "zem/charts/plotter.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/service/cal_device_words.h"
#include "zem/service/calibration_charts.h"

namespace zem {

namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// The requests through the device's own link.
class DeviceRequestLink final : public ICalRequestLink {
public:
    explicit DeviceRequestLink(CHardware& device) : device_(device) {}
    bool Send(const CDeviceRequest& r) override {
        CDeviceLink* link = device_.GetLink();
        if (!link) return false;
        // Requests with a byte block, such as the serial number from SetText, go out as data; the
        // others carry their single value and flag.
        if (r.HasData) return link->SendData(r.Command, r.Mode, r.Index, r.Data.get(), r.DataLength);
        return link->SendCommand(r.Command, r.Mode, r.Index, r.Value, r.Flag);
    }
    bool TakeReceived(int command, int index) override {
        CDeviceLink* link = device_.GetLink();
        return link && link->ResponseFlags().TakeReceived(command, index);
    }

private:
    CHardware& device_;
};

// Relative steps of the motor buttons 37 to 46.
constexpr int32_t kMotorSteps[10] = {-2500, -1000, -500, -250, -100, 100, 250, 500, 1000, 2500};

}  // namespace

// Builds the fixed-length serial field: quotes and control characters are dropped, the rest is
// converted, then cut or padded with spaces to exactly kSerialBytes. An empty text therefore
// becomes all spaces. Cutting happens after the conversion, because before it one character may
// take several UTF-8 bytes and could be split.
std::string CalSerialBytes(const std::string& text) {
    std::string kept;
    for (char c : text) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
        // taken for control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || u < 0x20 || u == 0x7F) continue;
        kept += c;
    }
    // Whole characters: each converts on its own to one Windows-1252 byte.
    std::string bytes = vexo::Utf8ToCp1252(kept, '_');
    if (bytes.size() > static_cast<size_t>(CALCalibrationModel::kSerialBytes))
        bytes.resize(CALCalibrationModel::kSerialBytes);
    bytes.resize(CALCalibrationModel::kSerialBytes, ' ');
    return bytes;
}

namespace {

// The machine-wide setting wins over the built-in number, but only if it is stored as a DWORD; a
// missing value or another type falls back to builtIn. The 32 bits are taken over as a signed
// number.
int32_t GuardNumber(const char* name, int32_t builtIn) {
    const std::optional<vexo::SettingValue> stored = vexo::ReadMachineValue("SOFTWARE\\VEXO\\ZEM2", name);
    if (stored && stored->type == vexo::SettingType::Dword) return static_cast<int32_t>(stored->dword);
    return builtIn;
}

}  // namespace

int32_t CALCalibrationModel::ServiceModeGuard() { return GuardNumber("ServiceModeGuard", kServiceModeGuard); }
int32_t CALCalibrationModel::FullResetGuard() { return GuardNumber("FullResetGuard", kFullResetGuard); }

// values_ needs a real text object, so when texts is null LanguageTexts() must already return one.
// Text() is more lenient and yields an empty string instead.
CALCalibrationModel::CALCalibrationModel(ICalibrationView& view, ICalibrationDialogHost& host,
                                         vexo::ITimerHost& timers, ILanguageTexts* texts)
    : view_(view),
      host_(host),
      timers_(timers),
      texts_(texts),
      values_(view, *(texts ? texts : LanguageTexts())) {}

// The timer callbacks hold this object's pointer, so all timers are stopped before anything is
// torn down. After DropDevice the device and the calibration list are left alone, since they may
// no longer belong to the session.
CALCalibrationModel::~CALCalibrationModel() {
    for (int id : {kTimerEnter, kTimerEnterPoll, kTimerLeave, kTimerLeavePoll, kTimerQueue, kTimerSend,
                   kTimerWait, kTimerWatch, kTimerDiagram})
        StopTimer(id);
    ReleaseChain();
    if (!deviceLost_) {
        if (calibrations_) calibrations_->Update(true);
        if (device_) device_->ApplyEnableState(false);
    }
    canvas_.Release();
}

void CALCalibrationModel::SetSource(CDisplay* display, CHardware* device) {
    display_ = display;
    SetSource(display ? display->Context() : nullptr, device);
}

// Must run before the dialog opens: with no device RequestPageValues does nothing and every timer
// tick is of no use. A link_ that is already set is kept; otherwise one is made that refers to
// this device and must not outlive it.
void CALCalibrationModel::SetSource(CSessionContext* context, CHardware* device) {
    context_ = context;
    device_ = device;
    values_.SetData(device ? device->CalData() : nullptr);
    if (device && !link_) {
        deviceLink_ = std::make_unique<DeviceRequestLink>(*device);
        link_ = deviceLink_.get();
    }
    if (CDataObject* project = context ? context->Project() : nullptr) {
        calibrations_ = project->GetChildListByName("CALIBRATIONS");
        calibrationSetup_ = project->GetFirstChild("CALIBRATIONSETUP", false);
    }
}

const char* CALCalibrationModel::Text(int id) const {
    ILanguageTexts* texts = texts_ ? texts_ : LanguageTexts();
    const char* text = texts ? texts->GetText(id) : nullptr;
    return text ? text : "";
}

// ---- timers ----

void CALCalibrationModel::StartTimer(int id, uint32_t periodMs) {
    timers_.StartTimer(id, periodMs < kShortestPeriodMs ? kShortestPeriodMs : periodMs,
                       [this, id] { OnTimer(id); });
}

void CALCalibrationModel::StopTimer(int id) { timers_.StopTimer(id); }

// Identified, or connecting anew while active: the task's pass through
// state 0, as after the service mode, clears the identification while its
// line is opened again; a line that cannot be opened counts as offline.
bool CALCalibrationModel::Online() const {
    if (!device_) return false;
    if (device_->Identified) return true;
    const CDeviceLink* link = device_->GetLink();
    // A negative task state or a missing link is offline even if a connection had been requested.
    if (device_->TaskState < 0 || !link) return false;
    return link->Online() || (link->ConnectRequested() && !link->ConnectDone());
}

// Without a session context there is nothing to compare with and the device counts as valid. With
// one, a null device_ fails the test.
bool CALCalibrationModel::DeviceStillFirst() const {
    return !context_ || (device_ && context_->GetFirstDevice() == device_);
}

// Ends the dialog when the session's first device is no longer ours. No leave sequence is run,
// because it would call into a device that may be gone; deviceLost_ tells the destructor the same.
// The pointers are cleared before the host is called, and ended_ is set before EndDialog so that
// later events return at once.
void CALCalibrationModel::DropDevice() {
    deviceLost_ = true;
    for (int id : {kTimerEnter, kTimerEnterPoll, kTimerLeave, kTimerLeavePoll, kTimerQueue, kTimerSend,
                   kTimerWait, kTimerWatch, kTimerDiagram})
        StopTimer(id);
    ReleaseChain();
    device_ = nullptr;
    link_ = nullptr;
    values_.SetData(nullptr);
    if (waitWindow_) {
        host_.CloseWaitWindow();
        waitWindow_ = false;
    }
    host_.SetWaitCursor(false);
    host_.EnableDialog(true);
    ended_ = true;
    host_.EndDialog(kIdCancel);
}

// Common entry of all timers. The two checks come before the switch, so no step below runs on an
// ended dialog or a replaced device.
void CALCalibrationModel::OnTimer(int id) {
    if (ended_) {
        StopTimer(id);
        return;
    }
    if (!DeviceStillFirst()) {
        DropDevice();
        return;
    }
    switch (id) {
        case kTimerEnter:
            ServiceStep(true);
            break;
        case kTimerLeave:
            ServiceStep(false);
            break;
        case kTimerEnterPoll:
            ServicePoll(true);
            break;
        case kTimerLeavePoll:
            ServicePoll(false);
            break;
        case kTimerQueue:
            StopTimer(kTimerQueue);
            // A running chain reaches what was appended at its end; sending
            // it again from its head would repeat answered requests and
            // motor moves.
            if (current_) break;
            // With an empty chain SendCurrent still runs: it finds no current request and goes
            // through its end branch, which enables the dialog.
            if (head_) {
                host_.SetWaitCursor(true);
                host_.EnableDialog(false);
                current_ = head_.get();
                sendCount_ = 0;
            }
            SendCurrent();
            break;
        case kTimerSend:
            SendCurrent();
            break;
        case kTimerWait:
            WaitStep();
            break;
        // Nothing to do here: the work of this 100 ms timer is the device check before the switch,
        // which notices a change even while no request is running.
        case kTimerWatch:
            break;
        case kTimerDiagram:
            RedrawDiagram();
            break;
        default:
            StopTimer(id);
            break;
    }
}

// ---- request chain ----

CDeviceRequest& CALCalibrationModel::Append() {
    std::unique_ptr<CDeviceRequest>* tail = &head_;
    while (*tail) tail = &(*tail)->Next;
    *tail = std::make_unique<CDeviceRequest>();
    return **tail;
}

// Reserved serves as the no-wait mark: WaitStep then goes on at its first poll, whether or not an
// answer has come.
void CALCalibrationModel::Set(int command, int index, int32_t value, bool noWait) {
    CDeviceRequest& r = Append();
    r.Init(kCalModeSet, command, index, value, 1);
    r.Reserved = noWait ? 1 : 0;
}

void CALCalibrationModel::SetText(int command, int index, const std::string& bytes) {
    CDeviceRequest& r = Append();
    r.InitWithData(kCalModeSet, command, index, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Placed after the Set calls of an action, a Get reads the table back once the device has taken
// the change, as the chain is worked off strictly in order.
void CALCalibrationModel::Get(int command, int index) {
    CDeviceRequest& r = Append();
    r.Init(kCalModeGet, command, index, 0, 0);
}

// Only arms the timer; sending starts in OnTimer. Requests appended after this call, such as a
// motor move following QueueRequest, still join the same chain.
void CALCalibrationModel::StartQueue() { StartTimer(kTimerQueue, 1); }

// The common start of pages 0 and 2 to 5: gain 0, cleared results and correction 1 switched off.
// Pages 1 and 6 do not call it, so the correction can stay active on page 1, where button 23
// toggles it.
void CALCalibrationModel::QueueRequest() {
    Set(kCalGain, 0, 0);
    Set(kCalClearResults, 0, 1);
    Set(kCalCorrection, 1, 0);
    StartQueue();
}

// Also used after each logbook action: the reload is appended behind the change, so the list that
// comes back already contains it.
void CALCalibrationModel::RequestLogbook() {
    Set(kCalPackageEnd, kCalPackageLogbook, 0);
    StartQueue();
}

// current_ points into the chain owned by head_, so both are cleared together; keeping current_
// would leave it pointing at a freed request.
void CALCalibrationModel::ReleaseChain() {
    if (head_) head_->Release();
    head_.reset();
    current_ = nullptr;
    waitCount_ = 0;
    sendCount_ = 0;
}

// Sends the current request, first time or again, and has three ways out: offline drops the chain,
// a request with a link is sent and WaitStep takes over, and no request left means the chain is
// done and the dialog is enabled again.
void CALCalibrationModel::SendCurrent() {
    StopTimer(kTimerSend);
    if (current_ && !Online()) {
        // Nothing goes out to a device that is not online; the service
        // step's poll ends the dialog.
        StopTimer(kTimerWait);
        ReleaseChain();
        host_.SetWaitCursor(false);
        // While the wait window is open a service step is under way and its poll decides about the
        // dialog; enabling it or starting a leave here would interfere.
        if (!waitWindow_) {
            host_.EnableDialog(true);
            StartTimer(kTimerLeave, 1);
        }
        return;
    }
    if (current_ && link_) {
        // The poll count starts anew with every sending, while sendCount_ runs on until the next
        // request, so both limits in WaitStep apply per request.
        waitCount_ = 0;
        ++sendCount_;
        link_->Send(*current_);
        StartTimer(kTimerWait, 1);
        return;
    }
    StopTimer(kTimerWait);
    ReleaseChain();
    host_.EnableDialog(true);
    host_.SetWaitCursor(false);
}

// Polls for the answer to the current request. On success the field is updated, current_ moves on
// and the next sending follows after 100 ms; if that was the last request, the same timer lets
// SendCurrent close the chain.
void CALCalibrationModel::WaitStep() {
    if (!current_) {
        StopTimer(kTimerWait);
        return;
    }
    // An index from kIndexes up has no response flag and can never count as answered, so such a
    // request would be repeated until given up unless it is marked no-wait. OnControl keeps
    // logbook entries below that limit for this reason.
    const bool noWait = current_->Reserved != 0;
    const bool answered =
        current_->Index < CResponseFlags::kIndexes && link_->TakeReceived(current_->Command, current_->Index);
    if (answered || noWait) {
        StopTimer(kTimerWait);
        UpdateDisplay(current_->Command, current_->Index);
        current_ = current_->Next.get();
        sendCount_ = 0;
        StartTimer(kTimerSend, 100);
        return;
    }
    // A device that is gone or never answers does not hold the dialog:
    // the chain is given up and the dialog enabled; offline it is left.
    const bool offline = !Online();
    // Each sending gets kWaitPolls + 1 polls. If the last of them finds no answer, the request is
    // sent again as long as sendCount_ is below kMaxSends; after the last allowed sending the
    // whole chain is given up, including the requests behind this one. Going offline ends it at
    // once.
    if (offline || (++waitCount_ > kWaitPolls && sendCount_ >= kMaxSends)) {
        StopTimer(kTimerWait);
        StopTimer(kTimerSend);
        ReleaseChain();
        host_.SetWaitCursor(false);
        if (!offline || !waitWindow_) host_.EnableDialog(true);
        if (offline && !waitWindow_) StartTimer(kTimerLeave, 1);
        return;
    }
    if (waitCount_ > kWaitPolls) {
        StopTimer(kTimerWait);
        StartTimer(kTimerSend, 100);
    }
}

// ---- service mode ----

void CALCalibrationModel::ServiceStep(bool enter) {
    StopTimer(enter ? kTimerEnter : kTimerLeave);
    if (!enter) StopEntry();
    host_.EnableDialog(false);
    // A leave may come while the entry's wait window is still open; the old one is closed first so
    // that only one is shown.
    if (waitWindow_) host_.CloseWaitWindow();
    host_.ShowWaitWindow(Text(kWaitText));
    waitWindow_ = true;
    if (Online()) device_->StartCalibration(enter);
    if (enter) {
        StartTimer(kTimerEnterPoll, 0);
    } else {
        StopTimer(kTimerWatch);
        StartTimer(kTimerLeavePoll, 0);
    }
}

// Called repeatedly: as long as the device is online and the wanted step is not reached, it pushes
// the sequence on and returns with the timer still running. Once past that, a leave or a lost
// device ends the dialog, and a finished entry opens it for use.
void CALCalibrationModel::ServicePoll(bool enter) {
    const bool online = Online();
    if (online && !device_->IsCalibrationStep(enter)) {
        device_->AdvanceCalibration(enter);
        return;
    }
    StopTimer(enter ? kTimerEnterPoll : kTimerLeavePoll);
    if (waitWindow_) {
        host_.CloseWaitWindow();
        waitWindow_ = false;
    }
    if (!enter || !online) {
        StopTimer(kTimerWatch);
        StopTimer(kTimerDiagram);
        // Only after a completed leave with the device still there; a failed entry or a lost
        // device skips it.
        if (!enter && online) device_->SwitchOff(true);
        // Set before the host is called, so that timers or controls firing while the dialog ends
        // return at once.
        ended_ = true;
        host_.Activate();
        host_.EndDialog(kIdCancel);
        return;
    }
    // Code 32 is handled before the page switch in OnControl, so this clears the results whichever
    // page is open.
    OnControl(32, 0, 0);
    host_.EnableDialog(true);
    StartTimer(kTimerWatch, 100);
    host_.Activate();
}

// The leave is the one service cycle after a close: an entry still under
// way is not polled on (its poll would take the task from 10 back into the
// service mode), and the requests of the pages are dropped.
void CALCalibrationModel::StopEntry() {
    // Set first so that a further OnClose is ignored until the leave has ended the dialog.
    leaving_ = true;
    StopTimer(kTimerEnter);
    StopTimer(kTimerEnterPoll);
    StopTimer(kTimerQueue);
    StopTimer(kTimerSend);
    StopTimer(kTimerWait);
    ReleaseChain();
    host_.SetWaitCursor(false);
}

void CALCalibrationModel::OnClose() {
    // While a chain runs the dialog takes no close (it is disabled); while
    // the service mode is entered it does. A leave under way takes no second.
    if (ended_ || leaving_ || (ChainRunning() && !waitWindow_)) return;
    StopEntry();
    StartTimer(kTimerLeave, 1);
}

// ---- opening, pages, refresh ----

void CALCalibrationModel::OnInitDialog() {
    if (device_ && device_->Partner) device_->Partner->Deactivate();
    RequestPageValues();
    StartTimer(kTimerEnter, 1);
    StartTimer(kTimerDiagram, 500);
}

// Builds up the open page: binds the canvas to the page's diagram window, queues the page's start
// requests and shows the stored values. Runs at opening, on every tab change and once more when a
// page change is refused.
void CALCalibrationModel::RequestPageValues() {
    if (ended_ || !device_) return;
    int width = 0, height = 0;
    if (IPlotWindow* window = host_.DiagramWindow(&width, &height)) {
        canvasWidth_ = width;
        canvasHeight_ = height;
        canvas_.InitForWindow(window, width, height, false, false);
        canvas_.Clear();
    }
    const auto show = [this](std::initializer_list<std::pair<int, int>> pairs) {
        for (const auto& [command, index] : pairs) UpdateDisplay(command, index);
    };
    switch (Page()) {
        case 0:
            QueueRequest();
            show({{kCalModelNumber, 0},
                  {kCalSerialNumber, 0},
                  {kCalCycles, 0},
                  {kCalCycles, 1},
                  {kCalTemperatureScaleA, 0},
                  {kCalTemperature, 0},
                  {kCalVoltageScaleA, 0},
                  {kCalBatteryAD, 0},
                  {kCalClock, 0},
                  {kCalServiceMode, 0}});
            values_.FillModelCombo(true);
            break;
        case 1:
            show({{kCalLiveAD, 1},
                  {kCalStableAD, 1},
                  {kCalCorrection, 0},
                  {kCalCorrection, 1},
                  {kCalHeightAD, 0},
                  {kCalHeightAD, 1},
                  {kCalMotorPosition, 0},
                  {kCalReferenceRawHeight, 0},
                  {kCalPosition8000N, 0}});
            break;
        case 2:
            QueueRequest();
            show({{kCalLiveAD, 1},
                  {kCalStableAD, 1},
                  {kCalMotorPosition, 0},
                  {kCalCalibrationTemperature, 0},
                  {kCalHeightZeroOffset, 0}});
            // The combo is filled before the force, height and raw fields: these belong to the
            // chosen step, and OnControl updates the same three when the choice changes. Page 3
            // keeps the same order.
            values_.FillHeightSteps(true);
            show({{kCalHeightForce, 0},
                  {kCalHeightHeight, 0},
                  {kCalHeightRaw, 0},
                  {kCalSpringRate, 0},
                  {kCalReferenceRawHeight, 0}});
            break;
        case 3:
            QueueRequest();
            show({{kCalLiveAD, 1}, {kCalStableAD, 1}, {kCalMotorPosition, 0}});
            values_.FillPositionCombo(true);
            show({{kCalPositionForce, 0}, {kCalPositionRawHeight, 0}});
            break;
        case 4:
            QueueRequest();
            show({{kCalClearResults, 0}});
            values_.FillForcePointList();
            show({{kCalGain, 0},
                  {kCalLiveAD, 0},
                  {kCalLiveAD, 1},
                  {kCalPeakAD, 0},
                  {kCalPeakAD, 1},
                  {kCalTestRefHeight, -2},
                  {kCalTestRefForce, -2},
                  {kCalTestForceAD, -2},
                  {kCalTestRefHeight, -1},
                  {kCalTestRefForce, -1},
                  {kCalTestForceAD, -1}});
            break;
        case 5:
            QueueRequest();
            values_.FillForcePointList();
            show({{kCalGain, 0},
                  {kCalLiveAD, 0},
                  {kCalLiveAD, 1},
                  {kCalPeakAD, 0},
                  {kCalPeakAD, 1},
                  {kCalTestRefHeight, 0},
                  {kCalTestRefForce, 0},
                  {kCalTestForceAD, 0},
                  {kCalTestRefHeight, 1},
                  {kCalTestRefForce, 1},
                  {kCalTestForceAD, 1},
                  {kCalTestRefHeight, 2},
                  {kCalTestRefForce, 2},
                  {kCalTestForceAD, 2},
                  {kCalTestRefHeight, -1},
                  {kCalTestRefForce, -1},
                  {kCalTestForceAD, -1}});
            break;
        case 6:
            RequestLogbook();
            break;
        default:
            break;
    }
    RedrawDiagram();
    const CCalDeviceData* data = device_ ? device_->CalData() : nullptr;
    // Changing the page also sends the motor to the 8 kN position. If the spring is still loaded,
    // CheckActionAllowed refuses, the old page is selected again and rebuilt; in that second pass
    // Page() equals lastPage_, so the check is skipped and the recursion ends.
    if (Page() != lastPage_ && data && !CheckActionAllowed(cal::Position8kN(*data), true)) {
        host_.SelectPage(lastPage_);
        RequestPageValues();
        return;
    }
    lastPage_ = Page();
}

// Updates the open page from the data block without requesting anything. Live values are refreshed
// on every call, while tables, lists and mostly the diagram follow only when the block's data
// group is the one the page depends on, for example 11 for the height table of page 2.
void CALCalibrationModel::RefreshPageValues() {
    if (ended_ || !device_ || !device_->CalData()) return;
    const auto show = [this](std::initializer_list<std::pair<int, int>> pairs) {
        for (const auto& [command, index] : pairs) UpdateDisplay(command, index);
    };
    const int group = cal::DataGroup(*device_->CalData());
    switch (Page()) {
        case 0:
            show({{kCalTemperature, 0}, {kCalBatteryAD, 0}, {kCalClock, 0}});
            return;
        case 1:
            show({{kCalLiveAD, 1},
                  {kCalStableAD, 1},
                  {kCalMotorPosition, 0},
                  {kCalHeightAD, 0},
                  {kCalHeightAD, 1},
                  {kCalCorrection, 0},
                  {kCalCorrection, 1}});
            break;
        case 2:
            show({{kCalLiveAD, 1}, {kCalStableAD, 1}, {kCalMotorPosition, 0}});
            if (group != 11) return;
            show({{kCalSpringRate, 0}, {kCalReferenceRawHeight, 0}});
            values_.FillHeightSteps(false);
            break;
        case 3:
            show({{kCalLiveAD, 1}, {kCalStableAD, 1}, {kCalMotorPosition, 0}});
            if (group != 15) return;
            values_.FillPositionCombo(false);
            break;
        case 4:
            if (group == 8) {
                show({{kCalLiveAD, 0}, {kCalPeakAD, 0}, {kCalLiveAD, 1}, {kCalPeakAD, 1}});
                return;
            }
            if (group == 9) {
                for (int i = 0; i < 3; ++i) show({{43, i}, {44, i}, {46, i}});
                show({{kCalTestRefHeight, -1}, {kCalTestRefForce, -1}, {kCalTestForceAD, -1}});
            } else if (group == 10) {
                values_.FillForcePointList();
            } else {
                return;
            }
            break;
        case 5:
            show(
                {{kCalLiveAD, 0}, {kCalLiveAD, 1}, {kCalPeakAD, 0}, {kCalPeakAD, 1}, {kCalMotorPosition, 0}});
            if (group != 9) return;
            show({{kCalTestRefHeight, -1}, {kCalTestForceAD, -1}, {kCalTestForce, -1}});
            // With the relay on, every refresh with group 9 records a test point as if button 85
            // had been pressed. That path fills the list and redraws by itself, hence the return.
            if (context_ && context_->Selection().RelayOn) {
                OnControl(85, -1, 0);
                return;
            }
            break;
        case 6:
            if (group == 14) values_.FillLogbook();
            return;
        default:
            return;
    }
    RedrawDiagram();
}

// Draws into the background layer first and presents afterwards, so the window does not show a
// half-drawn diagram. Without plotter resources the area is still cleared and presented, but stays
// empty.
void CALCalibrationModel::RedrawDiagram() {
    if (!canvas_.HasBackground() || !device_ || !device_->CalData()) return;
    canvas_.Clear();
    const CPlotResources* res = display_ ? display_->Plotter().Resources() : nullptr;
    if (res) {
        const CPlotCaptions& captions = display_->Plotter().Captions();
        vexo::ICanvas& dc = canvas_.Background();
        const CCalDeviceData* data = device_->CalData();
        const int w = canvasWidth_, h = canvasHeight_;
        switch (Page()) {
            case 1:
                DrawZeroHeightDiagram(dc, *res, captions, data, 0, 0, w, h);
                break;
            case 2:
                DrawHeightSensorDiagram(dc, *res, captions, data, 0, 0, w, h);
                break;
            case 3:
                DrawPositionDiagram(dc, *res, captions, data, 0, 0, w, h);
                break;
            case 4:
                DrawForceSensorDiagram(dc, *res, captions, data, 0, 0, w, h, ListMark(86));
                break;
            case 5:
                DrawCalibrationTestDiagram(dc, *res, captions, data, 0, 0, w, h, ListMark(86));
                break;
            default:
                break;
        }
    }
    canvas_.RestoreBackground();
    canvas_.Present();
}

// ---- page actions ----

int CALCalibrationModel::ControlInt(int localId) {
    int value = 0;
    ReadDlgItemInt(&view_, CalControlId(Page(), localId), &value);
    return value;
}

double CALCalibrationModel::ControlDouble(int localId) {
    double value = 0;
    ReadDlgItemDouble(&view_, CalControlId(Page(), localId), &value);
    return value;
}

// -1 when the page has no such list, which the charts take as no selected point.
int CALCalibrationModel::ListMark(int localId) {
    IListRows* list = view_.GetList(CalControlId(Page(), localId));
    return list ? list->GetSelectionMark() : -1;
}

// Does more than check: if the move is allowed, it also queues it. True with nothing queued means
// there is no way to go, that is a relative step of 0 or an absolute target equal to the current
// position. Without data it returns false silently.
bool CALCalibrationModel::CheckActionAllowed(int32_t value, bool absolute) {
    const CCalDeviceData* data = device_ ? device_->CalData() : nullptr;
    if (!data) return false;
    const CCalDeviceData& d = *data;
    if ((!absolute && value == 0) || (absolute && value == cal::CurrentMotorPosition(d))) return true;
    // The live height reading must have reached 97.5 % of the target. With a target of 2000 the
    // limit is about 1950: a reading of 1940 shows the message and moves nothing, 1960 lets the
    // motor run.
    if (cal::TargetAD(d) * 0.975 > cal::LiveHeightAD(d)) {
        host_.ShowMessage(kSpringLoadedText);
        return false;
    }
    if (absolute)
        Set(kCalMotorPosition, 0, value, true);
    else
        Set(kCalMotorStep, 0, value, true);
    StartQueue();
    return true;
}

// Takes the first free row; with rows 0 and 1 valid the point goes to row 2. When all rows are
// valid, row 0 is overwritten, and again on every further call. The point is kept in the data
// block only, no request is sent.
void CALCalibrationModel::AddTestPoint() {
    CCalDeviceData* data = device_ ? device_->CalData() : nullptr;
    if (!data) return;
    CCalDeviceData& d = *data;
    CalTestPoint* point = &d.TestTable[0];
    for (CalTestPoint& p : d.TestTable)
        if (p.Valid == 0) {
            point = &p;
            break;
        }
    point->HeightAD = static_cast<uint16_t>(cal::TestHeightAD(d));
    point->ForceAD = static_cast<uint16_t>(cal::TestForceAD(d));
    point->Gain = static_cast<uint16_t>(cal::ForceGain(d));
    point->Valid = 1;
}

// Entry for all controls and for internal calls with a fixed code. Codes that work on any page
// come first, then the page decides, since numbers such as 63, 65, 85 and 87 mean different things
// on different pages. Handlers either break to start the queue or return when nothing is queued or
// the queue was started already.
void CALCalibrationModel::OnControl(int code, int controlId, int kind) {
    if (ended_ || !device_ || !device_->CalData()) return;
    // Takes the page out of the control id: kCalIdBase + 2 * kCalIdStride + 62 gives 62. Ids below
    // the base are shared by all pages and stay as they are.
    if (code == -1) code = controlId < kCalIdBase ? controlId : (controlId - kCalIdBase) % kCalIdStride;
    // Events of kind 2 matter only for list 86, whose marked row is circled in the diagram.
    if (kind == 2 && code != 86) return;
    CCalDeviceData& d = *device_->CalData();
    const int page = Page();
    const auto start = [this] { StartQueue(); };

    switch (code) {
        case kTabControl:
            RequestPageValues();
            return;
        case 32:  // also the reset after the service mode is entered, on any page
            Set(kCalClearResults, 0, 1);
            start();
            return;
        case 86:
            if (page == 4 || page == 5) RedrawDiagram();
            return;
        default:
            break;
    }

    switch (page) {
        case 0:
            switch (code) {
                case 4: {
                    // The pattern of most store actions: first the values, then the store request,
                    // which must stay last so that the device has the new values when it stores
                    // them.
                    const int cycles = ControlInt(3), limit = ControlInt(115);
                    Set(kCalCycles, 0, cycles);
                    Set(kCalCycles, 1, limit);
                    Set(kCalCyclesStore, 0, 1);
                    break;
                }
                case 9: {
                    Set(kCalModelNumber, 0, ModelNumberOf(view_.GetComboSel(CalControlId(0, 8))));
                    ITextControl* edit = view_.GetTextControl(CalControlId(0, 7));
                    SetText(kCalSerialNumber, 0, CalSerialBytes(edit ? edit->GetText() : std::string()));
                    Set(kCalIdentityStore, 0, 1);
                    break;
                }
                case 13:
                    // The entered value goes out in thousandths, cut towards zero, so 23.5 becomes
                    // 23500. It is paired with the raw reading of this moment, which together make
                    // one scale point.
                    Set(kCalTemperatureScaleA, 0, static_cast<int32_t>(ControlDouble(11) * 1000));
                    Set(kCalTemperatureScaleB, 0, cal::TemperatureAD(d));
                    Set(kCalTemperatureStore, 0, 1);
                    break;
                case 17: {
                    // The offset is kept in thousandths and is taken off before scaling: 12.5
                    // entered with an offset of 500 gives 12.0 and is sent as 12000.
                    const double u = ControlDouble(15) - cal::VoltOffset(d) / 1000.0;
                    Set(kCalVoltageScaleA, 0, static_cast<int32_t>(u * 1000));
                    Set(kCalVoltageScaleB, 0, cal::BatteryAD(d));
                    Set(kCalVoltageStore, 0, 1);
                    break;
                }
                case 114: {
                    uint32_t date = 0, time = 0;
                    // Date and time come from one call, so the two requests belong to the same
                    // moment.
                    CCalDeviceData::GetPcDateTime(&date, &time);
                    Set(kCalClock, 0, static_cast<int32_t>(date));
                    Set(kCalClock, 1, static_cast<int32_t>(time));
                    break;
                }
                case 130:
                    Set(kCalServiceMode, 0, ServiceModeGuard());
                    break;
                case 132:
                    // Sent without waiting for an answer, like the card and backup actions below;
                    // the chain goes on at the first poll.
                    Set(kCalFullReset, 0, FullResetGuard(), true);
                    break;
                case 140:
                    Set(kCalFormatCard, 0, 1, true);
                    break;
                case 142:
                    Set(kCalBackup, 0, 1, true);
                    break;
                case 141:
                    Set(kCalRestoreBackup, 0, 1, true);
                    break;
                default:
                    return;
            }
            start();
            return;
        case 1:
            if (code >= 37 && code <= 46) {
                // CheckActionAllowed queues the move and starts the queue itself, so the motor
                // buttons return instead of breaking.
                CheckActionAllowed(kMotorSteps[code - 37], false);
                return;
            }
            switch (code) {
                case 22:
                    Set(kCalCorrection, 0, 0);
                    break;
                case 23:
                    // Sends the opposite of the state last read from the block, so the button
                    // works as a toggle.
                    Set(kCalCorrection, 1, cal::CorrectionActive(d) ? 0 : 1);
                    break;
                case 135:
                    Set(kCalReferenceRawHeight, 0, cal::StableHeightAD(d));
                    Set(kCalHeightCalibrationStore, 0, 1);
                    break;
                case 48:
                    CheckActionAllowed(0, true);
                    return;
                case 49:
                    CheckActionAllowed(cal::MaxMotorPosition(d) / 2, true);
                    return;
                case 50:
                    CheckActionAllowed(cal::Position8kN(d), true);
                    return;
                case 98:
                    // Temperature and motor position are taken from the block at the same moment
                    // and stored together as the 8 kN reference.
                    Set(kCalCalibrationTemperature, 0, cal::TemperatureAD(d));
                    Set(kCalPosition8000N, 0, cal::CurrentMotorPosition(d));
                    Set(kCalHeightCalibrationStore, 0, 1);
                    break;
                default:
                    return;
            }
            start();
            return;
        case 2: {
            const int s = view_.GetComboSel(CalControlId(2, 62));
            switch (code) {
                case 62:
                    if (kind == 1) {
                        UpdateDisplay(kCalHeightForce, 0);
                        UpdateDisplay(kCalHeightHeight, 0);
                        UpdateDisplay(kCalHeightRaw, 0);
                        UpdateDisplay(kCalCalibrationTemperature, 0);
                    }
                    return;
                case 63:
                    // All requests of this case carry the step as index, so without a chosen step
                    // -1 would be sent.
                    if (s < 0) return;  // no height step chosen
                    Set(kCalHeightForce, s, ControlInt(55));
                    // The height sent is the sum of the two entry fields: 100 and 5 give 105.
                    Set(kCalHeightHeight, s, ControlInt(57) + ControlInt(59));
                    Set(kCalHeightRaw, s, cal::StableHeightAD(d));
                    Set(kCalHeightValid, s, 1);
                    Set(kCalHeightStore, s, 1);
                    // Reads the whole table back, so the page shows what the device holds and not
                    // only what was typed.
                    Get(kCalPackageEnd, kCalPackageHeightTable);
                    break;
                case 64:
                    if (s < 0) return;
                    Set(kCalHeightForce, s, 0);
                    Set(kCalHeightHeight, s, 0);
                    // A cleared step gets raw value 4095 and not 0, together with valid 0.
                    Set(kCalHeightRaw, s, 4095);
                    Set(kCalHeightValid, s, 0);
                    Set(kCalHeightStore, s, 1);
                    Get(kCalPackageEnd, kCalPackageHeightTable);
                    break;
                case 65:
                    Set(kCalHeightReset, 0, 1);
                    Get(kCalPackageEnd, kCalPackageHeightTable);
                    break;
                case 108:
                    Set(kCalHeightZeroOffset, 0, ControlInt(107));
                    Set(kCalHeightCalibrationStore, 0, 1);
                    break;
                default:
                    return;
            }
            start();
            return;
        }
        case 3: {
            // Entry 0 is the 8 kN position and has no table row; entry k from 1 up stands for row
            // k - 1 and motor position k * 2000. Entry 3 thus means row 2 and position 6000.
            const int k = view_.GetComboSel(CalControlId(3, 131));
            switch (code) {
                case 131:
                    if (kind != 1) return;
                    UpdateDisplay(kCalPositionForce, 0);
                    UpdateDisplay(kCalPositionPosition, 0);
                    UpdateDisplay(kCalPositionRawHeight, 0);
                    // Choosing an entry also drives the motor there. The fields are updated
                    // before, so they show the chosen row even if the move is refused.
                    if (k == 0) CheckActionAllowed(cal::Position8kN(d), true);
                    if (k >= 1) CheckActionAllowed(k * 2000, true);
                    return;
                case 63:
                    // Entry 0 and no choice have no row to store; k - 1 would be negative.
                    if (k < 1) return;
                    Set(kCalPositionStore, k - 1, ControlInt(55));
                    Get(kCalPackageEnd, kCalPackagePositionTable);
                    break;
                case 64:
                    if (k < 1) return;
                    for (int command : {kCalPositionPosition, kCalPositionForce, kCalPositionValid,
                                        kCalPositionRawHeight, kCalPositionClear})
                        Set(command, k - 1, 0);
                    Get(kCalPackageEnd, kCalPackagePositionTable);
                    break;
                case 65:
                    Set(kCalPositionReset, 0, 1);
                    Get(kCalPackageEnd, kCalPackagePositionTable);
                    Get(kCalHeightZeroOffset, 0);
                    break;
                default:
                    return;
            }
            start();
            return;
        }
        case 4:
        case 5:
            if (code == 34) {
                const int gain = view_.GetComboSel(CalControlId(page, 34));
                // Acts only on a changed selection with a valid entry. The results are cleared
                // along with the new gain, so readings taken with different gains do not mix.
                if (kind != 1 || gain < 0) return;
                Set(kCalGain, 0, gain);
                Set(kCalClearResults, 0, 1);
                start();
                return;
            }
            if (page == 4) {
                switch (code) {
                    case 85:
                        Set(kCalForceAddPoint, 0, 1);
                        break;
                    case 138:
                        Set(kCalForceDeletePoint, 0, ListMark(86));
                        break;
                    case 87:
                        Set(kCalForceClear, 0, 1);
                        break;
                    case 88:
                        Set(kCalForceStore, 0, 1);
                        // Storing leaves the points unchanged, so it skips the reload of the list
                        // and the clearing of results that the other three actions share below.
                        start();
                        return;
                    default:
                        return;
                }
                Get(kCalPackageEnd, kCalPackageForcePoints);
                Set(kCalClearResults, 0, 1);
                start();
                return;
            }
            switch (code) {
                case 85:
                    // Unlike page 4, the test points live in the data block on this side, so list
                    // and diagram are brought up to date here without a request.
                    AddTestPoint();
                    values_.FillTestPointList();
                    RedrawDiagram();
                    return;
                case 87:
                    d.TestTable.fill(CalTestPoint{});
                    values_.FillTestPointList();
                    Set(kCalClearResults, 0, 1);
                    start();
                    RedrawDiagram();
                    return;
                case 111:
                    // Sends the opposite of the current relay state; without a context the relay
                    // counts as off and 1 is sent.
                    Set(kCalRelayState, 1, context_ && context_->Selection().RelayOn ? 0 : 1);
                    start();
                    return;
                default:
                    return;
            }
        case 6:
            if (code == 118) {
                Set(kCalLogbookClear, 0, 1);
            } else if (code == 119) {
                const int m = ListMark(117);
                // The upper limit matches the response flags: WaitStep could not see an answer for
                // a higher index and would end up dropping the chain.
                if (m < 0 || m >= CResponseFlags::kIndexes) return;  // no entry chosen
                Set(kCalLogbookHideEntry, m, 1);
            } else if (code >= 122 && code <= 127) {
                // Six buttons map to events 30 to 35, so code 124 sends 32.
                Set(kCalLogbookEvent, 0, 30 + (code - 122));
            } else {
                return;
            }
            RequestLogbook();
            return;
        default:
            return;
    }
}

}  // namespace zem
