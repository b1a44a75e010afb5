// Task machine of the SLE Carline monitor: connect, the teach request
// ("r"), the parameter request ("t"), then the operation poll, which the
// monitor answers with a curve ("l") or its status ("s").
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr const char* kFamily = "SLE";
constexpr int32_t kIdentifyTimeOuts = 10;
constexpr int32_t kTeachModePromptText = 10153;

// Requests and replies.
constexpr int32_t kTeachRequest = 2, kPollRequest = 3, kParameterRequest = 4;
constexpr int32_t kCurve = 'l', kTeach = 'r', kStatus = 's', kParameters = 't';

}  // namespace

int CHardware::RunSLETask(int, int received) {
    BeginTaskStep(received);
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    auto trace = [&](int32_t state, const char* word = nullptr) { FamilyTrace(kFamily, state, word); };
    bool again = true;
    bool first = true;
    while (again) {
        again = false;
        if (!first) LastReply = 0;  // a reply is consumed by one state
        first = false;
        const bool timedOut = TimedOut && Waiting && !LastReply;
        switch (TaskState) {
            case 0:
                again = ConnectAsZem(kFamily);
                break;
            case 1:
                trace(1);
                if (LastReply == kTeach) {
                    Waiting = false;
                    TaskState = 2;
                    RelayChanged = true;
                    Identified = true;
                    Operating = false;
                    ++TeachCurveCount;
                    trace(1, "Done");
                } else if (timedOut) {
                    // The flag stays: every further step counts again.
                    RelayChanged = true;
                    if (++NetworkWaitCount >= kIdentifyTimeOuts) {
                        NotFound = true;
                        TaskState = 0;
                        Waiting = false;
                    }
                    trace(1, "TimeOut");
                } else if (!Waiting) {
                    AskOnAcceptedLine(kFamily, kTeachRequest);
                }
                break;
            case 2:
                trace(2);
                if (LastReply == kParameters) {
                    Waiting = false;
                    TaskState = 3;
                    RecalculateSession();
                    RelayChanged = true;
                    trace(2, "Done");
                } else if (timedOut) {
                    TaskState = 1;
                    Waiting = false;
                    trace(2, "TimeOut");
                } else if (!Waiting) {
                    RelayChanged = true;
                    Waiting = true;
                    SendCommand(kParameterRequest);
                }
                break;
            case 3:
                trace(3);
                if (LastReply == kCurve) {
                    trace(3, "OP CURVE COMMING");
                    Waiting = false;
                    DataChanged = true;
                    Operating = true;
                    if (Measuring) {
                        if (calculations_) calculations_->Update(false, false, false);
                    } else if (ResultReceived) {
                        Measuring = 1;
                        if (calculations_) calculations_->Update(true, false, false);
                        SessionChanged = true;
                    } else if (!Partner || Partner->TaskState < 0 || Partner->Measuring) {
                        StartStationMeasuring(false);
                    }
                    if (RestartWhenPartnerLags()) return 0;
                    RelayChanged = true;
                    trace(3, "Done");
                    again = true;  // polled again at once
                } else if (LastReply == kStatus) {
                    trace(3, "STATUS COMMING");
                    Waiting = false;
                    Operating = true;
                    RelayChanged = true;
                    // A fault of the monitor stops the partner's relay.
                    if (ErrorCode > 0 && sel && sel->RelayOn && Partner) Partner->StartStopRelay(false);
                    trace(3, "Done");
                } else if (timedOut) {
                    Restart(false);
                    TaskState = 1;
                    Waiting = false;
                    trace(3, "TimeOut");
                    return 0;
                } else if (!Waiting) {
                    RelayChanged = true;
                    Waiting = true;
                    SendCommand(kPollRequest);
                    if (!PromptShown) {
                        if (View) View->ShowMessage(kTeachModePromptText);
                        PromptShown = true;
                    }
                }
                break;
            default:
                break;
        }
    }
    return 0;
}

}  // namespace zem
