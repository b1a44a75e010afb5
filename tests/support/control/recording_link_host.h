// The link host of the device-control tests: a pumped dispatcher for the
// links' serial ports, and a record of what the links asked.
#pragma once

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "platform/ui_dispatcher.h"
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
bool PumpUntil(RecordingLinkHost& host, Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        host.dispatcher.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zem::test
