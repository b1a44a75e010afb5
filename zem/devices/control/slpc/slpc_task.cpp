/*
 * Takes the PressCOM from connecting to evaluating a curve per crimp. Pass notes the state of line
 * and partner once per step, then Step runs the handler for the device's TaskState, which may ask
 * for another pass. The handlers rely on SLPCPackages having already stored the received mode,
 * counters and curve, and decide from LastReply and DeviceMode what follows. Learn mode is
 * requested in SetTeachMode, confirmed in FirstData and followed by Operate, which updates the
 * statistics and sends results. A closed line leads back to Connect or to a restart.
 */
#include "zem/devices/control/slpc/slpc_task.h"

#include "zem/base/trace_log.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/slpc/slpc_messages.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kTeachCurvesMissingText = 10020;
constexpr int32_t kPartnerLagLimit = 10;
// RetryCount is raised before it is compared, so the sixth pass without a connection goes back to
// Connect.
constexpr int32_t kConnectAttempts = 5;

void Trace(const char* text) { g_traceLog.TraceF("%s\n", text); }

}  // namespace

std::unique_ptr<IDeviceTask> MakeSlpcTask() { return std::make_unique<CSlpcTask>(); }

CSlpcTask* SlpcTaskOf(CHardware& device) { return dynamic_cast<CSlpcTask*>(device.Task()); }

TaskPass CSlpcTask::Pass(CHardware& device, TaskStep& step) {
    if (step.Pass == 0) Begin(device);
    return Step(device) ? TaskPass::Again : TaskPass::Done;
}

void CSlpcTask::ResetTask(CHardware& device) {
    // States 0 and 1 are left alone, so that a connection being made is not skipped; WaitPressInfo
    // itself already moves on to SetTeachMode.
    if (device.TaskState >= kSlpcTaskWaitPressInfo) device.TaskState = kSlpcTaskSetTeachMode;
}

void CSlpcTask::Begin(CHardware& d) {
    CDeviceLink* link = d.GetLink();
    open_ = link && link->Connected();
    // A partner still in state 0, or in a negative one, does not count as active.
    activePartner_ = d.Partner && d.Partner->TaskState > 0;
}

bool CSlpcTask::Step(CHardware& d) {
    switch (d.TaskState) {
        case kSlpcTaskConnect:
            Connect(d);
            return false;
        case kSlpcTaskWaitConnected:
            return WaitConnected(d);
        case kSlpcTaskWaitPressInfo:
            WaitPressInfo(d);
            return false;
        case kSlpcTaskSetTeachMode:
            SetTeachMode(d);
            return false;
        case kSlpcTaskFirstData:
            FirstData(d);
            return false;
        case kSlpcTaskOperate:
            Operate(d);
            return false;
        default:
            return false;
    }
}

bool CSlpcTask::PartnerBehind(CHardware& d) {
    // activePartner_ is tested first and guards the use of Partner. With 24 curves against 14 the
    // lag of 10 is accepted; 25 against 14 brings the message and the restart.
    if (!activePartner_ || d.CurveCount - d.Partner->CurveCount <= kPartnerLagLimit) return false;
    if (d.View) d.View->ShowMessage(kTeachCurvesMissingText);
    d.Restart(false);
    return true;
}

void CSlpcTask::Connect(CHardware& d) {
    Trace("SLPC Tast:0");
    if (CDeviceLink* link = d.GetLink()) link->RequestConnect(0);
    d.TaskState = kSlpcTaskWaitConnected;
    d.Waiting = false;
    d.Operating = false;
    d.Identified = false;
    d.StateChanged = true;
    // WaitConnected counts its passes from here.
    d.RetryCount = 0;
    d.DeviceMode = kSlpcNoMode;
}

bool CSlpcTask::WaitConnected(CHardware& d) {
    CDeviceLink* link = d.GetLink();
    if (link && link->ConnectDone() && link->ConnectResult() != 0 && link->Online()) {
        Trace("SLPC Tast:1 - Connection opened");
        d.TaskState = kSlpcTaskWaitPressInfo;
        d.Identified = true;
        d.StateChanged = true;
        // True asks for another pass, so WaitPressInfo runs within the same step.
        return true;
    }
    if (++d.RetryCount > kConnectAttempts) {
        Trace("SLPC Tast:1 - Connection open/TimeOut");
        d.TaskState = kSlpcTaskConnect;
    }
    return false;
}

