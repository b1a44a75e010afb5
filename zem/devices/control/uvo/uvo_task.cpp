/*
 * Runs the UVO monitor as a state machine in which each step looks at the last reply, a time-out
 * or the poll tick. After identification the machine takes the monitor through main mode, setup
 * and teach mode, and enters the teach-in only when the work mode reply confirms the teach mode it
 * set itself. In teach and measure mode it polls the work mode, and that reply, not a curve count,
 * moves it from teaching to measuring. Waiting guards against asking twice, and RetryCount is
 * shared by several states. The pauses block the caller, so a step can take several hundred
 * milliseconds.
 */
#include "zem/devices/control/uvo/uvo_task.h"

#include "platform/clock.h"
#include "zem/devices/comm/uvo/uvo_telegrams.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

// Identify, work mode, clear-screen and measure limits are tested with "less than" after counting
// up, so a limit of 10 allows nine retries from zero and the tenth time-out gives up. The setup
// limit is tested with "greater than", so 9 allows nine retries there.
constexpr int32_t kIdentifyTimeOuts = 10;
constexpr int32_t kWorkModeRetries = 3;
constexpr int32_t kSetupRetries = 9;
constexpr int32_t kClearTimeOuts = 15;
constexpr int32_t kMeasureTimeOuts = 21;
constexpr int32_t kRelayPauseMs = 2500;  // about how long the partner's relay stays paused

void Pause(uint64_t ms) { vexo::SystemClock().SleepMs(ms); }

}  // namespace

CUvoTask::CUvoTask() : CMonitorTask("UVO") {}

std::unique_ptr<IDeviceTask> MakeUvoTask() { return std::make_unique<CUvoTask>(); }

CUvoTask* UvoTaskOf(CHardware& device) { return dynamic_cast<CUvoTask*>(device.Task()); }

void CUvoTask::ClearMeasurementState(CHardware&) {
    ModeSet = ClearSeen = PartnerRelayPaused = false;
    RetryCount = RelayPauseTicks = 0;
}

// The setup states 20 and 21 are numbered above Identify and so go back as well; a machine still
// in Connect stays there.
void CUvoTask::ResetTask(CHardware& device) {
    if (device.TaskState >= UvoState::Identify) device.TaskState = UvoState::Identify;
}

void CUvoTask::Deactivate(CHardware& device) {
    for (int i = 0; i < 3; ++i) {
        device.SendCommand(kUvoEndTransmission);
        Pause(100);
    }
}

// Blocks for at least 100 ms, 50 after each of the two telegrams.
void CUvoTask::SendOk() {
    CHardware::TraceLine("UVO ++++Send OK+++++!");
    for (int i = 0; i < 2; ++i) {
        device_->SendCommand(kUvoSendOk);
        Pause(50);
    }
    CHardware::TraceLine("UVO ++++Send OK-END+++++!");
}

// Does nothing when the selection has the relay off. The flag then stays false, and since both
// callers of ResumePartnerRelay test it, a relay that was already off is not switched on
// afterwards.
void CUvoTask::PausePartnerRelay() {
    CHardware& d = *device_;
    CSessionContext* context = d.GetContext();
    if (!d.Partner || !context || !context->Selection().RelayOn) return;
    PartnerRelayPaused = true;
    d.Partner->StartStopRelay(false);
    RelayPauseTicks = 0;
}

void CUvoTask::ResumePartnerRelay() {
    CHardware& d = *device_;
    PartnerRelayPaused = false;
    if (d.Partner) d.Partner->StartStopRelay(true);
    RelayPauseTicks = 0;
}

void CUvoTask::CountRelayPause() {
    CHardware& d = *device_;
    if (!PartnerRelayPaused) return;
    ++RelayPauseTicks;
    CSessionContext* context = d.GetContext();
    const int32_t period =
        context && context->PollPeriodMs > 0 ? context->PollPeriodMs : CSessionContext::kDefaultPollPeriodMs;
    // The integer division turns the pause into a number of replies. With a poll period of 500 ms
    // the quotient is 5 and the sixth counted reply resumes the relay; a period above 2500 ms
    // gives 0, so the first one does.
    if (kRelayPauseMs / period < RelayPauseTicks) ResumePartnerRelay();
}

void CUvoTask::AskWorkMode() {
    device_->RelayChanged = true;
    // Keeps the next tick from asking again; a reply or a time-out has to clear it first.
    device_->Waiting = true;
    device_->SendCommand(kUvoGetWorkMode);
}

