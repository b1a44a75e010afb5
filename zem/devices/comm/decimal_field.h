// Field primitives of the telegram payloads: fixed-width ASCII decimal
// fields and single raw bytes, written in place inside a telegram's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zem {

// Which characters a decimal text longer than its field keeps.
enum class DecimalCut {
    KeepLast,   // frame headers: the last N characters
    KeepFirst,  // ZEM payload fields: the first N characters
};

// Reads at most width characters: blanks are skipped, a "-" anywhere makes
// the result negative, digits accumulate; any other character ends the read.
// A value beyond 32 bits saturates.
int32_t ReadDecimal(const uint8_t* field, int width);
// The decimal text of value right-aligned in width characters, "0"-filled
// on the left; -5 in 3 characters is "0-5".
void WriteDecimal(uint8_t* field, int width, int32_t value, DecimalCut cut = DecimalCut::KeepLast);
// A given text placed the same way.
void WriteDecimalText(uint8_t* field, int width, std::string_view text,
                      DecimalCut cut = DecimalCut::KeepLast);
// The 4-character length field of a ZEM frame header: 0 to 255 (and negative
// values) as decimal text; 256 or more writes the low 8 bits as one raw byte
// into the first character and leaves the other three as they are.
void WriteZemLength(uint8_t* field, int32_t length);

// A decimal field of N characters at a place inside a telegram's bytes.
class CDecimalField {
public:
    CDecimalField(uint8_t* at, int width, DecimalCut cut = DecimalCut::KeepLast)
        : at_(at), width_(width), cut_(cut) {}
    void Set(int32_t value) { WriteDecimal(at_, width_, value, cut_); }
    void SetText(std::string_view text) { WriteDecimalText(at_, width_, text, cut_); }
    int32_t Get() const { return ReadDecimal(at_, width_); }
    int Width() const { return width_; }

private:
    uint8_t* at_;
    int width_;
    DecimalCut cut_;
};

// One raw byte inside a telegram's bytes.
class CByteField {
public:
    explicit CByteField(uint8_t* at) : at_(at) {}
    void Set(int32_t value) { *at_ = static_cast<uint8_t>(value & 0xFF); }
    uint8_t Get() const { return *at_; }

private:
    uint8_t* at_;
};

// Sum of bytes[start] .. bytes[end - 1] modulo divisor (positions are
// clamped to the span; divisor 0 gives the plain sum).
uint32_t ByteSum(std::span<const uint8_t> bytes, size_t start, size_t end, uint32_t divisor);

// The number a text stands for when read through a 10-character field
// ("MachineID", the digits of "Port" after "COM"): the text placed
// right-aligned (last 10 characters) and read back.
int32_t ReadIdNumber(std::string_view text);

}  // namespace zem
