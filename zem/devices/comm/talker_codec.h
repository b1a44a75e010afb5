// The connect handshake of the crimp force monitors (TORVA, RZ58), shared by
// their codecs: the host writes "<TALKER" with the two characters of the
// machine id and ">" (after "<LISTEN>" and once more when that write fails);
// the monitor accepts the link with its talker reply and the same id;
// "<LISTEN>" hands the line back.
#pragma once

#include <cstdint>
#include <span>

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CTalkerCodec : public IFrameCodec {
public:
    // The pause after the talker text (and after the listen text) went out.
    static constexpr uint64_t kHandshakeMs = 100;

    bool InitNetwork(CDeviceLink& link) const override;
    bool SendListen(CDeviceLink& link) const override;
    bool CheckNetworkReply(CDeviceLink& link, bool* acceptAll) const override;

protected:
    // listen: the text written when the talker text could not be; reply: the
    // seven characters before the id in the monitor's reply.
    CTalkerCodec(std::span<const uint8_t> listen, const uint8_t* reply, const char* acceptedTrace)
        : listen_(listen), reply_(reply), acceptedTrace_(acceptedTrace) {}

private:
    std::span<const uint8_t> listen_;
    const uint8_t* reply_;
    const char* acceptedTrace_;
};

}  // namespace zem
