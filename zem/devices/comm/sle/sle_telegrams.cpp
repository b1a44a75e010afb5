/*
 * Builds the SLE request texts and decodes the monitor's answers. MakeSleTelegram picks the
 * telegram class for a command number, and the fields of a filled response are then read through
 * ReadHex2. The free functions at the end turn machine id, curve samples and status code into
 * address, display-sized curve and error code; they keep no state.
 */
#include "zem/devices/comm/sle/sle_telegrams.h"

#include <cmath>

#include "zem/devices/comm/decimal_field.h"

namespace zem {

template <int32_t Command>
SleRequest<Command>::SleRequest(std::string_view text) {
    WriteDecimalText(this->data_.data(), 3, text);
}

// The constructor's body is in this source file, so a request with a new command number needs its
// own instantiation here to link.
template class SleRequest<2>;
template class SleRequest<3>;
template class SleRequest<4>;

int32_t ReadHex2(const uint8_t* field) {
    auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; };
    const uint8_t c[2] = {upper(field[0]), upper(field[1])};
    int at = c[0] == '0' && c[1] == 'X' ? 2 : 0;
    int32_t value = 0;
    // Stops at the first character that is no hex digit and keeps what was read: "4G" gives 4.
    // After a skipped "0X" nothing is left to read, so the result is 0.
    for (; at < 2; ++at) {
        if (c[at] >= '0' && c[at] <= '9')
            value = value * 16 + (c[at] - '0');
        else if (c[at] >= 'A' && c[at] <= 'F')
            value = value * 16 + (c[at] - 'A' + 10);
        else
            break;
    }
    return value;
}

uint32_t StatusResponse_SLEPack::Code() const {
    uint32_t code = 0;
    // The first pair ends up in the highest byte: "1200001C" gives 0x1200001C, which SleErrorCode
    // maps to 2.
    for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<uint32_t>(ReadHex2(data_.data() + 2 * i));
    return code;
}

std::unique_ptr<Basis_SLEPackage> MakeSleTelegram(int32_t command) {
    switch (command) {
        case kSleHeader:
            return std::make_unique<Control_SLEPack>();
        case kSleTeachRequest:
            return std::make_unique<Teach_SLEPack>();
        case kSleOperationRequest:
            return std::make_unique<OP_SLEPack>();
        case kSleParameterRequest:
            return std::make_unique<Parameter_SLEPack>();
        case kSleOperationCurve:
            return std::make_unique<OpResponse_SLEPack>();
        case kSleTeachResponse:
            return std::make_unique<TeachResponse_SLEPack>();
        case kSleStatus:
            return std::make_unique<StatusResponse_SLEPack>();
        case kSleParameters:
            return std::make_unique<ParameterResponse_SLEPack>();
        default:
            return nullptr;
    }
}

uint8_t SleAddress(std::string_view machineId) {
    // Id 3 gives 130. Ids 1 to 128 give 128 to 255, outside ASCII, so no telegram character can
    // pass for the address; id 200 wraps to 71.
    return static_cast<uint8_t>((ReadIdNumber(machineId) + 127) & 0xFF);
}

std::array<int32_t, 150> ResampleSleCurve(const int32_t* samples) {
    constexpr double kStep = 1.5533333333333332;   // 233 / 150
    constexpr double kScale = 3.9176470588235293;  // 999 / 255
    // The window: the step rounded, plus one when the step is above that.
    constexpr int kWindow = 2;
    std::array<int32_t, 150> out{};
    for (int i = 0; i < 150; ++i) {
        // Value 0 takes samples 0 and 1, value 1 takes 2 and 3, value 2 takes 3 and 4. The last,
        // 149, starts at 231 and reads 232, so the caller must supply 233 samples.
        const int start = static_cast<int>(std::floor(i * kStep + 0.5));
        double sum = 0.0;
        for (int k = 0; k < kWindow; ++k) sum += samples[start + k] * kScale;
        // The fraction is cut off: samples 100 and 101 give 393.72, stored as 393.
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(sum / kWindow));
    }
    return out;
}

int32_t SleErrorCode(uint32_t status, bool* known) {
    if (known) *known = true;
    switch (status) {
        case 0x13000017:
        case 0x00000013:
            return 0;
        case 0x0900001C:
            return 1;
        case 0x1200001C:
            return 2;
        case 0x10000014:
            return 3;
        case 0x12000016:
            return 4;
        case 0x20000015:
            return 6;
        default:
            // Lets a caller tell an unknown status from a listed one; known may be null.
            if (known) *known = false;
            return 10;
    }
}

}  // namespace zem