bool CUvoTask::Step(MonitorStep& step) {
    switch (step.state) {
        case UvoState::Connect:
            return ConnectAsZem();
        case UvoState::Identify:
            return Identify(step);
        case UvoState::ReadWorkMode:
            return ReadWorkMode(step);
        case UvoState::SetMainMode:
            SetMainMode();
            return false;
        case UvoState::ReadSetup:
            ReadSetup(step);
            return false;
        case UvoState::SetTeachMode:
            SetTeachMode();
            return false;
        case UvoState::TeachIn:
            TeachIn(step);
            return false;
        case UvoState::Measure:
            Measure(step);
            return false;
        default:
            return false;
    }
}

bool CUvoTask::Identify(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(UvoState::Identify);
    if (d.LastReply == kUvoDeviceReady) {
        d.Waiting = false;
        d.TaskState = UvoState::ReadWorkMode;
        d.RelayChanged = true;
        d.Identified = true;
        d.Operating = false;
        PartnerRelayPaused = false;
        RelayPauseTicks = 0;
        // Makes ReadWorkMode distrust a teach mode left over from earlier, so the monitor passes
        // through main mode and its setup is read again before the teach-in.
        ModeSet = false;
        KeepFoundPort(false);
        Trace(UvoState::Identify, "Done");
        return true;
    }
    if (step.timedOut) {
        d.RelayChanged = true;
        // Counted from zero, time-outs one to nine send the OK again and stay here; the tenth
        // marks the device as not found and starts over at Connect.
        if (++d.NetworkWaitCount < kIdentifyTimeOuts) {
            d.TimedOut = false;
            d.SendCommand(kUvoSendOk);
            Pause(100);
        } else {
            d.NotFound = true;
            d.TaskState = UvoState::Connect;
        }
        Trace(UvoState::Identify, "TimeOut");
    } else if (!d.Waiting) {
        // Gives the coming teach-in its single retry back.
        TimeoutRetried = false;
        AskOnAcceptedLine(kUvoAskDeviceReady);
    }
    return false;
}

// The work mode: the main mode goes to the setup; the teach mode this
// machine set starts the teach-in; any other mode sets the main mode first.
bool CUvoTask::ReadWorkMode(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(UvoState::ReadWorkMode);
    if (d.LastReply) {
        d.Waiting = false;
        if (d.LastReply == kUvoWorkModeMain) {
            d.TaskState = UvoState::ReadSetup;
        } else {
            // ModeSet separates two meanings of the same reply. On the first pass it is false, so
            // a monitor in teach mode is sent to SetMainMode; after ReadSetup and SetTeachMode the
            // machine returns here with the flag set and goes on to TeachIn.
            if (d.LastReply == kUvoWorkModeTeach && ModeSet) {
                d.Operating = true;
                Pause(100);
                d.SendCommand(kUvoStartTransmission);
                Pause(100);
                d.SendCommand(kUvoStartTransmission);
                d.TaskState = UvoState::TeachIn;
            } else {
                d.TaskState = UvoState::SetMainMode;
            }
            d.RelayChanged = true;
            Trace(UvoState::ReadWorkMode, "Done");
        }
        return true;
    }
    if (step.timedOut) {
        d.TimedOut = false;
        d.Waiting = false;
        // The first two time-outs only clear Waiting, so the next pass asks again. The third sends
        // an OK and falls back to Identify.
        if (++RetryCount < kWorkModeRetries) {
            Trace(UvoState::ReadWorkMode, "Retry");
            return true;
        }
        d.SendCommand(kUvoSendOk);
        // The setup, teach-in and measure states count in the same field, so it must not carry
        // this total along.
        RetryCount = 0;
        d.TaskState = UvoState::Identify;
        Trace(UvoState::ReadWorkMode, "TimeOut");
    } else if (!d.Waiting) {
        AskWorkMode();
    }
    return false;
}

// Awaits no confirmation: the setup reply in ReadSetup is what carries the machine on. Waiting is
// cleared so that ReadSetup sends its request.
void CUvoTask::SetMainMode() {
    CHardware& d = *device_;
    d.RelayChanged = true;
    d.Waiting = false;
    Pause(100);
    d.SendCommand(kUvoSetWorkModeMain);
    d.TaskState = UvoState::ReadSetup;
    Trace(UvoState::SetMainMode, "Done");
}

