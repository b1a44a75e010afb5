/*
 * Supplies the connect handshake defaults, which act only through the link's accepted flag, and
 * one stateless codec for links that carry no frames.
 */
#include "zem/devices/comm/frame_codec.h"

#include "zem/devices/comm/device_link.h"

namespace zem {

namespace {

class CNoFrameCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink&, std::span<const uint8_t>) const override { return {}; }
    FrameReadResult Read(CDeviceLink&, std::span<const uint8_t>, const FrameLocation&) const override {
        return FrameReadResult::Failed;
    }
    bool Send(CDeviceLink&, const LinkCommand&) const override { return true; }
};

}  // namespace

bool IFrameCodec::InitNetwork(CDeviceLink& link) const {
    link.SetAccepted(true);
    return true;
}

bool IFrameCodec::CheckNetworkReply(CDeviceLink& link, bool* acceptAll) const {
    *acceptAll = true;
    link.SetAccepted(true);
    return true;
}

bool IFrameCodec::AcceptedOnAFrame(CDeviceLink& link) {
    const bool result = link.ParseReceived();
    // Written on failure too, so a parse that returns false takes back an earlier acceptance.
    link.SetAccepted(result);
    return result;
}

const IFrameCodec& NoFrameCodec() {
    // Built on the first call and shared by every caller, which works because it has no fields.
    static const CNoFrameCodec codec;
    return codec;
}

}  // namespace zem
