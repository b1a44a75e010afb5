#include "tests/support/slpc_peer.h"

namespace vexo::test {

SlpcPeer::SlpcPeer() : TcpDevice(std::make_unique<TerminatorSplitter>(std::string(1, '\0'))) {}

bool SlpcPeer::SendText(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return Send(bytes);
}

std::vector<std::string> SlpcPeer::Messages() {
    std::vector<std::string> messages;
    for (const Bytes& request : Requests()) {
        std::string text(request.begin(), request.end());
        if (!text.empty() && text.back() == '\0') text.pop_back();
        messages.push_back(std::move(text));
    }
    return messages;
}

}  // namespace vexo::test
