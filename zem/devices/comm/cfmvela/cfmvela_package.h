// The command codes, interface and base of the CFM-Vela telegrams, and the
// parameter response whose dynamic length is known only from its fixed part.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zem/devices/comm/telegram.h"

namespace zem {

// Command codes of the CFM-Vela telegrams (the header's first byte).
enum CfmVelaCommand : int32_t {
    kCfmVelaHeader = 0,  // makes the header of an exchange
    // Host to device.
    kCfmVelaGetStatus = 16,
    kCfmVelaSetStatus = 17,
    kCfmVelaGetTeachData = 18,
    kCfmVelaGetOperationData = 19,
    kCfmVelaGetParameter = 32,  // sent for each of the three parameter requests
    kCfmVelaSetParameter = 33,
    kCfmVelaSetMasterPeak = 224,
    kCfmVelaSetCalibrationLoad = 225,
    kCfmVelaSetLoadUnit = 226,
    kCfmVelaGetMasterPeak = 240,
    kCfmVelaGetCalibrationLoad = 241,
    kCfmVelaGetLoadUnit = 242,
    // Device to host.
    kCfmVelaStatus = 144,
    kCfmVelaStatusSet = 145,
    kCfmVelaTeachData = 146,
    kCfmVelaOperationData = 147,
    kCfmVelaParameter = 160,
};

// Requests of the CFM-Vela task machine that the device's send turns into
// telegrams: the network handshake, and the set-status telegram after the
// run status 3 or 2 was put into the DEVICES row.
enum CfmVelaTaskCommand : int32_t {
    kCfmVelaInitNetwork = -3,
    kCfmVelaSetRunStatus3 = 250,
    kCfmVelaSetRunStatus2 = 251,
};

// The monitor's modes in its status.
enum CfmVelaMode : int16_t {
    kCfmVelaModeTeach = 2,
    kCfmVelaModeMeasure = 3,
    kCfmVelaModeParameter = 8,
};

// Parameter ids of the parameter telegrams.
enum CfmVelaParameterId : uint8_t {
    kCfmVelaMasterPeakId = 158,
    kCfmVelaCalibrationLoadId = 159,
    kCfmVelaLoadUnitId = 161,
};

// Interface of the CFM-Vela telegrams (GetCommand: one unsigned byte,
// GetLength: 16 bits).
class IF_CFMVelaPackage : public ITelegram {};

class Basis_CFMVelaPackage : public IF_CFMVelaPackage {};

// The response to a parameter request: parameter id, a byte not read, the
// value's length n; the n value bytes follow as the dynamic part.
class ResponseGetParameterData_Dynamic_CFMVelaPack : public Basis_CFMVelaPackage {
public:
    static constexpr int32_t kCommand = kCfmVelaParameter;
    static constexpr int32_t kLength = 3;

    void Clear() override;
    int32_t GetCommand() const override { return kCommand; }
    int32_t GetLength() const override { return kLength; }
    uint8_t* GetData() override { return fixed_.data(); }
    // The third byte of the fixed part.
    int32_t GetDynamicLength() const override { return fixed_[2]; }
    uint8_t* GetDynamicData() override { return dynamic_.get(); }
    bool HasDynamicPart() const override { return false; }

    // The receiving step gives the response its buffer of
    // GetDynamicLength() bytes (zeroed).
    void AllocateDynamicBuffer();

private:
    std::array<uint8_t, kLength> fixed_{};
    std::unique_ptr<uint8_t[]> dynamic_;
};

}  // namespace zem
