// The TCP transport of a device link: one connection to the device's
// "TCPIPURL" and "TCPIPPORT". Received bytes go to the link's receive path
// as serial bytes do; a failed connect, an error or the peer's close closes
// the link.
#pragma once

#include <cstdint>

#include "zem/devices/comm/async_socket.h"

namespace zem {

// What the socket needs of its device link.
class ISocketLink {
public:
    virtual ~ISocketLink() = default;
    // Appends received bytes to the link's frame buffer (UI thread).
    virtual void OnSocketReceive(const uint8_t* data, int32_t count) = 0;
    // The connection is up: the link may send.
    virtual void SetOnline(bool online) = 0;
    // Closes the link; the link detaches itself from the socket first.
    virtual void Close() = 0;
};

class CSerialSocket : public CAsyncSocketEx {
public:
    static constexpr int kReceiveChunk = 4096;

    explicit CSerialSocket(ISocketLink* link, vexo::IUiDispatcher* dispatcher = nullptr);
    ~CSerialSocket() override;

    void SetLink(ISocketLink* link) { link_ = link; }
    ISocketLink* Link() const { return link_; }

    void OnConnect(int32_t error) override;
    void OnReceive(int32_t error) override;
    void OnClose(int32_t error) override;
    bool OnLayerCallback(const CAsyncSocketExLayer* layer, int type, long param1, long param2) override;

private:
    ISocketLink* link_;
};

}  // namespace zem
