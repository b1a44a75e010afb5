// Task machines of the two device-2 kinds without a serial telegram
// protocol of their own: the QMV analyser behind the press program (the
// press program answers a call, sends a record per crimp and reports its
// end), and the Schleuniger PressCOM monitor on TCP (press information,
// then press data per crimp; the host sets learn mode and reports results).
#include "zem/base/trace_log.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/slpc_messages.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kPressProgramAnswered = 10001;
constexpr int32_t kPressProgramGone = 10002;
constexpr int32_t kQmvRecord = 4;
constexpr int32_t kQmvResetText = 10131;
constexpr int32_t kTeachCurvesMissingText = 10020;
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kConnectAttempts = 5;

void Trace(const char* text) { g_traceLog.TraceF("%s\n", text); }

}  // namespace

// Runs exactly one state per call; a new TaskState is acted on at the next call. BeginTaskStep
// must come first, because the states below read LastReply. The timer argument is unused, and the
// return value is always 0.
int CHardware::RunQMVTask(int, int received) {
    BeginTaskStep(received);
    CDeviceLink* link = link_.get();
    switch (TaskState) {
        case 0:
            // An answer that is already there skips the call in state 1 and goes straight to
            // operation.
            if (LastReply == kPressProgramAnswered) {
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
                // State 1 sends its call only when Waiting is false.
                Waiting = false;
                StateChanged = true;
            }
            break;
        case 1:
            Trace("QMV Task:1");
            if (!Waiting) {
                Waiting = true;
                SendCommand(1);
            }
            // Checked right after the sending, not in an else branch, so a reply that is already
            // present ends the call in the same step.
            if (LastReply == kPressProgramAnswered) {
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
                // Restart runs first and the assignments follow, so state 0 and the cleared flags
                // are what remains.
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
            // The search is passed on for both devices together, and only once no partner still
            // needs it: there is none, it is disabled or inactive, or it is identified too.
            if (Context && Context->PortSearch && Identified &&
                (!p || !p->IsEnabled() || p->TaskState < 0 || p->Identified)) {
                ArbitratePortSearch(1);
                if (p) p->ArbitratePortSearch(1);
                if (View) View->OnStopComPortSearch();
            }
            if (LastReply == kQmvRecord) {
                Trace("QMV Task:2 CURVE COMMING");
                RelayChanged = true;
                // Both conditions guard the evaluation: the relay must be countable and the
                // station must be measuring. Otherwise the record only raises RelayChanged.
                if (CanCountRelay() && Context && Context->Selection().Measuring) {
                    if (calculations_) calculations_->Update(false, false, false);
                    DataChanged = true;
                    // Index 0 means that no curve has been assigned to a row yet, so no cycle is
                    // counted.
                    if (CurveIndex > 0) CountRelayCycle(true, false);
                }
            } else if (LastReply == kPressProgramGone) {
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
    return 0;
}

// State 0 requests the connection, 1 waits for it, 2 waits for the press information, 3 sets learn
// mode, 4 takes the first press data and 5 handles the running curves. A lost connection leads
// back to 0 from states 2 and 3, and to a restart from 4 and 5. Replies are tested before the
// connection, so data that arrived just before a close is still used.
int CHardware::RunSLPCTask(int, int received) {
    BeginTaskStep(received);
    CDeviceLink* link = link_.get();
    // Read once per step; a connection that closes while the step runs is noticed at the next one.
    const bool open = link && link->Connected();
    // Null without a context; state 5 then skips the measuring branches but still answers the
    // device.
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    const bool activePartner = Partner && Partner->TaskState > 0;
    // The partner more than 10 curves behind: its teach curves are missing.
    auto partnerBehind = [&] {
        // The limit itself is allowed: 14 curves against 4 pass, 15 against 4 restart. Without an
        // active partner the check never fires.
        if (!activePartner || CurveCount - Partner->CurveCount <= kPartnerLagLimit) return false;
        if (View) View->ShowMessage(kTeachCurvesMissingText);
        Restart(false);
        return true;
    };
    bool again = true;
    // Only the change from state 1 to 2 sets again, so press information that came with the opened
    // connection is handled in the same step.
    while (again) {
        again = false;
        switch (TaskState) {
            case 0:
                Trace("SLPC Tast:0");
                if (link) link->RequestConnect(0);
                TaskState = 1;
                Waiting = false;
                Operating = false;
                Identified = false;
                StateChanged = true;
                // State 1 counts its attempts from here; without the reset a later connect would
                // give up too early.
                RetryCount = 0;
                DeviceMode = kSlpcNoMode;
                break;
            case 1:
                // All conditions must hold: the attempt has finished, its result is not 0 and the
                // link is online. Anything else counts as a failed pass, and the sixth one returns
                // to state 0 for a new request.
                if (link && link->ConnectDone() && link->ConnectResult() != 0 && link->Online()) {
                    Trace("SLPC Tast:1 - Connection opened");
                    TaskState = 2;
                    // Identified is set as soon as the connection opens; Operating follows only
                    // when the press information arrives.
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
                    // Forgets the mode of the previous run. Press data that arrives before a new
                    // mode is known matches neither branch of state 4 and moves nothing on.
                    DeviceMode = kSlpcNoMode;
                    // The three messages go out back to back without waiting for replies; state 4
                    // looks only at the press data that follows.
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
                    // The device is still producing instead of learning, so state 3 sends the
                    // learn mode again. The curve itself is not evaluated.
                    if (DeviceMode == kSlpcOperation) {
                        TaskState = 3;
                        Trace("SLPC Task:4 Operational (Dummy?)Curve Comming");
                    } else if (DeviceMode == kSlpcLearn) {
                        // The first learn curve only opens the teach-in: the session is
                        // recalculated, but TeachCurveCount stays unchanged until state 5.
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
                        // Starts the station once this device has its teach result and no active
                        // partner has to be waited for. The flag is set before the next test, so
                        // the curve that starts the measuring is also evaluated.
                        if (Measuring && sel && !sel->Measuring && !activePartner) {
                            sel->Measuring = 1;
                            RecalculateSession();
                            SessionChanged = true;
                        }
                        if (sel && sel->Measuring) {
                            if (calculations_) calculations_->Update(false, false, false);
                            DataChanged = true;
                        } else {
                            // While the station does not measure yet, the curve is used only to
                            // check whether the partner has fallen too far behind.
                            partnerBehind();
                        }
                        // Sent for every operational curve, whether or not it was evaluated above.
                        SendCommand(kSlpcResult, 0, 0, 0, 1);
                    } else if (DeviceMode == kSlpcLearn) {
                        // Learn data after the device began measuring means that the teach-in
                        // starts over, hence the restart instead of another teach curve.
                        if (Measuring) {
                            Restart(false);
                        } else {
                            Trace("SLPC Task:5 TeachIn Curve Comming");
                            ++TeachCurveCount;
                            TeachInDone = 1;
                            // With an active partner the recalculation is left out here; the
                            // evaluation below runs in both cases.
                            if (!activePartner) RecalculateSession();
                            if (calculations_) calculations_->Update(false, false, false);
                            SessionChanged = true;
                            // Checked last, so the curve is already counted and evaluated when a
                            // restart follows.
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
    }
    return 0;
}

}  // namespace zem
