// The telegrams of the RZ58 crimp force monitor: the 32-byte ASCII frame
// header and the binary payload telegrams, each a fixed byte record with its
// command and length.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zem/devices/comm/telegram.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

// Command codes of the RZ58 telegrams (the header's CCC). The monitor sends
// its status change, teach-in and operation data of its own accord.
enum Rz58Command : int32_t {
    kRz58GetVersion = 0,  // also the probe of the start-up
    kRz58StartTransmission = 2,
    kRz58EndTransmission = 3,
    kRz58GetStatus = 4,
    kRz58SetStatus = 5,
    kRz58TeachInData = 24,
    kRz58OperationData = 27,
    kRz58GetSystem = 28,
    kRz58SetSystem = 29,
};

class IF_RZ58Package : public ITelegram {};
class Basis_RZ58Package : public IF_RZ58Package {};

template <int32_t Command, int32_t Length>
class Rz58Telegram : public Basis_RZ58Package {
public:
    static constexpr int32_t kLength = Length;
    void Clear() override { std::fill(data_.begin(), data_.end(), uint8_t{0}); }
    int32_t GetCommand() const override { return Command; }
    int32_t GetLength() const override { return Length; }
    uint8_t* GetData() override { return Length ? data_.data() : nullptr; }

protected:
    std::array<uint8_t, Length> data_{};
};

struct GetVersion_RZ58Pack final : Rz58Telegram<kRz58GetVersion, 1> {};
struct StartTransmission_RZ58Pack final : Rz58Telegram<kRz58StartTransmission, 0> {};
struct EndTransmission_RZ58Pack final : Rz58Telegram<kRz58EndTransmission, 0> {};
struct GetStatus_RZ58Pack final : Rz58Telegram<kRz58GetStatus, 0> {};
struct SetStatus_RZ58Pack final : Rz58Telegram<kRz58SetStatus, 2> {};
struct GetSystem_RZ58Pack final : Rz58Telegram<kRz58GetSystem, 0> {};
struct SetSystem_RZ58Pack final : Rz58Telegram<kRz58SetSystem, 103> {};
struct TeachInData_RZ58Pack final : Rz58Telegram<kRz58TeachInData, 1363> {};
struct OperationData_RZ58Pack final : Rz58Telegram<kRz58OperationData, 1403> {};
struct ResponseVersion_RZ58Pack final : Rz58Telegram<kRz58GetVersion, 63> {};
struct ResponseStartTransmission_RZ58Pack final : Rz58Telegram<kRz58StartTransmission, 0> {};
struct ResponseEndTransmission_RZ58Pack final : Rz58Telegram<kRz58EndTransmission, 0> {};
struct ResponseGetStatus_RZ58Pack final : Rz58Telegram<kRz58GetStatus, 774> {};
struct ResponseSetStatus_RZ58Pack final : Rz58Telegram<kRz58SetStatus, 2> {};
struct ResponseGetSystem_RZ58Pack final : Rz58Telegram<kRz58GetSystem, 103> {};
struct ResponseSetSystem_RZ58Pack final : Rz58Telegram<kRz58SetSystem, 0> {};
// The monitor's own status change (set-status in the header), laid out as
// the get-status answer.
struct DeviceSetStatus_RZ58Pack final : Rz58Telegram<kRz58GetStatus, 774> {};

// Lead 0, tag 1, LLLL 7, CCC 12, MM 16, F1 19, F2 22, F3 25, F4 29.
class Control_RZ58Pack final : public Basis_RZ58Package {
public:
    static constexpr int kTagAt = 1, kLengthAt = 7, kCommandAt = 12, kMachineAt = 16, kF1At = 19, kF2At = 22;
    static constexpr int32_t kOverhead = 37;  // header, end sign and checksum
    Control_RZ58Pack();
    void Clear() override { data_.fill(0); }
    int32_t GetCommand() const override { return hostToDevice_ ? -1 : -2; }
    int32_t GetLength() const override { return 32; }
    uint8_t* GetData() override { return data_.data(); }
    void SetDirection(bool hostToDevice) { hostToDevice_ = hostToDevice; }

private:
    std::array<uint8_t, 32> data_{};
    bool hostToDevice_ = false;
};

inline constexpr int kRz58SystemLength = 103;

// The byte side of one RZ58 exchange: the header and the telegram of its
// command, made by direction and the device-initiated flag ("#RIDIZ").
class Rz58PackagesBase : public ITelegramExchange {
public:
    static constexpr uint8_t kEndSign[3] = {0xFF, 0xFF, 0x0D};

    Rz58PackagesBase(bool hostToDevice, bool deviceInitiated, std::string machineId);

    void CreatePackage(int32_t command, bool sending) override;
    bool RecreatePackage(bool sending) override;
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    void SetFrameTail(std::span<const uint8_t> tail) override;

    Control_RZ58Pack& Rz58Header() { return *header_; }
    bool DeviceInitiated() const { return deviceInitiated_; }
    int32_t HeaderCommand() const;
    // The end sign and checksum of a received frame, kept unchecked.
    const std::array<uint8_t, 5>& FrameTail() const { return tail_; }

protected:
    // Drops the header: the link then writes nothing for this exchange.
    void Withhold() { header_.reset(); }

private:
    bool deviceInitiated_;
    std::string machineId_;
    std::unique_ptr<Control_RZ58Pack> header_;
    std::unique_ptr<Basis_RZ58Package> telegram_;
    std::array<uint8_t, 5> tail_{};
};

}  // namespace zem