void CSlpcTask::WaitPressInfo(CHardware& d) {
    // The reply comes before the line test: press information that arrived is used even if the
    // line has closed, and SetTeachMode then finds it closed.
    if (d.LastReply == kSlpcPressInfo) {
        Trace("SLPC Tast:2 - Device Found");
        d.Operating = true;
        d.TaskState = kSlpcTaskSetTeachMode;
        d.SessionChanged = true;
        d.Waiting = false;
        Trace("SLPC Tast:2 Done");
    } else if (!open_) {
        d.TaskState = kSlpcTaskConnect;
        Trace("SLPC Tast:2 Connection closed!");
    }
}

void CSlpcTask::SetTeachMode(CHardware& d) {
    if (!open_) {
        d.TaskState = kSlpcTaskConnect;
        Trace("SLPC Tast:3 Connection closed!");
        return;
    }
    Trace("SLPC Tast:3 - Set To TeachMode");
    // Must be reset before learn mode is asked for: ProcessPressData takes the next learn message
    // after kSlpcNoMode as a mode report and drops its curve.
    d.DeviceMode = kSlpcNoMode;
    d.SendCommand(kSlpcDeviceInfo, 0, 0, 0, 1);
    d.SendCommand(kSlpcMode, 0, 0, kSlpcLearn, 1);
    d.SendCommand(kSlpcInfo, 0, 0, kSlpcInfoReady, 1);
    d.Operating = true;
    d.Waiting = false;
    Trace("SLPC Tast:3 Done");
    d.TaskState = kSlpcTaskFirstData;
    d.SessionChanged = true;
}

void CSlpcTask::FirstData(CHardware& d) {
    if (d.LastReply == kSlpcPressData) {
        d.SessionChanged = true;
        if (d.DeviceMode == kSlpcOperation) {
            // The press is still in operation, so learn mode is requested again. In a mode other
            // than operation or learn, the state stays and waits for more data.
            d.TaskState = kSlpcTaskSetTeachMode;
            Trace("SLPC Task:4 Operational (Dummy?)Curve Comming");
        } else if (d.DeviceMode == kSlpcLearn) {
            d.TaskState = kSlpcTaskOperate;
            Trace("SLPC Task:4 TeachIn (dummy?)Curve Comming");
            d.RecalculateSession();
        }
    } else if (!open_) {
        Trace("SLPC Tast:4 Connection closed!");
        d.Restart(false);
    }
}

void CSlpcTask::Operate(CHardware& d) {
    SessionSelection* sel = d.Context ? &d.Context->Selection() : nullptr;
    CCalculations* calculations = d.GetCalculations();
    if (d.LastReply != kSlpcPressData) {
        if (!open_) {
            Trace("SLPC Tast:5 Connection closed!");
            d.Restart(false);
        }
        return;
    }
    if (d.DeviceMode == kSlpcOperation) {
        Trace("SLPC Task:5 Operational Curve Comming");
        // Without an active partner this device starts the session's measuring itself; Measuring
        // was set by ProcessPressData on the change into operation.
        if (d.Measuring && sel && !sel->Measuring && !activePartner_) {
            sel->Measuring = 1;
            d.RecalculateSession();
            d.SessionChanged = true;
        }
        // Tested again because the block above may just have set it, so the curve that starts
        // measuring is already evaluated.
        if (sel && sel->Measuring) {
            if (calculations) calculations->Update(false, false, false);
            d.DataChanged = true;
        } else {
            PartnerBehind(d);
        }
        // Sent after the update, for operation curves outside measuring too.
        d.SendCommand(kSlpcResult, 0, 0, 0, 1);
    } else if (d.DeviceMode == kSlpcLearn) {
        if (d.Measuring) {
            // A learn curve during measuring means the press has left operation, so the device
            // starts over.
            d.Restart(false);
        } else {
            Trace("SLPC Task:5 TeachIn Curve Comming");
            ++d.TeachCurveCount;
            d.TeachInDone = 1;
            if (!activePartner_) d.RecalculateSession();
            if (calculations) calculations->Update(false, false, false);
            d.SessionChanged = true;
            // Last, because it may restart the device, and the counts and statistics must be done
            // by then.
            PartnerBehind(d);
        }
    }
}

}  // namespace zem
