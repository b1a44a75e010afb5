// Task machine of the SLE Carline monitor: connect, the teach request
// ("r"), the parameter request ("t"), then the operation poll, which the
// monitor answers with a curve ("l") or its status ("s").
#include "zem/devices/comm/sle/sle_telegrams.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr const char* kFamily = "SLE";
// States.
enum SleState : int32_t { kConnect = 0, kTeachRequest = 1, kParameterRequest = 2, kOperate = 3 };
constexpr int32_t kIdentifyTimeOuts = 10;
constexpr int32_t kTeachModePromptText = 10153;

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
            case kConnect:
                again = ConnectAsZem(kFamily);
                break;
            case kTeachRequest:
                trace(kTeachRequest);
                if (LastReply == kSleTeachResponse) {
                    Waiting = false;
                    TaskState = kParameterRequest;
                    RelayChanged = true;
                    Identified = true;
                    Operating = false;
                    ++TeachCurveCount;
                    trace(kTeachRequest, "Done");
                } else if (timedOut) {
                    // The flag stays: every further step counts again.
                    RelayChanged = true;
                    if (++NetworkWaitCount >= kIdentifyTimeOuts) {
                        NotFound = true;
                        TaskState = kConnect;
                        Waiting = false;
                    }
                    trace(kTeachRequest, "TimeOut");
                } else if (!Waiting) {
                    AskOnAcceptedLine(kFamily, kSleTeachRequest);
                }
                break;
            case kParameterRequest:
                trace(kParameterRequest);
                if (LastReply == kSleParameters) {
                    Waiting = false;
                    TaskState = kOperate;
                    RecalculateSession();
                    RelayChanged = true;
                    trace(kParameterRequest, "Done");
                } else if (timedOut) {
                    TaskState = kTeachRequest;
                    Waiting = false;
                    trace(kParameterRequest, "TimeOut");
                } else if (!Waiting) {
                    RelayChanged = true;
                    Waiting = true;
                    SendCommand(kSleParameterRequest);
                }
                break;
            case kOperate:
                trace(kOperate);
                if (LastReply == kSleOperationCurve) {
                    trace(kOperate, "OP CURVE COMMING");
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
                    trace(kOperate, "Done");
                    again = true;  // polled again at once
                } else if (LastReply == kSleStatus) {
                    trace(kOperate, "STATUS COMMING");
                    Waiting = false;
                    Operating = true;
                    RelayChanged = true;
                    // A fault of the monitor stops the partner's relay.
                    if (ErrorCode > 0 && sel && sel->RelayOn && Partner) Partner->StartStopRelay(false);
                    trace(kOperate, "Done");
                } else if (timedOut) {
                    Restart(false);
                    TaskState = kTeachRequest;
                    Waiting = false;
                    trace(kOperate, "TimeOut");
                    return 0;
                } else if (!Waiting) {
                    RelayChanged = true;
                    Waiting = true;
                    SendCommand(kSleOperationRequest);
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
