/*
 * Drives a ZEM device as a state machine. A state typically sends a command, sets Waiting, and on
 * a later pass acts on LastReply or a timeout. The normal path runs from connecting through
 * version, serial number and calibration to the status, whose device mode leads on to teach-in or
 * operating. While operating, curves arm and complete the teach-in and a result then starts
 * measuring, first for the device and, once its partner is ready too, for the whole station. The
 * handlers read DeviceMode and the counters, so a telegram's contents must be stored before its
 * reply is handled.
 */
#include "zem/devices/control/zem/zem_task.h"

#include <cstdio>

#include "platform/clock.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/zem/zem_telegrams.h"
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
// The difference has to exceed this: 10 curves behind is tolerated, 11 is not.
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kServiceCycles = 2000;
constexpr int kServiceReminderText = 10018;
constexpr int kPartnerLagText = 10019;

void Trace(const char* text) { CHardware::TraceLine(text); }
}  // namespace

std::unique_ptr<IDeviceTask> MakeZemTask() { return std::make_unique<CZemTask>(); }

// Null when the device has no task or one of another kind, so callers have to test the result.
CZemTask* ZemTaskOf(CHardware& device) { return dynamic_cast<CZemTask*>(device.Task()); }
// The const_cast only lets both versions share one lookup; the result is const again for the
// caller.
const CZemTask* ZemTaskOf(const CHardware& device) { return ZemTaskOf(const_cast<CHardware&>(device)); }

TaskPass CZemTask::Pass(CHardware& device, TaskStep& step) {
    return Step(device, step.Tick) ? TaskPass::Again : TaskPass::Done;
}

void CZemTask::ClearMeasurementState(CHardware&) {
    // -1 stands for "no counter received yet". It must differ from 0, because OperateResult shows
    // the service reminder at 0.
    CycleCounter = -1;
    TeachArmed = TeachComplete = false;
    Ready = false;
}

// Leaves the teach-in flags alone, unlike ClearMeasurementState.
void CZemTask::Deactivate(CHardware&) {
    CycleCounter = -1;
    Ready = false;
}

void CZemTask::ResetTask(CHardware& device) {
    // Depends on the numeric order of the states: those above teach-in fall back to it, while a
    // device still connecting or identifying keeps its place and skips no step.
    if (device.TaskState > kZemTaskTeachIn) device.TaskState = kZemTaskTeachIn;
    TeachArmed = TeachComplete = false;
}

void CZemTask::SwitchOff(CHardware& device, bool ask) {
    if (device.TaskState != kZemTaskOperate) return;
    // Asking sends the switch-off command and restarts the device; otherwise it is deactivated
    // without a command from here.
    if (ask) {
        device.SendCommand(kZemSwitchOff);
        device.Restart(false);
    } else {
        device.Deactivate();
    }
}

bool CZemTask::Step(CHardware& d, int& tick) {
    // A reply beats a timeout: when both are present, the states see the reply only.
    const bool timedOut = d.TimedOut && d.Waiting && !d.LastReply;
    switch (d.TaskState) {
        case kZemTaskConnect:
            return Connect(d);
        case kZemTaskIdentify:
            Identify(d, timedOut);
            return false;
        case kZemTaskReadSerial:
        case kZemTaskReadCalibration:
            ReadConfiguration(d, timedOut);
            return false;
        case kZemTaskReadStatus:
            return ReadStatus(d, tick, timedOut);
        case kZemTaskTeachIn:
            TeachIn(d);
            return false;
        case kZemTaskOperate:
            Operate(d, tick);
            return false;
        case kZemTaskFirmwareUpdate:
            FirmwareUpdate(d);
            return false;
        case kZemTaskUnlockCalibration:
            UnlockCalibration(d, timedOut);
            return false;
        case kZemTaskCalibration:
            Calibration(d);
            return false;
        default:
            return false;
    }
}

bool CZemTask::Connect(CHardware& d) {
    CDeviceLink* link = d.GetLink();
    if (!link) return false;
    // A ZEM line is accepted as soon as it is opened.
    if (d.StepConnect("ZEM Task:1 ReDo - Comport Bussy")) {
        link->InitNetwork();
        d.TaskState = kZemTaskIdentify;
        // Identify counts its failed attempts in this field, so it has to start from zero with
        // each new connection.
        d.NetworkWaitCount = 0;
        d.Waiting = false;
        d.StateChanged = true;
        // True asks for another pass at once, so identification starts without waiting for the
        // next tick.
        return true;
    }
    d.Waiting = false;
    d.StateChanged = true;
    return false;
}

