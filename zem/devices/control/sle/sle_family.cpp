/*
 * Supplies the family table with what is special to the SLE monitor: its codec, limits, trace
 * texts, and the functions that make its exchange and task.
 */
#include "zem/devices/control/sle/sle_family.h"

#include "zem/devices/comm/sle/sle_codec.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/sle/sle_packages.h"
#include "zem/devices/control/sle/sle_task.h"

namespace zem {

namespace {

// An error the monitor reports holds it in its setup mode.
bool InSetupMode(const CHardware& d) {
    // A device without an SLE task is not in setup mode, nor is one whose code is zero or
    // negative.
    const CSleTask* sle = SleTaskOf(d);
    return sle && sle->ErrorCode > 0;
}

}  // namespace

const DeviceFamilyRow& SleFamily() {
    // Built once on first use; later calls return the same row, so the reference stays valid.
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow sle;
        sle.Name = "SLE";
        sle.Kinds = {kDeviceSle};
        sle.Codec = &SleCodec();
        sle.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<SLEPackages>(d.GetContext(), d);
        };
        sle.MakeTask = MakeSleTask;
        sle.Send = CHardware::SendPlain;
        sle.Limits = FixedLimits<1, 10, 2, 1>;
        sle.SentTrace = "SEND CMD TO SLE!";
        sle.FailedTrace = "SLE Error while Sending Package!";
        sle.InSetupMode = InSetupMode;
        sle.RelayOffMinimum = 150;
        return sle;
    }();
    return row;
}

}  // namespace zem
