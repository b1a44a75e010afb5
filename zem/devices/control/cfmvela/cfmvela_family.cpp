#include "zem/devices/control/cfmvela/cfmvela_family.h"

#include "zem/devices/comm/cfmvela/cfmvela_codec.h"
#include "zem/devices/control/cfmvela/cfmvela_packages.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/hardware.h"

namespace zem {

const DeviceFamilyRow& CfmVelaFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow vela;
        vela.Name = "CFM_Vela";
        vela.Kinds = {kDeviceCfmVela};
        vela.Codec = &CfmVelaCodec();
        vela.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<CFMVelaPackages>(d.GetContext(), a.FrameLength, d);
        };
        vela.MakeTask = MakeCfmVelaTask;
        vela.Send = CHardware::SendCfmVela;
        vela.Limits = FixedLimits<8, 10, 10, -1>;
        vela.SentTrace = "SEND CMD TO CFM_Vela!";
        vela.FailedTrace = "CFM_Vela Error while Sending Package!";
        return vela;
    }();
    return row;
}

}  // namespace zem
