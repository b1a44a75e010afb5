/*
 * Runs one device through a state machine: a pass hands the device to Step, which picks the
 * handler for its TaskState, and the handler sends a request, looks at the reply or moves on to
 * another state. The way leads from connecting over identification and the device's mode to
 * operating, calibration, synchronisation or firmware update. Most exchanges go through
 * RequestParameter, which is called again with the same arguments until it returns true, so a
 * handler must keep its state until then. Waiting, TimedOut, LastReply and NetworkWaitCount on the
 * device are shared by the handlers, so a state that abandons a request has to clear Waiting
 * first.
 */
#include "zem/devices/control/cal/cal_task.h"

#include <cstdio>

#include "platform/clock.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"
#include "zem/stats/calculations.h"

namespace zem {

namespace {

constexpr int32_t kServiceCycles = 2000;
constexpr int32_t kPartnerLagLimit = 10;
// Upper bound, exclusive, for an index that is looked up in the link's response flags: 0 to 999
// are looked up, others count as not received.
constexpr int32_t kMaxFlaggedIndex = 1000;
constexpr int kServiceReminderText = 10018;
constexpr int kPartnerLagText = 10019;
constexpr int kWrongModelText = 10156;

// The letter serves the trace lines only; a mode other than set or command is shown as G.
const char* ModeLetter(int32_t mode) {
    switch (mode) {
        case kCalModeSet:
            return "S";
        case kCalModeCommand:
            return "P";
        default:
            return "G";
    }
}

// The DEVICES settings of the device behind the ZEM7200, by the bypass states.
constexpr const char* kBypassSettings[] = {"BaudRate", "ByteSize", "StopBits", "Parity"};

void Trace(const char* text) { CHardware::TraceLine(text); }

}  // namespace

// Sends on the first call and returns false, then returns true on the one later call that finds
// the reply flag. The command and index must stay the same between these calls, since the flag is
// looked up by both. The factor f scales the patience: more than 100 * f other replies, or a
// timeout, make the next call send again, and more than 3 * f timeouts break the connection up.
// With f = 2 the seventh timeout in a row does so.
bool CCalTask::RequestParameter(CHardware& d, int32_t mode, int32_t command, int32_t index, int32_t f,
                                int32_t value, bool hasValue) {
    char line[96];
    const char* letter = ModeLetter(mode);
    try {
        std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter - %s%dI%d - Start", d.TaskState, letter,
                      command, index);
        Trace(line);
        // No request is under way, so this call only sends. A failed send goes to the break-up
        // state at once, without retries.
        if (!d.Waiting) {
            d.StateChanged = true;
            d.Waiting = true;
            otherReplyCount_ = 0;
            if (!d.SendCommand(command, mode, index, value, hasValue ? 1 : 0)) d.TaskState = kCalTaskBreakUp;
            return false;
        }
        CDeviceLink* link = d.GetLink();
        // Taking the flag also uses it up, so a reply is reported once and a later request for the
        // same parameter needs a new one.
        if (link && index >= 0 && index < kMaxFlaggedIndex &&
            link->ResponseFlags().TakeReceived(command, index)) {
            d.NetworkWaitCount = 0;
            if (command == kCalPackageEnd && !Data.PackageComplete) {
                d.Waiting = false;  // lines were lost: asked again at the next call
                return false;
            }
            // Cleared for the next package; otherwise an incomplete one could pass as complete on
            // the strength of this one.
            Data.PackageComplete = false;
            d.StateChanged = true;
            d.Waiting = false;
            std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter -  %s%dI%d - Done", d.TaskState, letter,
                          command, index);
            Trace(line);
            return true;
        }
        // Something else arrived while this reply is outstanding. With f = 1 the 101st such reply
        // clears Waiting, and the next call sends the request again.
        if (d.LastReply) {
            if (++otherReplyCount_ > 100 * f) {
                d.Waiting = false;
                otherReplyCount_ = 0;
            }
            return false;
        }
        // Waiting is cleared on a timeout whether or not it breaks up, so a retry is simply the
        // next call finding no request under way. The count goes back to 0 once a reply is taken.
        if (d.TimedOut) {
            d.TimedOut = false;
            d.Waiting = false;
            if (++d.NetworkWaitCount > 3 * f) {
                d.TaskState = kCalTaskBreakUp;
                d.NotFound = true;
                std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter - %s%dI%d - Timeout - Breakup",
                              d.TaskState, letter, command, index);
            } else {
                std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter - %s%dI%d - Timeout - Retry",
                              d.TaskState, letter, command, index);
            }
            Trace(line);
        }
    } catch (...) {
    }
    // Also reached after an exception: the caller sees an unfinished request and stays in its
    // state.
    return false;
}

bool CCalTask::Get(CHardware& d, int32_t command, int32_t index, int32_t f) {
    return RequestParameter(d, kCalModeGet, command, index, f);
}

// The value comes before the index here, while RequestParameter takes the index first.
bool CCalTask::Set(CHardware& d, int32_t command, int32_t value, int32_t index, int32_t f) {
    return RequestParameter(d, kCalModeSet, command, index, f, value, true);
}

