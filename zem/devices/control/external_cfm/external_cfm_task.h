// The states of the external CFM's task machine and the modes its partner
// reports for it.
#pragma once

#include <cstdint>

namespace zem {

// The states of the external CFM's task machine.
enum ExternalCfmTaskState : int32_t {
    kExternalCfmTaskConnect = 0,
    kExternalCfmTaskWaitConnected = 1,
    kExternalCfmTaskWaitReady = 2,
    kExternalCfmTaskTeachIn = 3,
    kExternalCfmTaskMeasuring = 4,
    kExternalCfmTaskForceFactor = 10,  // the factor goes to the partner
    kExternalCfmTaskForceFactorSent = 11,
};

// The monitor's modes as its partner reports them.
enum ExternalCfmMode : int16_t {
    kExternalCfmNotConnected = 0,
    kExternalCfmNotReady = 1,
    kExternalCfmReady = 2,  // ready for teach-in
    kExternalCfmRunning = 3,
    kExternalCfmParameterMode = 4,
    kExternalCfmBypass = 5,
    kExternalCfmError = 255,
};

}  // namespace zem
