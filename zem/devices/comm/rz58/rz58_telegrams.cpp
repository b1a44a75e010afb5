/*
 * Makes the header and payload records of one exchange and fills in the header's text fields. The
 * constructor creates the header through CreatePackage with -1 or -2; later calls with a command
 * number use that header's direction and the device-initiated flag to pick the payload record. For
 * a received frame, RecreatePackage takes the command from the header bytes, so those must be in
 * place before it is called. Without a header no telegram is made.
 */
#include "zem/devices/comm/rz58/rz58_telegrams.h"

#include <cstring>

#include "zem/devices/comm/decimal_field.h"

namespace zem {

Control_RZ58Pack::Control_RZ58Pack() {
    // The commas part the fields, which fill the gaps between them. Clear() zeroes the commas too,
    // and only a new header brings them back.
    for (int at : {6, 11, 15, 18, 21, 24, 28}) data_[at] = ',';
    std::memcpy(data_.data() + 25, "000", 3);
    std::memcpy(data_.data() + 29, "000", 3);
}

Rz58PackagesBase::Rz58PackagesBase(bool hostToDevice, bool deviceInitiated, std::string machineId)
    : deviceInitiated_(deviceInitiated), machineId_(std::move(machineId)) {
    CreatePackage(hostToDevice ? -1 : -2, true);
}

int32_t Rz58PackagesBase::HeaderCommand() const {
    // Without a header the result is 0, which is also the get-version command, so the number alone
    // does not show that a header exists.
    return header_ ? ReadDecimal(header_->GetData() + Control_RZ58Pack::kCommandAt, 3) : 0;
}

void Rz58PackagesBase::SetFrameTail(std::span<const uint8_t> tail) {
    // Zeroed first, so a tail shorter than five bytes leaves no rest of an earlier one.
    tail_.fill(0);
    std::memcpy(tail_.data(), tail.data(), std::min(tail.size(), tail_.size()));
}

namespace {

// One command number can mean different records: set-status is 2 bytes as a request or an answer,
// but 774 when the monitor sends it unasked. A command with no record for its direction gives
// null.
std::unique_ptr<Basis_RZ58Package> MakeRz58(int32_t command, bool request, bool deviceInitiated) {
    if (request) {
        switch (command) {
            case kRz58GetVersion:
                return std::make_unique<GetVersion_RZ58Pack>();
            case kRz58StartTransmission:
                return std::make_unique<StartTransmission_RZ58Pack>();
            case kRz58EndTransmission:
                return std::make_unique<EndTransmission_RZ58Pack>();
            case kRz58GetStatus:
                return std::make_unique<GetStatus_RZ58Pack>();
            case kRz58SetStatus:
                return std::make_unique<SetStatus_RZ58Pack>();
            case kRz58TeachInData:
                return std::make_unique<TeachInData_RZ58Pack>();
            case kRz58OperationData:
                return std::make_unique<OperationData_RZ58Pack>();
            case kRz58GetSystem:
                return std::make_unique<GetSystem_RZ58Pack>();
            case kRz58SetSystem:
                return std::make_unique<SetSystem_RZ58Pack>();
            default:
                return nullptr;
        }
    }
    if (deviceInitiated) {
        switch (command) {
            case kRz58SetStatus:
                return std::make_unique<DeviceSetStatus_RZ58Pack>();
            case kRz58TeachInData:
                return std::make_unique<TeachInData_RZ58Pack>();
            case kRz58OperationData:
                return std::make_unique<OperationData_RZ58Pack>();
            default:
                return nullptr;
        }
    }
    switch (command) {
        case kRz58GetVersion:
            return std::make_unique<ResponseVersion_RZ58Pack>();
        case kRz58StartTransmission:
            return std::make_unique<ResponseStartTransmission_RZ58Pack>();
        case kRz58EndTransmission:
            return std::make_unique<ResponseEndTransmission_RZ58Pack>();
        case kRz58GetStatus:
            return std::make_unique<ResponseGetStatus_RZ58Pack>();
        case kRz58SetStatus:
            return std::make_unique<ResponseSetStatus_RZ58Pack>();
        case kRz58GetSystem:
            return std::make_unique<ResponseGetSystem_RZ58Pack>();
        case kRz58SetSystem:
            return std::make_unique<ResponseSetSystem_RZ58Pack>();
        default:
            return nullptr;
    }
}

}  // namespace

void Rz58PackagesBase::CreatePackage(int32_t command, bool sending) {
    // Pointers got earlier from Telegram() are dead from here on, even when no new telegram is
    // made.
    telegram_.reset();
    // -1 and -2 are directions, not commands: they replace the header and leave the telegram
    // empty.
    if (command == -1 || command == -2) {
        header_ = std::make_unique<Control_RZ58Pack>();
        header_->SetDirection(command == -1);
        std::memcpy(header_->GetData() + Control_RZ58Pack::kTagAt, command == -1 ? "PROMC" : "RIDIZ", 5);
        return;
    }
    if (!header_) return;
    telegram_ = MakeRz58(command, header_->GetCommand() == -1, deviceInitiated_);
    if (sending && command >= 0 && telegram_) {
        uint8_t* h = header_->GetData();
        h[0] = '#';
        // The length counts the whole frame: operation data gives 1403 + 37 = 1440, which puts the
        // end sign at 1440 - 5 = 1435, right after header and payload (32 + 1403).
        WriteDecimal(h + Control_RZ58Pack::kLengthAt, 4,
                     telegram_->GetLength() + Control_RZ58Pack::kOverhead);
        WriteDecimal(h + Control_RZ58Pack::kCommandAt, 3, telegram_->GetCommand());
        WriteDecimalText(h + Control_RZ58Pack::kMachineAt, 2, machineId_);
        std::memcpy(h + Control_RZ58Pack::kF1At, "00", 2);
        std::memcpy(h + Control_RZ58Pack::kF2At, "00", 2);
    }
}

bool Rz58PackagesBase::RecreatePackage(bool sending) {
    CreatePackage(HeaderCommand(), sending);
    return telegram_ != nullptr;
}

}  // namespace zem
