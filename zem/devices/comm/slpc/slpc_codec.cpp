/*
 * Carries XML messages between the link and its exchanges. LocateSlpcText finds a message in the
 * buffer, Read passes its text to the exchange for parsing and then the exchange to the link, and
 * Send writes the text the exchange has composed for a command. The XML itself is built and taken
 * apart elsewhere; here only its opening tags matter, for finding the true start.
 */
#include "zem/devices/comm/slpc/slpc_codec.h"

#include <memory>
#include <string_view>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_search.h"
#include "zem/devices/comm/slpc/slpc_messages.h"

namespace zem {

using namespace frames;

std::vector<uint8_t> BuildSlpcFrame(std::string_view text) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

FrameLocation LocateSlpcText(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {0};
    FrameLocation at = StartEnd(buffer, FindByte(buffer, 0, '<'), kEnd);
    // Without a start or an end there is nothing to narrow yet; at.T is used below as the end of
    // the search.
    if (!at.Start || !at.End) return at;
    // A message opens its element once: an opening after the start is the
    // next message, and what lies before it the start of one whose end was
    // lost. The text begins at the last opening before the zero byte.
    for (std::string_view name : {kSlpcPressInfoElement, kSlpcDataElement}) {
        const std::string opening = "<" + std::string(name) + ">";
        const std::span<const uint8_t> sign(reinterpret_cast<const uint8_t*>(opening.data()), opening.size());
        // Searching from Lead + 1 skips the present start, and first(at.T) keeps the next message
        // out. With openings at 0 and 20, Lead moves to 20 and S to 21. The second name searches
        // on from there, so the start only moves forward.
        for (size_t p = Find(buffer.first(at.T), at.Lead + 1, sign); p != npos;
             p = Find(buffer.first(at.T), p + 1, sign)) {
            at.Lead = p;
            at.S = p + 1;
        }
    }
    return at;
}

FrameLocation CSlpcCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateSlpcText(buffer);
}

FrameReadResult CSlpcCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                 const FrameLocation& at) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({.Sending = false});
    // The text runs from the "<" at Lead up to, but without, the zero byte at T.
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
    // The request has to be filled before its text is taken for the frame below.
    exchange->FillRequest();
    return link.WriteFrame(BuildSlpcFrame(exchange->SlpcText()));
}

const CSlpcCodec& SlpcCodec() {
    static const CSlpcCodec codec;
    return codec;
}

}  // namespace zem
