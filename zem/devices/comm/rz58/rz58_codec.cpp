#include "zem/devices/comm/rz58/rz58_codec.h"

#include <cstring>
#include <memory>
#include <vector>

#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"

namespace zem {

namespace {

// Header layout (offsets inside the header telegram).
constexpr size_t kRz58Header = 32;  // lead 0, tag 1, length 7, command 12
constexpr size_t kRz58LengthAt = 7;
constexpr size_t kRz58CommandAt = 12;
constexpr size_t kRz58Overhead = 37;
constexpr size_t kRz58Tail = 5;  // FF FF CR and two checksum characters

constexpr uint8_t kRz58Listen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>', 0};
constexpr uint8_t kTalkMc[] = "<TALKMC";

}  // namespace

CRz58Codec::CRz58Codec() : CTalkerCodec(kRz58Listen, kTalkMc, "RESPONSE RZ58 INIT COMMUNICATION!\n") {}

FrameLocation CRz58Codec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateRz58Frame(buffer);
}

FrameReadResult CRz58Codec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                 const FrameLocation& at) const {
    FrameCursor in(buffer, at.S);
    ExchangeArgs args;
    args.Sending = false;
    args.DeviceInitiated = at.DeviceInitiated;
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange(args);
    ITelegram* header = in.TakeHeader(exchange.get(), kRz58Header);
    if (!header) return link.Failed(kReadHeadTrace);
    const uint8_t* h = header->GetData();
    const bool tag = std::memcmp(h + 1, "RIDIZ", 5) == 0 || std::memcmp(h + 1, "PROMC", 5) == 0;
    ITelegram* telegram = tag && exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader() ||
        ReadDecimal(h + kRz58LengthAt, 4) != telegram->GetLength() + static_cast<int32_t>(kRz58Overhead))
        return link.Failed(kCheckHeadTrace);
    if (!in.TakeFixed(telegram)) return link.Failed(kReadDataTrace);
    if (!in.Has(3)) return link.Failed("Error Pack! read endsign\n");
    if (!in.Has(kRz58Tail)) return link.Failed("Error Pack! read crc\n");
    // A frame whose checksum does not match is dropped.
    if (!Rz58ChecksumMatches(buffer.subspan(at.Lead, in.pos + kRz58Tail - at.Lead)))
        return link.Failed("Error Pack! wrong crc\n");
    exchange->SetFrameTail(buffer.subspan(in.pos, kRz58Tail));
    in.pos += kRz58Tail;
    if (in.pos != at.E) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CRz58Codec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    WriteDecimal(header->GetData() + kRz58CommandAt, 3, command.Command);
    exchange->RecreatePackage(true);
    exchange->FillRequest();
    header = exchange->Header();
    if (!header) return false;
    const std::vector<uint8_t> frame = BuildRz58Frame(BytesOf(header), BytesOf(exchange->Telegram()));
    const std::span<const uint8_t> parts[] = {frame};
    return link.WriteRetried(retry_, parts);
}

uint64_t CRz58Codec::ReadPauseMs(const CDeviceLink& link) const { return link.Accepted() ? 0 : kReadPauseMs; }

const CRz58Codec& Rz58Codec() {
    static const CRz58Codec codec;
    return codec;
}

}  // namespace zem
