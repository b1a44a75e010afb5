// Task machine of the ZEM7200: connect, identify by model number and
// firmware, read serial number and force-position table, send the press
// definition, then follow the device's mode (teaching, measuring,
// calibration, data synchronisation, firmware update) by its state and
// status packages; the bypass to a device behind it and the clock setting.
// Every request goes through RequestCALParameter. Also the BB07's idle task.
#include <cstdio>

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
constexpr int32_t kMaxFlaggedIndex = 1000;
constexpr int32_t kStateBreakUp = 255;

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

// The DEVICES settings of the device behind the ZEM7200, by the commands 12 to 15.
constexpr const char* kBypassSettings[] = {"BaudRate", "ByteSize", "StopBits", "Parity"};

}  // namespace

bool CHardware::RequestCALParameter(int32_t mode, int32_t command, int32_t index, int32_t f, int32_t value,
                                    bool hasValue) {
    char line[96];
    const char* letter = ModeLetter(mode);
    try {
        std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter - %s%dI%d - Start", TaskState, letter,
                      command, index);
        TraceLine(line);
        if (!Waiting) {
            StateChanged = true;
            Waiting = true;
            OtherReplyCount = 0;
            if (!SendCommand(command, mode, index, value, hasValue ? 1 : 0)) TaskState = kStateBreakUp;
            return false;
        }
        CDeviceLink* link = link_.get();
        if (link && index >= 0 && index < kMaxFlaggedIndex &&
            link->ResponseFlags().TakeReceived(command, index)) {
            NetworkWaitCount = 0;
            if (command == 245 && !PackageComplete) {
                Waiting = false;  // lines were lost: asked again at the next call
                return false;
            }
            PackageComplete = false;
            StateChanged = true;
            Waiting = false;
            std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter -  %s%dI%d - Done", TaskState, letter,
                          command, index);
            TraceLine(line);
            return true;
        }
        if (LastReply) {
            if (++OtherReplyCount > 100 * f) {
                Waiting = false;
                OtherReplyCount = 0;
            }
            return false;
        }
        if (TimedOut) {
            TimedOut = false;
            Waiting = false;
            if (++NetworkWaitCount > 3 * f) {
                TaskState = kStateBreakUp;
                NotFound = true;
                std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter - %s%dI%d - Timeout - Breakup",
                              TaskState, letter, command, index);
            } else {
                std::snprintf(line, sizeof line, "CAL Task[%d]:Parameter - %s%dI%d - Timeout - Retry",
                              TaskState, letter, command, index);
            }
            TraceLine(line);
        }
    } catch (...) {
    }
    return false;
}

void CHardware::UpdateUnitTemp() {
    if (DeviceType != kDeviceZem7200 || !Context) return;
    CDataObject* session = Context->GetNewestSession();
    if (!session) return;
    const int32_t unitTemp = CalData.UnitTemperature();
    rowfield::SetDouble(session, FieldSet.Unit, 0.0);
    rowfield::SetInt(session, session_fields::kUnitTemp, unitTemp);
    if (CalData.ExternalCfm && Partner && Partner->TaskState >= 0 &&
        Partner->DeviceType == kDeviceExternalCfm)
        rowfield::SetDouble(session, session_fields::kUnitTempTORVA, unitTemp);
}

TaskPass CHardware::CALPass(TaskStep& step) {
    try {
        RunCALState(step.Tick);
    } catch (...) {
        // The state stays; the next step tries again.
    }
    return TaskPass::Done;
}

bool CHardware::CALTimedOut() {
    if (!Waiting || !TimedOut) return false;
    TimedOut = false;
    TraceLine("CAL TimedOut!");
    Restart(false);
    return true;
}

bool CHardware::CALPollStatus(int tick) {
    if (LastReply) return true;
    if (!CALTimedOut() && tick) RequestCALParameter(kCalModeGet, 245, 2, 2);
    return false;
}

