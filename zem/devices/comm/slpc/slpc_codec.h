// The byte side of the Schleuniger PressCOM: XML text messages, each ended
// by one zero byte, in both directions. A message may be longer than the
// fixed receive buffer: the buffer grows up to kTextLimit bytes, and a
// message start whose zero byte cannot arrive within it is dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CSlpcCodec final : public IFrameCodec {
public:
    static constexpr size_t kTextLimit = 1'000'000;

    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
    TextBuffer GrowingText() const override { return {kTextLimit, "Error SLPC! message too long\n"}; }
};

const CSlpcCodec& SlpcCodec();

// ---- the frame envelope ----

// The XML text and one zero byte.
std::vector<uint8_t> BuildSlpcFrame(std::string_view text);

// "<" to the first zero byte after it.
FrameLocation LocateSlpcText(std::span<const uint8_t> buffer);

}  // namespace zem
