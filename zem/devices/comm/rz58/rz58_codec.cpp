/*
 * Builds, finds, checks and answers RZ58 frames: a 32-byte header, a payload, the end sign and a
 * two-character checksum. Locate searches the received bytes for a lead and tag and uses the
 * header's length field to find the frame's end. Read then takes that frame apart in order, and
 * each failed step reports its own trace through the link. Send goes the other way, from a command
 * number through an exchange to one finished frame. Both directions share the same checksum code.
 */
#include "zem/devices/comm/rz58/rz58_codec.h"

#include <cstring>
#include <memory>
#include <vector>

#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"
#include "zem/devices/comm/frame_search.h"
#include "zem/devices/comm/rz58/rz58_telegrams.h"

namespace zem {

using namespace frames;

namespace {

constexpr uint8_t kRz58EndSign[] = {0xFF, 0xFF, 13};

// Ties the search limit to the largest telegram, so a change to either size stops the build.
static_assert(kRz58LargestFrame == OperationData_RZ58Pack::kLength + Control_RZ58Pack::kOverhead);

// Header layout (offsets inside the header telegram).
constexpr size_t kRz58Header = 32;  // lead 0, tag 1, length 7, command 12
constexpr size_t kRz58LengthAt = 7;
constexpr size_t kRz58CommandAt = 12;
// The 32 header bytes plus the 5 tail bytes; the length field counts them too, so a payload of 10
// bytes gives 47.
constexpr size_t kRz58Overhead = 37;
constexpr size_t kRz58Tail = 5;  // FF FF CR and two checksum characters

constexpr uint8_t kRz58Listen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>', 0};
constexpr uint8_t kTalkMc[] = "<TALKMC";

}  // namespace

std::vector<uint8_t> BuildRz58Frame(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(header.size() + payload.size() + 5);
    Append(out, header);
    // The size test guarantees that bytes 7 to 10, the length field, exist. With a length of zero
    // or less the payload is left out.
    if (header.size() >= 11 && ReadDecimal(header.data() + 7, 4) > 0) Append(out, payload);
    Append(out, kRz58EndSign);
    // Sums after the end sign is appended and before the checksum is, so the checksum covers
    // everything ahead of itself.
    const uint32_t sum = ByteSum(out, 0, out.size(), 256);
    uint8_t checksum[2];
    WriteRz58Checksum(checksum, sum);
    Append(out, checksum);
    return out;
}

// Writes the sum modulo 256 as upper-case hex. A sum of 683 leaves 171 and gives "AB"; 266 leaves
// 10 and gives the single digit "A", which WriteDecimalText places in the two-byte field.
void WriteRz58Checksum(uint8_t* out, uint32_t sum) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint32_t v = sum % 256;
    char text[2];
    size_t n = 0;
    if (v >= 16) text[n++] = kHex[v >> 4];
    text[n++] = kHex[v & 15];
    WriteDecimalText(out, 2, std::string_view(text, n));
}

// Computes the checksum text anew and compares characters instead of parsing the received ones, so
// both sides must use the same form: lower-case "ab" does not match "AB".
bool Rz58ChecksumMatches(std::span<const uint8_t> frame) {
    if (frame.size() < 2) return false;
    uint8_t sum[2];
    WriteRz58Checksum(sum, ByteSum(frame, 0, frame.size() - 2, 256));
    return std::memcmp(sum, frame.data() + frame.size() - 2, 2) == 0;
}

FrameLocation LocateRz58Frame(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kTag[] = {'R', 'I', 'D', 'I', 'Z'};
    auto nextLead = [&](size_t from) {
        // The tag is searched from from + 1 because the lead sits one byte before it, which keeps
        // tag - 1 inside the buffer. In "x#RIDIZ" with from 0 the tag is at 2 and the lead at 1. A
        // tag without '%' or '#' before it is passed over.
        for (size_t tag = Find(buffer, from + 1, kTag); tag != npos; tag = Find(buffer, tag + 1, kTag))
            if (buffer[tag - 1] == '%' || buffer[tag - 1] == '#') return tag - 1;
        return npos;
    };
    // LLLL counts the whole frame.
    auto frameSize = [](const uint8_t* lead) {
        const int32_t length = ReadDecimal(lead + 7, 4);
        // A length of zero or less becomes 0, since a negative number cast to size_t would be
        // huge.
        return length > 0 ? static_cast<size_t>(length) : size_t{0};
    };
    auto checked = [&](size_t lead, size_t size) { return Rz58ChecksumMatches(buffer.subspan(lead, size)); };
    FrameLocation at =
        LocateByLength(buffer, 0, kRz58Header, kRz58LargestFrame, kRz58EndSign, nextLead, frameSize, checked);
    // Start is tested first: without a located frame Lead is no valid position, and the buffer may
    // be empty.
    at.DeviceInitiated = at.Start && buffer[at.Lead] == '#';
    return at;
}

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
    // The telegram for the payload is requested only after the tag matches and RecreatePackage
    // succeeds; otherwise it stays null and the header check below fails.
    ITelegram* telegram = tag && exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader() ||
        ReadDecimal(h + kRz58LengthAt, 4) != telegram->GetLength() + static_cast<int32_t>(kRz58Overhead))
        return link.Failed(kCheckHeadTrace);
    if (!in.TakeFixed(telegram)) return link.Failed(kReadDataTrace);
    // The end sign and the checksum are tested separately only to give different traces: 3 bytes
    // must be there first, then all 5.
    if (!in.Has(3)) return link.Failed("Error Pack! read endsign\n");
    if (!in.Has(kRz58Tail)) return link.Failed("Error Pack! read crc\n");
    // A frame whose checksum does not match is dropped.
    if (!Rz58ChecksumMatches(buffer.subspan(at.Lead, in.pos + kRz58Tail - at.Lead)))
        return link.Failed("Error Pack! wrong crc\n");
    exchange->SetFrameTail(buffer.subspan(in.pos, kRz58Tail));
    in.pos += kRz58Tail;
    // The cursor must stop exactly where the search put the frame's end; otherwise the two
    // disagree about its length.
    if (in.pos != at.E) return link.Failed(kEndMismatchTrace);
    return link.Processed(*exchange);
}

bool CRz58Codec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    // The command goes into the header as three digits at offset 12 before RecreatePackage and
    // FillRequest run. The header is fetched again after them, so the frame is built from the
    // exchange's current one.
    WriteDecimal(header->GetData() + kRz58CommandAt, 3, command.Command);
    exchange->RecreatePackage(true);
    exchange->FillRequest();
    header = exchange->Header();
    if (!header) return false;
    const std::vector<uint8_t> frame = BuildRz58Frame(BytesOf(header), BytesOf(exchange->Telegram()));
    // The whole frame is passed as a single part.
    const std::span<const uint8_t> parts[] = {frame};
    return link.WriteRetried(retry_, parts);
}

// Once the link is accepted, reading goes on without a pause.
uint64_t CRz58Codec::ReadPauseMs(const CDeviceLink& link) const { return link.Accepted() ? 0 : kReadPauseMs; }

const CRz58Codec& Rz58Codec() {
    static const CRz58Codec codec;
    return codec;
}

}  // namespace zem
