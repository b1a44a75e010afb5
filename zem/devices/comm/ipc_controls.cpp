/*
 * Wraps the Nexolink receiver and sender controls, each made by class id and used through a typed
 * interface. Create drops an earlier control, makes the new one with MakeControl, asks it for its
 * interface and connects the event sink before it stores the two pointers. The typed pointer comes
 * from the control, so both are set and cleared together.
 */
#include "zem/devices/comm/ipc_controls.h"

#include "nexolink/create_control.h"

namespace zem {

namespace {

// Creates the control of classId; null (with the reason) on any failure.
std::unique_ptr<nexolink::INexolinkControl> MakeControl(const char* classId, vexo::IUiDispatcher* dispatcher,
                                                        nexolink::HResult* result) {
    nexolink::HResult hr = nexolink::kS_OK;
    auto control = nexolink::CreateControl(classId, &hr);
    // A control that came with a result other than kS_OK is dropped, and the next line turns a
    // missing control with kS_OK into kE_FAIL. So the caller gets a control exactly when the
    // result is kS_OK.
    if (control && hr != nexolink::kS_OK) control.reset();
    if (!control && hr == nexolink::kS_OK) hr = nexolink::kE_FAIL;
    if (control && dispatcher) control->SetDispatcher(dispatcher);
    if (result) *result = hr;
    return control;
}

}  // namespace

CIPCReceiver::~CIPCReceiver() { Destroy(); }

bool CIPCReceiver::Create(vexo::IUiDispatcher* dispatcher, nexolink::IIPCReceiverEvents* events,
                          nexolink::HResult* result) {
    Destroy();
    auto control = MakeControl(nexolink::kReceiverClassId, dispatcher, result);
    nexolink::IIPCReceiver* receiver = control ? control->AsReceiver() : nullptr;
    if (!receiver) {
        // The control exists but offers no receiver interface. MakeControl has written kS_OK by
        // then, so it is overwritten; without a control its own reason stays.
        if (control && result) *result = nexolink::kCLASS_E_CLASSNOTAVAILABLE;
        return false;
    }
    receiver->Advise(events);
    control_ = std::move(control);
    receiver_ = receiver;
    return true;
}

void CIPCReceiver::Destroy() {
    // The sink is disconnected while the control still exists, and receiver_ is cleared before the
    // reset because it points into control_.
    if (receiver_) receiver_->Advise(nullptr);
    receiver_ = nullptr;
    control_.reset();
}

void CIPCReceiver::Serve() {
    if (control_) control_->ServeMessages();
}

std::string CIPCReceiver::GetGroupName() const { return receiver_ ? receiver_->GetGroupName() : std::string(); }

bool CIPCReceiver::SetGroupName(const std::string& name) {
    return receiver_ && receiver_->SetGroupName(name) == nexolink::kS_OK;
}

CIPCSender::~CIPCSender() { Destroy(); }

bool CIPCSender::Create(vexo::IUiDispatcher* dispatcher, nexolink::IIPCSenderEvents* events,
                        nexolink::HResult* result) {
    Destroy();
    auto control = MakeControl(nexolink::kSenderClassId, dispatcher, result);
    nexolink::IIPCSender* sender = control ? control->AsSender() : nullptr;
    if (!sender) {
        if (control && result) *result = nexolink::kCLASS_E_CLASSNOTAVAILABLE;
        return false;
    }
    sender->Advise(events);
    control_ = std::move(control);
    sender_ = sender;
    return true;
}

void CIPCSender::Destroy() {
    if (sender_) sender_->Advise(nullptr);
    sender_ = nullptr;
    control_.reset();
}

bool CIPCSender::CallGroup(const std::string& name) {
    return sender_ && sender_->CallGroup(name) == nexolink::kS_OK;
}

bool CIPCSender::SendData(const void* data, size_t size) {
    // The size is checked before it is narrowed to int16_t. True means that the block was handed
    // to the control, not that a receiver took it.
    if (!sender_ || size > static_cast<size_t>(nexolink::kMaxDataSize)) return false;
    sender_->SendData(data, static_cast<int16_t>(size));
    return true;
}

}  // namespace zem
