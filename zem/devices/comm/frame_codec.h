// The byte side of a device family as the link drives it: where one frame
// lies in the receive buffer, how a located frame is read into a receiving
// exchange, and how a command goes out. A family's codec lives in the
// family's folder beside its telegrams; the device hands it to its link
// (CDeviceLink::SetFrameCodec). The link keeps the buffer, the transports
// and the rules every family shares.
#pragma once

#include <cstdint>
#include <span>

#include "zem/devices/comm/frames.h"

namespace zem {

class CDeviceLink;

// What reading a located frame did: processed (a reply), failed (the frame
// goes unprocessed), or keep (the frame stays for the next read).
enum class FrameReadResult { Processed, Failed, Keep };

// A command as the device's task machine asks the link to send it.
struct LinkCommand {
    int32_t Command = 0;
    int32_t Mode = 0;
    int32_t Index = 0;
    int32_t Value = 0;
    uint8_t Flag = 0;
};

class IFrameCodec {
public:
    virtual ~IFrameCodec() = default;
    // One frame in the bytes the link holds; none (End 0) while it is incomplete.
    virtual FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const = 0;
    // Reads the located frame through a receiving exchange of the link
    // (CDeviceLink::MakeExchange) and processes it (CDeviceLink::Processed).
    virtual FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                 const FrameLocation& at) const = 0;
    // Builds the command's frame through a sending exchange and writes it
    // (CDeviceLink::WriteFrame); true when it was handed to the transport.
    virtual bool Send(CDeviceLink& link, const LinkCommand& command) const = 0;
};

}  // namespace zem