// Stores the unit temperature in the newest session, for a ZEM7200 only. With an external CFM the
// same value also goes to the TORVA field, provided the partner is active (TaskState of 0 or more)
// and is a hosted CFM.
void CCalTask::UpdateUnitTemp(CHardware& d) {
    if (d.DeviceType != kDeviceZem7200 || !d.Context) return;
    CDataObject* session = d.Context->GetNewestSession();
    if (!session) return;
    const int32_t unitTemp = Data.UnitTemperature();
    rowfield::SetDouble(session, d.FieldSet.Unit, 0.0);
    rowfield::SetInt(session, session_fields::kUnitTemp, unitTemp);
    if (Data.ExternalCfm && d.Partner && d.Partner->TaskState >= 0 && IsHostedCfm(d.Partner->DeviceType))
        rowfield::SetDouble(session, session_fields::kUnitTempTORVA, unitTemp);
}

std::unique_ptr<IDeviceTask> MakeCalTask() { return std::make_unique<CCalTask>(); }

// Done is returned after an exception too, so a failed step does not show in the result.
TaskPass CCalTask::Pass(CHardware& device, TaskStep& step) {
    try {
        Step(device, step.Tick);
    } catch (...) {
        // The state stays; the next step tries again.
    }
    return TaskPass::Done;
}

void CCalTask::ClearMeasurementState(CHardware&) {
    Data.ClearMeasurementState();
    Data.FirmwareLongForm = false;
}

// With ask set, the power command goes out twice, 100 ms apart, and the device restarts; the sleep
// blocks the calling thread. Otherwise the host link is set to 0 and the device deactivated. These
// commands bypass RequestParameter, so no reply is awaited.
void CCalTask::SwitchOff(CHardware& device, bool ask) {
    if (ask) {
        device.SendCommand(kCalPowerState, kCalModeSet, 0, 2, 1);
        vexo::SystemClock().SleepMs(100);
        device.SendCommand(kCalPowerState, kCalModeSet, 0, 2, 1);
        device.Restart(false);
    } else {
        // Accept moves to kCalTaskModel once the line is accepted; before that state there is no
        // line to send the command on. The comparison relies on the numeric order of the states.
        if (device.TaskState >= kCalTaskModel) device.SendCommand(kCalHostLink, kCalModeSet, 0, 0, 1);
        device.Deactivate();
    }
}

// A device in slow motion is first told to end that mode. Otherwise only states numbered above the
// press definition go back to SetReady; during connecting and identification the state is left
// alone, so that sequence is not cut short.
void CCalTask::ResetTask(CHardware& device) {
    if (device.DeviceMode == kCalDeviceSlowMotion)
        device.TaskState = kCalTaskModeEnd;
    else if (device.TaskState > kCalTaskPressDefinition)
        device.TaskState = kCalTaskSetReady;
}

// A state without a case does nothing and stays as it is. The tick is passed only to the states
// that poll, where a nonzero value allows a new request.
void CCalTask::Step(CHardware& d, int tick) {
    switch (d.TaskState) {
        case kCalTaskBreakUp:
            return BreakUp(d);
        case kCalTaskConnect:
            return Connect(d);
        case kCalTaskAccept:
            return Accept(d);
        case kCalTaskModel:
            return Model(d);
        case kCalTaskFirmware:
            return Firmware(d);
        case kCalTaskSerial:
            return Serial(d);
        case kCalTaskPositionTable:
            return PositionTable(d);
        case kCalTaskPressDefinition:
            return PressDefinition(d);
        case kCalTaskDeviceState:
            return DeviceState(d);
        case kCalTaskSetReady:
            return SetReady(d);
        case kCalTaskFollowMode:
            return FollowMode(d);
        case kCalTaskOperate:
            return Operate(d, tick);
        case kCalTaskBypassOpen:
        case kCalTaskBypassClose:
            return BypassWait(d);
        case kCalTaskBypassBaudRate:
        case kCalTaskBypassByteSize:
        case kCalTaskBypassStopBits:
        case kCalTaskBypassParity:
            return BypassSetting(d);
        case kCalTaskBypassOn:
        case kCalTaskBypassOff:
            return BypassSwitch(d);
        case kCalTaskBypassDone:
        case kCalTaskBypassNone:
            return BypassDone(d);
        case kCalTaskCalibrationEnter:
            return CalibrationEnter(d);
        case kCalTaskCalibrationCheck:
            return CalibrationCheck(d);
        case kCalTaskCalibrationStart:
            return CalibrationStart(d);
        case kCalTaskCalibration:
            return Calibration(d);
        case kCalTaskCalibrationStop:
            return CalibrationStop(d);
        case kCalTaskCalibrationLeave:
            return CalibrationLeave(d);
        case kCalTaskSlowMotion:
            return SlowMotion(d, tick);
        case kCalTaskSelfTest:
        case kCalTaskNotReady:
        case kCalTaskDeviceError:
            return WaitForModeChange(d, tick);
        case kCalTaskPositioning:
            return Positioning(d, tick);
        case kCalTaskSyncEnter:
            return SyncEnter(d);
        case kCalTaskSyncProjects:
        case kCalTaskSyncSessions:
            return SyncList(d);
        case kCalTaskSync:
        case kCalTaskFirmwareUpdate:
            return ModePoll(d, tick);
        case kCalTaskSyncLeave:
        case kCalTaskFirmwareLeave:
            return LeaveMode(d);
        case kCalTaskForceFactor:
            return ForceFactor(d);
        case kCalTaskForceFactorSend:
            return ForceFactorSend(d);
        case kCalTaskForceFactorStore:
            return ForceFactorStore(d);
        case kCalTaskFirmwareEnter:
            return FirmwareEnter(d);
        case kCalTaskClock:
            return ClockWait(d);
        case kCalTaskClockDate:
            return ClockDate(d);
        case kCalTaskClockTime:
            return ClockTime(d);
        case kCalTaskModeEnd:
            return ModeEnd(d);
        default:
            return;
    }
}

