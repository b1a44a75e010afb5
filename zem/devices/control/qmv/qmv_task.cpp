/*
 * Drives a QMV through three states: ask for the connection, call the press program, then take its
 * records until it reports its end. Each step runs one state and never asks for another pass, so a
 * state change takes effect on the next step. The states read LastReply and report back through
 * flags on the device, such as RelayChanged and StateChanged. A time-out or a disconnect restarts
 * the device and leads back to the connect state.
 */
#include "zem/devices/control/qmv/qmv_task.h"

#include "zem/base/trace_log.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/qmv/qmv_press_program_link.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kQmvResetText = 10131;

void Trace(const char* text) { g_traceLog.TraceF("%s\n", text); }

}  // namespace

std::unique_ptr<IDeviceTask> MakeQmvTask() { return std::make_unique<CQmvTask>(); }

TaskPass CQmvTask::Pass(CHardware& device, TaskStep&) {
    Step(device);
    return TaskPass::Done;
}

void CQmvTask::ResetTask(CHardware& device) {
    // Operate falls back to Call and Call stays as it is; a device that is connecting (0) or
    // inactive (-1) is not touched.
    if (device.TaskState >= kQmvTaskCall) device.TaskState = kQmvTaskCall;
}

void CQmvTask::SwitchOff(CHardware& device, bool) {
    if (device.TaskState != -1) device.Deactivate();
}

void CQmvTask::Step(CHardware& d) {
    switch (d.TaskState) {
        case kQmvTaskConnect:
            return Connect(d);
        case kQmvTaskCall:
            return Call(d);
        case kQmvTaskOperate:
            return Operate(d);
        default:
            return;
    }
}

void CQmvTask::Connect(CHardware& d) {
    // The press program may have answered already; the call is then skipped and operation starts
    // directly.
    if (d.LastReply == kQmvPressProgramAnswered) {
        Trace("QMV Task:0 - Device Found");
        d.Identified = true;
        d.Operating = true;
        d.TaskState = kQmvTaskOperate;
        d.StateChanged = true;
        d.Waiting = false;
        Trace("QMV Task:0 Done");
    } else {
        Trace("QMV Task:0");
        if (CDeviceLink* link = d.GetLink()) link->RequestConnect(0);
        d.TaskState = kQmvTaskCall;
        // Call sends its command only while Waiting is false, so it must be cleared here.
        d.Waiting = false;
        d.StateChanged = true;
    }
}

void CQmvTask::Call(CHardware& d) {
    Trace("QMV Task:1");
    if (!d.Waiting) {
        d.Waiting = true;
        d.SendCommand(kQmvCallPressProgram);
    }
    // Tested in the same pass as the sending, so an answer already present is not left for the
    // next step.
    if (d.LastReply == kQmvPressProgramAnswered) {
        d.Identified = true;
        d.Operating = true;
        d.TaskState = kQmvTaskOperate;
        d.RelayChanged = true;
        d.Waiting = false;
        // The message appears once; later reconnects stay silent while PromptShown is set.
        if (!d.PromptShown) {
            d.PromptShown = true;
            if (d.View) d.View->ShowMessage(kQmvResetText);
        }
        Trace("QMV Task:1 Done");
    } else if (d.TimedOut && !d.LastReply) {
        d.TimedOut = false;
        Trace("QMV Task:1 TimeOut");
        // The flags and state are assigned after Restart, so these values hold whatever Restart
        // leaves behind.
        d.Restart(false);
        d.RelayChanged = true;
        d.Waiting = false;
        d.Identified = false;
        d.Operating = false;
        d.TaskState = kQmvTaskConnect;
    }
}

void CQmvTask::Operate(CHardware& d) {
    Trace("QMV Task:2");
    CHardware* p = d.Partner;
    // The port search ends only when this device is identified and no enabled, active partner is
    // still looking for its own port.
    if (d.Context && d.Context->PortSearch && d.Identified &&
        (!p || !p->IsEnabled() || p->TaskState < 0 || p->Identified)) {
        d.ArbitratePortSearch(CHardware::kPortSearchPassOn);
        if (p) p->ArbitratePortSearch(CHardware::kPortSearchPassOn);
        if (d.View) d.View->OnStopComPortSearch();
    }
    if (d.LastReply == kQmvRecord) {
        Trace("QMV Task:2 CURVE COMMING");
        d.RelayChanged = true;
        // Records that arrive before the station measures are not evaluated and count no relay
        // cycle.
        if (d.CanCountRelay() && d.Context && d.Context->Selection().Measuring) {
            if (CCalculations* calculations = d.GetCalculations()) calculations->Update(false, false, false);
            d.DataChanged = true;
            if (d.CurveIndex > 0) d.CountRelayCycle(true, false);
        }
    } else if (d.LastReply == kQmvPressProgramGone) {
        Trace("QMV Task:2 DEVICE DISCONNECTED");
        d.Restart(false);
        d.Identified = false;
        d.Operating = false;
        d.RelayChanged = true;
        d.TaskState = kQmvTaskConnect;
    }
    // Nothing is requested in this state; records come unasked, so no wait may stay open that
    // could time out.
    d.Waiting = false;
}

}  // namespace zem
