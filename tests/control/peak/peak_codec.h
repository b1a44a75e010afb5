// The byte side of the PEAK family, a line protocol kept for the tests: the
// host writes "HELLO\n", the device answers "READY\n" and reports each crimp
// as "PEAK <force>\n". One frame is one line; the exchange holds its text.
#pragma once

#include <string>

#include "zem/devices/comm/frame_codec.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem::peak {

// Command and reply codes of the family (the device's LastCommand).
enum PeakCode : int32_t { kHello = 1, kReady = 2, kPeak = 3 };

// The byte side of one PEAK exchange: the line without its "\n".
class PeakExchangeBase : public ITelegramExchange {
public:
    void CreatePackage(int32_t command, bool) override { Command = command; }
    bool RecreatePackage(bool) override { return true; }
    ITelegram* Header() override { return nullptr; }
    ITelegram* Telegram() override { return nullptr; }

    int32_t Command = 0;
    std::string Line;
};

class CPeakCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink& link, std::span<const uint8_t> buffer) const override;
    FrameReadResult Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                         const FrameLocation& at) const override;
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
};

}  // namespace zem::peak
