/*
 * Performs the connect handshake: InitNetwork sends the talker text, CheckNetworkReply looks for
 * the monitor's answer among the received bytes and marks the link accepted, and SendListen gives
 * the line back. A true from InitNetwork means only that the text was written.
 */
#include "zem/devices/comm/talker_codec.h"

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "zem/devices/comm/device_link.h"

namespace zem {

bool CTalkerCodec::InitNetwork(CDeviceLink& link) const {
    uint8_t talker[10] = {'<', 'T', 'A', 'L', 'K', 'E', 'R', 0, 0, '>'};
    const std::string id = link.Setting("MachineID");
    // Longer ids are cut to two characters; with "7" the text ends in '7', a zero byte and '>',
    // the same padding CheckNetworkReply expects.
    for (size_t i = 0; i < 2 && i < id.size(); ++i) talker[7 + i] = static_cast<uint8_t>(id[i]);
    link.SetAccepted(false);
    if (link.Write(talker, sizeof talker)) {
        link.Clock().SleepMs(kHandshakeMs);
        return true;
    }
    if (link.Write(listen_.data(), listen_.size())) {
        link.Clock().SleepMs(kHandshakeMs);
        if (link.Write(talker, sizeof talker)) return true;
    }
    return false;
}

bool CTalkerCodec::SendListen(CDeviceLink& link) const {
    static constexpr uint8_t kListen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>'};
    return link.Write(kListen, sizeof kListen);
}

bool CTalkerCodec::CheckNetworkReply(CDeviceLink& link, bool*) const {
    uint8_t expected[10];
    std::memcpy(expected, reply_, 7);
    const std::string id = link.Setting("MachineID");
    expected[7] = id.size() > 0 ? static_cast<uint8_t>(id[0]) : 0;
    expected[8] = id.size() > 1 ? static_cast<uint8_t>(id[1]) : 0;
    expected[9] = '>';
    const int32_t held = link.RxLength();
    // Only the last 10 bytes held are compared: with 14 held, the first 4 are ignored. The length
    // test must come first, or the pointer would lie before the buffer.
    if (!link.Connected() || held < 10 ||
        std::memcmp(link.RxBuffer() + held - 10, expected, sizeof expected) != 0)
        return false;
    CDeviceLink::Trace(acceptedTrace_);
    link.SetAccepted(true);
    if (ILinkDevice* device = link.Device()) device->MarkReply();
    link.EmptyBuffer();
    return true;
}

}  // namespace zem
