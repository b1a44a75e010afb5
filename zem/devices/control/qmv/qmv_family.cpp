/*
 * Builds the table row through which the generic device code drives a QMV: its codec, exchange,
 * task machine, send routine and relay switch. The row is created on the first call of QmvFamily
 * and shared by all later callers. SwitchRelay also ties the device to its partner, whose last
 * curve it waits for before stopping.
 */
#include "zem/devices/control/qmv/qmv_family.h"

#include "platform/clock.h"
#include "zem/devices/comm/qmv/qmv_codec.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/qmv/qmv_packages.h"
#include "zem/devices/control/qmv/qmv_task.h"
#include "zem/devices/control/session_context.h"

namespace zem {

namespace {

constexpr uint64_t kCurveWaitStepMs = 50;
constexpr uint64_t kCurveWaitMs = 500;

// Switched off, the relay waits at most half a second for the measuring
// partner's curve of the last cycle; the station starts again.
void SwitchRelay(CHardware& d, bool on) {
    SessionSelection& sel = d.Context->Selection();
    if (on) {
        sel.RelayOn = 1;
        d.RelayChanged = true;
        d.SendCommand(kQmvRelayStart);
        return;
    }
    if (d.Partner && d.Partner->Measuring) {
        // Checks at most ten times, 50 ms apart, and ends early once both curve indexes agree. The
        // calling thread sleeps meanwhile, and RelayOn is cleared only afterwards, so the partner
        // still finds the relay on.
        for (uint64_t waited = 0; waited < kCurveWaitMs && d.Partner->CurveIndex != d.CurveIndex;
             waited += kCurveWaitStepMs)
            vexo::SystemClock().SleepMs(kCurveWaitStepMs);
    }
    sel.RelayOn = 0;
    sel.RelayStep = 0;
    d.SendCommand(kQmvRelayStop);
    d.Restart(false);
}

}  // namespace

const DeviceFamilyRow& QmvFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow qmv;
        qmv.Name = "QMV";
        qmv.Kinds = {kDeviceQmv};
        qmv.Codec = &QmvCodec();
        // Each call makes a new exchange, owned by the caller and bound to this device and its
        // context.
        qmv.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<QMVPackages>(d.GetContext(), d);
        };
        qmv.MakeTask = MakeQmvTask;
        qmv.Send = CHardware::SendPlain;
        qmv.Limits = FixedLimits<1, 10, 2, -1>;
        qmv.SentTrace = "SEND CMD TO QMV!";
        qmv.FailedTrace = "QMV Error while Sending Package!";
        qmv.SwitchRelay = SwitchRelay;
        qmv.HoldsStationRelay = true;
        return qmv;
    }();
    return row;
}

}  // namespace zem