void CHardware::CALSyncOr(int32_t state, bool operating) {
    if (!View || !View->SyncOpen() || View->SyncClosing()) {
        TaskState = state;
        Operating = operating;
    } else {
        Operating = true;
        TaskState = 90;
    }
}

void CHardware::CALCalibrationOrSync(bool restartFirst) {
    Operating = true;
    if (View && View->SyncOpen() && !View->SyncClosing()) {
        TaskState = 90;
    } else if (View && View->CalibrationOpen() && !View->CalibrationClosing()) {
        View->RequestCalibrationPageValues();
        TaskState = 30;
    } else {
        if (restartFirst) Restart(false);
        TaskState = 10;
    }
}

void CHardware::CALServiceReminder(bool teach) {
    if (!View) return;
    const int32_t cycles = CalData.Info.CyclesLeft();
    if (cycles >= 1 && cycles < kServiceCycles) {
        if (teach || View->ServiceReminderShown()) return;
        View->ShowMessage(10018);
        View->SetServiceReminderShown(true);
    } else if (teach ? cycles == 0 : cycles <= 0) {
        if (ServiceReminderShown) return;
        View->ShowMessage(10018);
        ServiceReminderShown = true;
    }
}

void CHardware::CALPartnerLagCheck() {
    CHardware* p = Partner;
    const bool stationMeasuring = Context && Context->Selection().Measuring;
    if (!p || p->TaskState < 0 || !p->HasFeature(10) || stationMeasuring) return;
    if (CurveCount - p->CurveCount <= kPartnerLagLimit) return;
    bool report = true;
    if (p->HasFeature(9)) {
        if (p->PartnerRestartPending) {
            p->PartnerRestartPending = false;
        } else if (Context && Context->PortSearch) {
            p->PartnerRestartPending = true;
            report = false;
        }
    }
    if (report && View) View->ShowMessage(10019);
    Restart(false);
}

