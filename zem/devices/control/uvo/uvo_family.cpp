/*
 * Fills one table row with what the shared device code needs to run the UVO monitor: its codec,
 * its time limits, the send routine and the factories for exchanges and the task machine. The row
 * is built on the first call, and later calls return the same object.
 */
#include "zem/devices/control/uvo/uvo_family.h"

#include "zem/devices/comm/uvo/uvo_codec.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/uvo/uvo_packages.h"
#include "zem/devices/control/uvo/uvo_task.h"

namespace zem {

const DeviceFamilyRow& UvoFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow uvo;
        uvo.Name = "UVO";
        uvo.Kinds = {kDeviceUvo};
        uvo.Codec = &UvoCodec();
        uvo.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<UVOPackages>(d.GetContext(), d, a.Sending ? -1 : -2);
        };
        uvo.MakeTask = MakeUvoTask;
        uvo.Send = CHardware::SendPlain;
        uvo.Limits = FixedLimits<3, 12, 4, WatchdogLimits::kNever>;
        uvo.SentTrace = "SEND CMD TO UVO!";
        uvo.FailedTrace = "UVO Error while Sending Package!";
        return uvo;
    }();
    return row;
}

}  // namespace zem
