/*
 * Turns TORVA telegrams into byte frames and back: a lead byte, an 18-byte text header, a payload
 * and a five-byte trailer. A received frame is read in a fixed order, since each step depends on
 * the one before: the header bytes, the telegram chosen from them, its fixed part, its dynamic
 * part, then the end position. Sending starts from a command number written into the header and
 * ends with one joined frame. Each read or send works on an exchange object that lives only for
 * that call.
 */
#include "zem/devices/comm/torva/torva_codec.h"

#include <cstring>
#include <memory>

#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"
#include "zem/devices/comm/frame_search.h"

namespace zem {

using namespace frames;

namespace {

// Building and locating share this array. TorvaPackagesBase::kTrailer holds the same five bytes,
// so a change has to be made in both.
constexpr uint8_t kTorvaTrailer[] = {0xFF, 0xFF, 13, '0', '0'};

// Header layout (offsets inside the header telegram).
constexpr size_t kTorvaHeader = 18;  // tag 0, length 6, command 11, machine 15
constexpr size_t kTorvaLengthAt = 6;
constexpr size_t kTorvaCommandAt = 11;

constexpr uint8_t kTorvaListen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>', 13, 10};
constexpr uint8_t kTalker[] = "<TALKER";

}  // namespace

std::vector<uint8_t> BuildTorvaFrame(uint8_t lead, std::span<const uint8_t> header,
                                     std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(1 + header.size() + payload.size() + sizeof kTorvaTrailer);
    out.push_back(lead);
    Append(out, header);
    // The size test keeps the four length digits, bytes 6 to 9, inside the header before they are
    // read.
    if (header.size() >= 10 && ReadDecimal(header.data() + 6, 4) != 0) Append(out, payload);
    Append(out, kTorvaTrailer);
    return out;
}

FrameLocation LocateTorvaFrame(std::span<const uint8_t> buffer) {
    return StartEnd(buffer, FindEither(buffer, 0, '%', '#'), kTorvaTrailer);
}

CTorvaCodec::CTorvaCodec() : CTalkerCodec(kTorvaListen, kTalker, "RESPONSE TORVA INIT COMMUNICATION!\n") {}

FrameLocation CTorvaCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateTorvaFrame(buffer);
}

FrameReadResult CTorvaCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                  const FrameLocation& at) const {
    FrameCursor in(buffer, at.S);
    ExchangeArgs args;
    args.Sending = false;
    // S is the first header byte and T the first trailer byte, so the 6 adds the lead and the five
    // trailer bytes. A 13-byte reply gives 18 + 13 + 6 = 37.
    args.FrameLength = static_cast<int32_t>(at.T - at.S + 6);
    args.Lead = buffer[at.Lead];
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange(args);
    ITelegram* header = in.TakeHeader(exchange.get(), kTorvaHeader);
    if (!header) return link.Failed(kReadHeadTrace);
    const uint8_t* h = header->GetData();
    const bool own = std::memcmp(h, "PROIT", 5) == 0;
    const bool device = std::memcmp(h, "CFMIT", 5) == 0;
    ITelegram* telegram =
        (own || device) && exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    // The length field counts the whole frame, so 24 is the 18 header bytes plus lead and trailer.
    // A fixed telegram of 15 bytes must announce 39.
    const int32_t dynamic = telegram && telegram->HasDynamicPart() ? telegram->GetDynamicLength() : 0;
    if (!telegram || !exchange->CheckHeader() ||
        ReadDecimal(h + kTorvaLengthAt, 4) != dynamic + telegram->GetLength() + 24)
        return link.Failed(kCheckHeadTrace);
    // Tested after the header checks, so an echo with a bad header is reported as a header error
    // instead.
    if (own) return link.Failed("Error: local echo detected (Modem)!\n");
    // A payload not yet all in the buffer stays for the next try.
    if (!in.TakeFixed(telegram)) return link.Failed(kReadDataTrace, FrameReadResult::Keep);
    if (dynamic > 0 && !in.TakeDynamic(telegram, static_cast<size_t>(dynamic)))
        return link.Failed(kReadDataTrace, FrameReadResult::Keep);
    // Only bytes left over before the trailer fail here; a cursor at or beyond T passes.
    if (in.pos < at.T) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CTorvaCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    // RecreatePackage takes no command number, so the number has to be in the header before that
    // call.
    WriteDecimal(header->GetData() + kTorvaCommandAt, 3, command.Command);
    exchange->RecreatePackage(true);
    exchange->FillRequest();
    header = exchange->Header();
    if (!header) return false;
    return link.WriteFrame(BuildTorvaFrame('#', BytesOf(header), BytesOf(exchange->Telegram())));
}

const CTorvaCodec& TorvaCodec() {
    static const CTorvaCodec codec;
    return codec;
}

}  // namespace zem
