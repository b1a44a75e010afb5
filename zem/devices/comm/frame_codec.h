// The byte side of a device family as the link drives it: where one frame
// lies in the receive buffer, how a located frame is read into a receiving
// exchange, how a command goes out, and the family's ways on the line (its
// connect handshake, read pauses, handshaking turns, a growing text buffer,
// a device reached through it). A family's codec lives in the family's
// folder beside its telegrams; the device gives it to its link
// (ILinkDevice::FrameCodec). The link keeps the buffer, the transports and
// the rules every family shares.
#pragma once

#include <cstddef>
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

// A family of text messages lets the receive buffer grow up to Limit bytes
// (0: the fixed buffer); a message start that cannot end within it is
// dropped with the trace.
struct TextBuffer {
    size_t Limit = 0;
    const char* OverlongTrace = "";
};

class IFrameCodec {
public:
    virtual ~IFrameCodec() = default;

    // ---- frames ----
    // One frame in the bytes the link holds; none (End 0) while it is incomplete.
    virtual FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const = 0;
    // Reads the located frame through a receiving exchange of the link
    // (CDeviceLink::MakeExchange) and processes it (CDeviceLink::Processed).
    virtual FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                 const FrameLocation& at) const = 0;
    // Builds the command's frame through a sending exchange and writes it
    // (CDeviceLink::WriteFrame); true when it was handed to the transport.
    virtual bool Send(CDeviceLink& link, const LinkCommand& command) const = 0;

    // ---- the line ----
    // The device's address byte on its line, taken when the link connects;
    // 0: none.
    virtual uint8_t LineAddress(const CDeviceLink& link) const { return 0; }
    // The handshaking mode a serial port is given when it opens; -1: none.
    virtual int32_t OpenFlowControl() const { return -1; }
    // The pause after each chunk read from a serial port, ms.
    virtual uint64_t ReadPauseMs(const CDeviceLink& link) const { return 0; }
    // Every arrival turns the serial port's handshaking between modes 2 and 0.
    virtual bool TogglesFlowControl() const { return false; }
    virtual TextBuffer GrowingText() const { return {}; }

    // ---- the connect handshake ----
    // Starts it; true when it went out. Default: the link is accepted at once.
    virtual bool InitNetwork(CDeviceLink& link) const;
    // Asks the device to listen again (the link is then not accepted); false
    // when that could not be written.
    virtual bool SendListen(CDeviceLink& link) const { return true; }
    // Looks at what arrived while the link is not accepted; *acceptAll (false
    // on entry) set: accepted without a reply, the bytes are parsed as frames.
    virtual bool CheckNetworkReply(CDeviceLink& link, bool* acceptAll) const;

    // ---- a device reached through this one (the bypass) ----
    // The link of the device behind opens or closes; true when this device
    // took it.
    virtual bool OpenBypass(CDeviceLink& link) const { return false; }
    virtual bool CloseBypass(CDeviceLink& link) const { return false; }
    // Bytes of the device behind, written through this device.
    virtual bool WriteThrough(CDeviceLink& link, std::span<const uint8_t> bytes) const { return false; }
    // A command with a text value (firmware and file transfers).
    virtual bool SendData(CDeviceLink& link, const LinkCommand& command,
                          std::span<const uint8_t> data) const {
        return false;
    }

protected:
    // A device that answers the link with frames: accepted once a frame was read.
    static bool AcceptedOnAFrame(CDeviceLink& link);
};

// The byte side of a kind without frames on a line: nothing located, a
// command goes nowhere and counts as sent.
const IFrameCodec& NoFrameCodec();

}  // namespace zem
