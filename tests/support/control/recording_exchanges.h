// An exchange factory that records what a device's link asked of it: the
// telegram created for each request and whether its payload was filled.
// The ZEM exchanges keep the real byte side; the TORVA and RZ58 ones carry
// a header laid out as on the line; the CAL ones record the request.
#pragma once

#include <memory>
#include <vector>

#include "zem/devices/comm/telegram_exchange.h"

namespace zem::test {

struct AskedTelegram {
    int32_t command;
    bool filled;        // FillRequest ran (a write); false for a ZEM read request
    int32_t value = 0;  // CAL: the value of a set request
    bool operator==(const AskedTelegram&) const = default;
};

struct ExchangeLog {
    std::vector<AskedTelegram> asked;
    std::vector<int32_t> processed;  // received telegrams by command
    int made = 0;
};

class RecordingExchangeFactory final : public IExchangeFactory {
public:
    explicit RecordingExchangeFactory(char zemDeviceId = 'a') : zemDeviceId_(zemDeviceId) {}
    std::unique_ptr<ITelegramExchange> MakeExchange(int32_t deviceType, const ExchangeArgs& args) override;

    ExchangeLog log;

private:
    char zemDeviceId_;
};

}  // namespace zem::test
