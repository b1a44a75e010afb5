#include "zem/devices/control/external_cfm/external_cfm_family.h"

#include "zem/devices/control/external_cfm/external_cfm_task.h"
#include "zem/devices/control/hardware.h"

namespace zem {

const DeviceFamilyRow& ExternalCfmFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow externalCfm;
        externalCfm.Name = "CAL_CFM";
        externalCfm.Kinds = {kDeviceExternalCfm};
        externalCfm.MakeTask = MakeExternalCfmTask;
        return externalCfm;
    }();
    return row;
}

}  // namespace zem
