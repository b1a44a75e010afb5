// The PressCOM line monitor on the loopback: a TCP peer that accepts the
// host's link, sends zero-terminated texts and records what the host sends,
// one message per zero byte. Written from the wire format alone: texts are
// bytes ending in one zero.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/tcp_device.h"

namespace vexo::test {

class SlpcPeer : public TcpDevice {
public:
    SlpcPeer();
    // The text followed by one zero byte.
    bool SendText(std::string_view text);
    // The host's messages so far, without their zero bytes.
    std::vector<std::string> Messages();
    bool WaitForMessages(size_t count, std::chrono::milliseconds limit = kSimulatorWait) {
        return WaitForRequests(count, limit);
    }
};

}  // namespace vexo::test
