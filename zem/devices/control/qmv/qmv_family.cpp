#include "zem/devices/control/qmv/qmv_family.h"

#include "zem/devices/comm/qmv/qmv_codec.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/qmv/qmv_task.h"
#include "zem/devices/control/zem/zem_packages.h"

namespace zem {

const DeviceFamilyRow& QmvFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow qmv;
        qmv.Name = "QMV";
        qmv.Kinds = {kDeviceQmv};
        qmv.Codec = &QmvCodec();
        qmv.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<QMVPackages>(d.GetContext(), d);
        };
        qmv.MakeTask = MakeQmvTask;
        qmv.Send = CHardware::SendPlain;
        qmv.Limits = FixedLimits<1, 10, 2, -1>;
        qmv.SentTrace = "SEND CMD TO QMV!";
        qmv.FailedTrace = "QMV Error while Sending Package!";
        return qmv;
    }();
    return row;
}

}  // namespace zem
