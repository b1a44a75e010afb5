#include "zem/devices/comm/slpc/slpc_codec.h"

#include <memory>
#include <string_view>

#include "zem/devices/comm/device_link.h"

namespace zem {

FrameLocation CSlpcCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateSlpcText(buffer);
}

FrameReadResult CSlpcCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                 const FrameLocation& at) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({.Sending = false});
    if (!exchange || !exchange->TakeSlpcText({reinterpret_cast<const char*>(buffer.data()) + at.Lead,
                                              static_cast<size_t>(at.T - at.Lead)}))
        return link.Failed("Error SLPC! read/parse data\n");
    link.Processed(*exchange);
    try {
        exchange.reset();
    } catch (...) {
        CDeviceLink::Trace("Error SLPC! free data\n");
    }
    return FrameReadResult::Processed;
}

bool CSlpcCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    ExchangeArgs args;
    args.MessageKind = command.Command;
    args.Value1 = command.Value;
    args.Value2 = command.Flag;
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange(args);
    if (!exchange) return true;  // nothing to send with
    exchange->FillRequest();
    return link.WriteFrame(BuildSlpcFrame(exchange->SlpcText()));
}

const CSlpcCodec& SlpcCodec() {
    static const CSlpcCodec codec;
    return codec;
}

}  // namespace zem
