// The byte side of the ZEM press analysers: "$" frames up to CR LF (in
// calibration mode also an "X" line), read through the ZEM frame reader into
// a ZEM exchange; the link is accepted once the first frame was read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// ---- the frame envelope ----

// "$", the 7 header bytes, the payload unless the header's length field
// reads 0, CR LF.
std::vector<uint8_t> BuildZemFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload);

// "$" to the first CR LF after it; in calibration mode an "X" before any "$"
// starts a line that ends at the first CR.
FrameLocation LocateZemFrame(std::span<const uint8_t> buffer, bool calibrationMode);

}  // namespace zem
