/*
 * Joins the two controls and the press program's process into one link, and passes control events
 * on to the host. Events normally run the host's handler at once. While TerminateAll waits on the
 * thread that created the receiver, closing_ is set and Deliver posts them instead, so the host
 * does not handle them in the middle of closing. Posted work holds a weak reference to alive_ and
 * does nothing once the link is gone.
 */
#include "zem/devices/comm/qmv/qmv_press_program_link.h"

#include <string>
#include <vector>

#include "platform/ui_dispatcher.h"

namespace zem {

CPressProgramLink::CPressProgramLink(vexo::IClock* clock) : app_(clock) {}

CPressProgramLink::~CPressProgramLink() {
    sender_.Destroy();
    receiver_.Destroy();
}

bool CPressProgramLink::CreateReceiver(ILinkHost& host) {
    host_ = &host;
    // TerminateAll compares against this thread to decide whether it may serve the receiver.
    owner_ = std::this_thread::get_id();
    return receiver_.Create(host.Dispatcher(), this);
}

bool CPressProgramLink::CreateSender(ILinkHost& host) {
    host_ = &host;
    return sender_.Create(host.Dispatcher(), this);
}

bool CPressProgramLink::LoadComPort(int32_t* port) {
    if (!app_.LoadComPort()) return false;
    if (port) *port = app_.ComPort();
    return true;
}

bool CPressProgramLink::SaveComPort(int32_t port) {
    app_.SetComPort(port);
    return app_.SaveComPort();
}

void CPressProgramLink::SetGroupName(std::string_view group) {
    vexo::IUiDispatcher* dispatcher = host_ ? host_->Dispatcher() : nullptr;
    // Without a dispatcher there is nowhere to post to, so the group is set on the calling thread.
    // Otherwise the name is copied into the closure, because the view may not outlive this call.
    if (!dispatcher) {
        receiver_.SetGroupName(std::string(group));
        return;
    }
    std::weak_ptr<int> alive = alive_;
    dispatcher->Post([this, alive, name = std::string(group)] {
        if (alive.lock()) receiver_.SetGroupName(name);
    });
}

void CPressProgramLink::CallGroup(std::string_view group) { sender_.CallGroup(std::string(group)); }

void CPressProgramLink::SendData(const uint8_t* data, size_t size) { sender_.SendData(data, size); }

void CPressProgramLink::TerminateAll() {
    // The bus is served only on the thread that owns the controls.
    if (owner_ != std::this_thread::get_id()) {
        // Waits without serving. closing_ stays untouched, so events that arrive on the owner's
        // thread meanwhile are still handled directly.
        app_.TerminateAll();
        return;
    }
    closing_ = true;
    // Each step of the wait serves the receiver, which can fire events into this object; closing_
    // must be set before the wait and cleared after it.
    app_.TerminateAll([this] { receiver_.Serve(); });
    closing_ = false;
}

void CPressProgramLink::Deliver(std::function<void()> handler) {
    if (!host_) return;
    vexo::IUiDispatcher* dispatcher = host_->Dispatcher();
    // With no dispatcher the handler runs at once even while closing, rather than being lost.
    if (!closing_ || !dispatcher) {
        handler();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    dispatcher->Post([alive, handler = std::move(handler)] {
        if (alive.lock()) handler();
    });
}

void CPressProgramLink::OnReceiveCall() {
    Deliver([this] { host_->OnReceiveCall(); });
}

void CPressProgramLink::OnReceiveData(const void* pData, int16_t DataSize) {
    // The receiver's copy holds exactly DataSize bytes and is valid during
    // this call; a block that arrives while closing is handed on as a copy.
    const size_t size = DataSize > 0 ? static_cast<size_t>(DataSize) : 0;
    // Outside closing the host reads the control's own bytes without a copy. A DataSize of 12
    // gives 12 bytes, and a negative one gives 0.
    if (!closing_) {
        if (host_) host_->OnReceiveData(static_cast<const uint8_t*>(pData), size);
        return;
    }
    // The shared pointer lets copies of the handler use one block, which lives until the last of
    // them is gone.
    auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(pData),
                                                       static_cast<const uint8_t*>(pData) + size);
    Deliver([this, copy] { host_->OnReceiveData(copy->data(), copy->size()); });
}

void CPressProgramLink::onReceiverReply() {
    Deliver([this] { host_->OnReceiverReply(); });
}

void CPressProgramLink::OnReceiverDestroyed() {
    Deliver([this] { host_->OnReceiverDestroyed(); });
}

}  // namespace zem