void CZemTask::Identify(CHardware& d, bool timedOut) {
    if (d.LastReply == kZemVersion) {
        d.Waiting = false;
        if (d.TakeFirmwareIdentity(kZemTaskReadSerial)) Trace("ZEM Task:1 Done");
        return;
    }
    if (timedOut) {
        d.TimedOut = false;
        // The second timeout gives the line up and connects again. Waits for the network below
        // share this counter.
        if (++d.NetworkWaitCount >= 2) {
            d.NotFound = true;
            d.TaskState = kZemTaskConnect;
        }
        d.Waiting = false;
        Trace("ZEM Task:1 TimeOut");
        return;
    }
    if (d.Waiting) return;
    CDeviceLink* link = d.GetLink();
    if (link && link->Accepted()) {
        // Old teach-in flags and counter values must not carry over to a newly identified device,
        // so they go before the first request is sent.
        d.ClearMeasurementState();
        link->ResetLine();
        d.StateChanged = true;
        d.Waiting = true;
        d.SendCommand(kZemAskVersion);
    } else {
        Trace("ZEM Task:1 WAIT FOR NETWORK ACEPTING");
        d.StateChanged = true;
        // The sixth pass without an accepted link goes back to connecting.
        if (++d.NetworkWaitCount > 5) d.TaskState = kZemTaskConnect;
    }
}

// The serial number ("O"), then the system calibration ("K").
void CZemTask::ReadConfiguration(CHardware& d, bool timedOut) {
    const bool serial = d.TaskState == kZemTaskReadSerial;
    const int32_t reply = serial ? kZemSerial : kZemSystemCalibration;
    if (d.LastReply == reply) {
        d.Waiting = false;
        d.TaskState = serial ? kZemTaskReadCalibration : kZemTaskReadStatus;
        Trace(serial ? "ZEM Task:201 Done" : "ZEM Task:202 Done");
    } else if (timedOut) {
        d.TimedOut = false;
        d.Waiting = false;
        // Serial number and calibration are not essential: when the count reaches 2, the task goes
        // on to the status without them.
        if (++d.NetworkWaitCount >= 2) d.TaskState = kZemTaskReadStatus;
        Trace(serial ? "ZEM Task:201 TimeOut" : "ZEM Task:202 TimeOut");
    } else if (!d.Waiting) {
        if (!serial) Trace("ZEM Task:202");
        d.StateChanged = true;
        d.Waiting = true;
        d.SendCommand(serial ? kZemAskSerial : kZemAskCalibration);
    }
}

bool CZemTask::ReadStatus(CHardware& d, int& tick, bool timedOut) {
    if (d.LastReply == kZemStatus || d.LastReply == kZemFullStatus) {
        bool again = false;
        d.Waiting = false;
        // A relay reported as on is switched off before the device goes on to teach-in or
        // operating.
        if (d.Context && d.Context->Selection().RelayOn) d.StartStopRelay(false);
        d.ArbitratePortSearch(CHardware::kPortSearchPassOn);
        d.StateChanged = true;
        // An idle device stays in this state until it reports another mode.
        if (d.DeviceMode == kZemModeIdle) {
        } else if (d.DeviceMode == kZemModeMeasuring) {
            // A device already measuring is sent through teach-in first, since no teach curve has
            // been seen for it on this path.
            d.TaskState = kZemTaskTeachIn;
        } else {
            d.TaskState = kZemTaskOperate;
            // The repeated pass runs Operate immediately. A non-zero tick with Waiting cleared
            // makes it send its first status request, and clearing LastReply stops it from
            // handling this same status a second time.
            tick = 1;
            d.LastReply = 0;
            again = true;
        }
        char line[64];
        std::snprintf(line, sizeof line, "new ProgramAction: %d (KA:%d|DTL:%d)", d.TaskState, tick, again);
        Trace(line);
        Trace("ZEM Task:2 Done");
        return again;
    }
    if (timedOut) {
        d.TimedOut = false;
        // A device that no longer answers is identified again, starting with its version.
        d.TaskState = kZemTaskIdentify;
        d.Waiting = false;
        Trace("ZEM Task:2 TimeOut");
    } else if (!d.Waiting) {
        d.StateChanged = true;
        d.Waiting = true;
        d.SendCommand(kZemAskStatus);
    }
    return false;
}