// ---- helpers of the states ----

bool CCalTask::PackageReply(CHardware& d, int32_t kind) const {
    // PackageKind tells the kind of the last package, so it counts only while the last reply is a
    // package end.
    return d.LastReply == kCalPackageEnd && Data.PackageKind == kind;
}

// Restarts the device at the first timeout, unlike RequestParameter with its retries. It acts only
// while a request is waiting and uses up the flag, so one timeout causes one restart.
bool CCalTask::TimedOut(CHardware& d) {
    if (!d.Waiting || !d.TimedOut) return false;
    d.TimedOut = false;
    Trace("CAL TimedOut!");
    d.Restart(false);
    return true;
}

// True means there is a reply for the caller to examine. Because RequestParameter is not called in
// that case, the caller must clear Waiting itself once the status package is in, or the next tick
// would not send a new poll.
bool CCalTask::PollStatus(CHardware& d, int tick) {
    if (d.LastReply) return true;
    if (!TimedOut(d) && tick) RequestParameter(d, kCalModeGet, kCalPackageEnd, kCalPackageStatus, 2);
    return false;
}

// An open synchronisation page that is not closing takes precedence over the given state, and the
// operating argument is then ignored in favour of true.
void CCalTask::SyncOr(CHardware& d, int32_t state, bool operating) {
    if (!d.View || !d.View->SyncOpen() || d.View->SyncClosing()) {
        d.TaskState = state;
        d.Operating = operating;
    } else {
        d.Operating = true;
        d.TaskState = kCalTaskSyncEnter;
    }
}

// Synchronisation goes before calibration, and calibration before normal operation. The restart
// applies only to the last case and comes before the state is set, so that kCalTaskOperate is what
// remains.
void CCalTask::CalibrationOrSync(CHardware& d, bool restartFirst) {
    d.Operating = true;
    if (d.View && d.View->SyncOpen() && !d.View->SyncClosing()) {
        d.TaskState = kCalTaskSyncEnter;
    } else if (d.View && d.View->CalibrationOpen() && !d.View->CalibrationClosing()) {
        d.View->RequestCalibrationPageValues();
        d.TaskState = kCalTaskCalibrationEnter;
    } else {
        if (restartFirst) d.Restart(false);
        d.TaskState = kCalTaskOperate;
    }
}

// Two reminders with separate flags: one for 1 to 1999 cycles left, remembered in the view, and
// one for none left, remembered in the device. With 1500 left a result shows the message once and
// a teach result shows nothing. With -3 left a result shows it, but a teach result does not, as
// that needs exactly 0.
void CCalTask::ServiceReminder(CHardware& d, bool teach) {
    if (!d.View) return;
    const int32_t cycles = Data.Info.CyclesLeft();
    if (cycles >= 1 && cycles < kServiceCycles) {
        if (teach || d.View->ServiceReminderShown()) return;
        d.View->ShowMessage(kServiceReminderText);
        d.View->SetServiceReminderShown(true);
    } else if (teach ? cycles == 0 : cycles <= 0) {
        if (d.ServiceReminderShown) return;
        d.View->ShowMessage(kServiceReminderText);
        d.ServiceReminderShown = true;
    }
}

// Restarts this device when its curve count runs more than 10 ahead of an active partner's while
// the station is not measuring. Counts of 25 and 15 differ by 10 and pass; 26 and 15 do not.
void CCalTask::PartnerLagCheck(CHardware& d) {
    CHardware* p = d.Partner;
    const bool stationMeasuring = d.Context && d.Context->Selection().Measuring;
    if (!p || p->TaskState < 0 || !p->HasFeature(kFeaturePartnerLagCheck) || stationMeasuring) return;
    if (d.CurveCount - p->CurveCount <= kPartnerLagLimit) return;
    bool report = true;
    // For a TORVA partner the first lag during a port search restarts without a message and is
    // remembered; the next lag clears the mark and is reported.
    if (p->HasFeature(kFeatureTorvaPartner)) {
        if (p->PartnerRestartPending) {
            p->PartnerRestartPending = false;
        } else if (d.Context && d.Context->PortSearch) {
            p->PartnerRestartPending = true;
            report = false;
        }
    }
    if (report && d.View) d.View->ShowMessage(kPartnerLagText);
    d.Restart(false);
}

