/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. The size
 * functions come first in each path: the checked and allocating forms use them to validate or
 * create a buffer, then hand over to Encode or Decode, which work through the group functions.
 * Decoding and its length count apply the same character filter and grouping, so their results
 * agree. The line-breaking encoder reuses the group encoder, and Decode can read its output
 * because CR and LF are skipped.
 */
#include "zem/base/base64.h"

#include <climits>
#include <cstring>
#include <new>

namespace zem {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse table over codes 0-127; -1 marks characters that are skipped. "=" maps to 0.
struct DecodeTable {
    // Explicitly signed, since plain char may be unsigned and -1 would then pass the >= 0 test.
    signed char value[128];
    constexpr DecodeTable() : value{} {
        for (int i = 0; i < 128; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        value[static_cast<unsigned char>('=')] = 0;
    }
};
constexpr DecodeTable kDecode;

// The range test must come first, as bytes from 128 up would index past the table. "=" is accepted
// and takes a place in its group.
bool Accepted(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 128 && kDecode.value[u] >= 0;
}

// Does no check of its own, so the character must already have passed Accepted.
int SixBits(char c) { return kDecode.value[static_cast<unsigned char>(c)]; }

// The last character decides first: "QUJD" holds 3 bytes, "QUI=" 2 and "QQ==" 1.
int GroupLength(const char* g) { return g[3] != '=' ? 3 : (g[2] == '=' ? 1 : 2); }

// Largest n whose encoded size still fits an int.
constexpr int kMaxEncodeBytes = (INT_MAX - 1) / 4 * 3;

}  // namespace

int CBase64Converter::GetEncodeBufferSize(int n) {
    // Testing the limit before the arithmetic keeps n + 2 and the product within int. For n = 4
    // the result is 6 / 3 * 4 + 1 = 9.
    if (n < 0 || n > kMaxEncodeBytes) return 0;
    return (n + 2) / 3 * 4 + 1;
}

int CBase64Converter::GetDecodedLength(const char* text) {
    if (!text) return 0;
    long long total = 0;
    char group[4];
    int filled = 0;
    // Padding doesn't end the scan, so joined texts count in full: "QQ==QUI=" gives 1 + 2 = 3.
    for (const char* p = text; *p; ++p) {
        if (!Accepted(*p)) continue;
        group[filled++] = *p;
        if (filled == 4) {
            total += GroupLength(group);
            filled = 0;
            // A longer text is reported as this capped length, which keeps the cast to int in
            // range.
            if (total > INT_MAX - 3) return INT_MAX - 3;
        }
    }
    return static_cast<int>(total);
}

void CBase64Converter::GetEncodedSize(int n, int* size) {
    if (size) *size = GetEncodeBufferSize(n);
}

void CBase64Converter::GetDecodedSize(const char* text, int* size) {
    if (size) *size = GetDecodedLength(text);
}

// Absent bytes count as zero bits and are not read. The single byte 0x41 gives the values 16 and
// 16, hence "QQ==".
void CBase64Converter::EncodeGroup(const uint8_t* bytes, int n, char* out) {
    const uint32_t b0 = bytes[0];
    const uint32_t b1 = n > 1 ? bytes[1] : 0;
    const uint32_t b2 = n > 2 ? bytes[2] : 0;
    const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
    out[0] = kAlphabet[(bits >> 18) & 63];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = n > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    out[3] = n > 2 ? kAlphabet[bits & 63] : '=';
}

int CBase64Converter::DecodeGroup(const char* chars, uint8_t* out) {
    const uint32_t bits =
        (static_cast<uint32_t>(SixBits(chars[0])) << 18) | (static_cast<uint32_t>(SixBits(chars[1])) << 12) |
        (static_cast<uint32_t>(SixBits(chars[2])) << 6) | static_cast<uint32_t>(SixBits(chars[3]));
    // Padding contributed zero bits above; the length decides how many bytes of out are written,
    // and the rest stay untouched.
    const int n = GroupLength(chars);
    out[0] = static_cast<uint8_t>(bits >> 16);
    if (n > 1) out[1] = static_cast<uint8_t>(bits >> 8);
    if (n > 2) out[2] = static_cast<uint8_t>(bits);
    return n;
}

void CBase64Converter::Encode(const uint8_t* data, int n, char* text) {
    const int size = GetEncodeBufferSize(n);
    if (size <= 0) return;
    // Also supplies the terminating NUL, which the loop never writes. For n = 0 this leaves an
    // empty string.
    std::memset(text, 0, static_cast<size_t>(size));
    char* out = text;
    for (int i = 0; i < n; i += 3) {
        EncodeGroup(data + i, n - i < 3 ? n - i : 3, out);
        out += 4;
    }
}

int CBase64Converter::Decode(const char* text, uint8_t* bytes, int capacity) {
    if (!text || !bytes || capacity <= 0) return 0;
    int written = 0;
    char group[4];
    int filled = 0;
    for (const char* p = text; *p && written < capacity; ++p) {
        if (!Accepted(*p)) continue;
        group[filled++] = *p;
        if (filled < 4) continue;
        filled = 0;
        // The group is decoded aside so that one crossing the end of the buffer can be cut to the
        // room left.
        uint8_t out[3];
        const int n = DecodeGroup(group, out);
        const int take = n < capacity - written ? n : capacity - written;
        std::memcpy(bytes + written, out, static_cast<size_t>(take));
        written += take;
    }
    return written;
}

int CBase64Converter::EncodeTo(const uint8_t* data, int n, char* text, int* size) {
    if (!data || !text || !size) return kBadArgument;
    const int needed = GetEncodeBufferSize(n);
    // On a mismatch neither text nor *size changes. For n = 4 the caller passes 9 and gets back 8.
    if (needed <= 0 || *size != needed) return kBadArgument;
    Encode(data, n, text);
    *size = needed - 1;
    return kDone;
}

int CBase64Converter::DecodeTo(const char* text, uint8_t* bytes, int* size) {
    if (!text || !bytes || !size) return kBadArgument;
    const int needed = GetDecodedLength(text);
    if (*size != needed) return kBadArgument;
    if (needed > 0) std::memset(bytes, 0, static_cast<size_t>(needed));
    *size = Decode(text, bytes, needed);
    return kDone;
}

int CBase64Converter::AllocEncodeBuffer(int n, char** buffer) {
    if (!buffer) return 0;
    *buffer = nullptr;
    // A return of 0 means either an unusable n or a failed allocation; *buffer is null in both
    // cases.
    const int size = GetEncodeBufferSize(n);
    if (size <= 0) return 0;
    *buffer = new (std::nothrow) char[static_cast<size_t>(size)]();
    return *buffer ? size : 0;
}

int CBase64Converter::AllocDecodeBuffer(const char* text, uint8_t** buffer) {
    if (!buffer) return 0;
    // Text without a complete group still gets a one-byte buffer, so a null pointer, not a 0
    // result, signals failed allocation.
    const int size = GetDecodedLength(text);
    *buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size > 0 ? size : 1)]();
    return *buffer ? size : 0;
}

