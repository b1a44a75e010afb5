// The task machine of the PEAK family: connect, greet until the device is
// ready, then take the crimps it reports.
#pragma once

#include <memory>

#include "zem/devices/control/device_task.h"

namespace zem::peak {

class CPeakTask final : public IDeviceTask {
public:
    enum State : int32_t { kConnect = 0, kGreet = 1, kOperate = 2 };

    TaskPass Pass(CHardware& device, TaskStep& step) override;

private:
    TaskPass Connect(CHardware& device);
    TaskPass Greet(CHardware& device);
    TaskPass Operate(CHardware& device);
};

std::unique_ptr<IDeviceTask> MakePeakTask();

}  // namespace zem::peak
