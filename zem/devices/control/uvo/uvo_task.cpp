// Task machine of the UVO monitor: connect, identify, read the work mode,
// bring the monitor to its main mode and read its setup, set teach mode,
// take the reference curves of the teach-in while the partner's relay is
// paused, then follow the production curves. Every telegram the monitor
// sends in teach and measure mode is acknowledged.
#include "platform/clock.h"
#include "zem/devices/comm/uvo/uvo_telegrams.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr const char* kFamily = "UVO";
// States.
enum UvoState : int32_t {
    kConnect = 0,
    kIdentify = 1,
    kReadWorkMode = 2,
    kSetTeachMode = 3,
    kTeachIn = 4,
    kMeasure = 5,
    kReadSetup = 20,
    kSetMainMode = 21,
};
constexpr int32_t kIdentifyTimeOuts = 10;
constexpr int32_t kWorkModeRetries = 3;
constexpr int32_t kSetupRetries = 9;
constexpr int32_t kClearTimeOuts = 15;
constexpr int32_t kMeasureTimeOuts = 21;
constexpr int32_t kRelayPauseMs = 2500;  // about how long the partner's relay stays paused

void Pause(uint64_t ms) { vexo::SystemClock().SleepMs(ms); }

}  // namespace

void CHardware::SendOk() {
    if (DeviceType != kDeviceUvo) return;
    TraceLine("UVO ++++Send OK+++++!");
    for (int i = 0; i < 2; ++i) {
        SendCommand(kUvoSendOk);
        Pause(50);
    }
    TraceLine("UVO ++++Send OK-END+++++!");
}

void CHardware::PausePartnerRelay() {
    if (!Partner || !Context || !Context->Selection().RelayOn) return;
    PartnerRelayPaused = true;
    Partner->StartStopRelay(false);
    RelayPauseTicks = 0;
}

void CHardware::ResumePartnerRelay() {
    PartnerRelayPaused = false;
    if (Partner) Partner->StartStopRelay(true);
    RelayPauseTicks = 0;
}

void CHardware::CountRelayPause() {
    if (!PartnerRelayPaused) return;
    ++RelayPauseTicks;
    const int32_t period =
        Context && Context->PollPeriodMs > 0 ? Context->PollPeriodMs : CSessionContext::kDefaultPollPeriodMs;
    if (kRelayPauseMs / period < RelayPauseTicks) ResumePartnerRelay();
}

