/*
 * Joins the CFM-Vela codec, telegram exchange and task machine in one row, through which the
 * shared device code reaches this family. The row's send function turns run-status commands into a
 * status telegram, and its force-factor functions work on the value kept in the device's task.
 * Anything that needs the task first checks that the device really runs this family's machine.
 */
#include "zem/devices/control/cfmvela/cfmvela_family.h"

#include "zem/devices/comm/cfmvela/cfmvela_codec.h"
#include "zem/devices/comm/cfmvela/cfmvela_package.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/cfmvela/cfmvela_packages.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/hardware.h"

namespace zem {

namespace {

bool InSetupMode(const CHardware& d) { return d.DeviceMode == kCfmVelaModeParameter; }

// In operation a new factor is kept and sent as the calibration load.
void ApplyForceFactor(CHardware& d, double factor) {
    if (d.TaskState != CfmVelaState::Operate) return;
    if (CCfmVelaTask* vela = CfmVelaTaskOf(d)) vela->StoredForceFactor = factor;
    d.SendCommand(kCfmVelaSetCalibrationLoad);
}

// 1.0 is the neutral factor for a device whose task is of another kind.
double ForceFactor(CHardware& d) {
    const CCfmVelaTask* vela = CfmVelaTaskOf(d);
    return vela ? vela->StoredForceFactor : 1.0;
}

// The run-status writes note the mode in the DEVICES row and go out as the status telegram.
SendOutcome SendCfmVela(CHardware& device, const DeviceCommand& c) {
    int32_t command = c.Command;
    if (command == kCfmVelaInitNetwork) return device.Link()->InitNetwork(), SendOutcome::Quiet;
    if (command == kCfmVelaSetRunStatus3 || command == kCfmVelaSetRunStatus2) {
        // The row must be written before the send: FillRequest takes the status byte of
        // kCfmVelaSetStatus from this row, not from the command.
        device.SetRowStatus(command == kCfmVelaSetRunStatus3 ? kCfmVelaModeMeasure : kCfmVelaModeTeach);
        command = kCfmVelaSetStatus;
    }
    return device.Link()->SendCommand(command) ? SendOutcome::Sent : SendOutcome::Failed;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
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
        vela.Send = SendCfmVela;
        vela.Limits = FixedLimits<8, 10, 10, -1>;
        vela.SentTrace = "SEND CMD TO CFM_Vela!";
        vela.FailedTrace = "CFM_Vela Error while Sending Package!";
        vela.InSetupMode = InSetupMode;
        vela.ApplyForceFactor = ApplyForceFactor;
        vela.ForceFactor = ForceFactor;
        return vela;
    }();
    return row;
}

}  // namespace zem