// ---- connect and identify ----

void CCalTask::BreakUp(CHardware& d) {
    // The state is set after Restart, so connecting starts over whatever state the restart leaves.
    Trace("CAL TimedOut Handler!");
    d.Restart(false);
    d.TaskState = kCalTaskConnect;
}

// Runs again at each step until StepConnect succeeds. The wait count starts at 0 here because
// Accept counts its failed checks with it, and clearing Waiting drops any request from the earlier
// connection.
void CCalTask::Connect(CHardware& d) {
    Trace("CAL Task:0");
    d.ClearMeasurementState();
    if (d.StepConnect("CAL Task:1 ReDo - Comport Bussy")) {
        // A ZEM7200 line is accepted once it is open.
        if (CDeviceLink* link = d.GetLink()) link->InitNetwork();
        d.TaskState = kCalTaskAccept;
        d.NetworkWaitCount = 0;
    }
    d.Waiting = false;
    d.StateChanged = true;
}

// Checks once per step whether the line has been accepted. The sixth failed check marks the device
// as not found and goes back to connecting.
void CCalTask::Accept(CHardware& d) {
    CDeviceLink* link = d.GetLink();
    Trace("CAL Task:1");
    d.StateChanged = true;
    if (link && link->Accepted()) {
        link->ResetLine();
        d.Waiting = false;
        d.TaskState = kCalTaskModel;
    } else {
        Trace("CAL Task:1 WAIT FOR NETWORK ACEPTING");
        if (++d.NetworkWaitCount > 5) {
            d.NotFound = true;
            d.TaskState = kCalTaskConnect;
        }
    }
}

// Makes sure that the device on the line is the configured type. The range includes both ends; a
// model number of 0, a missing type entry or a range of 0 to 0 passes unchecked. A wrong model is
// reported and the connection is tried again.
void CCalTask::Model(CHardware& d) {
    if (!Get(d, kCalModelNumber)) return;
    const int32_t model = Data.Info.ModelNumber();
    const DeviceTypeEntry* row = d.TypeEntry;
    const bool unchecked = !row || (row->ModelMin == 0 && row->ModelMax == 0);
    if (model == 0 || unchecked || (model >= row->ModelMin && model <= row->ModelMax)) {
        d.ArbitratePortSearch(CHardware::kPortSearchPassOn);
        d.TaskState = kCalTaskFirmware;
    } else {
        if (d.View) d.View->ShowMessage(kWrongModelText);
        d.TaskState = kCalTaskConnect;
        d.NotFound = true;
    }
}

void CCalTask::Firmware(CHardware& d) {
    // The following state is handed over with the call, not set here as in the other
    // identification states.
    if (Get(d, kCalFirmwareVersion)) d.TakeFirmwareIdentity(kCalTaskSerial);
}

void CCalTask::Serial(CHardware& d) {
    if (Get(d, kCalSerialNumber)) d.TaskState = kCalTaskPositionTable;
}

void CCalTask::PositionTable(CHardware& d) {
    if (Get(d, kCalPackageEnd, kCalPackageForcePositions)) d.TaskState = kCalTaskPressDefinition;
}

// Without a project the request is skipped. SetReady leads back here, so the definition and the
// session's unit temperature are also refreshed each time the device has been set ready.
void CCalTask::PressDefinition(CHardware& d) {
    if (!d.Context || !d.Context->Project()) {
        d.TaskState = kCalTaskDeviceState;
    } else if (Get(d, kCalPressDefinition)) {  // the link fills in the press definition
        UpdateUnitTemp(d);
        d.TaskState = kCalTaskDeviceState;
    }
}

// ---- the device's mode ----

void CCalTask::DeviceState(CHardware& d) {
    // Asks for the device-state package and branches on the mode only after it is complete, so the
    // choice does not rest on an old mode. A mode without a case leaves the state, and the package
    // is requested again.
    IDeviceView* view = d.View;
    if (!Get(d, kCalPackageEnd, kCalPackageDeviceState)) return;
    if (view) {
        view->UpdateMotorForcePosition();
        view->UpdateMotorHeight();
    }
    switch (d.DeviceMode) {
        case kCalDeviceNotReady:
            d.TaskState = kCalTaskNotReady;
            break;
        case kCalDevicePositioning:
            d.TaskState = kCalTaskPositioning;
            break;
        case kCalDeviceReady:
            CalibrationOrSync(d, false);
            break;
        case kCalDeviceRunning:
            // A running device is followed only if this side already counts it as measuring;
            // otherwise it is set ready first, and the mode is then read again.
            d.TaskState = d.Measuring ? kCalTaskOperate : kCalTaskSetReady;
            break;
        case kCalDeviceSlowMotion:
            SyncOr(d, kCalTaskSlowMotion, true);
            break;
        case kCalDeviceCalibration:
            if (view && view->CalibrationOpen() && !view->CalibrationClosing()) {
                view->RequestCalibrationPageValues();
                d.Operating = true;
                d.TaskState = kCalTaskCalibrationEnter;
            } else {
                d.TaskState = kCalTaskSetReady;
            }
            break;
        case kCalDeviceDataSync:
            SyncOr(d, kCalTaskSetReady, false);
            break;
        case kCalDeviceFirmwareUpdate:
            // An open synchronisation page wins here too. Without it, the update is entered only
            // if the view says that one is running; otherwise the device is set ready.
            if (!view || !view->SyncOpen() || view->SyncClosing()) {
                d.TaskState =
                    view && view->FirmwareUpdateRunning() ? kCalTaskFirmwareEnter : kCalTaskSetReady;
                d.Operating = false;
            } else {
                d.Operating = true;
                d.TaskState = kCalTaskSyncEnter;
            }
            break;
        case kCalDeviceSelfTest:
            d.TaskState = kCalTaskSelfTest;
            break;
        case kCalDeviceError:
            SyncOr(d, kCalTaskDeviceError, true);
            break;
        default:
            break;
    }
}