void CUvoTask::ReadSetup(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(UvoState::ReadSetup);
    // Only the arrival counts here. The number of teach curves was taken from the telegram by
    // UVOPackages::ProcessReceived.
    if (d.LastReply == kUvoSetup) {
        d.Waiting = false;
        Pause(500);
        d.TaskState = UvoState::SetTeachMode;
        d.RelayChanged = true;
        Trace(UvoState::ReadSetup, "Done");
    } else if (step.timedOut) {
        d.TimedOut = false;
        d.Waiting = false;  // asked again
        if (++RetryCount > kSetupRetries) {
            d.TaskState = UvoState::Identify;
            RetryCount = 0;
        }
        Trace(UvoState::ReadSetup, "TimeOut");
    } else if (!d.Waiting) {
        d.RelayChanged = true;
        d.Waiting = true;
        d.SendCommand(kUvoGetSetup);
        Pause(300);
    }
}

// Sends the mode three times and then returns to ReadWorkMode, where the monitor must report teach
// mode before the teach-in begins. ReadSetup left Waiting cleared, so the mode is asked for
// afresh.
void CUvoTask::SetTeachMode() {
    CHardware& d = *device_;
    RelayPauseTicks = 0;
    for (int i = 0; i < 3; ++i) {
        Pause(100);
        d.SendCommand(kUvoSetWorkModeTeach);
    }
    d.RelayChanged = true;
    d.TaskState = UvoState::ReadWorkMode;
    ModeSet = true;
    Trace(UvoState::SetTeachMode, "Done");
}

void CUvoTask::TeachIn(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(UvoState::TeachIn);
    if (step.tick && !d.Waiting && !d.LastReply) {
        AskWorkMode();
    } else if (d.LastReply) {
        d.WaitTicks = 0;
        // Set before the reply is handled because TakeTeachReply clears it again for work mode
        // replies, which lets the next tick poll. After a curve or clear-screen it stays set, and
        // the machine waits for the next telegram or a time-out.
        d.Waiting = true;
        TimeoutRetried = false;
        if (!TakeTeachReply(d.LastReply)) return;
        d.RelayChanged = true;
        d.SendCommand(kUvoStartTransmission);
    } else if (step.timedOut) {
        TeachTimeOut();
    }
}

bool CUvoTask::TakeTeachReply(int32_t reply) {
    CHardware& d = *device_;
    switch (reply) {
        case kUvoClearScreen:
            // The first clear-screen changes how TeachTimeOut behaves; each later one starts its
            // count of waits again.
            if (!ClearSeen)
                ClearSeen = true;
            else
                RetryCount = 0;
            SendOk();
            Trace(UvoState::TeachIn, "Clear!");
            return true;
        case kUvoLimits:
            SendOk();
            return true;
        case kUvoReferenceCurve0:
        case kUvoReferenceCurve1:
        case kUvoReferenceCurve1WithAck:
            SendOk();
            // The count is tested before this curve is added. With TeachCurvesRequired at 3 the
            // test holds at counts 0 and 3, so the first and the fourth curve pause the relay
            // unless it is still paused.
            if (!PartnerRelayPaused && (d.TeachCurveCount == 0 || d.TeachCurveCount == TeachCurvesRequired))
                PausePartnerRelay();
            ++d.TeachCurveCount;
            if (RestartWhenPartnerLags()) return false;
            Trace(UvoState::TeachIn, "Teach Curve");
            return true;
        case kUvoReferenceCurveAverage:
        case kUvoReferenceCurveEnvelope:
            SendOk();
            if (!PartnerRelayPaused) PausePartnerRelay();
            Trace(UvoState::TeachIn, "Huell/Avr-Curve");
            return true;
        case kUvoWorkModeMain:
        case kUvoWorkModeSetup:
            d.Waiting = false;
            Trace(UvoState::TeachIn, "wrong mode!");
            d.Restart(false);
            return false;
        // This reply ends the teach-in. The relay is resumed at once instead of waiting for
        // CountRelayPause.
        case kUvoWorkModeMeasure:
            d.Waiting = false;
            d.StateChanged = true;
            d.RecalculateSession();
            Trace(UvoState::TeachIn, "Done!");
            d.TaskState = UvoState::Measure;
            if (PartnerRelayPaused) ResumePartnerRelay();
            return true;
        // Still teaching: the reply counts towards the relay pause, and clearing Waiting lets the
        // next tick ask again.
        case kUvoWorkModeTeach:
            CountRelayPause();
            d.Waiting = false;
            Trace(UvoState::TeachIn, "not Done!");
            return true;
        default:
            return true;
    }
}

