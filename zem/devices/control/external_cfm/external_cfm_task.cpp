/*
 * Steps the monitor through connecting, waiting, teach-in and measuring, one state per pass, by
 * polling its own DeviceMode and the flags of its partner. The usual path runs through states 0,
 * 1, 2, 3 and 4, and losing the partner leads back to 0. States 10 and 11 are a side path out of
 * measuring, in which the partner's own TaskState is changed so that it sends the new factor.
 */
#include "zem/devices/control/external_cfm/external_cfm_task.h"

#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/hardware.h"

namespace zem {

std::unique_ptr<IDeviceTask> MakeExternalCfmTask() { return std::make_unique<CExternalCfmTask>(); }

// The TaskStep stays unused because the monitor has no exchange of its own; each pass handles one
// state and is then done.
TaskPass CExternalCfmTask::Pass(CHardware& device, TaskStep&) {
    Step(device);
    return TaskPass::Done;
}

void CExternalCfmTask::Step(CHardware& d) {
    switch (d.TaskState) {
        case kExternalCfmTaskConnect:
            return Connect(d);
        case kExternalCfmTaskWaitConnected:
            return WaitConnected(d);
        case kExternalCfmTaskWaitReady:
            return WaitReady(d);
        case kExternalCfmTaskTeachIn:
            return TeachIn(d);
        case kExternalCfmTaskMeasuring:
            return Measuring(d);
        case kExternalCfmTaskForceFactor:
            return ForceFactor(d);
        case kExternalCfmTaskForceFactorSent:
            return ForceFactorSent(d);
        default:
            return;
    }
}

void CExternalCfmTask::Connect(CHardware& d) {
    CHardware::TraceLine("CAL_CFM Taskt:0");
    if (CDeviceLink* link = d.GetLink()) link->RequestConnect(0);
    d.TaskState = kExternalCfmTaskWaitConnected;
    d.Waiting = false;
    d.Operating = false;
    d.Identified = false;
    d.SessionChanged = true;
    d.RetryCount = 0;
    // Mode 0 makes the next state wait for a fresh report; an old value above 0 would count as a
    // connection at once.
    d.DeviceMode = kExternalCfmNotConnected;
}

void CExternalCfmTask::WaitConnected(CHardware& d) {
    const CHardware* partner = d.Partner;
    const CCalDeviceData* cal = partner ? partner->CalData() : nullptr;
    // Until the partner's data show an external CFM the machine alternates between states 0 and 1;
    // with the flag set but mode still 0 it stays here.
    if (!cal || !cal->ExternalCfm) {
        d.TaskState = kExternalCfmTaskConnect;
    } else if (d.DeviceMode > kExternalCfmNotConnected) {
        CHardware::TraceLine("CAL_CFM Taskt:1 - Connection opened");
        d.TaskState = kExternalCfmTaskWaitReady;
        d.Identified = true;
    }
    d.StateChanged = true;
}

void CExternalCfmTask::WaitReady(CHardware& d) {
    const CHardware* partner = d.Partner;
    if (!partner || !partner->Identified) {
        d.TaskState = kExternalCfmTaskConnect;
        d.StateChanged = true;
    } else if (d.DeviceMode == kExternalCfmReady || d.DeviceMode == kExternalCfmRunning) {
        CHardware::TraceLine("CAL_CFM Taskt:2 - ready");
        d.Operating = true;
        // A monitor that is already running skips teach-in: mode 2 leads to state 3, mode 3
        // straight to state 4.
        if (d.DeviceMode == kExternalCfmReady) {
            d.TaskState = kExternalCfmTaskTeachIn;
        } else {
            d.TaskState = kExternalCfmTaskMeasuring;
            d.Measuring = 1;
            d.SessionChanged = true;
        }
    }
}

void CExternalCfmTask::TeachIn(CHardware& d) {
    const CHardware* partner = d.Partner;
    // Teach-in counts as done only when both sides agree: the partner measures and the monitor
    // reports mode 3.
    if (partner && partner->Measuring && d.DeviceMode == kExternalCfmRunning) {
        CHardware::TraceLine("CAL_CFM Taskt:2 - Teach Done");
        d.TaskState = kExternalCfmTaskMeasuring;
        d.Measuring = 1;
        d.SessionChanged = true;
    } else if (d.DeviceMode == kExternalCfmReady || d.DeviceMode == kExternalCfmRunning) {
        if (!partner || !partner->Identified || !partner->Operating) d.TaskState = kExternalCfmTaskConnect;
    } else {
        d.Operating = false;
        d.TaskState = kExternalCfmTaskWaitReady;
    }
}

void CExternalCfmTask::Measuring(CHardware& d) {
    const CHardware* partner = d.Partner;
    // Tested before the connection, so a partner that merely stopped measuring leads to teach-in,
    // which checks the partner again on its next pass.
    if (partner && !partner->Measuring) {
        d.TaskState = kExternalCfmTaskTeachIn;
    } else if (!partner || !partner->Identified || !partner->Operating) {
        d.TaskState = kExternalCfmTaskConnect;
    }
}

// The factor is in the partner's data: a ready partner sends it.
void CExternalCfmTask::ForceFactor(CHardware& d) {
    // The partner's state is overwritten only while it is in its operating state, so no other step
    // of its sequence is cut short; otherwise measuring simply goes on.
    if (d.Partner && d.Partner->TaskState == kCalTaskOperate) {
        d.Partner->TaskState = kCalTaskForceFactor;
        d.TaskState = kExternalCfmTaskForceFactorSent;
    } else {
        d.TaskState = kExternalCfmTaskMeasuring;
    }
}

void CExternalCfmTask::ForceFactorSent(CHardware& d) {
    const CHardware* partner = d.Partner;
    if (!partner ||
        (partner->TaskState >= kCalTaskForceFactor && partner->TaskState <= kCalTaskForceFactorStore))
        d.TaskState = kExternalCfmTaskMeasuring;
    else
        d.TaskState = kExternalCfmTaskConnect;
}

}  // namespace zem
