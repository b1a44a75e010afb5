/*
 * Frames CFM-Vela telegrams in both directions. Sending lets the exchange pick and fill a telegram
 * for the command, then wraps header and payload and appends the checksum. Receiving takes two
 * steps: locating finds a frame by its length and checksum, and Read walks it with a cursor
 * through header, fixed part and dynamic part before the link processes the exchange. The header
 * has to be read before the telegram is made, because its command and length decide which one it
 * is.
 */
#include "zem/devices/comm/cfmvela/cfmvela_codec.h"

#include <memory>

#include "zem/base/crc32.h"
#include "zem/devices/comm/cfmvela/cfmvela_telegrams.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"
#include "zem/devices/comm/frame_search.h"

namespace zem {

using namespace frames;

namespace {

// 1 + 4 + 1 + 4 bytes, the part of a frame that does not depend on its payload.
constexpr size_t kCfmVelaOverhead = 10;  // STX, header, ETX, CRC

// Ties the header file's limit to the telegram: 881 + 10 = 891. The locator is given that limit,
// so a telegram longer than this one needs the constant raised, and this line must then name the
// new longest.
static_assert(kCfmVelaLargestFrame == ResponseOperationDataFull_881_CFMVelaPack::kLength + kCfmVelaOverhead);

constexpr size_t kHeaderSize = 4;  // command 0, machine 1, length 2 (LE16)

}  // namespace

std::vector<uint8_t> BuildCfmVelaFrame(std::span<const uint8_t> header, std::span<const uint8_t> fixed,
                                       std::span<const uint8_t> dynamic) {
    std::vector<uint8_t> out;
    out.reserve(kCfmVelaOverhead + fixed.size() + dynamic.size());
    out.push_back(kStx);
    Append(out, header);
    // The header alone decides whether a payload goes out: with both length bytes 0 the two parts
    // are left out even if they hold bytes. The length is not compared with their sizes, so the
    // caller must have set it to their sum.
    const bool withPayload = header.size() >= 4 && (header[2] | header[3]) != 0;
    if (withPayload) {
        Append(out, fixed);
        Append(out, dynamic);
    }
    out.push_back(kEtx);
    const uint32_t crc = UpdateCrc32(0, out.data(), out.size());
    // Least significant byte first, as CfmVelaCrcMatches reads it back: 0x11223344 goes out as 44
    // 33 22 11.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return out;
}

bool CfmVelaCrcMatches(std::span<const uint8_t> frame) {
    if (frame.size() < 4) return false;
    const uint8_t* c = frame.data() + frame.size() - 4;
    // The top byte is widened to unsigned before the shift, since a value from 128 up would reach
    // the sign bit of an int.
    const uint32_t stored = c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24);
    return UpdateCrc32(0, frame.data(), frame.size() - 4) == stored;
}

FrameLocation LocateCfmVelaFrame(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {kEtx};
    auto nextLead = [&](size_t from) { return FindByte(buffer, from, kStx); };
    // STX, header, payload of the header's length, ETX, CRC.
    auto frameSize = [](const uint8_t* stx) {
        // Header bytes 2 and 3 sit at 3 and 4 when counted from STX. The bytes 71 03 (hex) give
        // 0x371 = 881, hence a frame of 891 bytes.
        return kCfmVelaOverhead + (stx[3] | (static_cast<size_t>(stx[4]) << 8));
    };
    auto checked = [&](size_t stx, size_t size) { return CfmVelaCrcMatches(buffer.subspan(stx, size)); };
    return LocateByLength(buffer, 1, 5, kCfmVelaLargestFrame, kEnd, nextLead, frameSize, checked);
}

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
    ITelegram* header = in.TakeHeader(exchange.get(), kHeaderSize);
    if (!header) return link.Failed(kReadHeadTrace);
    const uint8_t* h = header->GetData();
    const int32_t length = h[2] | (h[3] << 8);
    ITelegram* telegram = exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    // The header's length must equal the fixed part, or may exceed it if the telegram has a
    // dynamic part. A parameter response with 3 fixed and 2 value bytes passes with 5.
    if (!telegram || !exchange->CheckHeader() ||
        !(length == telegram->GetLength() || (telegram->HasDynamicPart() && length >= telegram->GetLength())))
        return link.Failed(kCheckHeadTrace);
    // A located frame is complete: a payload that cannot be read or a CRC
    // that does not match is removed, so that it cannot block later frames.
    const size_t fixedAt = in.pos;
    // The fixed part is read twice. This first pass gives PrepareDynamicResponse the bytes it
    // decides by; that call may replace the telegram, so the pointer is fetched anew and the
    // cursor goes back to fill the final one.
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
    // The parts read must end exactly where the locator placed the end of the frame; otherwise the
    // value length inside the payload disagrees with the header.
    if (in.pos != at.E) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CCfmVelaCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    // Has to precede RecreatePackage, which picks the telegram by the header's command byte.
    header->GetData()[0] = static_cast<uint8_t>(command.Command);
    exchange->RecreatePackage(true);
    exchange->FillRequest();
    // Fetched again because the two calls above may have changed the exchange's header object.
    header = exchange->Header();
    if (!header) return false;
    ITelegram* telegram = exchange->Telegram();
    return link.WriteFrame(BuildCfmVelaFrame(BytesOf(header), BytesOf(telegram), DynamicBytesOf(telegram)));
}

// The link's own state is the whole answer; the pointer argument is neither read nor written.
bool CCfmVelaCodec::CheckNetworkReply(CDeviceLink& link, bool*) const { return link.Accepted(); }

const CCfmVelaCodec& CfmVelaCodec() {
    // Built on the first call and shared by its callers; the class declares no fields, so what
    // belongs to one link stays in the link passed in.
    static const CCfmVelaCodec codec;
    return codec;
}

}  // namespace zem
