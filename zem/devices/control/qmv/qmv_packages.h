// What the QMV's records mean for a device and its session: QMVPackages
// stores the result record that the press program sends after every cycle
// of a QMV analyser.
#pragma once

#include "zem/devices/comm/telegram_exchange.h"

namespace zem {

class CHardware;
class CSessionContext;

class QMVPackages final : public ITelegramExchange {
public:
    // Value x 66.6, the middle one of the three stored curve values.
    static constexpr double kCurveScale = 66.6;
    static constexpr int kCurveWords = 150;

    QMVPackages(CSessionContext* context, CHardware& device) : context_(context), device_(device) {}

    // {1, 0, Value}: the peak force Value / 1000 in the crimp's CURVES row;
    // every record marks the device as answering.
    void StoreCurve(const IpcRecord& record);

    // The link's entry: a database or value error ends the record's storage
    // there; what was written before it stays.
    bool StoreQmvRecord(const IpcRecord& record) override {
        try {
            StoreCurve(record);
        } catch (...) {
        }
        return true;
    }
    // No telegrams of its own.
    void CreatePackage(int32_t, bool) override {}
    bool RecreatePackage(bool) override { return false; }
    ITelegram* Header() override { return nullptr; }
    ITelegram* Telegram() override { return nullptr; }
    void FillRequest() override {}
    void ProcessReceived() override {}

private:
    CSessionContext* context_;
    CHardware& device_;
};

}  // namespace zem
