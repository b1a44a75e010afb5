// Task machine of the ZEM7200: connect, identify by model number and
// firmware, read serial number and force-position table, send the press
// definition, then follow the device's mode (teaching, measuring,
// calibration, data synchronisation, firmware update) by its state and
// status packages; the bypass to a device behind it and the clock setting.
// Every request goes through RequestParameter.
#pragma once

#include <cstdint>
#include <memory>

#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/devices/control/device_task.h"

namespace zem {

class CHardware;

// The states of the ZEM7200's task machine.
enum CalTaskState : int32_t {
    kCalTaskConnect = 0,
    kCalTaskAccept = 1,
    kCalTaskModel = 2,
    kCalTaskFirmware = 3,
    kCalTaskPressDefinition = 4,
    kCalTaskFollowMode = 7,  // the device left its error mode
    kCalTaskDeviceState = 8,
    kCalTaskSetReady = 9,
    kCalTaskOperate = 10,
    kCalTaskBypassOpen = 20,  // the device behind is to be reached through the line
    kCalTaskBypassBaudRate = 21,
    kCalTaskBypassByteSize = 22,
    kCalTaskBypassStopBits = 23,
    kCalTaskBypassParity = 24,
    kCalTaskBypassOn = 25,
    kCalTaskBypassClose = 26,
    kCalTaskBypassOff = 27,
    kCalTaskBypassDone = 28,
    kCalTaskBypassNone = 29,  // no device behind
    kCalTaskCalibrationEnter = 30,
    kCalTaskCalibrationCheck = 31,
    kCalTaskCalibrationStart = 32,
    kCalTaskCalibration = 33,
    kCalTaskCalibrationStop = 34,
    kCalTaskCalibrationLeave = 35,
    kCalTaskSlowMotion = 40,
    kCalTaskSelfTest = 50,
    kCalTaskNotReady = 60,
    kCalTaskPositioning = 70,
    kCalTaskDeviceError = 80,
    kCalTaskSyncEnter = 90,
    kCalTaskSyncProjects = 91,
    kCalTaskSyncSessions = 92,
    kCalTaskSync = 93,
    kCalTaskSyncLeave = 99,
    kCalTaskForceFactor = 100,  // the external CFM's force factor goes to the device
    kCalTaskForceFactorSend = 101,
    kCalTaskForceFactorStore = 102,
    kCalTaskFirmwareEnter = 110,
    kCalTaskFirmwareUpdate = 111,
    kCalTaskFirmwareLeave = 119,
    kCalTaskBreakUp = 255,
    kCalTaskSerial = 301,
    kCalTaskPositionTable = 302,
    kCalTaskClock = 400,
    kCalTaskClockDate = 401,
    kCalTaskClockTime = 402,
    kCalTaskModeEnd = 404,
};

class CCalTask final : public IDeviceTask {
public:
    // One step of the machine in the device's TaskState (one pass: a step
    // runs the state that it finds).
    TaskPass Pass(CHardware& device, TaskStep& step) override;
    // The device data's measurement state cleared.
    void ClearMeasurementState(CHardware& device) override;
    // ResetTask: the slow motion ended, or the ready mode set again.
    void ResetTask(CHardware& device) override;
    // Asked: the device is told twice to power off and the station
    // restarts; else the host link is released (once the model is known)
    // and the device deactivated.
    void SwitchOff(CHardware& device, bool ask) override;

    // What the device reported (CHardware::CalData).
    CCalDeviceData Data;

private:
    void Step(CHardware& d, int tick);
    // One request of the machine (mode get, or set with the value). Sent
    // when none is outstanding; true once, in the step in which its answer
    // arrived (an incomplete data package counts as none and is asked
    // again). The retry factor f: after 100 f other telegrams the request
    // goes out again, after 3 f time-outs the machine breaks up.
    bool RequestParameter(CHardware& d, int32_t mode, int32_t command, int32_t index, int32_t retryFactor,
                          int32_t value = 0, bool hasValue = false);
    // The unit temperature into the newest session.
    void UpdateUnitTemp(CHardware& d);
    // RequestParameter to get the command's value, or to set it to the value.
    bool Get(CHardware& d, int32_t command, int32_t index = 0, int32_t f = 2);
    bool Set(CHardware& d, int32_t command, int32_t value, int32_t index = 0, int32_t f = 2);
    // A data package of the kind closed this step's reply.
    bool PackageReply(CHardware& d, int32_t kind) const;

    // The states, one function each.
    void BreakUp(CHardware& d);
    void Connect(CHardware& d);
    void Accept(CHardware& d);
    void Model(CHardware& d);
    void Firmware(CHardware& d);
    void Serial(CHardware& d);
    void PositionTable(CHardware& d);
    void PressDefinition(CHardware& d);
    void DeviceState(CHardware& d);
    void SetReady(CHardware& d);
    void FollowMode(CHardware& d);
    void Operate(CHardware& d, int tick);
    void BypassWait(CHardware& d);
    void BypassSetting(CHardware& d);
    void BypassSwitch(CHardware& d);
    void BypassDone(CHardware& d);
    void CalibrationEnter(CHardware& d);
    void CalibrationCheck(CHardware& d);
    void CalibrationStart(CHardware& d);
    void Calibration(CHardware& d);
    void CalibrationStop(CHardware& d);
    void CalibrationLeave(CHardware& d);
    void SlowMotion(CHardware& d, int tick);
    void WaitForModeChange(CHardware& d, int tick);
    void Positioning(CHardware& d, int tick);
    void SyncEnter(CHardware& d);
    void SyncList(CHardware& d);
    void ModePoll(CHardware& d, int tick);
    void LeaveMode(CHardware& d);
    void ForceFactor(CHardware& d);
    void ForceFactorSend(CHardware& d);
    void ForceFactorStore(CHardware& d);
    void FirmwareEnter(CHardware& d);
    void ClockWait(CHardware& d);
    void ClockDate(CHardware& d);
    void ClockTime(CHardware& d);
    void ModeEnd(CHardware& d);

    // A step without a reply while a request timed out: restart (true).
    bool TimedOut(CHardware& d);
    // States 40 to 80: true with a reply to take; without one the time-out
    // check, and on a tick the status package asked for.
    bool PollStatus(CHardware& d, int tick);
    // The modes whose state depends on the open synchronisation and calibration dialogs.
    void SyncOr(CHardware& d, int32_t state, bool operating);
    void CalibrationOrSync(CHardware& d, bool restartFirst);
    // Text 10018 by the cycles left after a result (teach: a teach result).
    void ServiceReminder(CHardware& d, bool teach);
    // A partner more than ten curves behind while the station does not measure: restart.
    void PartnerLagCheck(CHardware& d);
    // Operate: the station starts measuring; the results reach the calculations.
    void StartMeasuring(CHardware& d);
    void UpdateCalculations(CHardware& d, bool teach);
    void OperateStatus(CHardware& d, bool withMotor, bool partnerActive);

    int32_t otherReplyCount_ = 0;
    // Poll steps of the data-synchronisation (0) and firmware-update (1) modes.
    int32_t pollStep_[2] = {};
};

std::unique_ptr<IDeviceTask> MakeCalTask();

}  // namespace zem
