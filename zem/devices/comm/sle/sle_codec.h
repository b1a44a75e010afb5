// The byte side of the SLE Carline: a frame is the device's address byte
// (machine id + 127), the telegram and CR; a request goes out as address,
// request text and CR, once more after a line reset (the retry flag is one
// for the program). Every arrival turns the serial port's handshaking.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CSleCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
    uint8_t LineAddress(const CDeviceLink& link) const override;
    bool TogglesFlowControl() const override { return true; }

    // Set while a failed write is tried again.
    bool Retrying() const { return retry_.load(); }

private:
    mutable std::atomic<bool> retry_{false};
};

const CSleCodec& SleCodec();

// ---- the frame envelope ----

// Address byte, request text, CR.
std::vector<uint8_t> BuildSleFrame(uint8_t address, std::span<const uint8_t> text);

// The SLE address byte to the first CR after it.
FrameLocation LocateSleFrame(std::span<const uint8_t> buffer, uint8_t address);

}  // namespace zem
