// The CAL line of a ZEM7200: the response-line parser, the value tokenizer,
// and the hex, CRC and radix-64 texts of the values. Request lines are
// written by FormatCalRequest (cal_request.h).
//
// A response line: "G", "P" or "S"; the command (an integer 1-255); then CR,
// or "=" and a value, or "I", the index (an integer 0 or more) and CR or "="
// and a value. "G" carries no value, "P" and "S" carry one. Values:
//   12  -5  +7        integer
//   5.25  .5  12,5    real (only "." is a decimal point: "12,5" reads 12)
//   0x1a2b  0h1a2b    hex digits
//   "text"            any bytes but the double quote and CR
//   0b...             radix-64 digits ("0"-"9", "a"-"z", "A"-"Z", "%", "&")
//   0n...             printable marks and letters ("[" and "]" are data)
// Prefixed values may hold one LF, which splits them into Text and Text2.
// Quoted, "0x", "0h" and "0b" values may be followed by "[crc]", eight
// lower-case hex digits of the CRC-32 of the value's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zem/base/hex_text.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

// Reads one value from buffer[position, end) into value (which is reset
// first); true when its type is not 0. position is left on the first byte
// of the next element (the "I", "=" or CR after a number, the byte after a
// closing quote or bracket group); a value that cannot be read leaves it on
// the next CR (or end) and the value of type 0. Nothing outside the span
// or beyond end is read.
bool ReadCalValue(std::span<const uint8_t> buffer, size_t& position, size_t end, CCalValue& value);

// buffer[first, end) is one response line, CR included. Null when the line
// is rejected.
std::unique_ptr<CCalRequest> ParseCalLine(std::span<const uint8_t> buffer, size_t first, size_t end);

// length / 2 bytes from pairs of hex digits (high digit first), then one zero byte.
inline std::vector<uint8_t> CalHexToBytes(std::string_view text) {
    return HexToBytes(text.data(), static_cast<int>(text.size()));
}
// Two lower-case hex digits per byte.
std::string CalBytesToHex(const uint8_t* bytes, size_t count);
// CalBytesToHex, then the CRC-32 of those hex digits as eight lower-case hex digits.
std::string CalBytesToHexCrc(const uint8_t* bytes, size_t count);
// The eight lower-case hex digits of the CRC-32 (from 0) of the text.
std::string CalCrcText(std::string_view text);
// Hex digits after an optional "0x"/"0X", up to the first other character,
// four bits at a time (the high ones of a longer text shift out); 0 for none.
int32_t CalHexToInt(std::string_view text);
// Value of a radix-64 digit pair: first x 64 + second (0 to 4095); a
// character outside the digits counts as 0.
int CalRadix64Pair(const char* two);

// The CAL exchange's byte side: the request to send or the parsed response
// to process. The exchange of the layer above (CALPackages) completes it.
class CalPackagesBase : public ITelegramExchange {
public:
    static std::unique_ptr<CCalRequest> ParseLine(std::span<const uint8_t> buffer, size_t first, size_t end) {
        return ParseCalLine(buffer, first, end);
    }

    void CreatePackage(int32_t, bool) override {}
    bool RecreatePackage(bool) override { return request_ != nullptr; }
    ITelegram* Header() override { return nullptr; }
    ITelegram* Telegram() override { return nullptr; }
    CCalRequest* CalRequest() override { return request_.get(); }
    void SetCalRequest(std::unique_ptr<CCalRequest> request) override { request_ = std::move(request); }

protected:
    std::unique_ptr<CCalRequest> request_;
};

}  // namespace zem
