// The device timer of the task-sequence tests: on a virtual timer host,
// timer 1001 at the session's poll period ("ComTimeOut", 250 ms when 0)
// runs the reply watchdog of both live devices, then a timer step of each.
// As the links' host it runs the received step of the device whose link
// just parsed a telegram. Serial I/O is pumped in bounded real time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "tests/support/control/recording_link_host.h"
#include "zem/devices/comm/com_port_list.h"

namespace zem {
class CSessionContext;
}

namespace zem::test {

// The SERIALCOMM ports as a port search sees them, every one free (probed
// the given number of times, no scanner running).
std::unique_ptr<CComPortList> FreePortList(int probes);

class TaskHeartbeat : public RecordingLinkHost {
public:
    static constexpr int kTimerId = 1001;

    explicit TaskHeartbeat(vexo::IClock& clock) : timers(clock) {}

    // Starts the timer for the context's live devices.
    void Start(CSessionContext* context);
    void Stop();
    // Fires the due timer.
    int Fire() { return timers.Fire(); }
    // The received step: bit 0 of the mask device 1, bit 1 device 2.
    void ServiceDevices(int32_t event, int32_t flag, int32_t mask) override;
    // Runs posted serial events until the condition holds; false when it
    // does not within the limit.
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done,
                                         std::chrono::milliseconds limit = std::chrono::seconds(5));
    // One device-timer tick: the clock a poll period on, the timer fired,
    // then the events it draws pumped until done holds (within the limit).
    ::testing::AssertionResult Beat(vexo::VirtualClock& clock, const std::function<bool()>& done,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5));

    // The COM ports a port search takes from (none: no search finds a port).
    CComPortList* PortList() override { return ports; }

    vexo::VirtualTimerHost timers;
    CComPortList* ports = nullptr;
    int ticks = 0;

private:
    void Tick();

    CSessionContext* context_ = nullptr;
};

}  // namespace zem::test
