// The byte side of the RZ58 crimp force monitor: "%RIDIZ" or "#RIDIZ" frames
// with a 32-byte header, FF FF CR and a two-character byte sum. A frame goes
// out in one write, once more after a line reset (the retry flag is one for
// the program). Its serial port opens in handshaking mode 4 and pauses after
// each chunk read until the link is accepted on the talker handshake.
#pragma once

#include <atomic>

#include "zem/devices/comm/talker_codec.h"

namespace zem {

class CRz58Codec final : public CTalkerCodec {
public:
    static constexpr uint64_t kReadPauseMs = 10;

    CRz58Codec();
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
    int32_t OpenFlowControl() const override { return 4; }
    uint64_t ReadPauseMs(const CDeviceLink& link) const override;

    // Set while a failed write is tried again.
    bool Retrying() const { return retry_.load(); }

private:
    mutable std::atomic<bool> retry_{false};
};

const CRz58Codec& Rz58Codec();

}  // namespace zem
