// Task machine of the ZEM family: connect, identify by the firmware,
// read the "O" and "K" configuration, ask the status and operate; the
// firmware-update hold and the calibration states that the calibration
// dialog enters and leaves.
#include <cstdio>

#include "platform/clock.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {
constexpr uint64_t kResetPauseMs = 100;
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kServiceCycles = 2000;
}  // namespace

TaskPass CHardware::ZEMPass(TaskStep& step) {
    CDeviceLink* link = link_.get();
    bool again = false;
    const bool timedOut = TimedOut && Waiting && !LastReply;
    switch (TaskState) {
        case 0: {
            if (!link) break;
            // A ZEM line is accepted as soon as it is opened.
            if (StepConnect("ZEM Task:1 ReDo - Comport Bussy")) {
                link->InitNetwork();
                TaskState = 1;
                NetworkWaitCount = 0;
                Waiting = false;
                StateChanged = true;
                return TaskPass::Again;
            }
            Waiting = false;
            StateChanged = true;
            break;
        }
        case 1: {
            if (LastReply == 86) {
                Waiting = false;
                if (TakeFirmwareIdentity(201)) TraceLine("ZEM Task:1 Done");
                break;
            }
            if (timedOut) {
                TimedOut = false;
                if (++NetworkWaitCount >= 2) {
                    NotFound = true;
                    TaskState = 0;
                }
                Waiting = false;
                TraceLine("ZEM Task:1 TimeOut");
                break;
            }
            if (Waiting) break;
            if (link && link->Accepted()) {
                ClearMeasurementState();
                link->ResetLine();
                StateChanged = true;
                Waiting = true;
                SendCommand(86);
            } else {
                TraceLine("ZEM Task:1 WAIT FOR NETWORK ACEPTING");
                StateChanged = true;
                if (++NetworkWaitCount > 5) TaskState = 0;
            }
            break;
        }
        case 201:
        case 202: {
            const bool first = TaskState == 201;
            const int32_t reply = first ? 79 : 75;
            if (LastReply == reply) {
                Waiting = false;
                TaskState = first ? 202 : 2;
                TraceLine(first ? "ZEM Task:201 Done" : "ZEM Task:202 Done");
            } else if (timedOut) {
                TimedOut = false;
                Waiting = false;
                if (++NetworkWaitCount >= 2) TaskState = 2;
                TraceLine(first ? "ZEM Task:201 TimeOut" : "ZEM Task:202 TimeOut");
            } else if (!Waiting) {
                if (!first) TraceLine("ZEM Task:202");
                StateChanged = true;
                Waiting = true;
                SendCommand(first ? 56 : 75);
            }
            break;
        }
        case 2: {
            if (LastReply == 65 || LastReply == 74) {
                Waiting = false;
                if (Context && Context->Selection().RelayOn) StartStopRelay(false);
                ArbitratePortSearch(1);
                StateChanged = true;
                if (DeviceMode == 2) {
                } else if (DeviceMode == 1) {
                    TaskState = 3;
                } else {
                    TaskState = 4;
                    step.Tick = 1;
                    LastReply = 0;
                    again = true;
                }
                char line[64];
                std::snprintf(line, sizeof line, "new ProgramAction: %d (KA:%d|DTL:%d)", TaskState, step.Tick,
                              again);
                TraceLine(line);
                TraceLine("ZEM Task:2 Done");
            } else if (timedOut) {
                TimedOut = false;
                TaskState = 1;
                Waiting = false;
                TraceLine("ZEM Task:2 TimeOut");
            } else if (!Waiting) {
                StateChanged = true;
                Waiting = true;
                SendCommand(90);
            }
            break;
        }
        case 3:
            SendCommand(72);
            TaskState = 2;
            Waiting = false;
            TraceLine("ZEM Task:3 Done");
            vexo::SystemClock().SleepMs(kResetPauseMs);
            break;
        case 4:
            RunZEMOperate(step.Tick);
            break;
        case 10:
            TraceLine("ZEM Task:10 (update Firmware)");
            break;
        case 20:
            // Calibration unlock: every step.Tick times out while the wait is
            // aborted; the state keeps waiting until the device answers "Q".
            if (LastReply == 81) {
                TaskState = 21;
                Waiting = false;
            } else if (timedOut) {
                TimedOut = false;
                TraceLine("ZEM Task:21 TimeOut");
            } else if (!Waiting) {
                AbortWait = true;
                SendCommand(81);
                Waiting = true;
            }
            break;
        case 21:
            AbortWait = false;
            Waiting = false;
            TraceLine("ZEM Task:20 (Calibration)");
            if (LastReply == 40 || LastReply == 41) {
                TraceLine(LastReply == 40 ? "ZEM Task:20 Calibration Type A COMMING"
                                          : "ZEM Task:20 Calibration Type B COMMING");
                CalibrationRow = true;
            }
            break;
        default:
            break;
    }
    return again ? TaskPass::Again : TaskPass::Done;
}

