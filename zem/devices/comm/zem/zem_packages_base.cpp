/*
 * Holds the header and current telegram of one exchange and keeps them in step. The constructor
 * makes the header first, since the other commands write into it; each later CreatePackage drops
 * the old telegram before making the next.
 */
#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem {

ZemPackagesBase::ZemPackagesBase(uint8_t deviceId, int calibrationSelector)
    : deviceId_(deviceId), calibrationSelector_(calibrationSelector) {
    CreatePackage('$', true);
}

void ZemPackagesBase::CreatePackage(int32_t command, bool sending) {
    telegram_.reset();
    if (command == '$') {
        header_ = std::make_unique<Control_Pack>();
        header_->DeviceId().Set(deviceId_);
        return;
    }
    telegram_ = CreateZemTelegram(command, calibrationSelector_);
    // An unknown command returns before the header is touched, so a command character written
    // earlier survives.
    if (!telegram_) return;
    if (command == '}') {
        header_->SetLength(telegram_->GetLength());
        header_->Command().Set(telegram_->GetCommand());
    }
    if (sending) {
        header_->DeviceId().Set(deviceId_);
        header_->SetLength(telegram_->GetLength());
        header_->Command().Set(telegram_->GetCommand());
    }
}

bool ZemPackagesBase::RecreatePackage(bool sending) {
    CreatePackage(header_->Command().Get(), sending);
    return telegram_ != nullptr;
}

bool ZemPackagesBase::CheckHeader() {
    const uint8_t* h = header_->GetData();
    return h[0] == deviceId_ && h[6] == kCr;
}

}  // namespace zem
