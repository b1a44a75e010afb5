// The byte side of the CFM-Vela telegrams (CFM-Vantix): STX, a 4-byte header
// (command, machine, little-endian length), the fixed and dynamic parts, ETX
// and a CRC-32. Its serial port pauses after each chunk read; the link is
// accepted when the exchange says so (the identification reply).
#pragma once

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CCfmVelaCodec final : public IFrameCodec {
public:
    static constexpr uint64_t kReadPauseMs = 25;

    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
    uint64_t ReadPauseMs(const CDeviceLink&) const override { return kReadPauseMs; }
    bool CheckNetworkReply(CDeviceLink& link, bool* acceptAll) const override;
};

const CCfmVelaCodec& CfmVelaCodec();

}  // namespace zem
