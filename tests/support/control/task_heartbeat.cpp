/*
 * Steps the devices of the context given to Start, either from the virtual timer or when a link
 * reports a telegram. Fire leads to Tick, which steps both devices, while ServiceDevices steps
 * those that the mask names. Without a context, ticks are still counted and service requests still
 * recorded, but no device runs.
 */
#include "tests/support/control/task_heartbeat.h"

#include "platform/serial_port.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"

namespace zem::test {

namespace {
class FreePorts final : public IPortProbe {
public:
    int32_t Open(const std::string&) override { return vexo::win32::kSuccess; }
    void WriteProbe() override {}
    void Close() override {}
};
}  // namespace

std::unique_ptr<CComPortList> FreePortList(int probes) {
    ComPortListOptions options;
    options.probe = std::make_shared<FreePorts>();
    options.fillSerialComm = [] {};
    options.startScanner = false;
    auto ports = std::make_unique<CComPortList>(options);
    // With the scanner off, these are the probes the list gets before it is returned.
    for (int i = 0; i < probes; ++i) ports->ProbeNextPort();
    return ports;
}

void TaskHeartbeat::Start(CSessionContext* context) {
    context_ = context;
    // A null context, or a period of 0 or less, falls back to the default.
    const int32_t period =
        context && context->PollPeriodMs > 0 ? context->PollPeriodMs : CSessionContext::kDefaultPollPeriodMs;
    timers.StartTimer(kTimerId, static_cast<uint32_t>(period), [this] { Tick(); });
}

void TaskHeartbeat::Stop() {
    timers.StopTimer(kTimerId);
    // With the context cleared, later service requests are recorded but reach no device.
    context_ = nullptr;
}

void TaskHeartbeat::Tick() {
    ++ticks;
    if (!context_) return;
    context_->CheckDevicesAlive();
    // Each device is fetched after the watchdog has run, so the step goes to the device the
    // context holds at that moment.
    if (CHardware* first = context_->GetFirstDevice()) first->RunTask(1, 0);
    if (CHardware* second = context_->GetSecondDevice()) second->RunTask(1, 0);
}

void TaskHeartbeat::ServiceDevices(int32_t event, int32_t flag, int32_t mask) {
    // Recorded first, so the request is kept even when no device takes it. A mask of 3 steps both
    // devices, the first one before the second.
    RecordingLinkHost::ServiceDevices(event, flag, mask);
    if (!context_) return;
    if (CHardware* first = context_->GetFirstDevice(); first && (mask & 1)) first->RunTask(event, flag);
    if (CHardware* second = context_->GetSecondDevice(); second && (mask & 2)) second->RunTask(event, flag);
}

::testing::AssertionResult TaskHeartbeat::PumpUntil(const std::function<bool()>& done,
                                                    std::chrono::milliseconds limit) {
    return vexo::test::WaitUntil("the condition, the devices' serial events pumped", done,
                                 {.limit = limit, .step = vexo::test::Pumping(dispatcher)});
}

::testing::AssertionResult TaskHeartbeat::Beat(vexo::VirtualClock& clock, const std::function<bool()>& done,
                                               std::chrono::milliseconds limit) {
    // The clock has to move before Fire, which runs only timers that are due. The step is a fixed
    // 250 ms, whatever period Start chose.
    clock.AdvanceMs(250);
    Fire();
    return PumpUntil(done, limit);
}

}  // namespace zem::test
