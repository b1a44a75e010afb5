/*
 * Turns received bytes into text lines and commands into newline-terminated frames. Locate finds
 * the first complete line, Read copies it into a fresh exchange and hands that to the link, and
 * Send fills another such exchange and writes its text. The codec keeps no state between calls.
 */
#include "tests/control/peak/peak_codec.h"

#include <algorithm>
#include <vector>

#include "zem/devices/comm/device_link.h"

namespace zem::peak {

FrameLocation CPeakCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    FrameLocation at;
    const auto end = std::find(buffer.begin(), buffer.end(), uint8_t{'\n'});
    if (end == buffer.end()) return at;  // the line is not complete yet
    at.Start = at.End = true;
    at.S = 0;
    // S and T bound the text and E lies past the newline: "READY\n" gives T = 5 and E = 6.
    at.T = static_cast<size_t>(end - buffer.begin());
    at.E = at.T + 1;
    return at;
}

FrameReadResult CPeakCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                 const FrameLocation& at) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange(ExchangeArgs{.Sending = false});
    auto* peak = dynamic_cast<PeakExchangeBase*>(exchange.get());
    if (!peak) return link.Failed("PEAK: no exchange\n");
    peak->Line.assign(buffer.begin() + static_cast<std::ptrdiff_t>(at.S),
                      buffer.begin() + static_cast<std::ptrdiff_t>(at.T));
    return link.Processed(*peak);
}

bool CPeakCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange(ExchangeArgs{});
    auto* peak = dynamic_cast<PeakExchangeBase*>(exchange.get());
    if (!peak) return true;  // nothing to send with
    // CreatePackage goes first because FillRequest chooses the text by the command stored here.
    peak->CreatePackage(command.Command, true);
    peak->FillRequest();
    std::vector<uint8_t> frame(peak->Line.begin(), peak->Line.end());
    frame.push_back('\n');
    return link.WriteFrame(frame);
}

}  // namespace zem::peak
