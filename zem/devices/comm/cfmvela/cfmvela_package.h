// Interface and base of the CFM-Vela telegrams, and the parameter response
// whose dynamic length is known only from its fixed part.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zem/devices/comm/telegram.h"

namespace zem {

// Interface of the CFM-Vela telegrams (GetCommand: one unsigned byte,
// GetLength: 16 bits).
class IF_CFMVelaPackage : public ITelegram {};

class Basis_CFMVelaPackage : public IF_CFMVelaPackage {};

// Response 160 to a parameter request: parameter id, a byte not read, the
// value's length n; the n value bytes follow as the dynamic part.
class ResponseGetParameterData_Dynamic_CFMVelaPack : public Basis_CFMVelaPackage {
public:
    static constexpr int32_t kCommand = 160;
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
