// The telegrams of the TORVA crimp force monitor: the 18-byte frame header
// and the payload telegrams, each a fixed byte record with its command and
// length; the two data telegrams carry a dynamic part behind it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zem/devices/comm/telegram.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

// Command codes of the TORVA telegrams (the header's CCC), the same in
// both directions.
enum TorvaCommand : int32_t {
    kTorvaGetVersion = 0,
    kTorvaStartTransmission = 2,
    kTorvaEndTransmission = 3,
    kTorvaGetStatus = 4,
    kTorvaSetStatus = 5,
    kTorvaOperationData = 6,
    kTorvaGetSystem = 7,
    kTorvaSetSystem = 8,
    kTorvaTeachInData = 18,
};

// The modes a TORVA or RZ58 reports in its status (and is written to).
enum MonitorMode : int16_t {
    kMonitorModeMeasure = 1,
    kMonitorModeTeach = 2,
    kMonitorModeParameter = 3,
};

// Values of the setup's "Unit": the peak force of a curve as sent, times
// 0.01, or in lbf (stored in kN).
enum TorvaUnit : int32_t {
    kTorvaUnitKilonewton = 0,
    kTorvaUnitHundredths = 1,
    kTorvaUnitPound = 2,
};

// Requests of the TORVA and RZ58 task machines that the device's send turns
// into telegrams: the network handshake, and the set-status telegram after
// the run status 1 or 2 was put into the DEVICES row.
enum MonitorTaskCommand : int32_t {
    kMonitorInitNetwork = -3,
    kMonitorSetRunStatus2 = -10,
    kMonitorSetRunStatus1 = -11,
};

class IF_TORVAPackage : public ITelegram {
public:
    int32_t GetDynamicLength() const override { return dynamicLength_; }
    uint8_t* GetDynamicData() override { return dynamic_.empty() ? nullptr : dynamic_.data(); }
    bool HasDynamicPart() const override { return hasDynamicPart_; }
    // A negative count allocates nothing and gives false.
    bool AllocDynamicData(int32_t n) override;

protected:
    bool hasDynamicPart_ = false;

private:
    std::vector<uint8_t> dynamic_;
    int32_t dynamicLength_ = 0;
};

class Basis_TORVAPackage : public IF_TORVAPackage {};

// Which fields of the 13-byte payload prefix get "00" on construction.
enum TorvaPrefix : uint8_t {
    kPrefixAll = 0x1F,
    kPrefixP2to5 = 0x1E,
    kPrefixP3to5 = 0x1C,
    kPrefixP145 = 0x19
};

template <int32_t Command, int32_t Length>
class TorvaTelegram : public Basis_TORVAPackage {
public:
    explicit TorvaTelegram(uint8_t defaults = kPrefixAll);
    void Clear() override { std::fill(data_, data_ + Length, uint8_t{0}); }
    int32_t GetCommand() const override { return Command; }
    int32_t GetLength() const override { return Length; }
    uint8_t* GetData() override { return data_; }

protected:
    uint8_t data_[Length] = {};
};

// Writes the commas of the prefix and "00" into the fields of the mask
// (bit 0 P1 ... bit 4 P5).
void WriteTorvaPrefix(uint8_t* data, uint8_t defaults);

template <int32_t Command, int32_t Length>
TorvaTelegram<Command, Length>::TorvaTelegram(uint8_t defaults) {
    WriteTorvaPrefix(data_, defaults);
}

