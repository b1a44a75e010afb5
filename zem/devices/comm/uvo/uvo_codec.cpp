/*
 * Finds, reads and sends the frames of the UVO monitor. A received frame gives a two-byte header,
 * which selects the telegram, and the payload must then end exactly at the ETX. A request is built
 * in its exchange object and handed to the link as two separate parts, without STX or ETX. The
 * codec's only own state is the retry flag, shared by all links that use the common instance.
 */
#include "zem/devices/comm/uvo/uvo_codec.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"
#include "zem/devices/comm/frame_search.h"

namespace zem {

using namespace frames;

std::vector<uint8_t> BuildUvoFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(header.size() + payload.size());
    Append(out, header);
    Append(out, payload);
    return out;
}

FrameLocation LocateUvoFrame(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {kEtx};
    return StartEnd(buffer, FindByte(buffer, 0, kStx), kEnd);
}

namespace {

constexpr size_t kUvoHeader = 2;  // address 0, command 1

}  // namespace

FrameLocation CUvoCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateUvoFrame(buffer);
}

FrameReadResult CUvoCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                const FrameLocation& at) const {
    FrameCursor in(buffer, at.S);
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({.Sending = false});
    if (!in.TakeHeader(exchange.get(), kUvoHeader)) return link.Failed(kReadHeadTrace);
    // Recreated without filling, because filling would overwrite the received address with the
    // expected one and leave CheckHeader nothing to compare.
    ITelegram* telegram = exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader()) return link.Failed(kCheckHeadTrace);
    if (telegram->HasDynamicPart()) {
        // Variable length: every byte up to the ETX, at most what the
        // telegram takes; a longer frame then fails its end check.
        const size_t count = at.T > in.pos ? at.T - in.pos : 0;
        // The count is capped before it is narrowed to 32 bits. Operation data refuses fewer than
        // 7 bytes.
        if (!telegram->AllocDynamicData(static_cast<int32_t>(std::min<size_t>(count, INT32_MAX))))
            return link.Failed(kReadDataTrace);
        // The telegram may accept less than it was offered: of 700 bytes operation data takes 607,
        // which leaves the cursor 93 short of the ETX.
        const size_t take = std::min(count, static_cast<size_t>(std::max(0, telegram->GetDynamicLength())));
        if (!in.TakeDynamic(telegram, take)) return link.Failed(kReadDataTrace);
    } else if (!in.TakeFixed(telegram)) {
        return link.Failed(kReadDataTrace);
    }
    if (in.pos != at.T) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CUvoCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    // Set here because CreatePackage writes the command byte only when it finds a telegram for the
    // command.
    header->GetData()[1] = static_cast<uint8_t>(command.Command);
    exchange->CreatePackage(command.Command, true);
    exchange->FillRequest();
    header = exchange->Header();
    if (!header) return false;
    // A header without its address byte has length 1, and first() must not be asked for more than
    // the span holds. The spans point into the exchange, which therefore has to outlive the write.
    const std::span<const uint8_t> parts[] = {
        BytesOf(header).first(std::min<size_t>(kUvoHeader, BytesOf(header).size())),
        BytesOf(exchange->Telegram())};
    return link.WriteRetried(retry_, parts);
}

const CUvoCodec& UvoCodec() {
    static const CUvoCodec codec;
    return codec;
}

}  // namespace zem
