// The byte side of the SLE Carline: a frame is the device's address byte
// (machine id + 127), the telegram and CR; a request goes out as address,
// request text and CR, once more after a line reset (the retry flag is one
// for the program). Every arrival turns the serial port's handshaking.
#pragma once

#include <atomic>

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

}  // namespace zem
