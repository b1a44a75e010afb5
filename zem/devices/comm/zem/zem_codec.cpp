/*
 * Turns ZEM bytes into exchanges and back. Locate finds a frame, then Read fills a fresh exchange
 * from it through ReadZemFrame and hands it to the link, or reports the trace of the step that
 * failed. Send prepares header and telegram in an exchange of its own and writes both as one
 * frame.
 */
#include "zem/devices/comm/zem/zem_codec.h"

#include <memory>

#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_cursor.h"
#include "zem/devices/comm/frame_search.h"
#include "zem/devices/comm/zem/zem_frame_reader.h"
#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem {

using namespace frames;

namespace {

constexpr uint8_t kCrLf[] = {13, 10};

}  // namespace

std::vector<uint8_t> BuildZemFrame(std::span<const uint8_t> header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(1 + header.size() + payload.size() + 2);
    out.push_back('$');
    Append(out, header);
    // Header bytes 2 to 5 hold the length; at "0000" a payload that was passed is still left out,
    // so a 7-byte header gives a 10-byte frame.
    if (header.size() >= 6 && ReadDecimal(header.data() + 2, 4) != 0) Append(out, payload);
    Append(out, kCrLf);
    return out;
}

FrameLocation LocateZemFrame(std::span<const uint8_t> buffer, bool calibrationMode) {
    const size_t dollar = FindByte(buffer, 0, '$');
    if (calibrationMode) {
        const size_t x = FindByte(buffer, 0, 'X');
        // An "X" behind the first "$" may belong to that frame, so only an earlier one starts a
        // line.
        if (x != npos && (dollar == npos || x < dollar)) {
            FrameLocation at;
            at.Start = true;
            at.CalibrationLine = true;
            at.Lead = x;
            at.S = x;
            const size_t t = FindByte(buffer, x, 13);
            if (t != npos) {
                at.End = true;
                at.T = t;
                // With "X" at 3 and CR at 27, S is 3, T 27 and E 28; the 24 bytes before T form a
                // ")" telegram.
                at.E = t + 1;
            }
            return at;
        }
    }
    return StartEnd(buffer, dollar, kCrLf);
}

FrameLocation CZemCodec::Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const {
    ILinkDevice* device = link.Device();
    return LocateZemFrame(buffer, device && device->CalibrationMode());
}

FrameReadResult CZemCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                const FrameLocation& at) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({.Sending = false});
    auto* zem = dynamic_cast<ZemPackagesBase*>(exchange.get());
    if (!zem) return link.Failed(kCheckHeadTrace);
    const FrameRead read = ReadZemFrame(buffer, at, *zem);
    if (read != FrameRead::Ok) return link.Failed(FrameReadTrace(read));
    return link.Processed(*zem);
}

bool CZemCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    if (!header) return false;
    // For a command without a telegram, such as "Z", CreatePackage leaves the header alone, so the
    // character must be set here.
    header->GetData()[1] = static_cast<uint8_t>(command.Command);
    exchange->CreatePackage(command.Command, true);
    // Zeroing the length makes BuildZemFrame send the header alone.
    if (command.Mode != 0)
        WriteDecimal(exchange->Header()->GetData() + 2, 4, 0);
    else
        exchange->FillRequest();
    try {
        // Fetched again because CreatePackage replaces the header object for "$".
        header = exchange->Header();
        if (!header) return false;
        return link.WriteFrame(BuildZemFrame(BytesOf(header), BytesOf(exchange->Telegram())));
    } catch (...) {
        return false;
    }
}

bool CZemCodec::CheckNetworkReply(CDeviceLink& link, bool*) const { return AcceptedOnAFrame(link); }

const CZemCodec& ZemCodec() {
    static const CZemCodec codec;
    return codec;
}

}  // namespace zem
