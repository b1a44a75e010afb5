/*
 * Describes the RZ58 monitor to the device table as one row, whose lambdas bind the RZ58's state
 * and command numbers to helpers shared with the TORVA monitor, so that sending, the setup-mode
 * test and the force factor run the same code in both families.
 */
#include "zem/devices/control/torva/rz58_family.h"

#include "zem/devices/comm/rz58/rz58_codec.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/torva/rz58_packages.h"
#include "zem/devices/control/torva/torva_family.h"
#include "zem/devices/control/torva/torva_task.h"

namespace zem {

const DeviceFamilyRow& Rz58Family() {
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow rz58;
        rz58.Name = "RZ58";
        rz58.Kinds = {kDeviceRz58};
        rz58.Codec = &Rz58Codec();
        rz58.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<RZ58Packages>(d.GetContext(), d, a.Sending, a.DeviceInitiated);
        };
        rz58.MakeTask = MakeRz58Task;
        rz58.Send = [](CHardware& d, const DeviceCommand& c) {
            return CHardware::SendMonitor(d, c, kRz58SetStatus);
        };
        rz58.Limits = FixedLimits<9, 6, 6, -1>;
        rz58.SentTrace = "SEND CMD TO RZ58!";
        rz58.FailedTrace = "RZ58 Error while Sending Package!";
        rz58.InSetupMode = MonitorInSetupMode;
        rz58.SetupRow = "TORVASETUP";
        rz58.ApplyForceFactor = [](CHardware& d, double factor) {
            ApplyMonitorForceFactor(d, factor, Rz58State::Operate, kRz58SetSystem);
        };
        rz58.ForceFactor = [](CHardware& d) { return MonitorForceFactor(d, Rz58State::Operate); };
        return rz58;
    }();
    return row;
}

}  // namespace zem