int CBase64Converter::EncodeAlloc(const uint8_t* data, int n, char** text, int* length) {
    if (!data || !text || !length) return kBadArgument;
    // Checked separately because AllocEncodeBuffer returns 0 for a bad n too, which would be
    // reported as kNoMemory.
    if (GetEncodeBufferSize(n) <= 0) return kBadArgument;
    if (AllocEncodeBuffer(n, text) <= 0 || !*text) return kNoMemory;
    Encode(data, n, *text);
    *length = GetEncodeBufferSize(n) - 1;
    return kDone;
}

int CBase64Converter::DecodeAlloc(const char* text, uint8_t** bytes, int* count) {
    if (!text || !bytes || !count) return kBadArgument;
    const int size = AllocDecodeBuffer(text, bytes);
    if (!*bytes) return kNoMemory;
    *count = Decode(text, *bytes, size);
    return kDone;
}

int CBase64Coding::GetBufferSize(int n) {
    const int plain = CBase64Converter::GetEncodeBufferSize(n);
    if (plain <= 0) return 0;
    const long long chars = plain - 1;
    // A full last line also gets its break: 54 bytes make 72 characters, so 72 + 2 + 1 = 75.
    const long long total = chars + chars / 72 * 2 + 1;
    return total > INT_MAX ? 0 : static_cast<int>(total);
}

int CBase64Coding::Encode(const uint8_t* data, int n, char* text) {
    if (!data || !text || GetBufferSize(n) <= 0) return 0;
    char* out = text;
    int column = 0;
    for (int i = 0; i < n; i += 3) {
        char group[4];
        CBase64Converter::EncodeGroup(data + i, n - i < 3 ? n - i : 3, group);
        for (char c : group) {
            *out++ = c;
            // The column carries over between groups. As 72 is a multiple of 4, a break always
            // falls between two groups.
            if (++column == 72) {
                *out++ = '\r';
                *out++ = '\n';
                column = 0;
            }
        }
    }
    *out = '\0';
    return 1;
}

}  // namespace zem