void CCalTask::SetReady(CHardware& d) {
    if (Set(d, kCalMode, kCalDeviceReady)) d.TaskState = kCalTaskPressDefinition;
}

// Sends nothing: it relies on the mode that the preceding status poll brought. Any mode but ready
// and running is left to DeviceState, which asks for it afresh.
void CCalTask::FollowMode(CHardware& d) {
    if (d.DeviceMode == kCalDeviceReady) {
        CalibrationOrSync(d, true);
    } else if (d.DeviceMode == kCalDeviceRunning) {
        d.Operating = true;
        d.TaskState = kCalTaskOperate;
    } else {
        d.TaskState = kCalTaskDeviceState;
        d.Operating = false;
    }
}

// ---- bypass to the device behind ----

void CCalTask::BypassWait(CHardware& d) {
    // Clearing Waiting makes the next state send its own command instead of waiting for the reply
    // to an earlier poll. The step by 1 depends on the follow-up state being numbered directly
    // after each wait state.
    d.Waiting = false;
    d.TaskState += 1;
}

// Copies one line setting of the second device per state. State numbers, command numbers and
// kBypassSettings must run in the same order: a state 2 above kCalTaskBypassBaudRate gives step 2,
// reads StopBits and sends command kCalBypassBaudRate + 2. If the second device is gone, the
// bypass is given up.
void CCalTask::BypassSetting(CHardware& d) {
    CHardware* second = d.Context ? d.Context->GetSecondDevice() : nullptr;
    if (!second) {
        d.TaskState = kCalTaskBypassNone;
        return;
    }
    const int32_t step = d.TaskState - kCalTaskBypassBaudRate;
    CDataObject* row = second->GetDeviceRow();
    const int32_t v = RecordInt(row ? row->GetRecord() : nullptr, kBypassSettings[step]);
    if (Set(d, kCalBypassBaudRate + step, v)) d.TaskState += 1;
}

// The second device's link is marked accepted and online only after this device has confirmed the
// switch, and both marks are taken back in the same way when the bypass is switched off.
void CCalTask::BypassSwitch(CHardware& d) {
    const bool open = d.TaskState == kCalTaskBypassOn;
    CHardware* second = d.Context ? d.Context->GetSecondDevice() : nullptr;
    if (!second) {
        d.TaskState = kCalTaskBypassDone;
    } else if (Set(d, kCalBypass, open ? 1 : 0)) {
        d.TaskState = kCalTaskBypassDone;
        // The device behind is reached (or no longer) through this line.
        if (CDeviceLink* behind = second->GetLink()) {
            behind->SetAccepted(open);
            behind->SetOnline(open);
        }
    }
}

void CCalTask::BypassDone(CHardware& d) { d.TaskState = kCalTaskOperate; }

// ---- calibration ----

void CCalTask::CalibrationEnter(CHardware& d) {
    if (Set(d, kCalMode, kCalDeviceCalibration)) d.TaskState = kCalTaskCalibrationCheck;
}

// The confirmed set command is not taken as proof: the mode is read back, and entering is repeated
// until the device reports calibration.
void CCalTask::CalibrationCheck(CHardware& d) {
    if (Get(d, kCalMode))
        d.TaskState =
            d.DeviceMode == kCalDeviceCalibration ? kCalTaskCalibrationStart : kCalTaskCalibrationEnter;
}

void CCalTask::CalibrationStart(CHardware& d) {
    // The step to switch is the index and 1 is the value; CalibrationStop uses the same form with
    // kCalStepNone.
    if (Set(d, kCalCalibrationStep, 1, kCalStepMeasure)) d.TaskState = kCalTaskCalibration;
}

// Stays here while the device measures, and starts the step again if the device is no longer in
// it. Positioning counts as part of calibration; any other mode ends it through DeviceState.
void CCalTask::Calibration(CHardware& d) {
    if (Data.CalibrationStep != kCalStepMeasure) {
        d.TaskState = d.TimedOut ? kCalTaskConnect : kCalTaskCalibrationStart;
        return;
    }
    // The result is not used, because a package of any kind is handled below through LastReply,
    // not just the run state asked for.
    Get(d, kCalPackageEnd, kCalPackageRunState);  // the calibration rows come as they are measured
    if (d.DeviceMode == kCalDeviceCalibration || d.DeviceMode == kCalDevicePositioning) {
        if (d.LastReply == kCalPackageEnd) {
            d.CalibrationRow = true;
            Data.LastPackageKind = Data.PackageKind;
        } else if (!d.LastReply && d.TimedOut) {
            d.TaskState = kCalTaskConnect;
        }
    } else {
        d.TaskState = kCalTaskDeviceState;
    }
}

