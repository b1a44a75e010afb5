#include "zem/devices/control/cal/cal_family.h"

#include "zem/devices/comm/cal/cal_codec.h"
#include "zem/devices/control/cal/cal_packages.h"
#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/hardware.h"

namespace zem {

const DeviceFamilyRow& CalFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow cal;
        cal.Name = "CAL";
        cal.Kinds = {kDeviceZem7200};
        cal.Codec = &CalCodec();
        cal.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            CCalDeviceData* data = d.CalData();
            return data ? std::make_unique<CALPackages>(d.GetContext(), d, *data) : nullptr;
        };
        cal.MakeTask = MakeCalTask;
        cal.Send = CHardware::SendCal;
        cal.Limits = FixedLimits<3, 2, 1, -1>;
        cal.FailedTrace = "CAL Error while Sending Package!";
        return cal;
    }();
    return row;
}

}  // namespace zem
