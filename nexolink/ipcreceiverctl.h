// The receiver control: property GroupName and the events OnReceiveCall and
// OnReceiveData over its receiver endpoint.
#pragma once

#include <memory>
#include <string>

#include "nexolink/ipcreceiver.h"
#include "nexolink/nexolink.h"

namespace nexolink {

// Owns one receiver endpoint and passes its events to a single sink. The endpoint calls back
// through the Fire methods, so it must not outlive the control.
class CIPCReceiverCtrl final : public IIPCReceiver {
public:
    CIPCReceiverCtrl();
    ~CIPCReceiverCtrl() override;

    const char* ClassId() const override { return kReceiverClassId; }
    IIPCReceiver* AsReceiver() override { return this; }
    void SetDispatcher(vexo::IUiDispatcher* dispatcher) override;
    int ServiceHandle() const override;
    void ServeMessages() override;

    std::string GetGroupName() const override { return window_->groupName(); }
    HResult SetGroupName(const std::string& name) override;
    bool IsModified() const override { return modified_; }
    // Replaces the earlier sink; null turns events off. The sink is not owned and must stay valid
    // until it is replaced or the control is gone.
    void Advise(IIPCReceiverEvents* sink) override { sink_ = sink; }

    void FireReceiveCall();
    void FireReceiveData(const void* pData, int16_t DataSize);

    const CUtilWindowReceiver& window() const { return *window_; }

private:
    bool modified_ = false;
    IIPCReceiverEvents* sink_ = nullptr;
    // Created in the constructor and reset only in the destructor, so the accessors use it without
    // a null check.
    std::unique_ptr<CUtilWindowReceiver> window_;
};

}  // namespace nexolink
