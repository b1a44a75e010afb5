// Task machine of the UVO monitor: connect, identify, read the work mode,
// bring the monitor to its main mode and read its setup, set teach mode,
// take the reference curves of the teach-in while the partner's relay is
// paused, then follow the production curves. Every telegram the monitor
// sends in teach and measure mode is acknowledged.
#include "platform/clock.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr const char* kFamily = "UVO";
constexpr int32_t kReadSetup = 20, kSetMainMode = 21, kSetTeachMode = 3, kTeachIn = 4, kMeasure = 5;
constexpr int32_t kIdentifyTimeOuts = 10;
constexpr int32_t kWorkModeRetries = 3;
constexpr int32_t kSetupRetries = 9;
constexpr int32_t kClearTimeOuts = 15;
constexpr int32_t kMeasureTimeOuts = 21;
constexpr int32_t kRelayPauseMs = 2500;  // about how long the partner's relay stays paused

// Commands.
constexpr int32_t kAskDeviceReady = 148, kStartTransmission = 212, kGetSetup = 228;
constexpr int32_t kSetTeach = 233, kSetMain = 234, kGetWorkMode = 238, kSendOk = 239;
// Replies.
constexpr int32_t kSetup = 80, kGood = 181, kBad = 182, kClearScreen = 192, kLimits = 193;
constexpr int32_t kReference0 = 195, kReferenceAverage = 196, kReference1 = 197, kReference1Ack = 198;
constexpr int32_t kEnvelope = 201, kDeviceReady = 216;
constexpr int32_t kModeMain = 218, kModeMeasure = 219, kModeSetup = 220, kModeTeach = 221;

void Pause(uint64_t ms) { vexo::SystemClock().SleepMs(ms); }

}  // namespace

