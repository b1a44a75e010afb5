// The byte side of the UVO monitor: a device frame runs from STX to ETX (a
// 2-byte header of address and command, then the telegram); a request goes
// out as its header and its telegram, once more after a line reset (the
// retry flag is one for the program).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CUvoCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;

    // Set while a failed write is tried again.
    bool Retrying() const { return retry_.load(); }

private:
    mutable std::atomic<bool> retry_{false};
};

const CUvoCodec& UvoCodec();

// ---- the frame envelope ----

// The 2 header bytes (address, command) and the payload; no STX, ETX or sum.
std::vector<uint8_t> BuildUvoFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload);

// STX to the first ETX after it.
FrameLocation LocateUvoFrame(std::span<const uint8_t> buffer);

}  // namespace zem
