// The byte side of the ZEM7200 (CAL lines): a request line goes out as
// written by FormatCalRequest and is marked sent in the link's answer
// flags; a response line ("S" or "P" to CR) is parsed into a CAL request and
// marked received unless the device is asked again. The ZEM7200 carries the
// bypass: the link of the device behind it writes through parameter 16,
// opened and closed by the ZEM7200's task. The link is accepted once the
// first line was read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class ITelegramExchange;

class CCalCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
    bool CheckNetworkReply(CDeviceLink& link, bool* acceptAll) const override;
    bool OpenBypass(CDeviceLink& link) const override;
    bool CloseBypass(CDeviceLink& link) const override;
    bool WriteThrough(CDeviceLink& link, std::span<const uint8_t> bytes) const override;
    bool SendData(CDeviceLink& link, const LinkCommand& command,
                  std::span<const uint8_t> data) const override;

private:
    static bool SendLine(CDeviceLink& link, ITelegramExchange& exchange);
};

const CCalCodec& CalCodec();

// ---- the frame envelope ----

// "S" or "P" to the first CR after it.
FrameLocation LocateCalLine(std::span<const uint8_t> buffer);

}  // namespace zem
