// The byte side of one ZEM exchange: lead, trailer, the header telegram and
// the telegram of the current command. The layer above adds what the
// telegrams mean (FillRequest, ProcessReceived).
#pragma once

#include <memory>
#include <string_view>

#include "zem/devices/comm/telegram_exchange.h"
#include "zem/devices/comm/zem/zem_telegrams.h"

namespace zem {

class ZemPackagesBase : public ITelegramExchange {
public:
    static constexpr uint8_t kLead = '$';
    static constexpr uint8_t kTrailer[2] = {13, 10};

    // deviceId: the first character of the device's "DeviceID" (0 when it is
    // empty); calibrationSelector: the device's selector, which picks the
    // telegram of a calibration line. Makes the header, as CreatePackage("$").
    explicit ZemPackagesBase(uint8_t deviceId, int calibrationSelector = 0);

    // "$" makes a new header with the device id (the telegram stays none);
    // any other command makes its telegram (none for an unknown one). For
    // sending the header then gets device id, length and the telegram's
    // command ("!" goes out as "I", "W" as "H"). "}" also sets the header's
    // length and command from the calibration telegram, whatever the flag.
    void CreatePackage(int32_t command, bool sending) override;
    bool RecreatePackage(bool sending) override;
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    // Device id equal to the device's and the header's last byte CR.
    bool CheckHeader() override;

    Control_Pack& ZemHeader() { return *header_; }
    ZEM_Package* ZemTelegram() { return telegram_.get(); }
    uint8_t DeviceId() const { return deviceId_; }
    int CalibrationSelector() const { return calibrationSelector_; }

    // The first character of a "DeviceID" text, 0 when it is empty.
    static uint8_t DeviceIdOf(std::string_view deviceId) {
        return deviceId.empty() ? 0 : static_cast<uint8_t>(deviceId[0]);
    }

private:
    uint8_t deviceId_;
    int calibrationSelector_;
    std::unique_ptr<Control_Pack> header_;
    std::unique_ptr<ZEM_Package> telegram_;
};

}  // namespace zem
