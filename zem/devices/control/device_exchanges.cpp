// The exchange of each family for a device. A family whose exchange is not
// built gives none: its link sends nothing and drops the frames it locates.
#include "zem/devices/control/cal/cal_packages.h"
#include "zem/devices/control/cfmvela/cfmvela_packages.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/sle/sle_packages.h"
#include "zem/devices/control/slpc/slpc_packages.h"
#include "zem/devices/control/torva/torva_packages.h"
#include "zem/devices/control/uvo/uvo_packages.h"
#include "zem/devices/control/zem/zem_packages.h"

namespace zem {

// Builds a new exchange and hands its ownership to the caller. The device supplies the context for
// each family, while a field of args is passed on only where the family's constructor takes it, so
// setting a field that the family does not use has no effect.
std::unique_ptr<ITelegramExchange> MakeDeviceExchange(CHardware& device, int32_t deviceType,
                                                      const ExchangeArgs& args) {
    switch (FamilyOfDeviceType(deviceType)) {
        case LinkFamily::Torva:
            // A request goes out under '#' whatever args.Lead holds; args.Lead counts only when
            // not sending.
            return std::make_unique<TORVAPackages>(device.GetContext(), args.FrameLength, device,
                                                   args.Sending ? '#' : args.Lead);
        case LinkFamily::Rz58:
            return std::make_unique<RZ58Packages>(device.GetContext(), device, args.Sending,
                                                  args.DeviceInitiated);
        case LinkFamily::Zem:
            return std::make_unique<ZEMPackages>(device.GetContext(), device);
        case LinkFamily::Qmv:
            return std::make_unique<QMVPackages>(device.GetContext(), device);
        case LinkFamily::Cal:
            return std::make_unique<CALPackages>(device.GetContext(), device);
        case LinkFamily::CfmVela:
            return std::make_unique<CFMVelaPackages>(device.GetContext(), args.FrameLength, device);
        case LinkFamily::Uvo:
            return std::make_unique<UVOPackages>(device.GetContext(), device, args.Sending ? -1 : -2);
        case LinkFamily::Sle:
            return std::make_unique<SLEPackages>(device.GetContext(), device);
        case LinkFamily::Slpc:
            // Value2 is narrowed to a flag: 0 gives false, any other value true.
            return std::make_unique<SLPCPackages>(device.GetContext(), device, args.MessageKind, args.Value1,
                                                  args.Value2 != 0);
        // A family without a case ends here, so a new one needs its own case to get an exchange.
        default:
            return nullptr;
    }
}

}  // namespace zem
