#include "zem/devices/control/zem/zem_family.h"

#include "zem/devices/comm/zem/zem_codec.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/zem/zem_packages.h"
#include "zem/devices/control/zem/zem_task.h"

namespace zem {

namespace {

// The load signal adapters wait longer.
WatchdogLimits ZemLimits(int32_t kind) {
    if (kind == kDeviceZem7103Lsa || kind == kDeviceLsa) return {3, 6, 6, -1};
    return {3, 2, 1, -1};
}

}  // namespace

const DeviceFamilyRow& ZemFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow zem;
        zem.Name = "ZEM";
        zem.Kinds = {kDeviceZem7101, kDeviceZem7103Lsa, kDeviceLsa,
                     kDeviceZem7102, kDeviceZem7103,    kDeviceZem710x};
        zem.Codec = &ZemCodec();
        zem.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<ZEMPackages>(d.GetContext(), d);
        };
        zem.MakeTask = MakeZemTask;
        zem.Send = CHardware::SendZem;
        zem.Limits = ZemLimits;
        zem.SentTrace = "SEND CMD TO ZEM!";
        zem.FailedTrace = "ZEM Error while Sending Package!";
        return zem;
    }();
    return row;
}

}  // namespace zem
