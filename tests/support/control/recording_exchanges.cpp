/*
 * Builds the recording exchange that fits a device's family and points it at the factory's log.
 * For the ZEM and framed exchanges, creating a telegram to send appends an entry to asked and a
 * later FillRequest marks the last entry, so the order of these calls matters. The CAL exchange
 * has no telegrams and appends its entry when it is filled. Each exchange holds a plain pointer to
 * the log, so the factory must outlive the exchanges it made.
 */
#include "tests/support/control/recording_exchanges.h"

#include <cstring>
#include <string>

#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem::test {

namespace {

class RecordingZem final : public ZemPackagesBase {
public:
    RecordingZem(uint8_t id, ExchangeLog* log) : ZemPackagesBase(id), log_(log) {}
    void CreatePackage(int32_t command, bool sending) override {
        ZemPackagesBase::CreatePackage(command, sending);
        // The base has already built the telegram, so this affects the record only: '$' telegrams
        // and those created for receiving get no entry.
        if (sending && command != '$') log_->asked.push_back({command, false});
    }
    void FillRequest() override {
        // The entry is found by position, not by command: it is the last one in a log that all
        // exchanges of the factory share.
        if (!log_->asked.empty()) log_->asked.back().filled = true;
    }
    void ProcessReceived() override { log_->processed.push_back(ZemHeader().Command().Get()); }

private:
    ExchangeLog* log_;
};

class Bytes final : public ITelegram {
public:
    // The text is copied into a buffer of its own, because GetData hands out writable bytes.
    Bytes(int32_t command, std::string text) : command_(command), data_(text.begin(), text.end()) {}
    int32_t GetCommand() const override { return command_; }
    int32_t GetLength() const override { return static_cast<int32_t>(data_.size()); }
    uint8_t* GetData() override { return data_.data(); }

private:
    int32_t command_;
    std::vector<uint8_t> data_;
};

// TORVA "PROIT,llll,ccc,01," and RZ58 "#PROMC,llll,ccc,..." headers: the
// command digits sit at 11 and 12.
class RecordingFramed final : public ITelegramExchange {
public:
    // The offset follows from the prefix: "PROIT,0000," is 11 characters long and "#PROMC,0000,"
    // is 12, and the command digits come next. The header itself carries -1 as its command.
    RecordingFramed(bool rz58, ExchangeLog* log)
        : at_(rz58 ? 12 : 11),
          header_(
              std::make_unique<Bytes>(-1, rz58 ? "#PROMC,0000,000,01,00,00,000,000" : "PROIT,0000,000,01,")),
          log_(log) {}
    void CreatePackage(int32_t command, bool sending) override {
        telegram_ = std::make_unique<Bytes>(command, "");
        if (sending) log_->asked.push_back({command, false});
    }
    bool RecreatePackage(bool sending) override {
        // The command is read from the header's bytes, so they must be in place before this call;
        // the digits 123 create a telegram for command 123.
        CreatePackage(ReadDecimal(header_->GetData() + at_, 3), sending);
        return true;
    }
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    void FillRequest() override {
        if (!log_->asked.empty()) log_->asked.back().filled = true;
    }
    // -1 marks a call made before a telegram was created.
    void ProcessReceived() override { log_->processed.push_back(telegram_ ? telegram_->GetCommand() : -1); }

private:
    size_t at_;
    std::unique_ptr<Bytes> header_;
    std::unique_ptr<Bytes> telegram_;
    ExchangeLog* log_;
};

// CAL: the request the link sets, by command and value.
class RecordingCal final : public ITelegramExchange {
public:
    explicit RecordingCal(ExchangeLog* log) : log_(log) {}
    void CreatePackage(int32_t, bool) override {}
    bool RecreatePackage(bool) override { return false; }
    ITelegram* Header() override { return nullptr; }
    ITelegram* Telegram() override { return nullptr; }
    void FillRequest() override {
        if (!request_) return;
        // The entry is complete at once, with filled already true. A request without a value is
        // logged with 0, the same as one that sets 0.
        log_->asked.push_back({request_->Command, true, request_->Value ? request_->Value->Integer : 0});
    }
    void ProcessReceived() override { log_->processed.push_back(request_ ? request_->Command : -1); }
    CCalRequest* CalRequest() override { return request_.get(); }
    // Takes ownership and frees the request held before, so a pointer obtained earlier from
    // CalRequest ends here.
    void SetCalRequest(std::unique_ptr<CCalRequest> request) override { request_ = std::move(request); }

private:
    ExchangeLog* log_;
    std::unique_ptr<CCalRequest> request_;
};

}  // namespace

std::unique_ptr<ITelegramExchange> RecordingExchangeFactory::MakeExchange(int32_t deviceType,
                                                                          const ExchangeArgs&) {
    // Counted before the family is known, so a device type that gets no exchange raises it too.
    ++log.made;
    switch (FamilyOfDeviceType(deviceType)) {
        case DeviceFamily::Zem:
            return std::make_unique<RecordingZem>(static_cast<uint8_t>(zemDeviceId_), &log);
        case DeviceFamily::Torva:
            return std::make_unique<RecordingFramed>(false, &log);
        case DeviceFamily::Rz58:
            return std::make_unique<RecordingFramed>(true, &log);
        case DeviceFamily::Cal:
            return std::make_unique<RecordingCal>(&log);
        default:
            return nullptr;
    }
}

}  // namespace zem::test