void CZemTask::TeachIn(CHardware& d) {
    d.SendCommand(kZemTeachIn);
    // No reply to the teach-in command is awaited; the next status shows whether the device has
    // changed its mode.
    d.TaskState = kZemTaskReadStatus;
    d.Waiting = false;
    Trace("ZEM Task:3 Done");
    // Blocks the calling thread, leaving the device 100 ms before the status request can follow.
    vexo::SystemClock().SleepMs(kResetPauseMs);
}

void CZemTask::FirmwareUpdate(CHardware& d) { Trace("ZEM Task:10 (update Firmware)"); }

// Calibration unlock: every tick times out while the wait is aborted; the
// state keeps waiting until the device answers "Q".
void CZemTask::UnlockCalibration(CHardware& d, bool timedOut) {
    if (d.LastReply == kZemCalibrationUnlocked) {
        d.TaskState = kZemTaskCalibration;
        d.Waiting = false;
    } else if (timedOut) {
        // Waiting stays set, so the unlock command is not sent again.
        d.TimedOut = false;
        Trace("ZEM Task:21 TimeOut");
    } else if (!d.Waiting) {
        d.AbortWait = true;
        d.SendCommand(kZemUnlockCalibration);
        d.Waiting = true;
    }
}

void CZemTask::Calibration(CHardware& d) {
    // Ends the aborted wait that UnlockCalibration switched on.
    d.AbortWait = false;
    d.Waiting = false;
    Trace("ZEM Task:20 (Calibration)");
    // ProcessReceived has the job of storing the values; here the flag only announces that some
    // have arrived.
    if (d.LastReply == kZemCalibrationRow || d.LastReply == kZemCalibrationReadout) {
        Trace(d.LastReply == kZemCalibrationRow ? "ZEM Task:20 Calibration Type A COMMING"
                                                : "ZEM Task:20 Calibration Type B COMMING");
        d.CalibrationRow = true;
    }
}

// ---- operating ----

void CZemTask::StartMeasuring(CHardware& d) {
    SessionSelection* sel = d.Context ? &d.Context->Selection() : nullptr;
    // Needs a device that reports measuring and a completed teach-in. It stops early only if
    // device and station are both measuring, so a device that is ready while the station is not
    // may try again.
    if (d.DeviceMode != kZemModeMeasuring || !TeachComplete || (d.Measuring && sel && sel->Measuring)) return;
    d.Measuring = 1;
    const CHardware* p = d.Partner;
    // The station starts when there is no partner, the partner is inactive (negative state) or it
    // is already measuring. Of two active devices, the first only marks itself and the second one
    // opens the station.
    if (!p || p->TaskState < 0 || p->Measuring) {
        if (d.View) d.View->OnStopComPortSearch();
        if (sel) {
            sel->Measuring = 1;
            // The crimp that completed the teach-in stays as the session's first curve.
            CDataObject* session = d.Context->GetNewestSession();
            DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
            if (curves && sel->NewSessionCurves < curves->GetCount())
                sel->NewSessionCurves = curves->GetCount();
        }
        if (d.CanCountRelay()) d.CountRelayCycle(true, false);
        d.SessionChanged = true;
    }
}

void CZemTask::Operate(CHardware& d, int tick) {
    Trace("ZEM Task:4");
    // Asks for the status once per tick, but never while an earlier request is still open.
    if (tick && !d.Waiting) {
        d.Waiting = true;
        d.StateChanged = true;
        d.Operating = true;
        d.SendCommand(kZemAskStatus);
    } else if (d.Waiting && d.TimedOut && !d.LastReply) {
        d.TimedOut = false;
        Trace("ZEM Task:4 TimeOut");
        d.Restart(false);
        return;
    }
    // Without a reply the request stays out.
    if (!d.LastReply) return;
    switch (d.LastReply) {
        case kZemStatus:
        case kZemFullStatus:
            if (d.CanCountRelay()) d.CountRelayCycle(false, true);
            d.StateChanged = true;
            // A device that drops back to teach-in during measuring has lost its reference, so
            // everything starts over.
            if (d.DeviceMode == kZemModeTeachIn && d.Measuring) {
                d.Restart(false);
                return;
            }
            OperateStatus(d);
            break;
        case kZemCurve:
            // After a restart the device's state is no longer this pass's to change, so Waiting is
            // left alone.
            if (OperateCurve(d)) return;
            break;
        case kZemResult:
            OperateResult(d);
            break;
        default:
            break;
    }
    // Allows the next tick to send a new status request.
    d.Waiting = false;
    Trace("ZEM Task:4 Done");
}

