/*
 * Translates between the link's byte buffer and SLE telegrams. On receipt, Locate marks a frame,
 * then Read lets the exchange create the package for the response letter, fills it from the buffer
 * and hands the exchange to the link. Send goes the other way, from a command number to the bytes
 * written. The link is passed in, so one codec object serves all callers of SleCodec().
 */
#include "zem/devices/comm/sle/sle_codec.h"

#include <memory>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"
#include "zem/devices/comm/frame_search.h"
#include "zem/devices/comm/sle/sle_telegrams.h"

namespace zem {

using namespace frames;

std::vector<uint8_t> BuildSleFrame(uint8_t address, std::span<const uint8_t> text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() + 2);
    out.push_back(address);
    Append(out, text);
    out.push_back(13);
    return out;
}

FrameLocation LocateSleFrame(std::span<const uint8_t> buffer, uint8_t address) {
    static constexpr uint8_t kEnd[] = {13};
    return StartEnd(buffer, FindByte(buffer, 0, address), kEnd);
}

FrameLocation CSleCodec::Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const {
    return LocateSleFrame(buffer, link.LineAddress());
}

FrameReadResult CSleCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                const FrameLocation& at) const {
    FrameCursor in(buffer, at.S);
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({.Sending = false});
    if (!exchange || !in.Has(1)) return link.Failed(kReadHeadTrace);
    // at.S is the position behind the address byte, so the first byte taken is the response
    // letter, which selects the package.
    const uint8_t type = buffer[in.pos++];
    ITelegram* header = exchange->Header();
    if (header && header->GetLength() >= 1) header->GetData()[0] = type;
    exchange->CreatePackage(type, false);
    ITelegram* telegram = exchange->Telegram();
    if (!telegram || !exchange->CheckHeader()) return link.Failed(kCheckHeadTrace);
    if (!in.TakeFixed(telegram)) return link.Failed(kReadDataTrace);
    // The telegram must end exactly at the CR. A status frame with its address at 0 has the letter
    // at 1, eight characters at 2 to 9 and the CR at 10; a CR anywhere else fails.
    if (in.pos != at.T) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CSleCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    exchange->CreatePackage(command.Command, true);
    exchange->FillRequest();
    static constexpr uint8_t kCr[] = {13};
    const uint8_t address[] = {link.LineAddress()};
    // Same layout as BuildSleFrame, passed as three pieces without joining them first.
    const std::span<const uint8_t> parts[] = {address, BytesOf(exchange->Telegram()), kCr};
    return link.WriteRetried(retry_, parts);
}

uint8_t CSleCodec::LineAddress(const CDeviceLink& link) const {
    return SleAddress(link.Setting("MachineID"));
}

const CSleCodec& SleCodec() {
    static const CSleCodec codec;
    return codec;
}

}  // namespace zem