void CCalTask::CalibrationStop(CHardware& d) {
    if (Set(d, kCalCalibrationStep, 1, kCalStepNone)) d.TaskState = kCalTaskCalibrationLeave;
}

// Leaves in order: the step must have ended before the mode is ended, so an unfinished step goes
// back to CalibrationStop. A device that has already left the mode gets no command. The way out
// leads to a new connection, which identifies the device again.
void CCalTask::CalibrationLeave(CHardware& d) {
    if (Data.CalibrationStep != kCalStepNone)
        d.TaskState = d.TimedOut ? kCalTaskConnect : kCalTaskCalibrationStop;
    else if (d.DeviceMode != kCalDeviceCalibration)
        d.TaskState = kCalTaskConnect;
    else if (Set(d, kCalModeEnd, kCalLeaveMode))
        d.TaskState = kCalTaskConnect;
}

// ---- the status polls of the modes without measuring ----

void CCalTask::SlowMotion(CHardware& d, int tick) {
    // A clock difference is dealt with before a mode change. The clock states end in DeviceState,
    // which then reads the mode anyway, so the change is not lost.
    if (!PollStatus(d, tick)) return;
    if (PackageReply(d, kCalPackageStatus)) {
        if (Data.ShowClockDifference())
            d.TaskState = kCalTaskClock;
        else if (d.DeviceMode != kCalDeviceSlowMotion)
            d.TaskState = kCalTaskDeviceState;
        d.Waiting = false;
    } else if (PackageReply(d, kCalPackageMotorHeight) && d.View) {
        d.View->UpdateMotorHeight();
    }
}

// One handler for three states, each waiting for its own mode to end. After a device error
// FollowMode decides, which can go straight back to operating; the other two ask for the device
// state first.
void CCalTask::WaitForModeChange(CHardware& d, int tick) {
    if (!PollStatus(d, tick) || !PackageReply(d, kCalPackageStatus)) return;
    const int32_t state = d.TaskState;
    const int16_t mode = state == kCalTaskSelfTest   ? kCalDeviceSelfTest
                         : state == kCalTaskNotReady ? kCalDeviceNotReady
                                                     : kCalDeviceError;
    if (d.DeviceMode != mode)
        d.TaskState = state == kCalTaskDeviceError ? kCalTaskFollowMode : kCalTaskDeviceState;
    d.Waiting = false;
}

void CCalTask::Positioning(CHardware& d, int tick) {
    if (!PollStatus(d, tick)) return;
    if (PackageReply(d, kCalPackageStatus)) {
        // Still moving: the state stays, and clearing Waiting below lets the next tick poll again.
        if (d.DeviceMode == kCalDevicePositioning) {
        } else if (d.DeviceMode == kCalDeviceReady) {
            d.Operating = true;
            d.TaskState = kCalTaskOperate;
        } else if (d.DeviceMode == kCalDeviceRunning) {
            // The device started running while positioning was watched, so both the device and the
            // station are marked as measuring before Operate takes over.
            d.Operating = true;
            d.Measuring = 1;
            if (d.Context) d.Context->Selection().Measuring = 1;
            d.TaskState = kCalTaskOperate;
        } else {
            d.TaskState = kCalTaskFollowMode;
        }
        d.Waiting = false;
    } else if (PackageReply(d, kCalPackageMotorForce) && d.View) {
        d.View->UpdateMotorForcePosition();
    }
}

// ---- data synchronisation and firmware update ----

void CCalTask::SyncEnter(CHardware& d) {
    // The clock is set before data is exchanged. A confirmed command is not enough: the device
    // must report data sync or error, otherwise the command is sent again at the next call.
    if (Data.ShowClockDifference())
        d.TaskState = kCalTaskClock;
    else if (Set(d, kCalMode, kCalDeviceDataSync) &&
             (d.DeviceMode == kCalDeviceDataSync || d.DeviceMode == kCalDeviceError))
        d.TaskState = kCalTaskSyncProjects;
}

// Fetches the project list, then the session list, by stepping the state number. A package of the
// wanted kind counts even when Get does not report it. The factor allows 300 other replies before
// the projects are requested again and 200 for the sessions.
void CCalTask::SyncList(CHardware& d) {
    const bool projects = d.TaskState == kCalTaskSyncProjects;
    const int32_t kind = projects ? kCalPackageSyncProjects : kCalPackageSyncSessions;
    if (!d.LastReply && TimedOut(d)) return;
    if (Get(d, kCalPackageEnd, kind, projects ? 3 : 2)) {
        d.TaskState += 1;
    } else if (PackageReply(d, kind)) {
        d.Waiting = false;
        d.TaskState += 1;
    }
}