void CZemTask::OperateStatus(CHardware& d) {
    if (d.DeviceMode == kZemModeMeasuring && !TeachArmed && !TeachComplete) {
        // Measuring without any teach curve: back to teach-in.
        d.TaskState = kZemTaskTeachIn;
        return;
    }
    StartMeasuring(d);
}

// True when the device restarted (a partner too far behind).
bool CZemTask::OperateCurve(CHardware& d) {
    if (d.DeviceMode == kZemModeTeachIn) {
        // A teach curve arms the teach-in: the first curve after the device
        // reports measuring completes it.
        TeachArmed = true;
        ++d.TeachCurveCount;
        Trace("ZEM Task:4 TEACH CURVE COMMING");
    } else if (TeachComplete) {
        Trace("ZEM Task:4 CURVE COMMING");
    } else {
        // Example: a curve in teach-in mode arms, the first curve in measuring mode completes, and
        // later ones count as ordinary curves. Without arming, a curve is still counted as a teach
        // curve but completes nothing.
        if (TeachArmed) TeachComplete = true;
        ++d.TeachCurveCount;
        Trace("ZEM Task:4 TEACH CURVE COMMING");
    }
    if (d.CanCountRelay()) d.CountRelayCycle(true, false);
    CHardware* p = d.Partner;
    const bool stationMeasuring = d.Context && d.Context->Selection().Measuring;
    // Checked only before the station measures, and only for an active partner with this feature.
    // With 15 curves here and 4 there the difference is 11 and the device restarts; with 14 and 4
    // it carries on.
    if (p && p->TaskState >= 0 && p->HasFeature(kFeaturePartnerLagCheck) && !stationMeasuring &&
        d.CurveCount - p->CurveCount > kPartnerLagLimit) {
        bool show = true;
        // A TORVA partner during a COM-port search is told every second time.
        if (p->HasFeature(kFeatureTorvaPartner) && d.Context && d.Context->PortSearch) {
            // The flag alternates: if it starts false, the first lag passes without a message and
            // the second is shown. The restart below happens both times.
            show = p->PartnerRestartPending;
            p->PartnerRestartPending = !p->PartnerRestartPending;
        }
        if (show && d.View) d.View->ShowMessage(kPartnerLagText);
        d.Restart(false);
        return true;
    }
    return false;
}

void CZemTask::OperateResult(CHardware& d) {
    SessionSelection* sel = d.Context ? &d.Context->Selection() : nullptr;
    Trace("ZEM Task:4 RESULT COMMING");
    CCalculations* calculations = d.GetCalculations();
    // While measuring, a result only refreshes the figures. Before that, the result after the
    // completing curve closes the teach-in, so the session is recalculated before measuring may
    // start.
    if (sel && sel->Measuring) {
        if (calculations) calculations->Update(false, false, false);
        d.DataChanged = true;
    } else if (TeachComplete) {
        // From here on StoreCurve also counts each curve without its echo check.
        d.TeachInDone = 1;
        d.RecalculateSession();
        if (calculations) calculations->Update(false, false, true);
        d.SessionChanged = true;
        // A device that reported measuring may send its next crimps before
        // the next status reply: they need rows of their own.
        StartMeasuring(d);
    }
    IDeviceView* view = d.View;
    if (!IsLoadSignalAdapter(d.DeviceType) && view) {
        // Counters from 1 to 1999 remind once per view and a counter of 0 once per device, each
        // with its own flag. At -1 no value has come in and nothing is shown.
        if (CycleCounter >= 1 && CycleCounter < kServiceCycles && !view->ServiceReminderShown()) {
            view->ShowMessage(kServiceReminderText);
            view->SetServiceReminderShown(true);
        } else if (CycleCounter == 0 && !d.ServiceReminderShown) {
            view->ShowMessage(kServiceReminderText);
            d.ServiceReminderShown = true;
        }
    }
}

}  // namespace zem
