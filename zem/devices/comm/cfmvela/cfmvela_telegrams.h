// The telegrams of the CFM-Vela crimp force monitor: the 4-byte frame header
// and one fixed byte record per telegram (little-endian numbers); the
// parameter telegrams carry their value as a dynamic part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "zem/devices/comm/cfmvela/cfmvela_package.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

// Unsigned little-endian fields of a CFM-Vela payload.
inline uint32_t ReadLe32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

template <int32_t Command, int32_t Length>
class CfmVelaTelegram : public Basis_CFMVelaPackage {
public:
    static constexpr int32_t kCommand = Command;
    static constexpr int32_t kLength = Length;
    void Clear() override { std::fill(data_, data_ + kStorage, uint8_t{0}); }
    int32_t GetCommand() const override { return Command; }
    int32_t GetLength() const override { return Length; }
    uint8_t* GetData() override { return Length ? data_ : nullptr; }

protected:
    static constexpr int32_t kStorage = Length ? Length : 1;
    uint8_t data_[kStorage] = {};
};

// Command 0, first "MachineID" character 1, length 2 (LE16).
class Control_CFMVelaPack final : public Basis_CFMVelaPackage {
public:
    void Clear() override { std::fill(data_, data_ + 4, uint8_t{0}); }
    int32_t GetCommand() const override { return data_[0]; }
    int32_t GetLength() const override { return 4; }
    uint8_t* GetData() override { return data_; }
    int32_t PayloadLength() const { return ReadLe16(data_ + 2); }

private:
    uint8_t data_[4] = {};
};

struct GetStatus_CFMVelaPack final : CfmVelaTelegram<kCfmVelaGetStatus, 0> {};
struct SetStatus_CFMVelaPack final : CfmVelaTelegram<kCfmVelaSetStatus, 1> {};
struct GetTeachData_CFMVelaPack final : CfmVelaTelegram<kCfmVelaGetTeachData, 4> {};
struct GetOperationData_CFMVelaPack final : CfmVelaTelegram<kCfmVelaGetOperationData, 4> {};

// Parameter id 0, value length 1; the value follows as the dynamic part.
class SetParameterData_Dynamic_CFMVelaPack final : public CfmVelaTelegram<kCfmVelaSetParameter, 2> {
public:
    SetParameterData_Dynamic_CFMVelaPack(uint8_t parameterId, uint8_t valueLength);
    void Clear() override;
    int32_t GetDynamicLength() const override { return data_[1]; }
    uint8_t* GetDynamicData() override { return dynamic_.get(); }

private:
    std::unique_ptr<uint8_t[]> dynamic_;
};

// Parameter requests: created under their own codes, sent as the
// get-parameter command.
template <int32_t Command>
struct GetParameterData_CFMVelaPack : CfmVelaTelegram<Command, 1> {};
struct GetParameterData_MasterPeak_CFMVelaPack final : GetParameterData_CFMVelaPack<kCfmVelaGetMasterPeak> {};
struct GetParameterData_CalibrationLoad_CFMVelaPack final
    : GetParameterData_CFMVelaPack<kCfmVelaGetCalibrationLoad> {};
struct GetParameterData_LoadUnit_CFMVelaPack final : GetParameterData_CFMVelaPack<kCfmVelaGetLoadUnit> {};

// Status 0, teach sets 3..6, operation sets 7..10.
struct ResponseGetStatus_CFMVelaPack final : CfmVelaTelegram<kCfmVelaStatus, 12> {};
struct ResponseSetStatus_CFMVelaPack final : CfmVelaTelegram<kCfmVelaStatusSet, 0> {};
struct ResponseTeachInData1_CFMVelaPack final : CfmVelaTelegram<kCfmVelaTeachData, 1> {};
struct ResponseOperationData1_CFMVelaPack final : CfmVelaTelegram<kCfmVelaOperationData, 1> {};

