/*
 * Makes the UVO telegrams and converts the text and curve bytes they carry. An exchange always
 * owns a header, whose direction decides which command table applies; the command byte then
 * selects the telegram. Filling writes the command and the address derived from the machine id,
 * and checking a received header compares against that same address. The curve and peak force
 * functions keep no state and work on raw payload bytes.
 */
#include "zem/devices/comm/uvo/uvo_telegrams.h"

#include <cmath>

#include "zem/devices/comm/decimal_field.h"

namespace zem {

int32_t ReceiveSetup_UVOPack::TeachCurvesRequired() const { return ReadDecimal(data_.data() + 2, 2); }

namespace {

template <class T>
std::unique_ptr<Basis_UVOPackage> Make() {
    return std::make_unique<T>();
}

}  // namespace

// The direction is part of the key because codes overlap: 228 asks for the setup towards the
// device and is a work mode report from it.
std::unique_ptr<Basis_UVOPackage> MakeUvoTelegram(int32_t command, bool toDevice) {
    if (toDevice) {
        switch (command) {
            case kUvoEndTransmission:
                return Make<EndTransmission_UVOPack>();
            case kUvoAskDeviceReady:
                return Make<AskDeviceReady_UVOPack>();
            case kUvoLockPress:
                return Make<LockPress_UVOPack>();
            case kUvoStartTransmission:
                return Make<StartTransmission_UVOPack>();
            case kUvoUnlockPress:
                return Make<UnlockPress_UVOPack>();
            case kUvoGetSetup:
                return Make<GetSetup_UVOPack>();
            case kUvoSetSetup:
                return Make<SetSetup_UVOPack>();
            case kUvoSetWorkModeMeasure:
                return Make<SetWorkModeMeasure_UVOPack>();
            case kUvoSetWorkModeTeach:
                return Make<SetWorkModeTeach_UVOPack>();
            case kUvoSetWorkModeMain:
                return Make<SetWorkModeMain_UVOPack>();
            case kUvoGetWorkMode:
                return Make<GetWorkMode_UVOPack>();
            case kUvoSendOk:
                return Make<SendOkDevice_UVOPack>();
            default:
                return nullptr;
        }
    }
    switch (command) {
        case kUvoSetup:
            return Make<ReceiveSetup_UVOPack>();
        case kUvoOperationDataGood:
            return Make<OperationDataGOOD_UVOPack>();
        case kUvoOperationDataBad:
            return Make<OperationDataBAD_UVOPack>();
        case kUvoClearScreen:
            return Make<ClearScreen_UVOPack>();
        case kUvoLimits:
            return Make<ReceiveLimits_UVOPack>();
        case kUvoReferenceCurve0:
            return Make<ReferenceCurve0_UVOPack>();
        case kUvoReferenceCurveAverage:
            return Make<ReferenceCurveAvr_UVOPack>();
        case kUvoReferenceCurve1:
            return Make<ReferenceCurve1_UVOPack>();
        case kUvoReferenceCurve1WithAck:
            return Make<ReferenceCurve1WithACK_UVOPack>();
        case kUvoReferenceCurveEnvelope:
            return Make<ReferenceCurveHuell_UVOPack>();
        case kUvoSetupOk:
            return Make<SetupOk_UVOPack>();
        case kUvoDeviceReady:
            return Make<DeviceReady_UVOPack>();
        case kUvoWorkModeMain:
            return Make<WorkModeMain_UVOPack>();
        case kUvoWorkModeMeasure:
            return Make<WorkModeMeasure_UVOPack>();
        case kUvoWorkModeSetup:
            return Make<WorkModeSetup_UVOPack>();
        case kUvoWorkModeTeach:
            return Make<WorkModeTeach_UVOPack>();
        case kUvoWorkModeSomewhere:
            return Make<WorkModeSomewhere_UVOPack>();
        default:
            return nullptr;
    }
}

// The sum wraps into one byte: "123" gives 143, while "250" gives 270 and so 14.
uint8_t UvoAddress(std::string_view machineId) {
    uint8_t field[3];
    WriteDecimalText(field, 3, machineId, DecimalCut::KeepFirst);
    return static_cast<uint8_t>((ReadDecimal(field, 3) + 20) & 0xFF);
}

// Reads at most seven characters, so the text needs no terminator. In "-12,50" the digits before
// the comma build 12, the 5 adds 5 / 10 and the 0 adds 0 / 100; the sign is applied last, giving
// -12.5.
double ReadUvoPeakForce(const uint8_t* text) {
    double value = 0.0;
    double divisor = 0.0;  // 0 before a separator
    bool negative = false;
    for (int i = 0; i < 7; ++i) {
        const uint8_t c = text[i];
        if (c >= '0' && c <= '9') {
            if (divisor == 0.0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') / divisor;
                divisor *= 10;
            }
        } else if (c == '.' || c == ',') {
            divisor = 10;
        } else if (c == '-' || c == '+') {
            negative = c == '-';
        } else if (c != ' ') {
            break;
        }
    }
    return negative ? -value : value;
}

std::array<int32_t, 150> ResampleUvoCurve(const uint8_t* samples) {
    std::array<int32_t, 150> out{};
    const auto raw = [&](int j) { return static_cast<int32_t>(static_cast<int8_t>(samples[j])); };
    // Trailing zeros count as unused space. The search stops at index 0, so an all-zero curve also
    // ends with last at 0.
    int last = 599;
    while (last > 0 && samples[last] == 0) --last;
    if (last < 150) {
        // Stretch; with no non-zero sample beyond the first, every value
        // comes from sample 0.
        const double r = last > 0 ? 150.0 / last : 0.0;
        // Each output takes the nearest sample to i * last / 150. With last at 75 the ratio r is
        // 2, so output 3 reads sample 2 and output 149 reads sample 75; the index never passes
        // last.
        for (int i = 0; i < 150; ++i) {
            const int j = last > 0 ? static_cast<int>(std::floor(i / r + 0.5)) : 0;
            out[i] = ((raw(j) + 128) % 255) * 999 / 255;
        }
        return out;
    }
    // The window width is last / 150 rounded up: 320 gives 2.13, first rounded to 2 and then
    // raised to 3. As last is at most 599, the width is at most 4 and the highest index read is
    // 149 * 4 + 3 = 599. With width 3 the outputs from 107 on cover only the zeros behind sample
    // 320.
    const double x = last / 150.0;
    int w = static_cast<int>(std::floor(x + 0.5));
    if (x > w) ++w;
    for (int i = 0; i < 150; ++i) {
        double sum = 0.0;
        for (int k = 0; k < w; ++k) sum += raw(i * w + k) * 999.0 / 255.0;
        out[i] = static_cast<int32_t>(sum / w);
    }
    return out;
}

UvoPackagesBase::UvoPackagesBase(int32_t direction, std::string machineId)
    : machineId_(std::move(machineId)) {
    // Any direction other than -1 becomes device to host. From here on header_ is never null,
    // which the other methods rely on when they use it unchecked.
    CreatePackage(direction == -1 ? -1 : -2, false);
}

void UvoPackagesBase::CreatePackage(int32_t command, bool fill) {
    // The previous telegram is destroyed on every call, even when only a new header is made, so
    // pointers from Telegram() must be fetched again.
    telegram_.reset();
    if (command == -1 || command == -2) {
        header_ = std::make_unique<Control_UVOPack>(command == -1);
        return;
    }
    telegram_ = MakeUvoTelegram(command, header_->ToDevice());
    // For a command without a telegram the header keeps its old command and address.
    if (fill && telegram_) {
        header_->Command() = static_cast<uint8_t>(telegram_->GetCommand());
        header_->Address() = UvoAddress(machineId_);
    }
}

bool UvoPackagesBase::CheckHeader() {
    // A host-to-device header passes without a comparison.
    return header_->ToDevice() || header_->Address() == UvoAddress(machineId_);
}

bool UvoPackagesBase::RecreatePackage(bool fill) {
    CreatePackage(HeaderCommand(), fill);
    return telegram_ != nullptr;
}

}  // namespace zem