struct StartTransmission_TORVAPack final : TorvaTelegram<kTorvaStartTransmission, 13> {
    StartTransmission_TORVAPack() : TorvaTelegram(kPrefixP3to5) {}
};
struct EndTransmission_TORVAPack final : TorvaTelegram<kTorvaEndTransmission, 13> {};
struct GetStatus_TORVAPack final : TorvaTelegram<kTorvaGetStatus, 13> {};
struct SetStatus_TORVAPack final : TorvaTelegram<kTorvaSetStatus, 15> {};
struct OperationData_TORVAPack final : TorvaTelegram<kTorvaOperationData, 441> {
    OperationData_TORVAPack() : TorvaTelegram(kPrefixP145) { hasDynamicPart_ = true; }
};
struct GetSystem_TORVAPack final : TorvaTelegram<kTorvaGetSystem, 13> {};
struct SetSystem_TORVAPack final : TorvaTelegram<kTorvaSetSystem, 73> {};
struct TeachInData_TORVAPack final : TorvaTelegram<kTorvaTeachInData, 210> {
    TeachInData_TORVAPack() : TorvaTelegram(kPrefixP2to5) { hasDynamicPart_ = true; }
};
struct ResponseGetVersion_TORVAPack final : TorvaTelegram<kTorvaGetVersion, 76> {};
struct ResponseStartTransmission_TORVAPack final : TorvaTelegram<kTorvaStartTransmission, 13> {
    ResponseStartTransmission_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseEndTransmission_TORVAPack final : TorvaTelegram<kTorvaEndTransmission, 13> {
    ResponseEndTransmission_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseGetStatus_TORVAPack final : TorvaTelegram<kTorvaGetStatus, 15> {
    ResponseGetStatus_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseSetStatus_TORVAPack final : TorvaTelegram<kTorvaSetStatus, 13> {
    ResponseSetStatus_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseSetStatus2_TORVAPack final : TorvaTelegram<kTorvaSetStatus, 15> {
    ResponseSetStatus2_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseGetSystem_TORVAPack final : TorvaTelegram<kTorvaGetSystem, 76> {
    ResponseGetSystem_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseGetSystem2_TORVAPack final : TorvaTelegram<kTorvaGetSystem, 126> {
    ResponseGetSystem2_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};
struct ResponseSetSystem_TORVAPack final : TorvaTelegram<kTorvaSetSystem, 13> {
    ResponseSetSystem_TORVAPack() : TorvaTelegram(kPrefixP2to5) {}
};

// Tag 0, "," 5, LLLL 6, "," 10, CCC 11, "," 14, MM 15, "," 17.
class Control_TORVAPack final : public Basis_TORVAPackage {
public:
    static constexpr int kTagAt = 0, kLengthAt = 6, kCommandAt = 11, kMachineAt = 15;
    Control_TORVAPack();
    void Clear() override { std::fill(data_, data_ + 18, uint8_t{0}); }
    int32_t GetCommand() const override { return hostToDevice_ ? -1 : -2; }
    int32_t GetLength() const override { return 18; }
    uint8_t* GetData() override { return data_; }
    void SetDirection(bool hostToDevice) { hostToDevice_ = hostToDevice; }

private:
    uint8_t data_[18] = {};
    bool hostToDevice_ = false;
};

// Offsets of the setup block inside the system telegrams.
struct TorvaSetupField {
    const char* Column;
    int Offset;
    enum Kind : uint8_t { Float, Word, Byte, Option } Type;
};
inline constexpr TorvaSetupField kTorvaSetupFields[26] = {
    {"PkfrcVolt1", 13, TorvaSetupField::Float},
    {"PkfrcVolt2", 17, TorvaSetupField::Float},
    {"PkfrcWeight1", 21, TorvaSetupField::Float},
    {"PkfrcWeight2", 25, TorvaSetupField::Float},
    {"Noise", 29, TorvaSetupField::Float},
    {"Channel1ProgramNo", 33, TorvaSetupField::Word},
    {"Channel2ProgramNo", 35, TorvaSetupField::Word},
    {"Dummy2", 37, TorvaSetupField::Word},
    {"PassCount", 39, TorvaSetupField::Word},
    {"AdaptResetTimer", 41, TorvaSetupField::Word},
    {"AdaptSampleNumber", 43, TorvaSetupField::Word},
    {"PeakForceInputMode", 45, TorvaSetupField::Word},
    {"Unit", 47, TorvaSetupField::Word},
    {"Eject", 49, TorvaSetupField::Word},
    {"Flag", 51, TorvaSetupField::Word},
    {"TeachinSampleNumber", 53, TorvaSetupField::Word},
    {"TeachFlag", 55, TorvaSetupField::Word},
    {"TeachIndex", 57, TorvaSetupField::Word},
    {"TriggerMode", 59, TorvaSetupField::Word},
    {"AutoTol", 61, TorvaSetupField::Byte},
    {"OptionFlag", 62, TorvaSetupField::Option},
    {"QMVChannel1", 63, TorvaSetupField::Word},
    {"QMVChannel2", 65, TorvaSetupField::Word},
    {"AutoReset", 67, TorvaSetupField::Word},
    {"UnderLoad", 69, TorvaSetupField::Word},
    {"OverLoad", 71, TorvaSetupField::Word},
};

// The byte side of one TORVA exchange: the header and the telegram of its
// command, made by direction and (for responses 5 and 7) the frame length.
class TorvaPackagesBase : public ITelegramExchange {
public:
    static constexpr uint8_t kTrailer[5] = {0xFF, 0xFF, 0x0D, '0', '0'};

    // frameLength: the received frame's total length (0 when sending);
    // lead "#" makes a request-set header, "%" a response-set one.
    TorvaPackagesBase(int32_t frameLength, uint8_t lead, std::string machineId);

    // -1 / -2 make a new header; other commands the telegram of the header's
    // direction. A data telegram gets a dynamic part of the header's LLLL
    // - 24 - its length; a LLLL too small for that gives no telegram.
    void CreatePackage(int32_t command, bool sending) override;
    bool RecreatePackage(bool sending) override;
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }

    Control_TORVAPack& TorvaHeader() { return *header_; }
    int32_t FrameLength() const { return frameLength_; }
    uint8_t Lead() const { return lead_; }
    int32_t HeaderCommand() const;
    int32_t HeaderLength() const;

private:
    int32_t frameLength_;
    uint8_t lead_;
    std::string machineId_;
    std::unique_ptr<Control_TORVAPack> header_;
    std::unique_ptr<Basis_TORVAPackage> telegram_;
};

}  // namespace zem
