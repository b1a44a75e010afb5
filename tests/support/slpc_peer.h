// The PressCOM line monitor on the loopback: a TCP peer that accepts the
// host's link, sends zero-terminated texts and records what the host sends,
// one message per zero byte. Written from the wire format alone: texts are
// bytes ending in one zero.
#pragma once

#include <random>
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

// Seeded texts for the random runs of the PressCOM readers: pieces of
// element names, quotes, ">", "=", digits and commas, every other text on
// the skeleton of a press data message so that some of them hold a curve.
class SlpcTextSource {
public:
    explicit SlpcTextSource(unsigned seed) : gen_(seed) {}
    std::string Next();

private:
    std::string Pieces(int most);

    std::mt19937 gen_;
    int count_ = 0;
};

}  // namespace vexo::test
