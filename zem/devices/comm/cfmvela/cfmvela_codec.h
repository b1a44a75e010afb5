// The byte side of the CFM-Vela telegrams (CFM-Vantix): STX, a 4-byte header
// (command, machine, little-endian length), the fixed and dynamic parts, ETX
// and a CRC-32. Its serial port pauses after each chunk read; the link is
// accepted when the exchange says so (the identification reply).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// ---- the frame envelope ----

// The largest frame: the operation data (881 payload bytes and 10 of frame).
constexpr size_t kCfmVelaLargestFrame = 891;

// STX, the 4 header bytes, the fixed and dynamic parts unless the header's
// length is 0, ETX, CRC-32 over STX to ETX (little-endian).
std::vector<uint8_t> BuildCfmVelaFrame(std::span<const uint8_t> header, std::span<const uint8_t> fixed,
                                       std::span<const uint8_t> dynamic);

// A whole CFM-Vela frame (STX to CRC): its last four bytes are the CRC-32 of
// the bytes before them, least significant first.
bool CfmVelaCrcMatches(std::span<const uint8_t> frame);

// The first STX whose header length n puts ETX at STX + 5 + n; e = STX + 10
// + n. A length above the largest telegram's rejects that STX, and so does
// an end not yet arrived while a complete frame with a matching CRC follows.
FrameLocation LocateCfmVelaFrame(std::span<const uint8_t> buffer);

}  // namespace zem
