/*
 * Turns a command code into its telegram object and keeps header and telegram of one exchange in
 * step. When sending, the header's command byte picks the telegram, and the header is then
 * rewritten from it. When receiving, the header picks the telegram by command and, for teach and
 * operation data, by payload length; a parameter response may then be swapped for one with a
 * buffer for its value. So the header must be filled before RecreatePackage, and the fixed part
 * before PrepareDynamicResponse.
 */
#include "zem/devices/comm/cfmvela/cfmvela_telegrams.h"

#include "zem/base/trace_log.h"

namespace zem {

SetParameterData_Dynamic_CFMVelaPack::SetParameterData_Dynamic_CFMVelaPack(uint8_t parameterId,
                                                                           uint8_t valueLength) {
    data_[0] = parameterId;
    data_[1] = valueLength;
    // At least one byte, so the pointer is non-null even for a value length of 0.
    dynamic_ = std::make_unique<uint8_t[]>(valueLength ? valueLength : 1);
}

void SetParameterData_Dynamic_CFMVelaPack::Clear() {
    // Saved before it is zeroed, because it is the size of the value buffer. The buffer stays
    // allocated, but the telegram reports a dynamic length of 0 afterwards.
    const uint8_t n = data_[1];
    data_[0] = data_[1] = 0;
    if (dynamic_) std::fill(dynamic_.get(), dynamic_.get() + n, uint8_t{0});
}

std::unique_ptr<Basis_CFMVelaPackage> MakeCfmVelaTelegram(int32_t command, int32_t length) {
    switch (command) {
        case kCfmVelaGetStatus:
            return std::make_unique<GetStatus_CFMVelaPack>();
        case kCfmVelaSetStatus:
            return std::make_unique<SetStatus_CFMVelaPack>();
        case kCfmVelaGetTeachData:
            return std::make_unique<GetTeachData_CFMVelaPack>();
        case kCfmVelaGetOperationData:
            return std::make_unique<GetOperationData_CFMVelaPack>();
        case kCfmVelaStatus:
            return std::make_unique<ResponseGetStatus_CFMVelaPack>();
        case kCfmVelaStatusSet:
            return std::make_unique<ResponseSetStatus_CFMVelaPack>();
        case kCfmVelaTeachData:
            // Lengths 0 and 1 both give the one-byte reply. The codec's length check then accepts
            // just 1, since the telegram's fixed length is 1.
            if (length <= 1) return std::make_unique<ResponseTeachInData1_CFMVelaPack>();
            switch (length) {
                case 865:
                    return std::make_unique<ResponseTeachInDataFull_865_CFMVelaPack>();
                case 867:
                    return std::make_unique<ResponseTeachInDataFull_867_CFMVelaPack>();
                case 868:
                    return std::make_unique<ResponseTeachInDataFull_868_CFMVelaPack>();
                case 870:
                    return std::make_unique<ResponseTeachInDataFull_870_CFMVelaPack>();
                default:
                    // The set's layout depends on its length, so an unlisted length gets no
                    // telegram and RecreatePackage returns false.
                    return nullptr;
            }
        case kCfmVelaOperationData:
            if (length <= 1) return std::make_unique<ResponseOperationData1_CFMVelaPack>();
            switch (length) {
                case 872:
                    return std::make_unique<ResponseOperationDataFull_872_CFMVelaPack>();
                case 874:
                    return std::make_unique<ResponseOperationDataFull_874_CFMVelaPack>();
                case 876:
                    return std::make_unique<ResponseOperationDataFull_876_CFMVelaPack>();
                case 878:
                    return std::make_unique<ResponseOperationDataFull_878_CFMVelaPack>();
                case 879:
                    return std::make_unique<ResponseOperationDataFull_879_CFMVelaPack>();
                case 881:
                    return std::make_unique<ResponseOperationDataFull_881_CFMVelaPack>();
                default:
                    g_traceLog.TraceF(
                        "*** ERROR -> ResponseOperationDataCFMVelaPackage size missmatch! [ID: 0x%2x | %d "
                        "Bytes "
                        "payload received]\n",
                        command, length);
                    return nullptr;
            }
        case kCfmVelaParameter:
            // Made with its three fixed bytes whatever the length; the value's size is known once
            // these are read.
            return std::make_unique<ResponseGetParameterData_CFMVelaPack>();
        case kCfmVelaSetMasterPeak:
            // Three lookup codes share one class and differ in the parameter id. The value takes 2
            // bytes, so the payload is 2 + 2 = 4.
            return std::make_unique<SetParameterData_Dynamic_CFMVelaPack>(kCfmVelaMasterPeakId, 2);
        case kCfmVelaSetCalibrationLoad:
            return std::make_unique<SetParameterData_Dynamic_CFMVelaPack>(kCfmVelaCalibrationLoadId, 2);
        case kCfmVelaSetLoadUnit:
            return std::make_unique<SetParameterData_Dynamic_CFMVelaPack>(kCfmVelaLoadUnitId, 2);
        case kCfmVelaGetMasterPeak:
            return std::make_unique<GetParameterData_MasterPeak_CFMVelaPack>();
        case kCfmVelaGetCalibrationLoad:
            return std::make_unique<GetParameterData_CalibrationLoad_CFMVelaPack>();
        case kCfmVelaGetLoadUnit:
            return std::make_unique<GetParameterData_LoadUnit_CFMVelaPack>();
        default:
            return nullptr;
    }
}

CfmVelaPackagesBase::CfmVelaPackagesBase(int32_t frameLength, std::string machineId)
    : frameLength_(frameLength), machineId_(std::move(machineId)) {
    // Makes the header alone; Telegram() stays null until a telegram is created. Inside a
    // constructor the call reaches this class's CreatePackage, not an override in a derived class.
    CreatePackage(kCfmVelaHeader, true);
}

void CfmVelaPackagesBase::CreatePackage(int32_t command, bool sending) {
    // Destroys the previous telegram, so pointers obtained from Telegram() end here. It stays null
    // if the command has no class.
    telegram_.reset();
    if (command == kCfmVelaHeader) {
        header_ = std::make_unique<Control_CFMVelaPack>();
        StartByte = 2;
        return;
    }
    if (!header_) return;
    telegram_ = MakeCfmVelaTelegram(command, header_->PayloadLength());
    if (sending && telegram_) {
        uint8_t* h = header_->GetData();
        // Fixed and dynamic bytes count together: setting the master peak writes 2 + 2 = 4, as 04
        // 00.
        WriteLe16(h + 2, static_cast<uint16_t>(telegram_->GetLength() + telegram_->GetDynamicLength()));
        // The telegram's own code replaces the lookup code, for example 224 becomes 33. As 33 has
        // no entry in the factory, a second RecreatePackage on this header would yield no
        // telegram.
        h[0] = static_cast<uint8_t>(telegram_->GetCommand());
        h[1] = machineId_.empty() ? 0 : static_cast<uint8_t>(machineId_[0]);
    }
}

bool CfmVelaPackagesBase::RecreatePackage(bool sending) {
    CreatePackage(HeaderCommand(), sending);
    return telegram_ != nullptr;
}

void CfmVelaPackagesBase::PrepareDynamicResponse() {
    // The replacement reports no dynamic part, so a repeated call returns here and keeps the
    // buffer.
    if (!telegram_ || HeaderCommand() != kCfmVelaParameter || !telegram_->HasDynamicPart()) return;
    const uint8_t* fixed = telegram_->GetData();
    const uint8_t id = fixed[1];
    if (id != kCfmVelaMasterPeakId && id != kCfmVelaCalibrationLoadId && id != kCfmVelaLoadUnitId) return;
    auto response = std::make_unique<ResponseGetParameterData_Dynamic_CFMVelaPack>();
    // The copy must come before the allocation, which reads the value length from byte 2 of the
    // copy, and before telegram_ is replaced, since fixed points into the old one.
    std::memcpy(response->GetData(), fixed, 3);
    response->AllocateDynamicBuffer();
    telegram_ = std::move(response);
}

}  // namespace zem
