// The states of the ZEM family's task machine.
#pragma once

#include <cstdint>

namespace zem {

// The states of the ZEM family's task machine.
enum ZemTaskState : int32_t {
    kZemTaskConnect = 0,
    kZemTaskIdentify = 1,
    kZemTaskReadStatus = 2,
    kZemTaskTeachIn = 3,  // the device is set back to teach-in
    kZemTaskOperate = 4,
    kZemTaskFirmwareUpdate = 10,
    kZemTaskUnlockCalibration = 20,
    kZemTaskCalibration = 21,
    kZemTaskReadSerial = 201,
    kZemTaskReadCalibration = 202,
};

}  // namespace zem
