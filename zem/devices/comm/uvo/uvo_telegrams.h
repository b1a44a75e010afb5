// The telegrams of the UVO crimp force monitor: an address byte and a
// command byte, then a fixed payload (the operation data: up to 607 bytes,
// as many as the frame holds). No checksum. The device's replies come
// between STX and ETX.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

// Command codes of the UVO telegrams (the header's command byte).
enum UvoCommand : int32_t {
    // Host to device.
    kUvoEndTransmission = 19,
    kUvoAskDeviceReady = 148,
    kUvoLockPress = 211,
    kUvoStartTransmission = 212,
    kUvoUnlockPress = 222,
    kUvoGetSetup = 228,
    kUvoSetSetup = 229,
    kUvoSetWorkModeMeasure = 232,
    kUvoSetWorkModeTeach = 233,
    kUvoSetWorkModeMain = 234,
    kUvoGetWorkMode = 238,
    kUvoSendOk = 239,
    // Device to host.
    kUvoSetup = 80,
    kUvoOperationDataGood = 181,
    kUvoOperationDataBad = 182,
    kUvoClearScreen = 192,
    kUvoLimits = 193,
    kUvoReferenceCurve0 = 195,
    kUvoReferenceCurveAverage = 196,
    kUvoReferenceCurve1 = 197,
    kUvoReferenceCurve1WithAck = 198,
    kUvoReferenceCurveEnvelope = 201,
    kUvoSetupOk = 209,
    kUvoDeviceReady = 216,
    kUvoWorkModeMain = 218,
    kUvoWorkModeMeasure = 219,
    kUvoWorkModeSetup = 220,
    kUvoWorkModeTeach = 221,
    kUvoWorkModeSomewhere = 228,
};

class IF_UVOPackage : public ITelegram {};

class Basis_UVOPackage : public IF_UVOPackage {
public:
    // Header: the command byte alone, without the address byte.
    bool NoAddress = false;
    // Received: the payload is every byte up to the frame's end, at most
    // GetLength bytes.
    bool VariableLength = false;
};

// Address, command and the direction (1 host to device, 0 device to host;
// not sent).
class Control_UVOPack final : public Basis_UVOPackage {
public:
    explicit Control_UVOPack(bool toDevice) { data_[2] = toDevice ? 1 : 0; }
    void Clear() override { data_ = {0, 0, data_[2]}; }
    int32_t GetCommand() const override { return ToDevice() ? -1 : -2; }
    int32_t GetLength() const override { return NoAddress ? 1 : 2; }
    uint8_t* GetData() override { return NoAddress ? data_.data() + 1 : data_.data(); }
    uint8_t& Address() { return data_[0]; }
    uint8_t& Command() { return data_[1]; }
    uint8_t CommandByte() const { return data_[1]; }
    bool ToDevice() const { return data_[2] == 1; }

private:
    std::array<uint8_t, 3> data_{};
};

template <int32_t Command, int32_t Length>
class UvoTelegram : public Basis_UVOPackage {
public:
    static constexpr int32_t kCommand = Command;
    static constexpr int32_t kLength = Length;
    void Clear() override { data_.fill(0); }
    int32_t GetCommand() const override { return Command; }
    int32_t GetLength() const override { return Length; }
    uint8_t* GetData() override { return Length ? data_.data() : nullptr; }

protected:
    std::array<uint8_t, Length ? Length : 1> data_{};
};

// Host to device.
struct EndTransmission_UVOPack final : UvoTelegram<kUvoEndTransmission, 0> {};
struct AskDeviceReady_UVOPack final : UvoTelegram<kUvoAskDeviceReady, 0> {};
struct LockPress_UVOPack final : UvoTelegram<kUvoLockPress, 0> {};
struct StartTransmission_UVOPack final : UvoTelegram<kUvoStartTransmission, 0> {};
struct UnlockPress_UVOPack final : UvoTelegram<kUvoUnlockPress, 0> {};
struct GetSetup_UVOPack final : UvoTelegram<kUvoGetSetup, 0> {};
struct SetSetup_UVOPack final : UvoTelegram<kUvoSetSetup, 208> {};
struct SetWorkModeMeasure_UVOPack final : UvoTelegram<kUvoSetWorkModeMeasure, 0> {};
struct SetWorkModeTeach_UVOPack final : UvoTelegram<kUvoSetWorkModeTeach, 0> {};
struct SetWorkModeMain_UVOPack final : UvoTelegram<kUvoSetWorkModeMain, 0> {};
struct GetWorkMode_UVOPack final : UvoTelegram<kUvoGetWorkMode, 0> {};
struct SendOkDevice_UVOPack final : UvoTelegram<kUvoSendOk, 0> {};

// Device to host. Setup: characters 2-3 the teach curves required.
struct ReceiveSetup_UVOPack final : UvoTelegram<kUvoSetup, 49> {
    int32_t TeachCurvesRequired() const;
};