// The mode poll of the synchronisation and firmware-update modes.
void CCalTask::ModePoll(CHardware& d, int tick) {
    // Replies are examined first; without one, each tick moves one entry on in a fixed round of
    // polls. The position is kept separately for the two modes between calls.
    const bool firmware = d.TaskState == kCalTaskFirmwareUpdate;
    const int16_t mode = firmware ? kCalDeviceFirmwareUpdate : kCalDeviceDataSync;
    if (d.LastReply) {
        d.NetworkWaitCount = 0;
        // Only these two replies lead to a mode comparison; the answers to the other polls just
        // show that the device is alive and reset the wait count.
        const bool modeReply = d.LastReply == kCalMode || PackageReply(d, kCalPackageMode);
        if (modeReply && d.DeviceMode != mode) {
            d.TaskState = kCalTaskDeviceState;
            if (firmware && d.LastReply == kCalMode && d.View) d.View->SetFirmwareUpdateRunning(false);
        } else {
            Trace(firmware ? "CAL DEVICE STATE: DATA FIRMWAREUPDATE MODE!"
                           : "CAL DEVICE STATE: DATA SYNC MODE!");
        }
        d.Waiting = false;
        return;
    }
    if (TimedOut(d) || !tick) return;
    Trace("CAL GET DEVICE STATE!");
    int32_t& step = pollStep_[firmware ? 1 : 0];
    struct Poll {
        int32_t command, f;
    };
    // A command of 0 is the pause that starts the round again.
    static constexpr Poll kSyncPolls[] = {
        {kCalMode, 5}, {kCalReadyLevel, 1}, {kCalMode, 5}, {kCalBatteryAD, 1}, {0, 0}};
    static constexpr Poll kFirmwarePolls[] = {{kCalMode, 5}, {kCalModeEnd, 5}, {kCalReadyLevel, 1},
                                              {kCalMode, 5}, {kCalModeEnd, 5}, {kCalBatteryAD, 1},
                                              {0, 0}};
    const Poll* polls = firmware ? kFirmwarePolls : kSyncPolls;
    // The counts must match the lengths of the two tables, including the closing 0 entry. Without
    // that entry in the count, the round would not pause.
    const int32_t count = firmware ? 7 : 5;
    if (step < 0 || step >= count) step = 0;
    const Poll poll = polls[step];
    if (poll.command == 0) {
        step = 0;
        return;
    }
    // Steps 0 to 3 of the sync round request the mode, ready level, mode and battery; step 4 sends
    // nothing and returns to 0.
    ++step;
    RequestParameter(d, kCalModeGet, poll.command, 0, poll.f);
}

// If the device has already left the mode, no command is sent and the state moves on at once.
void CCalTask::LeaveMode(CHardware& d) {
    const int16_t mode = d.TaskState == kCalTaskSyncLeave ? kCalDeviceDataSync : kCalDeviceFirmwareUpdate;
    if (d.DeviceMode != mode || Set(d, kCalModeEnd, kCalLeaveMode)) d.TaskState = kCalTaskDeviceState;
}

// As with synchronisation, an error mode is accepted too; in any other mode the command is
// repeated.
void CCalTask::FirmwareEnter(CHardware& d) {
    if (Set(d, kCalMode, kCalDeviceFirmwareUpdate) &&
        (d.DeviceMode == kCalDeviceFirmwareUpdate || d.DeviceMode == kCalDeviceError))
        d.TaskState = kCalTaskFirmwareUpdate;
}

// ---- the external CFM's force factor ----

void CCalTask::ForceFactor(CHardware& d) {
    // Drops the outstanding poll so that the factor is sent at the next step.
    d.Waiting = false;
    d.TaskState = kCalTaskForceFactorSend;
}

void CCalTask::ForceFactorSend(CHardware& d) {
    // Sent as thousandths in a whole number, with the rest cut off: 1.25 goes out as 1250, and
    // 1.2345 as 1234.
    if (Set(d, kCalForceFactor, static_cast<int32_t>(Data.Value143 * 1000.0)))
        d.TaskState = kCalTaskForceFactorStore;
}

void CCalTask::ForceFactorStore(CHardware& d) {
    // Storing is a separate command and follows only after the factor itself has been confirmed.
    if (Set(d, kCalForceFactorStore, 1)) d.TaskState = kCalTaskDeviceState;
}

// ---- the clock ----

void CCalTask::ClockWait(CHardware& d) {
    // The clock states are entered out of status polls; without clearing Waiting, ClockDate would
    // wait for a reply to a command it never sent.
    d.Waiting = false;
    d.TaskState = kCalTaskClockDate;
}

// Index 0 carries the date and index 1, in ClockTime, the time. The PC clock is read at each call,
// but only the value from the call that sends goes out, so a retry carries a fresh one.
void CCalTask::ClockDate(CHardware& d) {
    uint32_t date = 0;
    CCalDeviceData::GetPcDateTime(&date, nullptr);
    if (RequestParameter(d, kCalModeSet, kCalClock, 0, 1, static_cast<int32_t>(date), true))
        d.TaskState = kCalTaskClockTime;
}

