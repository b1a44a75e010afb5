/*
 * Ties the receiver endpoint to its host: property changes go down to the window, and bus events
 * come up through the Fire methods to the sink, if one is set. Dispatcher and service calls reach
 * the one Bus of the process, so they affect its other controls too.
 */
#include "nexolink/ipcreceiverctl.h"

#include "nexolink/module.h"

namespace nexolink {

CIPCReceiverCtrl::CIPCReceiverCtrl() {
    ModuleLock(true);
    window_ = std::make_unique<CUtilWindowReceiver>(this);
}

CIPCReceiverCtrl::~CIPCReceiverCtrl() {
    sink_ = nullptr;  // no events while the endpoint says goodbye
    window_.reset();
    ModuleLock(false);
}

void CIPCReceiverCtrl::SetDispatcher(vexo::IUiDispatcher* dispatcher) {
    Bus::Instance().SetDispatcher(dispatcher);
}

int CIPCReceiverCtrl::ServiceHandle() const { return Bus::Instance().ServiceHandle(); }

void CIPCReceiverCtrl::ServeMessages() { Bus::Instance().Serve(); }

HResult CIPCReceiverCtrl::SetGroupName(const std::string& name) {
    const bool joined = window_->SetGroupName(name);
    // Set even when joining failed, since the window has stored the new name by then.
    modified_ = true;
    return joined ? kS_OK : kE_FAIL;
}

void CIPCReceiverCtrl::FireReceiveCall() {
    if (sink_) sink_->OnReceiveCall();
}

void CIPCReceiverCtrl::FireReceiveData(const void* pData, int16_t DataSize) {
    if (sink_) sink_->OnReceiveData(pData, DataSize);
}

}  // namespace nexolink
