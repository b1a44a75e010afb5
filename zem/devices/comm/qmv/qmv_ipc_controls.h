// Window wrappers of the two Nexolink controls of a kind-4 device link: each
// creates its control by class id and hands it the host's dispatcher, so the
// control's endpoints are served, and its events fired, on the host's UI
// thread. The controls are used only on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nexolink/nexolink.h"

namespace vexo {
class IUiDispatcher;
}

namespace zem {

// Holds one control made by class id, with its typed interface.
template <class Control, class Events>
class CNexolinkWindow {
public:
    CNexolinkWindow() = default;
    ~CNexolinkWindow() { Destroy(); }
    CNexolinkWindow(const CNexolinkWindow&) = delete;
    CNexolinkWindow& operator=(const CNexolinkWindow&) = delete;

    bool IsCreated() const { return control_ != nullptr; }
    void Destroy() {
        if (typed_) typed_->Advise(nullptr);
        typed_ = nullptr;
        control_.reset();
    }

protected:
    // Creates the control; false, with the reason in *result, when the class
    // is not registered, its module is missing or it fails to create.
    bool CreateControl(const char* classId, vexo::IUiDispatcher* dispatcher, Events* events,
                       nexolink::HResult* result);

    std::unique_ptr<nexolink::INexolinkControl> control_;
    Control* typed_ = nullptr;
};

// The receiver control (control id 35001): joins a group and fires calls and
// data blocks.
class CIPCReceiver : public CNexolinkWindow<nexolink::IIPCReceiver, nexolink::IIPCReceiverEvents> {
public:
    static constexpr int32_t kControlId = 35001;

    bool Create(vexo::IUiDispatcher* dispatcher, nexolink::IIPCReceiverEvents* events,
                nexolink::HResult* result = nullptr) {
        return CreateControl(nexolink::kReceiverClassId, dispatcher, events, result);
    }
    // Serves what waits for this process's endpoints, without blocking.
    void Serve();

    std::string GetGroupName() const;
    // False when there is no control or the group cannot be joined.
    bool SetGroupName(const std::string& name);
};

// The sender control (control id 35002): calls a group and sends data blocks
// to the receiver that answered.
class CIPCSender : public CNexolinkWindow<nexolink::IIPCSender, nexolink::IIPCSenderEvents> {
public:
    static constexpr int32_t kControlId = 35002;

    bool Create(vexo::IUiDispatcher* dispatcher, nexolink::IIPCSenderEvents* events,
                nexolink::HResult* result = nullptr) {
        return CreateControl(nexolink::kSenderClassId, dispatcher, events, result);
    }
    // False when there is no control or it cannot call.
    bool CallGroup(const std::string& name);
    // Hands `size` bytes at `data` to the receiver that answered last and
    // returns after its handler ran; nothing when none answered. False when
    // there is no control or the block is larger than a block can be.
    bool SendData(const void* data, size_t size);
};

}  // namespace zem