// After a clear-screen the time-outs are waited out with an OK each, up to
// the limit; before one, a time-out is retried once.
void CUvoTask::TeachTimeOut() {
    CHardware& d = *device_;
    d.Waiting = false;
    Trace(UvoState::TeachIn, "Time out");
    if (ClearSeen) {
        // From a count of zero, fourteen time-outs are answered with an OK and the fifteenth
        // restarts the machine.
        if (++RetryCount < kClearTimeOuts) {
            SendOk();
            Trace(UvoState::TeachIn, "wait");
            return;
        }
    } else if (!TimeoutRetried) {
        SendOk();
        Pause(100);
        d.SendCommand(kUvoStartTransmission);
        TimeoutRetried = true;
        d.TimedOut = false;
        return;
    }
    d.Restart(false);
    // Set after Restart, so the machine ends in Identify whatever state Restart left behind.
    d.TaskState = UvoState::Identify;
}

void CUvoTask::Measure(const MonitorStep& step) {
    CHardware& d = *device_;
    Trace(UvoState::Measure);
    if (step.tick && !d.Waiting && !d.LastReply) {
        AskWorkMode();
    } else if (d.LastReply) {
        d.WaitTicks = 0;
        d.Waiting = true;
        d.StateChanged = true;
        if (!TakeMeasureReply(d.LastReply)) return;
        CSessionContext* context = d.GetContext();
        // The first accepted reply closes the teach-in: with 3 curves required and 2 counted the
        // machine restarts, with 3 the teach result is taken. Once measuring, this device starts
        // the station itself only if it has no partner or the partner's state is below 1.
        if (!d.Measuring) {
            if (d.TeachCurveCount < TeachCurvesRequired) {
                d.Restart(false);
                return;
            }
            TakeTeachResult();
        } else if ((!d.Partner || d.Partner->TaskState < 1) && context && !context->Selection().Measuring) {
            StartStationMeasuring(false);
        }
        d.SendCommand(kUvoStartTransmission);
    } else if (step.timedOut) {
        d.Waiting = false;
        // From a count of zero, twenty time-outs request the transmission again; the twenty-first
        // restarts the machine.
        if (++RetryCount < kMeasureTimeOuts) {
            Trace(UvoState::Measure, "wait");
            d.SendCommand(kUvoStartTransmission);
        } else {
            d.TaskState = UvoState::Identify;
            Trace(UvoState::Measure, "Time out");
            d.Restart(false);
        }
    }
}

bool CUvoTask::TakeMeasureReply(int32_t reply) {
    CHardware& d = *device_;
    CSessionContext* context = d.GetContext();
    switch (reply) {
        case kUvoOperationDataGood:
        case kUvoOperationDataBad:
            // While the station measures, a curve updates the calculations. Before that, the two
            // monitors are still being matched, so the curve is checked against the partner's
            // progress instead.
            if (context && context->Selection().Measuring) {
                if (CCalculations* calculations = d.GetCalculations())
                    calculations->Update(false, false, false);
                d.DataChanged = true;
            } else if (RestartWhenPartnerLags()) {
                return false;
            }
            Trace(UvoState::Measure, "Curve");
            // A bad curve gets the OK here and then the transmission start from Measure; a good
            // one gets only the latter.
            if (reply == kUvoOperationDataBad) {
                Trace(UvoState::Measure, "Curve Bad");
                SendOk();
            }
            return true;
        case kUvoClearScreen:
            Trace(UvoState::Measure, "Clear - check mode!");
            SendOk();
            return true;
        case kUvoWorkModeMain:
        case kUvoWorkModeSetup:
            Trace(UvoState::Measure, "wrong mode!");
            // Identified again from the start.
            d.Waiting = false;
            d.TaskState = UvoState::Identify;
            return false;
        case kUvoWorkModeMeasure:
            CountRelayPause();
            return true;
        case kUvoWorkModeTeach:
            Trace(UvoState::Measure, "switch to teach!");
            d.Restart(false);
            return false;
        default:
            return true;
    }
}

}  // namespace zem
