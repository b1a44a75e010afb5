/*
 * Fills the TORVA monitor's row of the device table and holds the setup-mode and force-factor
 * helpers that the RZ58's row uses too. The helpers take the operating state and the set-system
 * command as parameters, so that each family passes its own. Writing and reading a force factor go
 * through the same choice of weight column, so both reach the same channel.
 */
#include "zem/devices/control/torva/torva_family.h"

#include "platform/variant.h"
#include "zem/devices/comm/torva/torva_codec.h"
#include "zem/devices/comm/torva/torva_telegrams.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/torva/torva_packages.h"
#include "zem/devices/control/torva/torva_task.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// "PkfrcWeight1" or "PkfrcWeight2" of the setup row by the DEVICES row's "Channel".
const char* WeightField(const CHardware& d) {
    // A missing DEVICES row leads to a null record here rather than a dereference; a channel other
    // than 1, such as 10, selects the second weight.
    const CDataObject* row = d.GetDeviceRow();
    return RecordInt(row ? row->GetRecord() : nullptr, "Channel") == 1 ? "PkfrcWeight1" : "PkfrcWeight2";
}

}  // namespace

bool MonitorInSetupMode(const CHardware& d) { return d.DeviceMode == kMonitorModeParameter; }

void ApplyMonitorForceFactor(CHardware& d, double factor, int32_t operateState, int32_t setSystem) {
    if (d.TaskState != operateState) return;
    CDataObject* setup = d.GetTorvaSetup();
    if (!setup || !setup->GetRecord()) return;
    // The row is changed before the command is sent because the set-system request is filled from
    // it. On channel 10 a factor of 1.25 goes to "PkfrcWeight2".
    setup->GetRecord()->SetValue(WeightField(d), vexo::Variant(factor), false);
    setup->Save(false, true);
    d.SendCommand(setSystem);
}

double MonitorForceFactor(const CHardware& d, int32_t operateState) {
    if (d.TaskState != operateState) return 1.0;
    return rowfield::Double(d.GetTorvaSetup(), WeightField(d)).value_or(1.0);
}

const DeviceFamilyRow& TorvaFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow torva;
        torva.Name = "TORVA";
        torva.Kinds = {kDeviceTorva};
        torva.Codec = &TorvaCodec();
        torva.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            // An exchange for sending gets the lead '#'; one for a received frame keeps the lead
            // that arrived, which ProcessReceived checks.
            return std::make_unique<TORVAPackages>(d.GetContext(), a.FrameLength, d,
                                                   a.Sending ? '#' : a.Lead);
        };
        torva.MakeTask = MakeTorvaTask;
        torva.Send = [](CHardware& d, const DeviceCommand& c) {
            return CHardware::SendMonitor(d, c, kTorvaSetStatus);
        };
        torva.Limits = FixedLimits<8, 6, 6, -1>;
        torva.SentTrace = "SEND CMD TO TORVA!";
        torva.FailedTrace = "TORVA Error while Sending Package!";
        torva.InSetupMode = MonitorInSetupMode;
        torva.SetupRow = "TORVASETUP";
        torva.ApplyForceFactor = [](CHardware& d, double factor) {
            ApplyMonitorForceFactor(d, factor, TorvaState::Operate, kTorvaSetSystem);
        };
        torva.ForceFactor = [](CHardware& d) { return MonitorForceFactor(d, TorvaState::Operate); };
        return torva;
    }();
    return row;
}

}  // namespace zem
