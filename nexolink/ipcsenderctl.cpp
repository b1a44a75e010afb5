/*
 * Passes the host's calls to the sender endpoint and the endpoint's events to the sink, if one is
 * set. Service calls go to the Bus shared by the whole process.
 */
#include "nexolink/ipcsenderctl.h"

#include "nexolink/module.h"

namespace nexolink {

CIPCSenderCtrl::CIPCSenderCtrl() {
    ModuleLock(true);
    window_ = std::make_unique<CUtilWindowSender>(this);
}

CIPCSenderCtrl::~CIPCSenderCtrl() {
    sink_ = nullptr;
    window_.reset();
    // Released last, so the module counts as in use until the endpoint is gone.
    ModuleLock(false);
}

void CIPCSenderCtrl::SetDispatcher(vexo::IUiDispatcher* dispatcher) {
    Bus::Instance().SetDispatcher(dispatcher);
}

int CIPCSenderCtrl::ServiceHandle() const { return Bus::Instance().ServiceHandle(); }

void CIPCSenderCtrl::ServeMessages() { Bus::Instance().Serve(); }

HResult CIPCSenderCtrl::CallGroup(const std::string& name) {
    // Success means only that the call could be made; answers show up as onReceiverReply events.
    return window_->CallGroup(name) ? kS_OK : kE_FAIL;
}

void CIPCSenderCtrl::SendData(const void* pData, int16_t DataSize) {
    // The byte count is sign-extended; a negative one sends nothing.
    window_->SendData(pData, static_cast<int32_t>(DataSize));
}

void CIPCSenderCtrl::FireReceiverReply() {
    if (sink_) sink_->onReceiverReply();
}

void CIPCSenderCtrl::FireReceiverDestroyed() {
    if (sink_) sink_->OnReceiverDestroyed();
}

}  // namespace nexolink
