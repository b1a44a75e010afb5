/*
 * Builds the header and payload records of a TORVA exchange and picks the payload class from the
 * header's command and direction. The constructor always makes a header; the caller then puts a
 * command into it, or received bytes over it, and has the telegram recreated from that. Requests
 * are chosen by command alone, while two of the replies also need the frame length. When sending,
 * the header's length, command and machine fields are written from the telegram just made, so the
 * telegram must exist first.
 */
#include "zem/devices/comm/torva/torva_telegrams.h"

#include <cstring>

#include "zem/devices/comm/decimal_field.h"

namespace zem {

// The old data is dropped before the count is tested, so a refused call leaves length 0 and not
// the previous part. A count of 0 succeeds, but GetDynamicData then gives null.
bool IF_TORVAPackage::AllocDynamicData(int32_t n) {
    dynamic_.clear();
    dynamicLength_ = 0;
    if (n < 0) return false;
    dynamic_.assign(static_cast<size_t>(n), 0);
    dynamicLength_ = n;
    return true;
}

// The prefix is five two-character fields, with commas after the first three only. Mask 0x1C sets
// bits 2 to 4 and so writes "00" at 6, 9 and 11; fields outside the mask keep what the buffer
// held. The buffer must have at least 13 bytes.
void WriteTorvaPrefix(uint8_t* data, uint8_t defaults) {
    static constexpr int kFieldAt[5] = {0, 3, 6, 9, 11};
    data[2] = data[5] = data[8] = ',';
    for (int k = 0; k < 5; ++k)
        if (defaults & (1u << k)) std::memcpy(data + kFieldAt[k], "00", 2);
}

Control_TORVAPack::Control_TORVAPack() { data_[5] = data_[10] = data_[14] = data_[17] = ','; }

TorvaPackagesBase::TorvaPackagesBase(int32_t frameLength, uint8_t lead, std::string machineId)
    : frameLength_(frameLength), lead_(lead), machineId_(std::move(machineId)) {
    // Any lead other than "#" gives a response header, and CreatePackage then stores "%" as the
    // lead.
    CreatePackage(lead == '#' ? -1 : -2, true);
}

int32_t TorvaPackagesBase::HeaderCommand() const {
    // The null test matters during construction, when CreatePackage reads the header's length
    // before a header exists.
    return header_ ? ReadDecimal(header_->GetData() + Control_TORVAPack::kCommandAt, 3) : 0;
}

int32_t TorvaPackagesBase::HeaderLength() const {
    return header_ ? ReadDecimal(header_->GetData() + Control_TORVAPack::kLengthAt, 4) : 0;
}

namespace {

std::unique_ptr<Basis_TORVAPackage> MakeResponse(int32_t command, int32_t frameLength) {
    switch (command) {
        case kTorvaGetVersion:
            return std::make_unique<ResponseGetVersion_TORVAPack>();
        case kTorvaStartTransmission:
            return std::make_unique<ResponseStartTransmission_TORVAPack>();
        case kTorvaEndTransmission:
            return std::make_unique<ResponseEndTransmission_TORVAPack>();
        case kTorvaGetStatus:
            return std::make_unique<ResponseGetStatus_TORVAPack>();
        case kTorvaSetStatus:
            // The lengths are those of whole frames, payload plus 24: 13 + 24 = 37 and 15 + 24 =
            // 39.
            if (frameLength == 37) return std::make_unique<ResponseSetStatus_TORVAPack>();
            if (frameLength == 39) return std::make_unique<ResponseSetStatus2_TORVAPack>();
            return nullptr;
        case kTorvaGetSystem:
            // Again payload plus 24: 76 gives 100 and 126 gives 150. Another length gives no
            // telegram, so the frame is refused.
            if (frameLength == 100) return std::make_unique<ResponseGetSystem_TORVAPack>();
            if (frameLength == 150) return std::make_unique<ResponseGetSystem2_TORVAPack>();
            return nullptr;
        case kTorvaSetSystem:
            return std::make_unique<ResponseSetSystem_TORVAPack>();
        default:
            return nullptr;
    }
}

std::unique_ptr<Basis_TORVAPackage> MakeRequest(int32_t command) {
    switch (command) {
        case kTorvaStartTransmission:
            return std::make_unique<StartTransmission_TORVAPack>();
        case kTorvaEndTransmission:
            return std::make_unique<EndTransmission_TORVAPack>();
        case kTorvaGetStatus:
            return std::make_unique<GetStatus_TORVAPack>();
        case kTorvaSetStatus:
            return std::make_unique<SetStatus_TORVAPack>();
        case kTorvaOperationData:
            return std::make_unique<OperationData_TORVAPack>();
        case kTorvaGetSystem:
            return std::make_unique<GetSystem_TORVAPack>();
        case kTorvaSetSystem:
            return std::make_unique<SetSystem_TORVAPack>();
        case kTorvaTeachInData:
            return std::make_unique<TeachInData_TORVAPack>();
        default:
            return nullptr;
    }
}

}  // namespace

void TorvaPackagesBase::CreatePackage(int32_t command, bool sending) {
    telegram_.reset();
    const int32_t announced = HeaderLength();
    if (command == -1 || command == -2) {
        header_ = std::make_unique<Control_TORVAPack>();
        header_->SetDirection(command == -1);
        std::memcpy(header_->GetData(), command == -1 ? "PROIT" : "CFMIT", 5);
        lead_ = command == -1 ? '#' : '%';
        return;
    }
    if (!header_) return;
    // The direction comes from the flag set when the header was made, not from its tag, so
    // received bytes copied over the header do not change it.
    const bool request = header_->GetCommand() == -1;
    telegram_ = request ? MakeRequest(command) : MakeResponse(command, frameLength_);
    // An announced length of 1065 for operation data leaves 1065 - 441 - 24 = 600 dynamic bytes.
    if (telegram_ && request && telegram_->HasDynamicPart()) {
        // A header announcing less than the fixed payload gets no telegram.
        if (!telegram_->AllocDynamicData(announced - telegram_->GetLength() - 24)) telegram_.reset();
    }
    if (sending && command >= 0 && telegram_) {
        uint8_t* h = header_->GetData();
        WriteDecimal(h + Control_TORVAPack::kLengthAt, 4, telegram_->GetLength() + 24);
        WriteDecimal(h + Control_TORVAPack::kCommandAt, 3, telegram_->GetCommand());
        WriteDecimalText(h + Control_TORVAPack::kMachineAt, 2, machineId_);
    }
}

// False means that the header's command has no telegram in this direction, or that the length did
// not fit.
bool TorvaPackagesBase::RecreatePackage(bool sending) {
    CreatePackage(HeaderCommand(), sending);
    return telegram_ != nullptr;
}

}  // namespace zem
