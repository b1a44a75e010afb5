// One CAL request or response of a ZEM7200, and the writer of the request
// line that the link sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zem {

enum CalValueType : int32_t {
    kCalNoValue = 0,
    kCalReal = 1,       // double
    kCalInteger = 2,    // int32
    kCalHex = 3,        // "0x" + hex digits (sent: the hexadecimal text of a byte string)
    kCalHexH = 4,       // "0h" + hex digits
    kCalText = 5,       // text in double quotes (requests: also raw bytes before they go out as hex)
    kCalRadix64 = 6,    // "0b" + radix-64 digits
    kCalPrintable = 7,  // "0n" + printable characters
};

// One typed value. Texts are bytes as on the line (Length is Text.size()).
struct CCalValue {
    int32_t Type = kCalNoValue;
    double Real = 0.0;    // type 1
    int32_t Integer = 0;  // type 2
    std::string Text;     // types 3 to 7
    std::string Text2;    // second part of a prefixed value after its first LF
    bool CrcMismatch = false;

    // Frees both texts for the types 3 and above, clears the number otherwise.
    void FreeData();
};

struct CCalRequest {
    int32_t Command = 0;
    int32_t Index = 0;
    bool Put = false;  // request: a command ("C") rather than a read ("G"); response: a "P" line
    std::unique_ptr<CCalValue> Value;

    void FreeValue() { Value.reset(); }
};

// The request line with its CR: "S" with a value of type 1, 2, 3 or 5
// ("=%.8f" in the C locale, "=%d", "=0x" + Text, "=\"" Text "\""), else "C"
// for a command request and "G" for a read; the command with at least three
// digits, "I" and the index. A value of any other type adds nothing, not
// even the CR.
std::string FormatCalRequest(const CCalRequest& request);

}  // namespace zem