void CHardware::SendOk() {
    if (DeviceType != kDeviceUvo) return;
    TraceLine("UVO ++++Send OK+++++!");
    for (int i = 0; i < 2; ++i) {
        SendCommand(kSendOk);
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
        SendCommand(kGetWorkMode);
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
            case 0:
                again = ConnectAsZem(kFamily);
                break;
            case 1:
                trace(1);
                if (LastReply == kDeviceReady) {
                    Waiting = false;
                    TaskState = 2;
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
                    trace(1, "Done");
                    again = true;
                } else if (timedOut) {
                    RelayChanged = true;
                    if (++NetworkWaitCount < kIdentifyTimeOuts) {
                        TimedOut = false;
                        SendCommand(kSendOk);
                        Pause(100);
                    } else {
                        NotFound = true;
                        TaskState = 0;
                    }
                    trace(1, "TimeOut");
                } else if (!Waiting) {
                    TimeoutRetried = false;
                    AskOnAcceptedLine(kFamily, kAskDeviceReady);
                }
                break;
            case 2:
                trace(2);
                if (LastReply) {
                    Waiting = false;
                    if (LastReply == kModeMain) {
                        TaskState = kReadSetup;
                    } else {
                        if (LastReply == kModeTeach && ModeSet) {
                            Operating = true;
                            Pause(100);
                            SendCommand(kStartTransmission);
                            Pause(100);
                            SendCommand(kStartTransmission);
                            TaskState = kTeachIn;
                        } else {
                            TaskState = kSetMainMode;
                        }
                        RelayChanged = true;
                        trace(2, "Done");
                    }
                    again = true;
                } else if (timedOut) {
                    TimedOut = false;
                    Waiting = false;
                    if (++UvoRetryCount < kWorkModeRetries) {
                        trace(2, "Retry");
                        again = true;
                    } else {
                        SendCommand(kSendOk);
                        UvoRetryCount = 0;
                        TaskState = 1;
                        trace(2, "TimeOut");
                    }
                } else if (!Waiting) {
                    askWorkMode();
                }
                break;
            case kSetMainMode:
                RelayChanged = true;
                Waiting = false;
                Pause(100);
                SendCommand(kSetMain);
                TaskState = kReadSetup;
                trace(kSetMainMode, "Done");
                break;
            case kReadSetup:
                trace(kReadSetup);
                if (LastReply == kSetup) {
                    Waiting = false;
                    Pause(500);
                    TaskState = kSetTeachMode;
                    RelayChanged = true;
                    trace(kReadSetup, "Done");
                } else if (timedOut) {
                    TimedOut = false;
                    Waiting = false;  // asked again
                    if (++UvoRetryCount > kSetupRetries) {
                        TaskState = 1;
                        UvoRetryCount = 0;
                    }
                    trace(kReadSetup, "TimeOut");
                } else if (!Waiting) {
                    RelayChanged = true;
                    Waiting = true;
                    SendCommand(kGetSetup);
                    Pause(300);
                }
                break;
            case kSetTeachMode:
                RelayPauseTicks = 0;
                for (int i = 0; i < 3; ++i) {
                    Pause(100);
                    SendCommand(kSetTeach);
                }
                RelayChanged = true;
                TaskState = 2;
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
                        case kClearScreen:
                            if (!ClearSeen) {
                                ClearSeen = true;
                            } else {
                                ClearRepeated = true;
                                UvoRetryCount = 0;
                            }
                            SendOk();
                            trace(kTeachIn, "Clear!");
                            break;
                        case kLimits:
                            SendOk();
                            break;
                        case kReference0:
                        case kReference1:
                        case kReference1Ack:
                            SendOk();
                            if (!PartnerRelayPaused &&
                                (TeachCurveCount == 0 || TeachCurveCount == TeachCurvesRequired))
                                PausePartnerRelay();
                            ++TeachCurveCount;
                            if (RestartWhenPartnerLags()) return 0;
                            trace(kTeachIn, "Teach Curve");
                            break;
                        case kReferenceAverage:
                        case kEnvelope:
                            SendOk();
                            if (!PartnerRelayPaused) PausePartnerRelay();
                            trace(kTeachIn, "Huell/Avr-Curve");
                            break;
                        case kModeMain:
                        case kModeSetup:
                            Waiting = false;
                            trace(kTeachIn, "wrong mode!");
                            Restart(false);
                            return 0;
                        case kModeMeasure:
                            Waiting = false;
                            StateChanged = true;
                            RecalculateSession();
                            trace(kTeachIn, "Done!");
                            TaskState = kMeasure;
                            if (PartnerRelayPaused) ResumePartnerRelay();
                            break;
                        case kModeTeach:
                            CountRelayPause();
                            Waiting = false;
                            trace(kTeachIn, "not Done!");
                            break;
                        default:
                            break;
                    }
                    RelayChanged = true;
                    SendCommand(kStartTransmission);
                } else if (timedOut) {
                    Waiting = false;
                    trace(kTeachIn, "Time out");
                    if (ClearSeen) {
                        if (++UvoRetryCount < kClearTimeOuts) {
                            SendOk();
                            trace(kTeachIn, "wait");
                        } else {
                            Restart(false);
                            TaskState = 1;
                            return 0;
                        }
                    } else if (TimeoutRetried) {
                        Restart(false);
                        TaskState = 1;
                        return 0;
                    } else {
                        SendOk();
                        Pause(100);
                        SendCommand(kStartTransmission);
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
                        case kGood:
                        case kBad:
                            if (stationMeasuring) {
                                if (calculations_) calculations_->Update(false, false, false);
                                DataChanged = true;
                            } else if (RestartWhenPartnerLags()) {
                                return 0;
                            }
                            trace(kMeasure, "Curve");
                            if (LastReply == kBad) {
                                trace(kMeasure, "Curve Bad");
                                SendOk();
                            }
                            break;
                        case kClearScreen:
                            trace(kMeasure, "Clear - check mode!");
                            SendOk();
                            break;
                        case kModeMain:
                        case kModeSetup:
                            trace(kMeasure, "wrong mode!");
                            // Identified again from the start.
                            Waiting = false;
                            TaskState = 1;
                            return 0;
                        case kModeMeasure:
                            CountRelayPause();
                            break;
                        case kModeTeach:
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
                    SendCommand(kStartTransmission);
                } else if (timedOut) {
                    Waiting = false;
                    if (++UvoRetryCount < kMeasureTimeOuts) {
                        trace(kMeasure, "wait");
                        SendCommand(kStartTransmission);
                    } else {
                        TaskState = 1;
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
