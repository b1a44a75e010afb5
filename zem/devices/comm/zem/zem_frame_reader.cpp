/*
 * Copies a located frame into the exchange step by step and stops at the first step that fails,
 * whose trace text the caller can look up. The header must pass its check before its command picks
 * the telegram, and the telegram's own length then limits the copy.
 */
#include "zem/devices/comm/zem/zem_frame_reader.h"

#include <cstring>

namespace zem {

const char* FrameReadTrace(FrameRead result) {
    switch (result) {
        case FrameRead::Ok:
            return "";
        case FrameRead::ReadHead:
            return "Error Pack! read head\n";
        case FrameRead::CheckHead:
            return "Error Pack! check head\n";
        case FrameRead::ReadData:
            return "Error Pack! read data\n";
        case FrameRead::EndMismatch:
            return "Error Pack end=pen!\n";
    }
    return "";
}

FrameRead ReadZemFrame(std::span<const uint8_t> buffer, const FrameLocation& at, ZemPackagesBase& exchange) {
    constexpr size_t kHeaderSize = 7;
    Control_Pack& header = exchange.ZemHeader();
    size_t position = at.S;
    if (at.CalibrationLine) {
        uint8_t* h = header.GetData();
        // The line carries no header, so one is made up that passes CheckHeader; CreatePackage
        // then replaces "}" and "0000". The position stays on the "X", which is the telegram's
        // first byte.
        h[0] = exchange.DeviceId();
        h[1] = '}';
        std::memcpy(h + 2, "0000", 4);
        h[6] = kCr;
    } else {
        if (position > buffer.size() || buffer.size() - position < kHeaderSize) return FrameRead::ReadHead;
        std::memcpy(header.GetData(), buffer.data() + position, kHeaderSize);
        position += kHeaderSize;
    }
    if (!exchange.CheckHeader()) return FrameRead::CheckHead;
    exchange.CreatePackage(header.Command().Get(), false);
    ITelegram* telegram = exchange.Telegram();
    // Must stay ahead of the next use of header: a "$" command replaces the header object and
    // leaves no telegram.
    if (!telegram) return FrameRead::CheckHead;
    const int32_t length = header.Length().Get();
    const int32_t own = telegram->GetLength();
    const int32_t command = telegram->GetCommand();
    // A "B" of 400 bytes fills points 0 to 99; the other 50 keep the "000" of a new telegram.
    const bool shorterAllowed = command == 'B' || command == 'C';
    if (length < 0 || length > own || (length != own && !shorterAllowed)) return FrameRead::CheckHead;
    const size_t n = static_cast<size_t>(length);
    if (position > buffer.size() || buffer.size() - position < n) return FrameRead::ReadData;
    std::memcpy(telegram->GetData(), buffer.data() + position, n);
    position += n;
    // The payload is already copied here, so the exchange is filled even on a mismatch.
    if (!at.End || position != at.T) return FrameRead::EndMismatch;
    return FrameRead::Ok;
}

}  // namespace zem
