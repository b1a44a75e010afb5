// The byte side of the RZ58 crimp force monitor: "%RIDIZ" or "#RIDIZ" frames
// with a 32-byte header, FF FF CR and a two-character byte sum. A frame goes
// out in one write, once more after a line reset (the retry flag is one for
// the program). Its serial port opens in handshaking mode 4 and pauses after
// each chunk read until the link is accepted on the talker handshake.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// ---- the frame envelope ----

// The largest frame: the operation data (1403 payload bytes and 37 of frame).
constexpr size_t kRz58LargestFrame = 1440;

// The 32 header bytes (with their lead), the payload when the length field
// is above 0, FF FF CR and the byte sum from the lead to the end sign modulo
// 256 as two upper-case hex digits.
std::vector<uint8_t> BuildRz58Frame(std::span<const uint8_t> header, std::span<const uint8_t> payload);

// The RZ58 checksum characters of a byte sum: "%X" of sum mod 256, 2 wide.
void WriteRz58Checksum(uint8_t* out, uint32_t sum);

// A whole RZ58 frame (lead to checksum): its last two characters are the
// checksum of the bytes before them.
bool Rz58ChecksumMatches(std::span<const uint8_t> frame);

// The first "%RIDIZ" or "#RIDIZ" whose length field LLLL puts FF FF CR at
// lead + LLLL - 5; a lead whose frame cannot be one (or is longer than the
// operation data frame) is dropped and the search goes on, and so is one
// whose end has not arrived while a complete frame with a matching sum
// follows it.
FrameLocation LocateRz58Frame(std::span<const uint8_t> buffer);

}  // namespace zem