void CHardware::RunCALState(int tick) {
    CDeviceLink* link = link_.get();
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    const auto get = [&](int32_t command, int32_t index = 0, int32_t f = 2) {
        return RequestCALParameter(kCalModeGet, command, index, f);
    };
    const auto set = [&](int32_t command, int32_t value, int32_t index = 0, int32_t f = 2) {
        return RequestCALParameter(kCalModeSet, command, index, f, value, true);
    };
    const bool package2 = LastReply == 245 && PackageKind == 2;

    switch (TaskState) {
        case kStateBreakUp:
            TraceLine("CAL TimedOut Handler!");
            Restart(false);
            TaskState = 0;
            break;
        case 0:
            TraceLine("CAL Task:0");
            ClearMeasurementState();
            if (StepConnect("CAL Task:1 ReDo - Comport Bussy")) {
                // A ZEM7200 line is accepted once it is open.
                if (link) link->InitNetwork();
                TaskState = 1;
                NetworkWaitCount = 0;
            }
            Waiting = false;
            StateChanged = true;
            break;
        case 1:
            TraceLine("CAL Task:1");
            StateChanged = true;
            if (link && link->Accepted()) {
                link->ResetLine();
                Waiting = false;
                TaskState = 2;
            } else {
                TraceLine("CAL Task:1 WAIT FOR NETWORK ACEPTING");
                if (++NetworkWaitCount > 5) {
                    NotFound = true;
                    TaskState = 0;
                }
            }
            break;
        case 2:
            if (get(240)) {
                const int32_t model = CalData.Info.ModelNumber();
                const DeviceTypeEntry* row = TypeEntry;
                const bool unchecked = !row || (row->ModelMin == 0 && row->ModelMax == 0);
                if (model == 0 || unchecked || (model >= row->ModelMin && model <= row->ModelMax)) {
                    ArbitratePortSearch(1);
                    TaskState = 3;
                } else {
                    if (View) View->ShowMessage(10156);
                    TaskState = 0;
                    NotFound = true;
                }
            }
            break;
        case 3:
            if (get(243)) TakeFirmwareIdentity(301);
            break;
        case 301:
            if (get(241)) TaskState = 302;
            break;
        case 302:
            if (get(245, 7)) TaskState = 4;
            break;
        case 4:
            if (!Context || !Context->Project()) {
                TaskState = 8;
            } else if (get(110)) {  // the link fills in the press definition
                UpdateUnitTemp();
                TaskState = 8;
            }
            break;
        case 8:
            if (!get(245, 20)) break;
            if (View) {
                View->UpdateMotorForcePosition();
                View->UpdateMotorHeight();
            }
            switch (DeviceMode) {
                case 0:
                    TaskState = 60;
                    break;
                case 1:
                    TaskState = 70;
                    break;
                case 2:
                    CALCalibrationOrSync(false);
                    break;
                case 3:
                    TaskState = Measuring ? 10 : 9;
                    break;
                case 4:
                    CALSyncOr(40, true);
                    break;
                case 5:
                    if (View && View->CalibrationOpen() && !View->CalibrationClosing()) {
                        View->RequestCalibrationPageValues();
                        Operating = true;
                        TaskState = 30;
                    } else {
                        TaskState = 9;
                    }
                    break;
                case 6:
                    CALSyncOr(9, false);
                    break;
                case 7:
                    if (!View || !View->SyncOpen() || View->SyncClosing()) {
                        TaskState = View && View->FirmwareUpdateRunning() ? 110 : 9;
                        Operating = false;
                    } else {
                        Operating = true;
                        TaskState = 90;
                    }
                    break;
                case 10:
                    TaskState = 50;
                    break;
                case 255:
                    CALSyncOr(80, true);
                    break;
                default:
                    break;
            }
            break;
        case 9:
            if (set(100, 2)) TaskState = 4;
            break;
        case 7:
            if (DeviceMode == 2) {
                CALCalibrationOrSync(true);
            } else if (DeviceMode == 3) {
                Operating = true;
                TaskState = 10;
            } else {
                TaskState = 8;
                Operating = false;
            }
            break;
        case 10:
            RunCALOperate(tick);
            break;
        case 20:
        case 26:
            Waiting = false;
            TaskState += 1;
            break;
        case 21:
        case 22:
        case 23:
        case 24: {
            CHardware* second = Context ? Context->GetSecondDevice() : nullptr;
            if (!second) {
                TaskState = 29;
                break;
            }
            const int32_t step = TaskState - 21;
            CDataObject* row = second->GetDeviceRow();
            const int32_t v = RecordInt(row ? row->GetRecord() : nullptr, kBypassSettings[step]);
            if (set(12 + step, v)) TaskState += 1;
            break;
        }
        case 25:
        case 27: {
            const bool open = TaskState == 25;
            CHardware* second = Context ? Context->GetSecondDevice() : nullptr;
            if (!second) {
                TaskState = 28;
            } else if (set(11, open ? 1 : 0)) {
                TaskState = 28;
                // The device behind is reached (or no longer) through this line.
                if (CDeviceLink* behind = second->GetLink()) {
                    behind->SetAccepted(open);
                    behind->SetOnline(open);
                }
            }
            break;
        }
        case 28:
        case 29:
            TaskState = 10;
            break;
        case 30:
            if (set(100, 5)) TaskState = 31;
            break;
        case 31:
            if (get(100)) TaskState = DeviceMode == 5 ? 32 : 30;
            break;
        case 32:
            if (set(244, 1, 8)) TaskState = 33;
            break;
        case 33:
            if (CalData.CalibrationStep != 8) {
                TaskState = TimedOut ? 0 : 32;
                break;
            }
            get(245, 1);  // the calibration rows come as they are measured
            if (DeviceMode == 5 || DeviceMode == 1) {
                if (LastReply == 245) {
                    CalibrationRow = true;
                    CalData.LastPackageKind = PackageKind;
                } else if (!LastReply && TimedOut) {
                    TaskState = 0;
                }
            } else {
                TaskState = 8;
            }
            break;
        case 34:
            if (set(244, 1, 0)) TaskState = 35;
            break;
        case 35:
            if (CalData.CalibrationStep != 0)
                TaskState = TimedOut ? 0 : 34;
            else if (DeviceMode != 5)
                TaskState = 0;
            else if (set(101, 99))
                TaskState = 0;
            break;
        case 40:
            if (CALPollStatus(tick)) {
                if (package2) {
                    if (CalData.ShowClockDifference())
                        TaskState = 400;
                    else if (DeviceMode != 4)
                        TaskState = 8;
                    Waiting = false;
                } else if (LastReply == 245 && PackageKind == 12 && View) {
                    View->UpdateMotorHeight();
                }
            }
            break;
        case 50:
        case 60:
        case 80:
            if (CALPollStatus(tick) && package2) {
                const int16_t mode = TaskState == 50 ? 10 : TaskState == 60 ? 0 : 255;
                if (DeviceMode != mode) TaskState = TaskState == 80 ? 7 : 8;
                Waiting = false;
            }
            break;
        case 70:
            if (CALPollStatus(tick)) {
                if (package2) {
                    if (DeviceMode == 1) {
                    } else if (DeviceMode == 2) {
                        Operating = true;
                        TaskState = 10;
                    } else if (DeviceMode == 3) {
                        Operating = true;
                        Measuring = 1;
                        if (sel) sel->Measuring = 1;
                        TaskState = 10;
                    } else {
                        TaskState = 7;
                    }
                    Waiting = false;
                } else if (LastReply == 245 && PackageKind == 13 && View) {
                    View->UpdateMotorForcePosition();
                }
            }
            break;
        case 90:
            if (CalData.ShowClockDifference())
                TaskState = 400;
            else if (set(100, 6) && (DeviceMode == 6 || DeviceMode == 255))
                TaskState = 91;
            break;
        case 91:
        case 92: {
            const int32_t kind = TaskState == 91 ? 30 : 17;
            if (!LastReply && CALTimedOut()) break;
            if (get(245, kind, TaskState == 91 ? 3 : 2)) {
                TaskState += 1;
            } else if (LastReply == 245 && PackageKind == kind) {
                Waiting = false;
                TaskState += 1;
            }
            break;
        }
        case 93:
            RunCALModePoll(tick, 6);
            break;
        case 99:
        case 119:
            if (DeviceMode != (TaskState == 99 ? 6 : 7) || set(101, 99)) TaskState = 8;
            break;
        case 100:
            Waiting = false;
            TaskState = 101;
            break;
        case 101:
            if (set(143, static_cast<int32_t>(CalData.Value143 * 1000.0))) TaskState = 102;
            break;
        case 102:
            if (set(144, 1)) TaskState = 8;
            break;
        case 110:
            if (set(100, 7) && (DeviceMode == 7 || DeviceMode == 255)) TaskState = 111;
            break;
        case 111:
            RunCALModePoll(tick, 7);
            break;
        case 400:
            Waiting = false;
            TaskState = 401;
            break;
        case 401: {
            uint32_t date = 0;
            CCalDeviceData::GetPcDateTime(&date, nullptr);
            if (RequestCALParameter(kCalModeSet, 90, 0, 1, static_cast<int32_t>(date), true)) TaskState = 402;
            break;
        }
        case 402: {
            // One second ahead for the way to the device, carried as a clock
            // carries (12:34:59 goes out as 12:35:00).
            const uint32_t time = CCalDeviceData::GetPcTimeAhead(1);
            if (RequestCALParameter(kCalModeSet, 90, 1, 1, static_cast<int32_t>(time), true)) TaskState = 8;
            break;
        }
        case 404:
            if (set(101, 99)) TaskState = 8;
            break;
        default:
            break;
    }
}

