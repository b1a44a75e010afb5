/*
 * Converts between bytes and hex text and maps code pages to charset numbers, all without shared
 * state.
 */
#include "zem/base/hex_text.h"

#include <cstring>

namespace zem {

int ParseHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string BytesToHex(const uint8_t* bytes, int n, bool lowerCase) {
    const char* kDigits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    if (!bytes || n <= 0) return out;
    out.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

std::vector<uint8_t> HexToBytes(const char* hex, int length) {
    if (!hex || length < 0) length = 0;
    // strnlen looks at no more than length characters, so the text needs no terminator within that
    // range.
    const size_t available = hex ? strnlen(hex, static_cast<size_t>(length)) : 0;
    const size_t count = static_cast<size_t>(length) / 2;
    // The extra element is the closing zero byte; a null text or a negative length gives just that
    // byte.
    std::vector<uint8_t> bytes(count + 1, 0);
    // Only whole pairs are read: "1A2" with length 4 gives 1A, then 00 for the incomplete pair,
    // then the closing 00.
    for (size_t i = 0; i < count && 2 * i + 1 < available; ++i)
        bytes[i] = static_cast<uint8_t>(ParseHexDigit(hex[2 * i]) << 4 | ParseHexDigit(hex[2 * i + 1]));
    return bytes;
}

// A listed code page may give 0, as 1252 does, so 0 does not mean an unknown one.
int CodePageToCharset(int codePage) {
    switch (codePage) {
        case 874:
            return 222;
        case 932:
            return 128;
        case 936:
            return 134;
        case 949:
            return 129;
        case 950:
            return 136;
        case 1250:
            return 238;
        case 1251:
            return 204;
        case 1252:
            return 0;
        case 1253:
            return 161;
        case 1254:
            return 162;
        case 1255:
            return 177;
        case 1256:
            return 178;
        case 1257:
            return 186;
        case 1258:
            return 163;
        default:
            return 1;
    }
}

}  // namespace zem
