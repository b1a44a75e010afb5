#include "zem/devices/control/torva/torva_family.h"

#include "zem/devices/comm/torva/torva_codec.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/torva/torva_packages.h"
#include "zem/devices/control/torva/torva_task.h"

namespace zem {

const DeviceFamilyRow& TorvaFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow torva;
        torva.Name = "TORVA";
        torva.Kinds = {kDeviceTorva};
        torva.Codec = &TorvaCodec();
        torva.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<TORVAPackages>(d.GetContext(), a.FrameLength, d,
                                                   a.Sending ? '#' : a.Lead);
        };
        torva.MakeTask = MakeTorvaTask;
        torva.Send = CHardware::SendMonitor;
        torva.Limits = FixedLimits<8, 6, 6, -1>;
        torva.SentTrace = "SEND CMD TO TORVA!";
        torva.FailedTrace = "TORVA Error while Sending Package!";
        return torva;
    }();
    return row;
}

}  // namespace zem
