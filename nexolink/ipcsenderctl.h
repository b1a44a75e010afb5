// The sender control: methods CallGroup and SendData and the events
// onReceiverReply and OnReceiverDestroyed over its sender endpoint.
#pragma once

#include <memory>
#include <string>

#include "nexolink/ipcsender.h"
#include "nexolink/nexolink.h"

namespace nexolink {

// Owns one sender endpoint and passes its events to a single sink. Those events can fire inside
// CallGroup, before it returns, as well as while the bus is being served.
class CIPCSenderCtrl final : public IIPCSender {
public:
    CIPCSenderCtrl();
    ~CIPCSenderCtrl() override;

    const char* ClassId() const override { return kSenderClassId; }
    IIPCSender* AsSender() override { return this; }
    void SetDispatcher(vexo::IUiDispatcher* dispatcher) override;
    int ServiceHandle() const override;
    void ServeMessages() override;

    HResult CallGroup(const std::string& name) override;
    void SendData(const void* pData, int16_t DataSize) override;
    // Keeps a plain pointer: the sink must outlive its use here, and null turns events off.
    void Advise(IIPCSenderEvents* sink) override { sink_ = sink; }

    void FireReceiverReply();
    void FireReceiverDestroyed();

    const CUtilWindowSender& window() const { return *window_; }
    CUtilWindowSender& window() { return *window_; }

private:
    IIPCSenderEvents* sink_ = nullptr;
    // Exists from constructor to destructor, so both window() accessors may dereference it
    // unchecked.
    std::unique_ptr<CUtilWindowSender> window_;
};

}  // namespace nexolink
