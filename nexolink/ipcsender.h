// Sender endpoint: calls a group, remembers the receiver that answered last
// and hands data blocks to it.
#pragma once

#include <cstdint>
#include <string>

#include "nexolink/ipcbase.h"

namespace nexolink {

class CIPCSenderCtrl;

class CUtilWindowSender final : public CUtilWindowBase {
public:
    explicit CUtilWindowSender(CIPCSenderCtrl* owner);
    ~CUtilWindowSender() override;

    // Forgets the receiver, then calls every receiver of the group; each one
    // that answers fires onReceiverReply before this returns. A group that no
    // receiver joined is not called at all. False when this sender has no
    // endpoint and so cannot call.
    bool CallGroup(const std::string& name);
    // Sends a block to the receiver that answered last and returns 1 once its
    // handler ran; 0 when nothing was delivered (no receiver, a size outside
    // 0..32767, no data, or the receiver gone or not answering).
    int32_t SendData(const void* data, int32_t size);

    // Endpoint of the receiver that answered last; empty = none.
    const std::string& receiver() const { return receiver_; }

    void OnRequest(int fd, const Packet& request) override;

private:
    void CallOne(const std::string& receiver, const std::string& name, const std::string& mark);

    std::string receiver_;
    uint64_t token_ = 0;
    CIPCSenderCtrl* owner_;
};

}  // namespace nexolink
