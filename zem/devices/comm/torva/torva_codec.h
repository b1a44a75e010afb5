// The byte side of the TORVA crimp force monitor: "%" or "#" frames with an
// 18-byte header ("PROIT"/"CFMIT", length, command, machine) up to FF FF CR
// "0" "0"; the monitor's own frames (local echo of a modem) are not read.
// The link is accepted on the talker handshake.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zem/devices/comm/talker_codec.h"

namespace zem {

class CTorvaCodec final : public CTalkerCodec {
public:
    CTorvaCodec();
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
};

const CTorvaCodec& TorvaCodec();

// ---- the frame envelope ----

// Lead, the 18 header bytes ("PROIT,LLLL,CCC,MM,"), the payload unless the
// length field reads 0, FF FF CR "0" "0".
std::vector<uint8_t> BuildTorvaFrame(uint8_t lead, std::span<const uint8_t> header,
                                     std::span<const uint8_t> payload);

// "%" or "#" to the first FF FF CR "0" "0" after it.
FrameLocation LocateTorvaFrame(std::span<const uint8_t> buffer);

}  // namespace zem
