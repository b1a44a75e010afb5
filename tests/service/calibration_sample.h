// A calibrated ZEM7200 block as a device reports it after a full
// calibration: height, force and position tables, a test run and live values.
#pragma once

#include "zem/devices/control/cal/cal_device_data.h"

namespace zem::test {

inline void FillSampleCalibration(CCalDeviceData& d) {
    // Height table: the sensor value falls and the force rises as the tool closes.
    for (int i = 0; i < CalDeviceInfo::kHeightPoints; ++i)
        d.Info.SetHeightPoint(i, {uint16_t(i * 1000), uint16_t(3600 - i * 300), int16_t(1800 - i * 200), 1});
    // Force table: readings rising with falling height value.
    for (int i = 0; i < CalDeviceInfo::kForcePoints; ++i)
        d.Info.SetForcePoint(i, {uint16_t(3600 - i * 150), uint16_t(i * 500), uint16_t(i * 200), 0, 1});
    for (int i = 0; i < CalDeviceInfo::kPositionPoints; ++i)
        d.Info.SetPositionPoint(i,
                                {uint16_t(i * 1000), uint16_t(1000 + i * 1500), uint16_t(3600 - i * 300), 1});
    d.Info.SetPosition8000N(7000);
    d.Word183 = 20000;      // motor range
    d.MaxRawHeight = 3800;  // target value
    d.Word166 = 3790;       // free value
    d.Word40[1] = 1950;     // live height value
    d.Word157[0] = 1;       // force gain
    for (int k = 0; k < 30; ++k)
        d.TestTable[size_t(k)] = {uint16_t(3500 - k * 50 - (k % 3) * 20), uint16_t(300 + k * 110), 0, 1};
    d.ResultBlock[2] = 2200;  // test height value
    d.ResultBlock[4] = 2500;  // test force reading
    d.ResultBlock[8] = 3000;  // live force reading
    d.ResultBlock[9] = 2000;  // live force height value
}

}  // namespace zem::test
