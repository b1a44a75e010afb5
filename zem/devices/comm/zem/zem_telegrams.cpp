/*
 * Lays out the ZEM telegrams and picks one for a command character. The constructors write "0"
 * digits, blanks or separators at fixed offsets, so a new telegram is well formed before a value
 * is set, while Clear zeroes the separators too. The gauge and the mode split at the end interpret
 * values from the status telegrams.
 */
#include "zem/devices/comm/zem/zem_telegrams.h"

#include <cstring>

namespace zem {

Control_Pack::Control_Pack() {
    Zeros(2, 4);
    Put(6, kCr);
}

Calibration_Pack::Calibration_Pack() { Put(0, '0'); }

CalibrationUnlock_Pack::CalibrationUnlock_Pack() {
    Put(0, kUnlockDigit);
    Put(1, kCr);
}

Serial_Pack::Serial_Pack() {
    std::memset(data_.data(), ' ', kSerialWidth);
    Put(10, kCr);
}

// Null text counts as empty. "AB12" is stored with six blanks behind it, and the CR at offset 10
// is not touched.
void Serial_Pack::SetSerial(const char* text, size_t length) {
    if (!text) length = 0;
    if (length > kSerialWidth) length = kSerialWidth;
    std::memset(data_.data(), ' ', kSerialWidth);
    if (length) std::memcpy(data_.data(), text, length);
}

std::string Serial_Pack::GetSerial() const {
    // Padding is not trimmed: after "AB12" was set, the result still has 10 characters.
    size_t n = 0;
    while (n < kSerialWidth && data_[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(data_.data()), n);
}

Reset_Pack::Reset_Pack() {
    Zeros(0, 1);
    Put(1, kCr);
}

SetupZEM_Pack::SetupZEM_Pack() {
    Zeros(0, 3);
    Put(3, kCr);
    Zeros(4, 4);
    Put(8, kCr);
    Zeros(9, 4);
    Put(13, kCr);
}

Relay_Pack::Relay_Pack() {
    Zeros(0, 4);
    Put(4, kCr);
    Zeros(5, 4);
    Put(9, kCr);
}

Error_Pack::Error_Pack() {
    Zeros(0, 2);
    Put(2, kCr);
}

SystemCalibration_Pack::SystemCalibration_Pack() {
    Zeros(0, 3);
    Put(3, kCr);
    Zeros(4, 4);
    Put(8, kCr);
    Zeros(9, 4);
    Put(13, kCr);
    Zeros(14, 5);
    Put(19, kCr);
    Zeros(20, 5);
    Put(25, kCr);
}

Status_Pack::Status_Pack() {
    Zeros(0, 3);
    Put(3, kCr);
    Zeros(4, 4);
    Put(8, kCr);
    Zeros(9, 4);
    Put(13, kCr);
    Zeros(14, 3);
    Put(17, kCr);
    Zeros(18, 3);
    Put(21, kCr);
}

FullStatus_Pack::FullStatus_Pack() {
    // (offset, width) of the fields; each is followed by CR.
    static constexpr int kFields[][2] = {{0, 4},  {5, 5},  {11, 1}, {13, 4}, {18, 3}, {22, 3},
                                         {26, 3}, {30, 3}, {34, 4}, {39, 4}, {44, 3}, {48, 3}};
    // The pair {5, 5} fills bytes 5 to 9 and puts CR at 10; the last pair puts CR at 51, the final
    // byte.
    for (const auto& f : kFields) {
        Zeros(f[0], f[1]);
        Put(f[0] + f[1], kCr);
    }
}

Result_Pack::Result_Pack() {
    for (int offset : {0, 4, 8, 12, 16, 20, 24}) {
        Zeros(offset, 3);
        Put(offset + 3, kCr);
    }
    Zeros(28, 5);
    Put(33, kCr);
    Zeros(34, 3);
    Put(37, kCr);
}

ForceWay_Pack::ForceWay_Pack() {
    // Point 149 starts at 1192, with its CRs at 1195 and 1199, the end of the 1200 bytes.
    for (int i = 0; i < kZemCurvePoints; ++i) {
        Zeros(kPointSize * i, 3);
        Put(kPointSize * i + 3, kCr);
        Zeros(kPointSize * i + 4, 3);
        Put(kPointSize * i + 7, kCr);
    }
}

Force_Pack::Force_Pack() {
    for (int i = 0; i < kZemCurvePoints; ++i) {
        Zeros(kPointSize * i, 3);
        Put(kPointSize * i + 3, kCr);
    }
}

Version_Pack::Version_Pack() {
    Zeros(0, 3);
    Put(3, kCr);
}

namespace {

// "X," then (offset, width) fields, each followed by ",".
void FillCalibrationLine(uint8_t* line, std::initializer_list<std::pair<int, int>> fields) {
    line[0] = 'X';
    line[1] = ',';
    for (const auto& [offset, width] : fields) {
        std::memset(line + offset, '0', static_cast<size_t>(width));
        line[offset + width] = ',';
    }
}

}  // namespace

// Both records are filled whatever the command, so the fields read from the "(" record hold digits
// in a ")" telegram too.
GetCalibration_Pack::GetCalibration_Pack(int32_t command) : command_(command) {
    // The "(" record ends with its last field, without a comma.
    FillCalibrationLine(row_.data(),
                        {{2, 3}, {6, 3}, {10, 3}, {14, 5}, {20, 3}, {24, 1}, {26, 3}, {30, 1}, {32, 3}});
    std::memset(row_.data() + 36, '0', 5);
    FillCalibrationLine(readout_.data(), {{2, 3}, {6, 3}, {10, 3}, {14, 5}, {20, 3}});
}

void GetCalibration_Pack::Clear() {
    Flag = 0;
    // Command 0 is not "(", so after Clear GetLength gives 24 and GetData the readout record.
    command_ = 0;
    row_.fill(0);
    readout_.fill(0);
}

std::unique_ptr<ZEM_Package> CreateZemTelegram(int32_t command, int calibrationSelector) {
    switch (command) {
        case '!':
        case '%':
        case '-':
        case '?':
        case 'I':
            return std::make_unique<Calibration_Pack>();
        case '7':
        case '8':
        case 'O':
            return std::make_unique<Serial_Pack>();
        case 'A':
            return std::make_unique<Status_Pack>();
        case 'B':
            return std::make_unique<Force_Pack>();
        case 'C':
            return std::make_unique<ForceWay_Pack>();
        case 'D':
            return std::make_unique<Result_Pack>();
        case 'E':
            return std::make_unique<SetupZEM_Pack>();
        case 'F':
            return std::make_unique<Error_Pack>();
        case 'G':
            return std::make_unique<Relay_Pack>();
        case 'H':
        case 'W':
        case 'X':
            return std::make_unique<Reset_Pack>();
        case 'J':
            return std::make_unique<FullStatus_Pack>();
        case 'K':
            return std::make_unique<SystemCalibration_Pack>();
        case 'Q':
            return std::make_unique<CalibrationUnlock_Pack>();
        case 'V':
            return std::make_unique<Version_Pack>();
        case '}':
            // The selector decides the expected length of a calibration line: 2 gives ")" with 24
            // bytes, 5 gives "(" with 41.
            return std::make_unique<GetCalibration_Pack>(calibrationSelector >= 1 && calibrationSelector <= 4
                                                             ? GetCalibration_Pack::kReadoutCommand
                                                             : GetCalibration_Pack::kRowCommand);
        // "L", "U", "Y" and "Z" end here as well.
        default:
            return nullptr;
    }
}

void CAccuLevel::Update(int32_t raw) {
    raw_ = raw;
    // A raw value of 450 is 100 percent, and 540 is 120 percent.
    percent_ = raw * 100.0 / 450.0;
    if (percent_ > 100.0) {
        if (percent_ > 120.0) {
            // Above 540 the flag is set while the value reaches or passes the highest so far: 560
            // sets it, a following 550 clears it but keeps 560 as the peak value.
            if (peakValue_ <= raw) {
                peak_ = true;
                peakValue_ = raw;
            } else {
                peak_ = false;
            }
        } else {
            // From 451 to 540 the stored peak is forgotten, so the next value above 540 sets the
            // flag again.
            peak_ = false;
            peakValue_ = 0;
        }
        // Capped only after the peak test, which needs the uncapped percentage. From 0 to 100
        // percent flag and peak value stay as they were.
        percent_ = 100.0;
    } else if (percent_ < 0.0) {
        percent_ = 0.0;
        peak_ = false;
    }
}

// A field of 600 gives 200 for type 8 and 225 for the others, which Update turns into 50 percent.
int32_t AccuLevelInput(int32_t field, int32_t deviceType) { return field - (deviceType == 8 ? 400 : 375); }

ZemModeError SplitModeError(int32_t field) {
    ZemModeError r;
    // A field of 205 splits into mode 2 and error 5.
    r.DeviceMode = static_cast<int16_t>(field / 100);
    r.ErrorCode = field % 100;
    return r;
}

}  // namespace zem
