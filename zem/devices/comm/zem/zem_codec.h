// The byte side of the ZEM press analysers: "$" frames up to CR LF (in
// calibration mode also an "X" line), read through the ZEM frame reader into
// a ZEM exchange; the link is accepted once the first frame was read.
#pragma once

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CZemCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
    bool CheckNetworkReply(CDeviceLink& link, bool* acceptAll) const override;
};

const CZemCodec& ZemCodec();

}  // namespace zem