void CHardware::RunCALModePoll(int tick, int16_t mode) {
    const bool firmware = mode == 7;
    if (LastReply) {
        NetworkWaitCount = 0;
        const bool modeReply = LastReply == 100 || (LastReply == 245 && PackageKind == 100);
        if (modeReply && DeviceMode != mode) {
            TaskState = 8;
            if (firmware && LastReply == 100 && View) View->SetFirmwareUpdateRunning(false);
        } else {
            TraceLine(firmware ? "CAL DEVICE STATE: DATA FIRMWAREUPDATE MODE!"
                               : "CAL DEVICE STATE: DATA SYNC MODE!");
        }
        Waiting = false;
        return;
    }
    if (CALTimedOut() || !tick) return;
    TraceLine("CAL GET DEVICE STATE!");
    int32_t& step = CalPollStep[firmware ? 1 : 0];
    struct Poll {
        int32_t command, f;
    };
    // A command of 0 is the pause that starts the round again.
    static constexpr Poll kSyncPolls[] = {{100, 5}, {164, 1}, {100, 5}, {162, 1}, {0, 0}};
    static constexpr Poll kFirmwarePolls[] = {{100, 5}, {101, 5}, {164, 1}, {100, 5},
                                              {101, 5}, {162, 1}, {0, 0}};
    const Poll* polls = firmware ? kFirmwarePolls : kSyncPolls;
    const int32_t count = firmware ? 7 : 5;
    if (step < 0 || step >= count) step = 0;
    const Poll poll = polls[step];
    if (poll.command == 0) {
        step = 0;
        return;
    }
    ++step;
    RequestCALParameter(kCalModeGet, poll.command, 0, poll.f);
}