// The device measures (its last reported mode) after a complete teach-in:
// it measures, and the station with it unless the partner still teaches in.
void CHardware::StartZemMeasuring() {
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    if (DeviceMode != 1 || !TeachComplete || (Measuring && sel && sel->Measuring)) return;
    Measuring = 1;
    const CHardware* p = Partner;
    if (!p || p->TaskState < 0 || p->Measuring) {
        if (View) View->OnStopComPortSearch();
        if (sel) {
            sel->Measuring = 1;
            // The crimp that completed the teach-in stays as the session's first curve.
            CDataObject* session = Context->GetNewestSession();
            DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
            if (curves && sel->NewSessionCurves < curves->GetCount())
                sel->NewSessionCurves = curves->GetCount();
        }
        if (CanCountRelay()) CountRelayCycle(true, false);
        SessionChanged = true;
    }
}

void CHardware::RunZEMOperate(int tick) {
    TraceLine("ZEM Task:4");
    if (tick && !Waiting) {
        Waiting = true;
        StateChanged = true;
        Operating = true;
        SendCommand(90);
    } else if (Waiting && TimedOut && !LastReply) {
        TimedOut = false;
        TraceLine("ZEM Task:4 TimeOut");
        Restart(false);
        return;
    }
    // Without a reply the request stays out.
    if (!LastReply) return;
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    switch (LastReply) {
        case 65:
        case 74: {
            if (CanCountRelay()) CountRelayCycle(false, true);
            StateChanged = true;
            if (DeviceMode == 0 && Measuring) {
                Restart(false);
                return;
            }
            if (DeviceMode == 1 && !TeachArmed && !TeachComplete) {
                // Measuring without any teach curve: back to teach-in.
                TaskState = 3;
                break;
            }
            StartZemMeasuring();
            break;
        }
        case 67: {
            if (DeviceMode == 0) {
                // A teach curve arms the teach-in: the first curve after
                // the device reports measuring completes it.
                TeachArmed = true;
                ++TeachCurveCount;
                TraceLine("ZEM Task:4 TEACH CURVE COMMING");
            } else if (TeachComplete) {
                TraceLine("ZEM Task:4 CURVE COMMING");
            } else {
                if (TeachArmed) TeachComplete = true;
                ++TeachCurveCount;
                TraceLine("ZEM Task:4 TEACH CURVE COMMING");
            }
            if (CanCountRelay()) CountRelayCycle(true, false);
            CHardware* p = Partner;
            const bool stationMeasuring = sel && sel->Measuring;
            if (p && p->TaskState >= 0 && p->HasFeature(10) && !stationMeasuring &&
                CurveCount - p->CurveCount > kPartnerLagLimit) {
                bool show = true;
                // A TORVA partner during a COM-port search is told every second time.
                if (p->HasFeature(9) && Context && Context->PortSearch) {
                    show = p->PartnerRestartPending;
                    p->PartnerRestartPending = !p->PartnerRestartPending;
                }
                if (show && View) View->ShowMessage(10019);
                Restart(false);
                return;
            }
            break;
        }
        case 68: {
            TraceLine("ZEM Task:4 RESULT COMMING");
            if (sel && sel->Measuring) {
                if (calculations_) calculations_->Update(false, false, false);
                DataChanged = true;
            } else if (TeachComplete) {
                TeachInDone = 1;
                RecalculateSession();
                if (calculations_) calculations_->Update(false, false, true);
                SessionChanged = true;
                // A device that reported measuring may send its next crimps
                // before the next status reply: they need rows of their own.
                StartZemMeasuring();
            }
            if (DeviceType != 4 && DeviceType != 5 && View) {
                if (CycleCounter >= 1 && CycleCounter < kServiceCycles && !View->ServiceReminderShown()) {
                    View->ShowMessage(10018);
                    View->SetServiceReminderShown(true);
                } else if (CycleCounter == 0 && !ServiceReminderShown) {
                    View->ShowMessage(10018);
                    ServiceReminderShown = true;
                }
            }
            break;
        }
        default:
            break;
    }
    Waiting = false;
    TraceLine("ZEM Task:4 Done");
}

}  // namespace zem