// Operation data: peak force 0-6 (seven characters), 600 one-byte samples
// 7-606. Received with as many payload bytes as the frame holds (at most
// 607); the rest stays zero.
template <int32_t Command>
class OperationData_UVOPack : public UvoTelegram<Command, 607> {
public:
    static constexpr int kSamples = 600, kPeakAt = 0, kPeakWidth = 7, kCurveAt = 7;
    OperationData_UVOPack() { this->VariableLength = true; }
    bool HasDynamicPart() const override { return true; }
    // The payload received: count bytes, at most the telegram's length;
    // false for one that does not hold the whole peak force text.
    bool AllocDynamicData(int32_t count) override {
        if (count < kCurveAt) return false;
        received_ = std::min<int32_t>(count, this->kLength);
        return true;
    }
    int32_t GetDynamicLength() const override { return received_; }
    uint8_t* GetDynamicData() override { return this->data_.data(); }
    // A sample's value: (b + 128) mod 255 of its signed byte b.
    int32_t SampleValue(int j) const { return (static_cast<int8_t>(this->data_[kCurveAt + j]) + 128) % 255; }

private:
    int32_t received_ = 0;
};
struct OperationDataGOOD_UVOPack final : OperationData_UVOPack<kUvoOperationDataGood> {};
struct OperationDataBAD_UVOPack final : OperationData_UVOPack<kUvoOperationDataBad> {};

struct ClearScreen_UVOPack final : UvoTelegram<kUvoClearScreen, 0> {};
// Limits block: its first six 16-bit values are read and not kept.
struct ReceiveLimits_UVOPack final : UvoTelegram<kUvoLimits, 208> {};
struct ReferenceCurve0_UVOPack final : UvoTelegram<kUvoReferenceCurve0, 550> {};
struct ReferenceCurveAvr_UVOPack final : UvoTelegram<kUvoReferenceCurveAverage, 300> {};
struct ReferenceCurve1_UVOPack final : UvoTelegram<kUvoReferenceCurve1, 300> {};
struct ReferenceCurve1WithACK_UVOPack final : UvoTelegram<kUvoReferenceCurve1WithAck, 300> {};
struct ReferenceCurveHuell_UVOPack final : UvoTelegram<kUvoReferenceCurveEnvelope, 300> {};
struct SetupOk_UVOPack final : UvoTelegram<kUvoSetupOk, 0> {};
struct DeviceReady_UVOPack final : UvoTelegram<kUvoDeviceReady, 0> {};
struct WorkModeMain_UVOPack final : UvoTelegram<kUvoWorkModeMain, 0> {};
struct WorkModeMeasure_UVOPack final : UvoTelegram<kUvoWorkModeMeasure, 0> {};
struct WorkModeSetup_UVOPack final : UvoTelegram<kUvoWorkModeSetup, 0> {};
struct WorkModeTeach_UVOPack final : UvoTelegram<kUvoWorkModeTeach, 0> {};
struct WorkModeSomewhere_UVOPack final : UvoTelegram<kUvoWorkModeSomewhere, 0> {};

// The class of a command in a direction; null when it has none there.
std::unique_ptr<Basis_UVOPackage> MakeUvoTelegram(int32_t command, bool toDevice);

// The address byte: the first three "MachineID" characters read as a
// decimal field, plus 20, modulo 256.
uint8_t UvoAddress(std::string_view machineId);
// The seven-character peak force text: digits, one sign anywhere, "." or
// "," starting the fraction, blanks skipped; any other character ends it.
double ReadUvoPeakForce(const uint8_t* text);
// The 600 samples (payload bytes 7-606) as 150 values: stretched from the
// samples up to the last non-zero one when it is below 150, else averaged
// over windows of that length / 150 rounded up.
std::array<int32_t, 150> ResampleUvoCurve(const uint8_t* samples);

// The byte side of one UVO exchange.
class UvoPackagesBase : public ITelegramExchange {
public:
    // direction -1: a host-to-device header; -2: device to host.
    UvoPackagesBase(int32_t direction, std::string machineId);

    // -1 and -2 make a new header; others the telegram of the command in the
    // header's direction. Filling sets the header's command and address.
    void CreatePackage(int32_t command, bool fill) override;
    bool RecreatePackage(bool fill) override;
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    // A received frame must carry the device's own address: monitors share
    // a line, and the frame has no checksum.
    bool CheckHeader() override;

    Control_UVOPack& UvoHeader() { return *header_; }
    int32_t HeaderCommand() const { return header_->CommandByte(); }

private:
    std::string machineId_;
    std::unique_ptr<Control_UVOPack> header_;
    std::unique_ptr<Basis_UVOPackage> telegram_;
};

}  // namespace zem