void CHardware::RunCALOperate(int tick) {
    SessionSelection* sel = Context ? &Context->Selection() : nullptr;
    if (!LastReply) {
        if (Waiting && TimedOut) {
            TimedOut = false;
            TraceLine("CAL TimedOut!");
            TaskState = kStateBreakUp;
            return;
        }
        if (tick) RequestCALParameter(kCalModeGet, 245, 2, 10);
        return;
    }
    NetworkWaitCount = 0;
    const bool partnerActive = Partner && Partner->TaskState >= 0;
    const auto startMeasuring = [&] {
        if (View && Context && Context->PortSearch) View->OnStopComPortSearch();
        if (sel) sel->Measuring = 1;
        SessionChanged = true;
    };
    const auto updateCalculations = [&](bool teach) {
        if (calculations_) calculations_->Update(false, false, teach);
        if (CalData.ExternalCfm && Partner && Partner->calculations_)
            Partner->calculations_->Update(false, false, teach);
    };
    if (LastReply == 30) {
        if (CalData.Word30 != 0) TaskState = 8;
        return;
    }
    if (LastReply != 245) return;
    switch (PackageKind) {
        case 2:
            Waiting = false;
            if (View) View->UpdateMotorForcePosition();
            [[fallthrough]];
        case 1:
            if (CalData.ShowClockDifference()) {
                TaskState = 400;
            } else if (DeviceMode != 2 && DeviceMode != 3) {
                TaskState = 8;
            } else {
                StateChanged = true;
                if (DeviceMode == 3) {
                    const bool stationMeasures = Measuring && sel && sel->Measuring;
                    if (!stationMeasures && CalData.TeachStored) {
                        Measuring = 1;
                        if (!partnerActive || Partner->Measuring) startMeasuring();
                    }
                } else if (Measuring) {
                    Restart(false);
                }
            }
            break;
        case 3:
            TraceLine("CAL Task:10 RESULT COMMING");
            updateCalculations(false);
            SessionChanged = true;
            CALServiceReminder(false);
            break;
        case 4:
            if (!(Measuring && sel && sel->Measuring)) {
                Measuring = 1;
                if (!partnerActive || Partner->Measuring) startMeasuring();
            }
            CALPartnerLagCheck();
            break;
        case 5:
            TraceLine("CAL Task:10 TEACH RESULT COMMING");
            TeachInDone = 1;
            RecalculateSession();
            updateCalculations(true);
            SessionChanged = true;
            CALServiceReminder(true);
            break;
        case 6:
            TraceLine("CAL Task:10 TEACH CURVE COMMING");
            ++TeachCurveCount;
            CALPartnerLagCheck();
            break;
        default:
            break;
    }
}

}  // namespace zem
