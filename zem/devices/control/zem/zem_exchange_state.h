// What the ZEM exchanges keep of a device between frames: the curve de-bounce
// stamp, the filled-curve flag, the error code the device reported, its
// calibration readouts and its accumulator gauge. The ZEM task holds it
// beside the cycle counter and the calibration selector.
#pragma once

#include <cstdint>

#include "zem/devices/comm/zem/zem_telegrams.h"

namespace zem {

struct ZemCalibrationReadout {
    int32_t LightBarrier = 0;
    int32_t WayActual = 0;
    int32_t WayTarget = 0;
    double WayDeflection = 0.0;
    double UnitWayDeflection = 0.0;
};

struct ZemSystemCalibration {
    bool Received = false;
    int32_t UnitWay = 0;
    int32_t OffsetLoad = 0;
    int32_t OffsetUnload = 0;
    int32_t UnitForce = 0;
    int32_t SupportCycles = 0;
};

struct ZemExchangeState {
    int64_t LastCountedCurveMs = 0;  // stopwatch reading of the last counted curve
    bool FilledCurve = false;
    int32_t ErrorCode = 0;
    ZemCalibrationReadout Readout;
    ZemSystemCalibration SystemCalibration;
    CAccuLevel Accu;
};

}  // namespace zem
