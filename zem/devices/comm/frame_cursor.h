// What the family codecs share to read and write telegram bytes: a cursor
// over a located frame that never reads past the buffered bytes, the trace
// lines of a frame that could not be read, and a telegram's bytes as spans.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "zem/devices/comm/telegram.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

inline constexpr const char* kReadHeadTrace = "Error Pack! read head\n";
inline constexpr const char* kCheckHeadTrace = "Error Pack! check head\n";
inline constexpr const char* kReadDataTrace = "Error Pack! read data\n";
inline constexpr const char* kEndMismatchTrace = "Error Pack end=pen!\n";

// Reads a located frame out of the receive buffer, never past its bytes.
struct FrameCursor {
    const uint8_t* bytes;
    size_t size;
    size_t pos;

    FrameCursor(std::span<const uint8_t> buffer, size_t at)
        : bytes(buffer.data()), size(buffer.size()), pos(at) {}

    bool Has(size_t count) const { return pos + count <= size; }
    // Copies count bytes into an area of capacity bytes and moves on;
    // false when they are not all buffered or do not fit.
    bool Take(uint8_t* to, size_t capacity, size_t count) {
        if (!Has(count) || count > capacity || (count && !to)) return false;
        if (count) std::memcpy(to, bytes + pos, count);
        pos += count;
        return true;
    }
    bool TakeFixed(ITelegram* telegram) {
        const size_t n = static_cast<size_t>(std::max(0, telegram->GetLength()));
        return Take(telegram->GetData(), n, n);
    }
    bool TakeDynamic(ITelegram* telegram, size_t count) {
        return Take(telegram->GetDynamicData(),
                    static_cast<size_t>(std::max(0, telegram->GetDynamicLength())), count);
    }
    // The exchange's header filled from the next size bytes; null when it fails.
    ITelegram* TakeHeader(ITelegramExchange* exchange, size_t count) {
        ITelegram* header = exchange ? exchange->Header() : nullptr;
        if (!header || !Take(header->GetData(), static_cast<size_t>(std::max(0, header->GetLength())), count))
            return nullptr;
        return header;
    }
};

// The fixed payload of a telegram; empty for none.
inline std::span<const uint8_t> BytesOf(ITelegram* telegram) {
    if (!telegram || telegram->GetLength() <= 0) return {};
    return {telegram->GetData(), static_cast<size_t>(telegram->GetLength())};
}

inline std::span<const uint8_t> DynamicBytesOf(ITelegram* telegram) {
    if (!telegram || telegram->GetDynamicLength() <= 0 || !telegram->GetDynamicData()) return {};
    return {telegram->GetDynamicData(), static_cast<size_t>(telegram->GetDynamicLength())};
}

}  // namespace zem
