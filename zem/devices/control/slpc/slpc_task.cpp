// Task machine of the Schleuniger PressCOM monitor on TCP: press
// information, then press data per crimp; the host sets learn mode and
// reports results.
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
constexpr int32_t kConnectAttempts = 5;

void Trace(const char* text) { g_traceLog.TraceF("%s\n", text); }

}  // namespace

TaskPass CHardware::SLPCPass(TaskStep& step) {
    CDeviceLink* link = link_.get();
    const bool open = link && link->Connected();
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    const bool activePartner = Partner && Partner->TaskState > 0;
    // The partner more than 10 curves behind: its teach curves are missing.
    auto partnerBehind = [&] {
        if (!activePartner || CurveCount - Partner->CurveCount <= kPartnerLagLimit) return false;
        if (View) View->ShowMessage(kTeachCurvesMissingText);
        Restart(false);
        return true;
    };
    bool again = false;
    switch (TaskState) {
        case 0:
            Trace("SLPC Tast:0");
            if (link) link->RequestConnect(0);
            TaskState = 1;
            Waiting = false;
            Operating = false;
            Identified = false;
            StateChanged = true;
            RetryCount = 0;
            DeviceMode = kSlpcNoMode;
            break;
        case 1:
            if (link && link->ConnectDone() && link->ConnectResult() != 0 && link->Online()) {
                Trace("SLPC Tast:1 - Connection opened");
                TaskState = 2;
                Identified = true;
                StateChanged = true;
                again = true;
            } else if (++RetryCount > kConnectAttempts) {
                Trace("SLPC Tast:1 - Connection open/TimeOut");
                TaskState = 0;
            }
            break;
        case 2:
            if (LastReply == kSlpcPressInfo) {
                Trace("SLPC Tast:2 - Device Found");
                Operating = true;
                TaskState = 3;
                SessionChanged = true;
                Waiting = false;
                Trace("SLPC Tast:2 Done");
            } else if (!open) {
                TaskState = 0;
                Trace("SLPC Tast:2 Connection closed!");
            }
            break;
        case 3:
            if (open) {
                Trace("SLPC Tast:3 - Set To TeachMode");
                DeviceMode = kSlpcNoMode;
                SendCommand(kSlpcDeviceInfo, 0, 0, 0, 1);
                SendCommand(kSlpcMode, 0, 0, kSlpcLearn, 1);
                SendCommand(kSlpcInfo, 0, 0, 1, 1);
                Operating = true;
                Waiting = false;
                Trace("SLPC Tast:3 Done");
                TaskState = 4;
                SessionChanged = true;
            } else {
                TaskState = 0;
                Trace("SLPC Tast:3 Connection closed!");
            }
            break;
        case 4:
            if (LastReply == kSlpcPressData) {
                SessionChanged = true;
                if (DeviceMode == kSlpcOperation) {
                    TaskState = 3;
                    Trace("SLPC Task:4 Operational (Dummy?)Curve Comming");
                } else if (DeviceMode == kSlpcLearn) {
                    TaskState = 5;
                    Trace("SLPC Task:4 TeachIn (dummy?)Curve Comming");
                    RecalculateSession();
                }
            } else if (!open) {
                Trace("SLPC Tast:4 Connection closed!");
                Restart(false);
            }
            break;
        case 5:
            if (LastReply == kSlpcPressData) {
                if (DeviceMode == kSlpcOperation) {
                    Trace("SLPC Task:5 Operational Curve Comming");
                    if (Measuring && sel && !sel->Measuring && !activePartner) {
                        sel->Measuring = 1;
                        RecalculateSession();
                        SessionChanged = true;
                    }
                    if (sel && sel->Measuring) {
                        if (calculations_) calculations_->Update(false, false, false);
                        DataChanged = true;
                    } else {
                        partnerBehind();
                    }
                    SendCommand(kSlpcResult, 0, 0, 0, 1);
                } else if (DeviceMode == kSlpcLearn) {
                    if (Measuring) {
                        Restart(false);
                    } else {
                        Trace("SLPC Task:5 TeachIn Curve Comming");
                        ++TeachCurveCount;
                        TeachInDone = 1;
                        if (!activePartner) RecalculateSession();
                        if (calculations_) calculations_->Update(false, false, false);
                        SessionChanged = true;
                        partnerBehind();
                    }
                }
            } else if (!open) {
                Trace("SLPC Tast:5 Connection closed!");
                Restart(false);
            }
            break;
        default:
            break;
    }
    return again ? TaskPass::Again : TaskPass::Done;
}

}  // namespace zem
