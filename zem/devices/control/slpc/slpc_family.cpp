#include "zem/devices/control/slpc/slpc_family.h"

#include "zem/devices/comm/slpc/slpc_codec.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/slpc/slpc_packages.h"
#include "zem/devices/control/slpc/slpc_task.h"

namespace zem {

const DeviceFamilyRow& SlpcFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow slpc;
        slpc.Name = "SLPC";
        slpc.Kinds = {kDeviceSlpc};
        slpc.Codec = &SlpcCodec();
        slpc.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<SLPCPackages>(d.GetContext(), d, a.MessageKind, a.Value1, a.Value2 != 0);
        };
        slpc.MakeTask = MakeSlpcTask;
        slpc.Send = CHardware::SendSlpc;
        slpc.Limits = FixedLimits<1, 10, 2, -1>;
        slpc.SentTrace = "SEND CMD TO SLPC!";
        slpc.FailedTrace = "SLPC: Error while Sending Package!";
        return slpc;
    }();
    return row;
}

}  // namespace zem