// Teach data set: set number 1, 200 curve words 427, curves taken 827,
// peak 829 (870: 868), sample-rate flag 847, curves required 864 (867: 863).
template <int32_t Length>
struct ResponseTeachInDataFull_CFMVelaPack final : CfmVelaTelegram<kCfmVelaTeachData, Length> {};
using ResponseTeachInDataFull_865_CFMVelaPack = ResponseTeachInDataFull_CFMVelaPack<865>;
using ResponseTeachInDataFull_867_CFMVelaPack = ResponseTeachInDataFull_CFMVelaPack<867>;
using ResponseTeachInDataFull_868_CFMVelaPack = ResponseTeachInDataFull_CFMVelaPack<868>;
using ResponseTeachInDataFull_870_CFMVelaPack = ResponseTeachInDataFull_CFMVelaPack<870>;

// Operation data set: set number 1, 200 curve words 428, peak 836 (881: 879).
template <int32_t Length>
struct ResponseOperationDataFull_CFMVelaPack final : CfmVelaTelegram<kCfmVelaOperationData, Length> {};
using ResponseOperationDataFull_872_CFMVelaPack = ResponseOperationDataFull_CFMVelaPack<872>;
using ResponseOperationDataFull_874_CFMVelaPack = ResponseOperationDataFull_CFMVelaPack<874>;
using ResponseOperationDataFull_876_CFMVelaPack = ResponseOperationDataFull_CFMVelaPack<876>;
using ResponseOperationDataFull_878_CFMVelaPack = ResponseOperationDataFull_CFMVelaPack<878>;
using ResponseOperationDataFull_879_CFMVelaPack = ResponseOperationDataFull_CFMVelaPack<879>;
using ResponseOperationDataFull_881_CFMVelaPack = ResponseOperationDataFull_CFMVelaPack<881>;

// The parameter response as first read: byte 1 parameter id, byte 2 value
// length.
struct ResponseGetParameterData_CFMVelaPack final : CfmVelaTelegram<kCfmVelaParameter, 3> {
    bool HasDynamicPart() const override { return true; }
};

struct CfmVelaLayout {
    static constexpr int kSetNumber = 1;
    static constexpr int kTeachCurve = 427, kOperationCurve = 428, kCurvePoints = 200;
    static constexpr int kTeachTaken = 827, kSampleRateFlag = 847;
    // Peak and required-count offsets of a variant (by payload length).
    static int TeachPeak(int32_t length) { return length == 870 ? 868 : 829; }
    static int TeachRequired(int32_t length) { return length == 867 ? 863 : 864; }
    static int OperationPeak(int32_t length) { return length == 881 ? 879 : 836; }
};

// The telegram class of a command (and, for the teach and operation data,
// of the payload length); null when there is none. The header code makes
// no telegram.
std::unique_ptr<Basis_CFMVelaPackage> MakeCfmVelaTelegram(int32_t command, int32_t length);

// The byte side of one CFM-Vela exchange.
class CfmVelaPackagesBase : public ITelegramExchange {
public:
    CfmVelaPackagesBase(int32_t frameLength, std::string machineId);

    // The header code makes a new header; others the telegram of the command
    // (the teach and operation data by the header's length). Sending fills
    // the header from the telegram.
    void CreatePackage(int32_t command, bool sending) override;
    bool RecreatePackage(bool sending) override;
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    // The parameter response with one of the three parameter ids: the
    // dynamic response with a buffer of the received value length.
    void PrepareDynamicResponse() override;

    Control_CFMVelaPack& CfmHeader() { return *header_; }
    int32_t HeaderCommand() const { return header_ ? header_->GetCommand() : 0; }
    int32_t FrameLength() const { return frameLength_; }
    uint8_t StartByte = 2;
    uint8_t EndByte = 3;

private:
    int32_t frameLength_;
    std::string machineId_;
    std::unique_ptr<Control_CFMVelaPack> header_;
    std::unique_ptr<Basis_CFMVelaPackage> telegram_;
};

}  // namespace zem
