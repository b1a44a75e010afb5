/*
 * Creates a Nexolink control by class id, for the receiver and the sender alike, and forwards
 * calls to its typed interface. The shared template does the creation and picks the interface
 * through the Typed overloads. Without a control the calls return false, an empty name or do
 * nothing.
 */
#include "zem/devices/comm/qmv/qmv_ipc_controls.h"

#include "nexolink/create_control.h"

namespace zem {

namespace {

// The unnamed second parameter only selects the overload: CreateControl passes a null Control*,
// and its type decides between AsReceiver and AsSender.
nexolink::IIPCReceiver* Typed(nexolink::INexolinkControl* c, nexolink::IIPCReceiver*) {
    return c->AsReceiver();
}
nexolink::IIPCSender* Typed(nexolink::INexolinkControl* c, nexolink::IIPCSender*) { return c->AsSender(); }

}  // namespace

template <class Control, class Events>
bool CNexolinkWindow<Control, Events>::CreateControl(const char* classId, vexo::IUiDispatcher* dispatcher,
                                                     Events* events, nexolink::HResult* result) {
    Destroy();
    nexolink::HResult hr = nexolink::kS_OK;
    auto control = nexolink::CreateControl(classId, &hr);
    Control* typed =
        control && hr == nexolink::kS_OK ? Typed(control.get(), static_cast<Control*>(nullptr)) : nullptr;
    if (!typed) {
        // hr already holds the reason when creation failed. With kS_OK, a control without the
        // wanted interface gives kCLASS_E_CLASSNOTAVAILABLE, and no control at all gives kE_FAIL.
        if (hr == nexolink::kS_OK) hr = control ? nexolink::kCLASS_E_CLASSNOTAVAILABLE : nexolink::kE_FAIL;
        if (result) *result = hr;
        return false;
    }
    if (dispatcher) control->SetDispatcher(dispatcher);
    typed->Advise(events);
    control_ = std::move(control);
    typed_ = typed;
    if (result) *result = nexolink::kS_OK;
    return true;
}

// The Create methods in the header call CreateControl from other translation units, while its body
// is only here, so both instantiations must be spelled out.
template class CNexolinkWindow<nexolink::IIPCReceiver, nexolink::IIPCReceiverEvents>;
template class CNexolinkWindow<nexolink::IIPCSender, nexolink::IIPCSenderEvents>;

void CIPCReceiver::Serve() {
    if (control_) control_->ServeMessages();
}

std::string CIPCReceiver::GetGroupName() const { return typed_ ? typed_->GetGroupName() : std::string(); }

bool CIPCReceiver::SetGroupName(const std::string& name) {
    return typed_ && typed_->SetGroupName(name) == nexolink::kS_OK;
}

bool CIPCSender::CallGroup(const std::string& name) {
    return typed_ && typed_->CallGroup(name) == nexolink::kS_OK;
}

bool CIPCSender::SendData(const void* data, size_t size) {
    // The limit is tested on the full size_t, before the narrowing to int16_t below.
    if (!typed_ || size > static_cast<size_t>(nexolink::kMaxDataSize)) return false;
    typed_->SendData(data, static_cast<int16_t>(size));
    return true;
}

}  // namespace zem
