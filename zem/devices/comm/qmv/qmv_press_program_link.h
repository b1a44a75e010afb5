// The press program behind a kind-4 device link: the two Nexolink controls,
// created by class id as invisible children of the view, and vekstation
// itself. Control events reach the view's handlers through ILinkHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/qmv/qmv_ipc_controls.h"
#include "zem/devices/comm/qmv/qmv_remote_app.h"

namespace vexo {
class IClock;
}

namespace zem {

class CPressProgramLink final : public IPressProgramLink,
                                private nexolink::IIPCReceiverEvents,
                                private nexolink::IIPCSenderEvents {
public:
    explicit CPressProgramLink(vexo::IClock* clock = nullptr);
    ~CPressProgramLink() override;

    // Any failure to create a control (class not registered, module
    // missing, creation refused) is false: the set-up shows text 10110.
    bool CreateReceiver(ILinkHost& host) override;
    bool CreateSender(ILinkHost& host) override;
    bool LoadComPort(int32_t* port) override;
    bool SaveComPort(int32_t port) override;
    // Called by the connect step on the worker thread: the controls belong
    // to the UI thread, so the change is posted to the host's dispatcher.
    void SetGroupName(std::string_view group) override;
    void Start() override { app_.Start(); }
    // While it waits for the press program to end, the controls are served
    // and their events reach the host afterwards, through its dispatcher.
    void TerminateAll() override;
    void CallGroup(std::string_view group) override;
    void SendData(const uint8_t* data, size_t size) override;

    CIPCReceiver& Receiver() { return receiver_; }
    CIPCSender& Sender() { return sender_; }
    CRemoteApp& RemoteApp() { return app_; }

private:
    void OnReceiveCall() override;
    void OnReceiveData(const void* pData, int16_t DataSize) override;
    void onReceiverReply() override;
    void OnReceiverDestroyed() override;
    // Runs an event handler of the host now, or posted while closing.
    void Deliver(std::function<void()> handler);

    ILinkHost* host_ = nullptr;
    bool closing_ = false;
    std::thread::id owner_;  // the thread that made the controls
    CRemoteApp app_;
    // The receiver first: the sender is destroyed before it.
    CIPCReceiver receiver_;
    CIPCSender sender_;
    // Posted calls run only while this lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zem
