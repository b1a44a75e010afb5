/*
 * Describes the BB07 to the shared device code: commands go out plainly, and the idle machine does
 * the task steps.
 */
#include "zem/devices/control/idle/bb07_family.h"

#include "zem/devices/control/hardware.h"
#include "zem/devices/control/idle/idle_task.h"

namespace zem {

const DeviceFamilyRow& Bb07Family() {
    // Built once, on the first call; CHardware::Task compares row addresses, so the row must stay
    // one object.
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow bb07;
        bb07.Name = "BB07";
        bb07.Kinds = {kDeviceBb07};
        bb07.MakeTask = MakeIdleTask;
        bb07.Send = CHardware::SendPlain;
        bb07.Limits = FixedLimits<4, 15, 7, WatchdogLimits::kNever>;
        bb07.SentTrace = "SEND CMD TO BB07!";
        bb07.FailedTrace = "BB07 Error while Sending Package!";
        return bb07;
    }();
    return row;
}

}  // namespace zem
