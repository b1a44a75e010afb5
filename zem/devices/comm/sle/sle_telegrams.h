// The telegrams of the SLE Carline crimp force monitor: the host sends its
// address byte, a three-character request text and CR; the monitor answers
// with its address byte, a one-letter response and hexadecimal characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "zem/devices/comm/telegram.h"

namespace zem {

// Command codes of the SLE telegrams: the header and the three requests,
// then the monitor's response letters.
enum SleCommand : int32_t {
    kSleHeader = 1,
    kSleTeachRequest = 2,
    kSleOperationRequest = 3,
    kSleParameterRequest = 4,
    kSleOperationCurve = 'l',
    kSleTeachResponse = 'r',
    kSleStatus = 's',
    kSleParameters = 't',
};

class IF_SLEPackage : public ITelegram {};
class Basis_SLEPackage : public IF_SLEPackage {};

template <int32_t Command, int32_t Length>
class SleTelegram : public Basis_SLEPackage {
public:
    static constexpr int32_t kCommand = Command;
    static constexpr int32_t kLength = Length;
    void Clear() override { data_.fill(0); }
    int32_t GetCommand() const override { return Command; }
    int32_t GetLength() const override { return Length; }
    uint8_t* GetData() override { return data_.data(); }

protected:
    std::array<uint8_t, Length> data_{};
};

// The header: the response letter of a received frame.
struct Control_SLEPack final : SleTelegram<kSleHeader, 1> {};

// Requests: the text right-aligned in a "000" field.
template <int32_t Command>
class SleRequest : public SleTelegram<Command, 3> {
public:
    explicit SleRequest(std::string_view text);
};
struct Teach_SLEPack final : SleRequest<kSleTeachRequest> {
    Teach_SLEPack() : SleRequest("RD2") {}
};
struct OP_SLEPack final : SleRequest<kSleOperationRequest> {
    OP_SLEPack() : SleRequest("SD3") {}
};
struct Parameter_SLEPack final : SleRequest<kSleParameterRequest> {
    Parameter_SLEPack() : SleRequest("TD4") {}
};

// Two hexadecimal characters: upper-cased, a leading "0X" skipped, digits
// taken up to the first other character ("3f" is 63, "G1" is 0).
int32_t ReadHex2(const uint8_t* field);

// "l": 233 samples (h2 each), two characters not read.
struct OpResponse_SLEPack final : SleTelegram<kSleOperationCurve, 468> {
    static constexpr int kSamples = 233;
    int32_t Sample(int i) const { return ReadHex2(data_.data() + 2 * i); }
};
// "r": 230 samples, then the teach-in value.
struct TeachResponse_SLEPack final : SleTelegram<kSleTeachResponse, 462> {
    static constexpr int kSamples = 230;
    int32_t Sample(int i) const { return ReadHex2(data_.data() + 2 * i); }
    int32_t TeachValue() const { return ReadHex2(data_.data() + 460); }
};
// "s": four h2 fields, the 32-bit status code from the first.
struct StatusResponse_SLEPack final : SleTelegram<kSleStatus, 8> {
    uint32_t Code() const;
};
// "t": not evaluated.
struct ParameterResponse_SLEPack final : SleTelegram<kSleParameters, 22> {};

// The telegram of a command number; null when there is none.
std::unique_ptr<Basis_SLEPackage> MakeSleTelegram(int32_t command);

// The monitor's address: "MachineID" read through a ten-character decimal
// field, plus 127, the low 8 bits.
uint8_t SleAddress(std::string_view machineId);
// The 233 samples of an "l" as 150 values: value i the mean of the two
// samples from floor(i x 233 / 150 + 0.5) on, scaled to 999.
std::array<int32_t, 150> ResampleSleCurve(const int32_t* samples);
// The error code of a status code (10 for an unknown one).
int32_t SleErrorCode(uint32_t status, bool* known = nullptr);

}  // namespace zem
