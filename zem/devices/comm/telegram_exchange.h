// The exchange seam: one exchange object per sent request or received frame,
// made by the device's factory and driven by the device link. comm gives each
// family's byte side as a base class; the layer above completes it with what
// the telegrams mean (FillRequest, ProcessReceived).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/comm/telegram.h"

namespace zem {

// What a family's exchange is made with, besides its session context and
// device (which the factory binds).
struct ExchangeArgs {
    bool Sending = true;           // host to device
    int32_t FrameLength = 0;       // TORVA: T - S + 6; CFM-Vela: payload length (0 for a request)
    uint8_t Lead = '#';            // TORVA: "#" host frames and the monitor's own, "%" responses
    bool DeviceInitiated = false;  // RZ58: the frame began "#RIDIZ"
    int32_t MessageKind = 0;       // SLPC
    int32_t Value1 = 0;            // SLPC
    int32_t Value2 = 0;            // SLPC
};

class ITelegramExchange {
public:
    virtual ~ITelegramExchange() = default;

    // Deletes the current telegram and creates the one of the command; for
    // sending it also fills the header.
    virtual void CreatePackage(int32_t command, bool sending) = 0;
    // Creates the telegram again from the command (CFM-Vela: and the length)
    // in the current header; true when a telegram exists.
    virtual bool RecreatePackage(bool sending) = 0;
    // The header telegram (never null for the framed families) and the
    // current telegram (null when the command has none).
    virtual ITelegram* Header() = 0;
    virtual ITelegram* Telegram() = 0;
    // The family's own check of a received header (ZEM: device id and CR).
    virtual bool CheckHeader() { return true; }

    // Fills the payload of the telegram to be sent.
    virtual void FillRequest() = 0;
    // Turns the received telegram into device state and rows.
    virtual void ProcessReceived() = 0;

    // ---- family extras ----
    // CFM-Vela: after the fixed part was read, may replace the telegram by
    // the dynamic parameter response.
    virtual void PrepareDynamicResponse() {}
    // RZ58: the end sign and checksum of the received frame, kept unchecked.
    virtual void SetFrameTail(std::span<const uint8_t> tail) {}
    // CAL: the request to send, or the parsed response to process.
    virtual CCalRequest* CalRequest() { return nullptr; }
    virtual void SetCalRequest(std::unique_ptr<CCalRequest> request) {}
    // CAL: the processed response asks the device again (CRC error).
    virtual bool CalAsksAgain() const { return false; }
    // SLPC: the message text to send (FillRequest builds it), without the
    // terminating zero byte.
    virtual std::string_view SlpcText() const { return {}; }
    // SLPC: a received text; false when it holds neither message element.
    virtual bool TakeSlpcText(std::string_view text) { return false; }
    // QMV: a result record from the press program; true when handled.
    virtual bool StoreQmvRecord(const IpcRecord& record) { return false; }
};

// Makes the exchanges of one device (its session context and device bound):
// one per sent request or received frame.
class IExchangeFactory {
public:
    virtual ~IExchangeFactory() = default;
    // Null when the device's family has no exchange.
    virtual std::unique_ptr<ITelegramExchange> MakeExchange(int32_t deviceType, const ExchangeArgs& args) = 0;
};

}  // namespace zem
