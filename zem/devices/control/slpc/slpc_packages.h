// The exchange of the Schleuniger PressCOM monitor (device kind 15): one
// message. For sending it builds the text of a mode, info, device
// information or result message from the device, its partner and the
// session; a received text (press information or press data) becomes the
// device's press number and mode and, for a crimp, a curve in the newest
// session's rows.
#pragma once

#include <string>

#include "zem/devices/comm/slpc/slpc_messages.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

class CDataObject;
class CHardware;
class CSessionContext;

class SLPCPackages final : public ITelegramExchange {
public:
    // kind: a message kind (3 to 6 to send); value: the mode number (3) or
    // the info code (4); a text is built only when enabled.
    SLPCPackages(CSessionContext* context, CHardware& device, int32_t kind, int32_t value, bool enabled);

    static std::string_view ModeName(int16_t mode) { return SlpcModeName(mode); }
    static int16_t ModeFromName(std::string_view text) { return SlpcModeFromName(text); }

    // Builds the text of kinds 3 to 6; nothing when not enabled or for another kind.
    void BuildMessage();
    // Interprets a received text of kind 1 or 2.
    void ProcessReceivedText();

    int32_t Kind() const { return kind_; }
    const std::string& Text() const { return text_; }

    // ---- ITelegramExchange ----
    void CreatePackage(int32_t, bool) override {}
    bool RecreatePackage(bool) override { return false; }
    ITelegram* Header() override { return nullptr; }
    ITelegram* Telegram() override { return nullptr; }
    void FillRequest() override { BuildMessage(); }
    // A database or value error ends the message there.
    void ProcessReceived() override;
    std::string_view SlpcText() const override { return text_; }
    bool TakeSlpcText(std::string_view text) override;

private:
    SlpcDeviceInfo PartnerInformation() const;
    SlpcResult ResultValues() const;
    void ProcessPressInfo();
    void ProcessPressData();
    // The operation row of curve number n: both devices of a station keep
    // one crimp in one row. Null when there is none.
    CDataObject* PlaceOperationCurve(CDataObject* session, int32_t n);

    CSessionContext* context_;
    CHardware& device_;
    int32_t kind_;
    int32_t value_;
    bool enabled_;
    std::string text_;
};

}  // namespace zem