void CCalTask::ClockTime(CHardware& d) {
    // One second ahead for the way to the device, carried as a clock
    // carries (12:34:59 goes out as 12:35:00).
    const uint32_t time = CCalDeviceData::GetPcTimeAhead(1);
    if (RequestParameter(d, kCalModeSet, kCalClock, 1, 1, static_cast<int32_t>(time), true))
        d.TaskState = kCalTaskDeviceState;
}

void CCalTask::ModeEnd(CHardware& d) {
    if (Set(d, kCalModeEnd, kCalLeaveMode)) d.TaskState = kCalTaskDeviceState;
}

// ---- operating ----

void CCalTask::StartMeasuring(CHardware& d) {
    // The measuring mark set here belongs to the station's selection, not to the device; callers
    // set the device's own Measuring before.
    if (d.View && d.Context && d.Context->PortSearch) d.View->OnStopComPortSearch();
    if (d.Context) d.Context->Selection().Measuring = 1;
    d.SessionChanged = true;
}

// With an external CFM the partner's calculations are updated as well, since its values belong to
// the same measurement.
void CCalTask::UpdateCalculations(CHardware& d, bool teach) {
    if (CCalculations* c = d.GetCalculations()) c->Update(false, false, teach);
    if (Data.ExternalCfm && d.Partner)
        if (CCalculations* c = d.Partner->GetCalculations()) c->Update(false, false, teach);
}

// A status package (kind 2, with the motor bar) or a run-state package (kind 1).
void CCalTask::OperateStatus(CHardware& d, bool withMotor, bool partnerActive) {
    // Checks in order of precedence: clock difference, a mode outside operating, then start or end
    // of a measurement. Only the status package clears Waiting, because it is the answer to the
    // poll in Operate.
    SessionSelection* sel = d.Context ? &d.Context->Selection() : nullptr;
    if (withMotor) {
        d.Waiting = false;
        if (d.View) d.View->UpdateMotorForcePosition();
    }
    if (Data.ShowClockDifference()) {
        d.TaskState = kCalTaskClock;
        return;
    }
    if (d.DeviceMode != kCalDeviceReady && d.DeviceMode != kCalDeviceRunning) {
        d.TaskState = kCalTaskDeviceState;
        return;
    }
    d.StateChanged = true;
    if (d.DeviceMode == kCalDeviceRunning) {
        const bool stationMeasures = d.Measuring && sel && sel->Measuring;
        // A start needs a stored teach. With an active partner the station starts only once both
        // devices measure: the first marks itself alone, and later packages repeat the check until
        // the partner has followed.
        if (!stationMeasures && Data.TeachStored) {
            d.Measuring = 1;
            if (!partnerActive || d.Partner->Measuring) StartMeasuring(d);
        }
    } else if (d.Measuring) {
        d.Restart(false);
    }
}

// Handles what the device sends on its own as well as the answers to the status poll. Without a
// reply it only checks for a timeout, which breaks the connection up, or polls on a tick.
void CCalTask::Operate(CHardware& d, int tick) {
    SessionSelection* sel = d.Context ? &d.Context->Selection() : nullptr;
    if (!d.LastReply) {
        if (d.Waiting && d.TimedOut) {
            d.TimedOut = false;
            Trace("CAL TimedOut!");
            d.TaskState = kCalTaskBreakUp;
            return;
        }
        if (tick) RequestParameter(d, kCalModeGet, kCalPackageEnd, kCalPackageStatus, 10);
        return;
    }
    // Any reply proves the connection, so earlier timeouts no longer count towards a break-up.
    d.NetworkWaitCount = 0;
    const bool partnerActive = d.Partner && d.Partner->TaskState >= 0;
    if (d.LastReply == kCalWord30) {
        if (Data.Word30 != 0) d.TaskState = kCalTaskDeviceState;
        return;
    }
    if (d.LastReply != kCalPackageEnd) return;
    switch (Data.PackageKind) {
        case kCalPackageStatus:
            OperateStatus(d, true, partnerActive);
            break;
        case kCalPackageRunState:
            OperateStatus(d, false, partnerActive);
            break;
        case kCalPackageResult:
            Trace("CAL Task:10 RESULT COMMING");
            UpdateCalculations(d, false);
            d.SessionChanged = true;
            ServiceReminder(d, false);
            break;
        case kCalPackageCurve:
            // A curve also starts a measurement, here without asking for a stored teach. The start
            // comes before the lag check, because that check is skipped while the station
            // measures.
            if (!(d.Measuring && sel && sel->Measuring)) {
                d.Measuring = 1;
                if (!partnerActive || d.Partner->Measuring) StartMeasuring(d);
            }
            PartnerLagCheck(d);
            break;
        case kCalPackageTeachResult:
            Trace("CAL Task:10 TEACH RESULT COMMING");
            d.TeachInDone = 1;
            // The session is recalculated from the new teach before the calculations are updated,
            // so that these do not build on the old state.
            d.RecalculateSession();
            UpdateCalculations(d, true);
            d.SessionChanged = true;
            ServiceReminder(d, true);
            break;
        case kCalPackageTeachCurve:
            Trace("CAL Task:10 TEACH CURVE COMMING");
            ++d.TeachCurveCount;
            PartnerLagCheck(d);
            break;
        default:
            break;
    }
}

}  // namespace zem
