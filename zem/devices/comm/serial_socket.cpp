/*
 * Connects socket events to the device link. Each event handler first checks link_, so a socket
 * without a link ignores its events. Received bytes go to the link in chunks, and failures end in
 * the link's Close().
 */
#include "zem/devices/comm/serial_socket.h"

#include <cinttypes>
#include <cstdio>

#include "platform/debug_sink.h"

namespace zem {

CSerialSocket::CSerialSocket(ISocketLink* link, vexo::IUiDispatcher* dispatcher)
    : CAsyncSocketEx(dispatcher), link_(link) {}

CSerialSocket::~CSerialSocket() {
    // Cleared before Close(), so that an event handler run during the closing finds no link and
    // returns.
    link_ = nullptr;
    Close();
}

void CSerialSocket::OnConnect(int32_t error) {
    if (!link_) return;
    if (error != 0)
        link_->Close();
    else
        link_->SetOnline(true);
}

void CSerialSocket::OnReceive(int32_t error) {
    if (!link_) return;
    if (error != 0) {
        link_->Close();
        return;
    }
    uint8_t buffer[kReceiveChunk];
    const int n = Receive(buffer, sizeof buffer, 0);
    if (n > 0) {
        link_->OnSocketReceive(buffer, n);
        return;
    }
    // No data is waiting, which is no failure: the link stays open for the next receive event.
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return;
    link_->Close();  // the peer closed (0 bytes) or the connection failed
}

void CSerialSocket::OnClose(int32_t error) {
    if (link_) link_->Close();
}

bool CSerialSocket::OnLayerCallback(const CAsyncSocketExLayer* layer, int type, long param1, long param2) {
    char line[160];
    if (type == LAYERCALLBACK_STATECHANGE)
        std::snprintf(line, sizeof line,
                      "Layer Status: Layer @ %" PRIuPTR " changed state from %ld to %ld\r\n",
                      reinterpret_cast<uintptr_t>(layer), param2, param1);
    else if (type == LAYERCALLBACK_LAYERSPECIFIC)
        std::snprintf(line, sizeof line, "LAYERCALLBACK_LAYERSPECIFIC\r\n");
    else
        return true;
    // Reached with line filled; other callback types have returned above, where line is still
    // uninitialised.
    vexo::DebugOutput(line);
    return true;
}

}  // namespace zem
