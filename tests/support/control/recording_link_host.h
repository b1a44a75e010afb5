// The link host of the device-control tests: a pumped dispatcher for the
// links' serial ports, and a record of what the links asked.
#pragma once

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/ui_dispatcher.h"
#include "tests/support/wait.h"
#include "zem/devices/comm/device_link.h"

namespace zem::test {

struct ServiceRequest {
    int32_t event, flag, mask;
    bool operator==(const ServiceRequest&) const = default;
};

class RecordingLinkHost : public ILinkHost {
public:
    vexo::IUiDispatcher* Dispatcher() override { return &dispatcher; }
    void RegisterSerialDevice(int32_t slot, ILinkDevice* device) override { serial[slot] = device; }
    void ShowMessage(int32_t textId) override { messages.push_back(textId); }
    void ServiceDevices(int32_t event, int32_t flag, int32_t mask) override {
        services.push_back({event, flag, mask});
    }
    bool IsClosing() const override { return closing; }
    // Bit 0 of the event word: received bytes for the slot's registered device.
    intptr_t OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    vexo::PumpedDispatcher dispatcher;
    std::map<int32_t, ILinkDevice*> serial;
    std::vector<int32_t> messages;
    std::vector<ServiceRequest> services;
    bool closing = false;
};

// Pumps the host's dispatcher until done() holds (5 s of real time at most).
template <class Predicate>
::testing::AssertionResult PumpUntil(RecordingLinkHost& host, Predicate done) {
    return vexo::test::WaitUntil("the condition, the link host's serial events pumped", done,
                                 {.limit = std::chrono::seconds(5), .step = [&host] {
                                      host.dispatcher.Pump();
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }});
}

}  // namespace zem::test
