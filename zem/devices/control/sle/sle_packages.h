// The exchange of the SLE Carline monitor (device kind 11): one per sent
// request or received frame. An "l" puts the operation curve, 150 values,
// into the crimp's CURVES row of the newest session, its peak as a share of
// the taught reference; "r" takes the teach-in reference, "s" the error code.
#pragma once

#include <memory>

#include "zem/devices/comm/sle/sle_telegrams.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

class CHardware;
class CSessionContext;

class SLEPackages final : public ITelegramExchange {
public:
    SLEPackages(CSessionContext* context, CHardware& device);

    // The header code makes a new header; others the telegram of the command. The address
    // is taken for a request to send (and for a received header).
    void CreatePackage(int32_t command, bool sending) override;
    bool RecreatePackage(bool sending) override;
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    // The request texts are fixed.
    void FillRequest() override {}
    void ProcessReceived() override;

    // True when the address taken is the monitor's.
    bool CheckAddress() const;
    uint8_t Address() const { return address_; }
    uint8_t Terminator() const { return terminator_; }

private:
    void StoreOperationCurve();
    uint8_t MonitorAddress() const;

    CSessionContext* context_;
    CHardware& device_;
    uint8_t address_ = 0;
    std::unique_ptr<Control_SLEPack> header_;
    std::unique_ptr<Basis_SLEPackage> telegram_;
    uint8_t terminator_ = 13;
};

}  // namespace zem
