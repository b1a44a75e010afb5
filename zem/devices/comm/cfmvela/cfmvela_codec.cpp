#include "zem/devices/comm/cfmvela/cfmvela_codec.h"

#include <memory>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"

namespace zem {

namespace {

constexpr size_t kCfmVelaHeader = 4;  // command 0, machine 1, length 2 (LE16)

}  // namespace

FrameLocation CCfmVelaCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateCfmVelaFrame(buffer);
}

FrameReadResult CCfmVelaCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                    const FrameLocation& at) const {
    FrameCursor in(buffer, at.S);
    ExchangeArgs args;
    args.Sending = false;
    args.FrameLength = static_cast<int32_t>(at.T - at.S + 2);
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange(args);
    ITelegram* header = in.TakeHeader(exchange.get(), kCfmVelaHeader);
    if (!header) return link.Failed(kReadHeadTrace);
    const uint8_t* h = header->GetData();
    const int32_t length = h[2] | (h[3] << 8);
    ITelegram* telegram = exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader() ||
        !(length == telegram->GetLength() || (telegram->HasDynamicPart() && length >= telegram->GetLength())))
        return link.Failed(kCheckHeadTrace);
    // A located frame is complete: a payload that cannot be read or a CRC
    // that does not match is removed, so that it cannot block later frames.
    const size_t fixedAt = in.pos;
    if (!in.TakeFixed(telegram)) return link.Failed(kReadDataTrace);
    exchange->PrepareDynamicResponse();
    telegram = exchange->Telegram();
    in.pos = fixedAt;
    if (!telegram || !in.TakeFixed(telegram)) return link.Failed(kReadDataTrace);
    const int32_t dynamic = telegram->GetDynamicLength();
    if (dynamic > 0 && !in.TakeDynamic(telegram, static_cast<size_t>(dynamic)))
        return link.Failed(kReadDataTrace);
    // ETX (not compared) and the CRC over STX to ETX, least significant byte first.
    if (!in.Has(5) || !CfmVelaCrcMatches(buffer.subspan(at.Lead, in.pos + 5 - at.Lead)))
        return link.Failed(kReadDataTrace);
    in.pos += 5;
    if (in.pos != at.E) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CCfmVelaCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    header->GetData()[0] = static_cast<uint8_t>(command.Command);
    exchange->RecreatePackage(true);
    exchange->FillRequest();
    header = exchange->Header();
    if (!header) return false;
    ITelegram* telegram = exchange->Telegram();
    return link.WriteFrame(BuildCfmVelaFrame(BytesOf(header), BytesOf(telegram), DynamicBytesOf(telegram)));
}

bool CCfmVelaCodec::CheckNetworkReply(CDeviceLink& link, bool*) const { return link.Accepted(); }

const CCfmVelaCodec& CfmVelaCodec() {
    static const CCfmVelaCodec codec;
    return codec;
}

}  // namespace zem
