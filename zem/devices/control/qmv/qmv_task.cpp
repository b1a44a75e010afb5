// Task machine of the QMV analyser behind the press program: the press
// program answers a call, sends a record per crimp and reports its end.
#include "zem/base/trace_log.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kQmvResetText = 10131;

void Trace(const char* text) { g_traceLog.TraceF("%s\n", text); }

}  // namespace

TaskPass CHardware::QMVPass(TaskStep& step) {
    CDeviceLink* link = link_.get();
    switch (TaskState) {
        case 0:
            if (LastReply == kQmvPressProgramAnswered) {
                Trace("QMV Task:0 - Device Found");
                Identified = true;
                Operating = true;
                TaskState = 2;
                StateChanged = true;
                Waiting = false;
                Trace("QMV Task:0 Done");
            } else {
                Trace("QMV Task:0");
                if (link) link->RequestConnect(0);
                TaskState = 1;
                Waiting = false;
                StateChanged = true;
            }
            break;
        case 1:
            Trace("QMV Task:1");
            if (!Waiting) {
                Waiting = true;
                SendCommand(kQmvCallPressProgram);
            }
            if (LastReply == kQmvPressProgramAnswered) {
                Identified = true;
                Operating = true;
                TaskState = 2;
                RelayChanged = true;
                Waiting = false;
                if (!PromptShown) {
                    PromptShown = true;
                    if (View) View->ShowMessage(kQmvResetText);
                }
                Trace("QMV Task:1 Done");
            } else if (TimedOut && !LastReply) {
                TimedOut = false;
                Trace("QMV Task:1 TimeOut");
                Restart(false);
                RelayChanged = true;
                Waiting = false;
                Identified = false;
                Operating = false;
                TaskState = 0;
            }
            break;
        case 2: {
            Trace("QMV Task:2");
            CHardware* p = Partner;
            if (Context && Context->PortSearch && Identified &&
                (!p || !p->IsEnabled() || p->TaskState < 0 || p->Identified)) {
                ArbitratePortSearch(1);
                if (p) p->ArbitratePortSearch(1);
                if (View) View->OnStopComPortSearch();
            }
            if (LastReply == kQmvRecord) {
                Trace("QMV Task:2 CURVE COMMING");
                RelayChanged = true;
                if (CanCountRelay() && Context && Context->Selection().Measuring) {
                    if (calculations_) calculations_->Update(false, false, false);
                    DataChanged = true;
                    if (CurveIndex > 0) CountRelayCycle(true, false);
                }
            } else if (LastReply == kQmvPressProgramGone) {
                Trace("QMV Task:2 DEVICE DISCONNECTED");
                Restart(false);
                Identified = false;
                Operating = false;
                RelayChanged = true;
                TaskState = 0;
            }
            Waiting = false;
            break;
        }
        default:
            break;
    }
    return TaskPass::Done;
}

}  // namespace zem
