/*
 * Writes a CCalRequest as a line for the device and empties values that are no longer needed. A
 * present value decides the letter before Put is looked at: a read of command 5 becomes "G005I0",
 * and command 100 with the integer 3 becomes "S100I0=3", each closed by CR.
 */
#include "zem/devices/comm/cal/cal_request.h"

#include <charconv>

namespace zem {

void CCalValue::FreeData() {
    // Relies on the enum order: types from kCalHex up hold texts. Type itself is left as it was.
    if (Type >= kCalHex) {
        Text.clear();
        Text.shrink_to_fit();
        Text2.clear();
        Text2.shrink_to_fit();
    } else {
        Real = 0.0;
        Integer = 0;
    }
}

namespace {

// Pads with zeros and does not cut longer numbers. A negative command or index arrives here as a
// large unsigned one.
void AppendUnsigned(std::string& out, uint32_t value, int minDigits) {
    char text[16];
    const auto r = std::to_chars(text, text + sizeof text, value);
    const int n = static_cast<int>(r.ptr - text);
    for (int i = n; i < minDigits; ++i) out += '0';
    out.append(text, static_cast<size_t>(n));
}

}  // namespace

std::string FormatCalRequest(const CCalRequest& request) {
    const CCalValue* value = request.Value.get();
    const bool hasValue = value && value->Type != kCalNoValue;
    std::string line;
    line += hasValue ? 'S' : (request.Put ? 'C' : 'G');
    // "%3u" and "%1u" of the signed numbers, as the line has always carried them.
    AppendUnsigned(line, static_cast<uint32_t>(request.Command), 3);
    line += 'I';
    AppendUnsigned(line, static_cast<uint32_t>(request.Index), 1);
    if (!hasValue) {
        line += '\r';
        return line;
    }
    switch (value->Type) {
        case kCalReal: {
            // The largest double needs 309 digits, and sign, point and eight decimals still fit.
            char text[400];
            const auto r = std::to_chars(text, text + sizeof text, value->Real, std::chars_format::fixed, 8);
            line += '=';
            if (r.ec == std::errc()) line.append(text, r.ptr);
            break;
        }
        case kCalInteger: {
            char text[16];
            const auto r = std::to_chars(text, text + sizeof text, value->Integer);
            line += '=';
            line.append(text, r.ptr);
            break;
        }
        case kCalHex:
            line += "=0x";
            line += value->Text;
            break;
        case kCalText:
            line += "=\"";
            line += value->Text;
            line += '"';
            break;
        default:
            return line;  // no value and no CR
    }
    line += '\r';
    return line;
}

}  // namespace zem
