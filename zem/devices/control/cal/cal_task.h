// The states of the ZEM7200's task machine.
#pragma once

#include <cstdint>

namespace zem {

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

}  // namespace zem