int CHardware::RunUVOTask(int tick, int received) {
    BeginTaskStep(received);
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    auto trace = [&](int32_t state, const char* word = nullptr) { FamilyTrace(kFamily, state, word); };
    auto askWorkMode = [&] {
        RelayChanged = true;
        Waiting = true;
        SendCommand(kUvoGetWorkMode);
    };
    bool again = true;
    bool first = true;
    while (again) {
        again = false;
        if (!first) LastReply = 0;  // a reply is consumed by one state
        first = false;
        const bool timedOut = TimedOut && Waiting && !LastReply;
        const bool stationMeasuring = sel && sel->Measuring;
        switch (TaskState) {
            case kConnect:
                again = ConnectAsZem(kFamily);
                break;
            case kIdentify:
                trace(kIdentify);
                if (LastReply == kUvoDeviceReady) {
                    Waiting = false;
                    TaskState = kReadWorkMode;
                    RelayChanged = true;
                    Identified = true;
                    Operating = false;
                    PartnerRelayPaused = false;
                    RelayPauseTicks = 0;
                    ModeSet = false;
                    if (NotFound) {
                        // The row holds the port the search found.
                        if (deviceRow_) deviceRow_->Save(false, true);
                        NotFound = false;
                    }
                    trace(kIdentify, "Done");
                    again = true;
                } else if (timedOut) {
                    RelayChanged = true;
                    if (++NetworkWaitCount < kIdentifyTimeOuts) {
                        TimedOut = false;
                        SendCommand(kUvoSendOk);
                        Pause(100);
                    } else {
                        NotFound = true;
                        TaskState = kConnect;
                    }
                    trace(kIdentify, "TimeOut");
                } else if (!Waiting) {
                    TimeoutRetried = false;
                    AskOnAcceptedLine(kFamily, kUvoAskDeviceReady);
                }
                break;
            case kReadWorkMode:
                trace(kReadWorkMode);
                if (LastReply) {
                    Waiting = false;
                    if (LastReply == kUvoWorkModeMain) {
                        TaskState = kReadSetup;
                    } else {
                        if (LastReply == kUvoWorkModeTeach && ModeSet) {
                            Operating = true;
                            Pause(100);
                            SendCommand(kUvoStartTransmission);
                            Pause(100);
                            SendCommand(kUvoStartTransmission);
                            TaskState = kTeachIn;
                        } else {
                            TaskState = kSetMainMode;
                        }
                        RelayChanged = true;
                        trace(kReadWorkMode, "Done");
                    }
                    again = true;
                } else if (timedOut) {
                    TimedOut = false;
                    Waiting = false;
                    if (++UvoRetryCount < kWorkModeRetries) {
                        trace(kReadWorkMode, "Retry");
                        again = true;
                    } else {
                        SendCommand(kUvoSendOk);
                        UvoRetryCount = 0;
                        TaskState = kIdentify;
                        trace(kReadWorkMode, "TimeOut");
                    }
                } else if (!Waiting) {
                    askWorkMode();
                }
                break;
            case kSetMainMode:
                RelayChanged = true;
                Waiting = false;
                Pause(100);
                SendCommand(kUvoSetWorkModeMain);
                TaskState = kReadSetup;
                trace(kSetMainMode, "Done");
                break;
            case kReadSetup:
                trace(kReadSetup);
                if (LastReply == kUvoSetup) {
                    Waiting = false;
                    Pause(500);
                    TaskState = kSetTeachMode;
                    RelayChanged = true;
                    trace(kReadSetup, "Done");
                } else if (timedOut) {
                    TimedOut = false;
                    Waiting = false;  // asked again
                    if (++UvoRetryCount > kSetupRetries) {
                        TaskState = kIdentify;
                        UvoRetryCount = 0;
                    }
                    trace(kReadSetup, "TimeOut");
                } else if (!Waiting) {
                    RelayChanged = true;
                    Waiting = true;
                    SendCommand(kUvoGetSetup);
                    Pause(300);
                }
                break;
            case kSetTeachMode:
                RelayPauseTicks = 0;
                for (int i = 0; i < 3; ++i) {
                    Pause(100);
                    SendCommand(kUvoSetWorkModeTeach);
                }
                RelayChanged = true;
                TaskState = kReadWorkMode;
                ModeSet = true;
                trace(kSetTeachMode, "Done");
                break;
            case kTeachIn: {
                trace(kTeachIn);
                if (tick && !Waiting && !LastReply) {
                    askWorkMode();
                } else if (LastReply) {
                    WaitTicks = 0;
                    Waiting = true;
                    TimeoutRetried = false;
                    switch (LastReply) {
                        case kUvoClearScreen:
                            if (!ClearSeen) {
                                ClearSeen = true;
                            } else {
                                ClearRepeated = true;
                                UvoRetryCount = 0;
                            }
                            SendOk();
                            trace(kTeachIn, "Clear!");
                            break;
                        case kUvoLimits:
                            SendOk();
                            break;
                        case kUvoReferenceCurve0:
                        case kUvoReferenceCurve1:
                        case kUvoReferenceCurve1WithAck:
                            SendOk();
                            if (!PartnerRelayPaused &&
                                (TeachCurveCount == 0 || TeachCurveCount == TeachCurvesRequired))
                                PausePartnerRelay();
                            ++TeachCurveCount;
                            if (RestartWhenPartnerLags()) return 0;
                            trace(kTeachIn, "Teach Curve");
                            break;
                        case kUvoReferenceCurveAverage:
                        case kUvoReferenceCurveEnvelope:
                            SendOk();
                            if (!PartnerRelayPaused) PausePartnerRelay();
                            trace(kTeachIn, "Huell/Avr-Curve");
                            break;
                        case kUvoWorkModeMain:
                        case kUvoWorkModeSetup:
                            Waiting = false;
                            trace(kTeachIn, "wrong mode!");
                            Restart(false);
                            return 0;
                        case kUvoWorkModeMeasure:
                            Waiting = false;
                            StateChanged = true;
                            RecalculateSession();
                            trace(kTeachIn, "Done!");
                            TaskState = kMeasure;
                            if (PartnerRelayPaused) ResumePartnerRelay();
                            break;
                        case kUvoWorkModeTeach:
                            CountRelayPause();
                            Waiting = false;
                            trace(kTeachIn, "not Done!");
                            break;
                        default:
                            break;
                    }
                    RelayChanged = true;
                    SendCommand(kUvoStartTransmission);
                } else if (timedOut) {
                    Waiting = false;
                    trace(kTeachIn, "Time out");
                    if (ClearSeen) {
                        if (++UvoRetryCount < kClearTimeOuts) {
                            SendOk();
                            trace(kTeachIn, "wait");
                        } else {
                            Restart(false);
                            TaskState = kIdentify;
                            return 0;
                        }
                    } else if (TimeoutRetried) {
                        Restart(false);
                        TaskState = kIdentify;
                        return 0;
                    } else {
                        SendOk();
                        Pause(100);
                        SendCommand(kUvoStartTransmission);
                        TimeoutRetried = true;
                        TimedOut = false;
                    }
                }
                break;
            }
            case kMeasure: {
                trace(kMeasure);
                if (tick && !Waiting && !LastReply) {
                    askWorkMode();
                } else if (LastReply) {
                    WaitTicks = 0;
                    Waiting = true;
                    StateChanged = true;
                    switch (LastReply) {
                        case kUvoOperationDataGood:
                        case kUvoOperationDataBad:
                            if (stationMeasuring) {
                                if (calculations_) calculations_->Update(false, false, false);
                                DataChanged = true;
                            } else if (RestartWhenPartnerLags()) {
                                return 0;
                            }
                            trace(kMeasure, "Curve");
                            if (LastReply == kUvoOperationDataBad) {
                                trace(kMeasure, "Curve Bad");
                                SendOk();
                            }
                            break;
                        case kUvoClearScreen:
                            trace(kMeasure, "Clear - check mode!");
                            SendOk();
                            break;
                        case kUvoWorkModeMain:
                        case kUvoWorkModeSetup:
                            trace(kMeasure, "wrong mode!");
                            // Identified again from the start.
                            Waiting = false;
                            TaskState = kIdentify;
                            return 0;
                        case kUvoWorkModeMeasure:
                            CountRelayPause();
                            break;
                        case kUvoWorkModeTeach:
                            trace(kMeasure, "switch to teach!");
                            Restart(false);
                            return 0;
                        default:
                            break;
                    }
                    if (!Measuring) {
                        if (TeachCurveCount < TeachCurvesRequired) {
                            Restart(false);
                            return 0;
                        }
                        if (ResultReceived) {
                            Measuring = 1;
                            if (calculations_) calculations_->Update(true, false, false);
                            SessionChanged = true;
                        }
                    } else if ((!Partner || Partner->TaskState < 1) && sel && !sel->Measuring) {
                        StartStationMeasuring(false);
                    }
                    SendCommand(kUvoStartTransmission);
                } else if (timedOut) {
                    Waiting = false;
                    if (++UvoRetryCount < kMeasureTimeOuts) {
                        trace(kMeasure, "wait");
                        SendCommand(kUvoStartTransmission);
                    } else {
                        TaskState = kIdentify;
                        trace(kMeasure, "Time out");
                        Restart(false);
                        return 0;
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    return 0;
}

}  // namespace zem
