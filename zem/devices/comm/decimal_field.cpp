/*
 * Turns numbers into fixed-width ASCII digits inside a caller's bytes and back, and sums bytes
 * modulo a divisor. The decimal writers end in WriteDecimalText, which alone pads and cuts.
 * ReadIdNumber chains writer and reader over a scratch field. No state is kept, and the caller
 * guarantees width bytes behind each field pointer.
 */
#include "zem/devices/comm/decimal_field.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace zem {

int32_t ReadDecimal(const uint8_t* field, int width) {
    int64_t value = 0;
    bool negative = false;
    for (int i = 0; i < width; ++i) {
        const uint8_t c = field[i];
        if (c == ' ') continue;
        if (c == '-') {
            negative = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        // Once value passes 2^40 further digits are dropped: 64 bits cannot overflow, and the
        // result still saturates below.
        if (value <= INT64_C(1) << 40) value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void WriteDecimalText(uint8_t* field, int width, std::string_view text, DecimalCut cut) {
    if (width <= 0) return;
    const size_t n = static_cast<size_t>(width);
    if (text.size() >= n) {
        // "12345" in 3 characters becomes "345" with KeepLast and "123" with KeepFirst.
        const size_t from = cut == DecimalCut::KeepLast ? text.size() - n : 0;
        std::memcpy(field, text.data() + from, n);
        return;
    }
    const size_t pad = n - text.size();
    std::memset(field, '0', pad);
    if (!text.empty()) std::memcpy(field + pad, text.data(), text.size());
}

void WriteDecimal(uint8_t* field, int width, int32_t value, DecimalCut cut) {
    char text[16];
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room.
    const auto result = std::to_chars(text, text + sizeof text, value);
    WriteDecimalText(field, width, std::string_view(text, static_cast<size_t>(result.ptr - text)), cut);
}

void WriteZemLength(uint8_t* field, int32_t length) {
    if (length >= 256) {
        field[0] = static_cast<uint8_t>(length & 0xFF);
        return;
    }
    WriteDecimal(field, 4, length);
}

uint32_t ByteSum(std::span<const uint8_t> bytes, size_t start, size_t end, uint32_t divisor) {
    if (end > bytes.size()) end = bytes.size();
    uint64_t sum = 0;
    for (size_t i = start; i < end; ++i) sum += bytes[i];
    if (divisor == 0) return static_cast<uint32_t>(sum);
    return static_cast<uint32_t>(sum % divisor);
}

int32_t ReadIdNumber(std::string_view text) {
    uint8_t field[10];
    WriteDecimalText(field, 10, text);
    return ReadDecimal(field, 10);
}

}  // namespace zem
