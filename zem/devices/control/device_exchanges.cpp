// The exchange of each family for a device. A family whose exchange is not
// built gives none: its link sends nothing and drops the frames it locates.
#include "zem/devices/control/hardware.h"

namespace zem {

std::unique_ptr<ITelegramExchange> MakeDeviceExchange(CHardware& device, int32_t deviceType,
                                                      const ExchangeArgs& args) {
    switch (FamilyOfDeviceType(deviceType)) {
        default:
            return nullptr;
    }
}

}  // namespace zem
