// Telegrams of the ZEM press analysers (DeviceType 1, 4, 5, 7, 8, 9): the
// header telegram, the fifteen payload telegrams with their field layouts,
// the accumulator gauge and the mode/error split of the status telegrams.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/telegram.h"

namespace zem {

// Interface of the ZEM telegrams.
class IF_Package : public ITelegram {};

// Base of every ZEM telegram: one flag byte, 0 at construction.
class ZEM_Package : public IF_Package {
public:
    uint8_t Flag = 0;
};

// A ZEM telegram with a fixed payload of Len bytes. New telegrams have their
// separators in place and every decimal value field reading "0...0".
template <int Cmd, int Len>
class ZemTelegram : public ZEM_Package {
public:
    static constexpr int32_t kCommand = Cmd;
    static constexpr int32_t kLength = Len;

    void Clear() override {
        Flag = 0;
        data_.fill(0);
    }
    int32_t GetCommand() const override { return Cmd; }
    int32_t GetLength() const override { return Len; }
    uint8_t* GetData() override { return data_.data(); }

protected:
    // A payload field: longer texts keep their first characters.
    CDecimalField Dec(int offset, int width) {
        return CDecimalField(data_.data() + offset, width, DecimalCut::KeepFirst);
    }
    CByteField Byte(int offset) { return CByteField(data_.data() + offset); }
    void Zeros(int offset, int width) {
        for (int i = 0; i < width; ++i) data_[offset + i] = '0';
    }
    void Put(int offset, uint8_t c) { data_[offset] = c; }

    std::array<uint8_t, Len> data_{};
};

constexpr uint8_t kCr = 13;

// Header of every frame: device id, command character, length (d4), CR.
class Control_Pack : public ZemTelegram<'$', 7> {
public:
    Control_Pack();
    CByteField DeviceId() { return Byte(0); }
    CByteField Command() { return Byte(1); }
    // The length field; write it with SetLength (the header rule for 256 and more).
    CDecimalField Length() { return CDecimalField(data_.data() + 2, 4); }
    void SetLength(int32_t length) { WriteZemLength(data_.data() + 2, length); }
};

// "I": calibration selector as an ASCII digit.
class Calibration_Pack : public ZemTelegram<'I', 1> {
public:
    Calibration_Pack();
    CByteField Digit() { return Byte(0); }
};

// "Q": one fixed ASCII digit and CR.
class CalibrationUnlock_Pack : public ZemTelegram<'Q', 2> {
public:
    static constexpr uint8_t kUnlockDigit = '1';
    CalibrationUnlock_Pack();
    CByteField Digit() { return Byte(0); }
};

// "O": serial number, 10 characters padded with blanks, CR.
class Serial_Pack : public ZemTelegram<'O', 11> {
public:
    static constexpr int kSerialWidth = 10;
    Serial_Pack();
    // At most 10 characters, blank-padded on the right.
    void SetSerial(const char* text, size_t length);
    // The first 10 characters up to a zero byte.
    std::string GetSerial() const;
};

// "H": device status (d1), CR.
class Reset_Pack : public ZemTelegram<'H', 2> {
public:
    Reset_Pack();
    CDecimalField Status() { return Dec(0, 1); }
};

// "E": force tolerance in tenths (d3), way tolerance (d4), optimum height in tenths (d4).
class SetupZEM_Pack : public ZemTelegram<'E', 14> {
public:
    SetupZEM_Pack();
    CDecimalField ForceTolerance() { return Dec(0, 3); }
    CDecimalField WayTolerance() { return Dec(4, 4); }
    CDecimalField OptimumHeight() { return Dec(9, 4); }
};

// "G": relay off time / 10 (d4), relay on time / 10 (d4).
class Relay_Pack : public ZemTelegram<'G', 10> {
public:
    Relay_Pack();
    CDecimalField OffTime() { return Dec(0, 4); }
    CDecimalField OnTime() { return Dec(5, 4); }
};

// "F": error code (d2).
class Error_Pack : public ZemTelegram<'F', 3> {
public:
    Error_Pack();
    CDecimalField ErrorCode() { return Dec(0, 2); }
};

// "K": the CALIBRATIONSETUP columns.
class SystemCalibration_Pack : public ZemTelegram<'K', 26> {
public:
    SystemCalibration_Pack();
    CDecimalField UnitWay() { return Dec(0, 3); }
    CDecimalField OffsetLoad() { return Dec(4, 4); }
    CDecimalField OffsetUnload() { return Dec(9, 4); }
    CDecimalField UnitForce() { return Dec(14, 5); }
    CDecimalField SupportCycles() { return Dec(20, 5); }
};

// "A": short status.
class Status_Pack : public ZemTelegram<'A', 22> {
public:
    Status_Pack();
    CDecimalField Accumulator() { return Dec(0, 3); }
    CDecimalField NotEvaluated() { return Dec(4, 4); }
    CDecimalField RelayOnTime() { return Dec(9, 4); }  // relay on time / 10
    CDecimalField Temperature() { return Dec(14, 3); }
    CDecimalField ModeError() { return Dec(18, 3); }  // DeviceMode x 100 + error code
};

// "J": full status.
class FullStatus_Pack : public ZemTelegram<'J', 52> {
public:
    FullStatus_Pack();
    CDecimalField SampleRate() { return Dec(0, 4); }  // sample rate / 10
    CDecimalField UnitForce() { return Dec(5, 5); }
    CDecimalField Gain() { return Dec(11, 1); }
    CDecimalField UnitWay() { return Dec(13, 4); }
    CDecimalField UnitTemperature() { return Dec(18, 3); }
    CDecimalField OffsetWay() { return Dec(22, 3); }
    CDecimalField Accumulator() { return Dec(30, 3); }
    CDecimalField RelayOnTime() { return Dec(39, 4); }  // relay on time / 10
    CDecimalField Temperature() { return Dec(44, 3); }
    CDecimalField ModeError() { return Dec(48, 3); }
};

// "D": the result of one crimp.
class Result_Pack : public ZemTelegram<'D', 38> {
public:
    Result_Pack();
    CDecimalField PeakForce() { return Dec(0, 3); }
    CDecimalField PeakWay() { return Dec(4, 3); }
    CDecimalField Temperature() { return Dec(24, 3); }
    CDecimalField Counter() { return Dec(28, 5); }
    CDecimalField AbsoluteWay() { return Dec(34, 3); }
};

constexpr int kZemCurvePoints = 150;

// "C": 150 points of force (d3) and way (d3), 8 bytes each.
class ForceWay_Pack : public ZemTelegram<'C', 1200> {
public:
    static constexpr int kPointSize = 8;
    ForceWay_Pack();
    // i from 0 to 149.
    CDecimalField Force(int i) { return Dec(kPointSize * i, 3); }
    CDecimalField Way(int i) { return Dec(kPointSize * i + 4, 3); }
};

// "B": 150 force values (d3), 4 bytes each.
class Force_Pack : public ZemTelegram<'B', 600> {
public:
    static constexpr int kPointSize = 4;
    Force_Pack();
    CDecimalField Force(int i) { return Dec(kPointSize * i, 3); }
};

// "V": firmware version, three digits.
class Version_Pack : public ZemTelegram<'V', 4> {
public:
    Version_Pack();
    CDecimalField Version() { return Dec(0, 3); }
};

// "(" (41 bytes, a CALIBRATIONS row) or ")" (24 bytes, the live readout): a
// comma-separated line that begins with "X". The first five fields lie at
// the same places in both records.
class GetCalibration_Pack : public ZEM_Package {
public:
    static constexpr int32_t kRowCommand = '(';
    static constexpr int32_t kReadoutCommand = ')';

    explicit GetCalibration_Pack(int32_t command);
    void Clear() override;
    int32_t GetCommand() const override { return command_; }
    int32_t GetLength() const override { return command_ == kRowCommand ? 41 : 24; }
    uint8_t* GetData() override { return command_ == kRowCommand ? row_.data() : readout_.data(); }

    CDecimalField LightBarrier() { return Dec(2, 3); }
    CDecimalField WayActual() { return Dec(6, 3); }
    CDecimalField WayTarget() { return Dec(10, 3); }
    CDecimalField WayDeflection() { return Dec(14, 5); }      // tenths
    CDecimalField UnitWayDeflection() { return Dec(20, 3); }  // tenths
    // "(" only (a ")" telegram reads them from its "(" record, which stays "0").
    CDecimalField Temperature() {
        return CDecimalField(row_.data() + 26, 3, DecimalCut::KeepFirst);
    }  // tenths
    CDecimalField ForceValue() { return CDecimalField(row_.data() + 32, 3, DecimalCut::KeepFirst); }
    CDecimalField UnitForce() { return CDecimalField(row_.data() + 36, 5, DecimalCut::KeepFirst); }

private:
    CDecimalField Dec(int offset, int width) {
        return CDecimalField(GetData() + offset, width, DecimalCut::KeepFirst);
    }

    int32_t command_;
    std::array<uint8_t, 41> row_{};
    std::array<uint8_t, 24> readout_{};
};

// The telegram of a command character as the ZEM exchange creates it:
// "!", "%", "-", "?", "I" calibration; "7", "8", "O" serial; "H", "W", "X"
// reset; "A" to "K", "Q", "V" their own; "}" the calibration line, ")" when
// the selector is 1 to 4, else "(". Null for "$" and every other character.
std::unique_ptr<ZEM_Package> CreateZemTelegram(int32_t command, int calibrationSelector);

// The accumulator gauge of a ZEM device.
class CAccuLevel {
public:
    void Update(int32_t raw);
    int32_t Raw() const { return raw_; }
    double Percent() const { return percent_; }
    bool Peak() const { return peak_; }
    int32_t PeakValue() const { return peakValue_; }

private:
    int32_t raw_ = 0;
    double percent_ = 0.0;
    bool peak_ = false;
    int32_t peakValue_ = 0;
};

// What the gauge is fed from an "A" or "J" accumulator field: minus 400 for
// a ZEM7103 (DeviceType 8), minus 375 otherwise.
int32_t AccuLevelInput(int32_t field, int32_t deviceType);

struct ZemModeError {
    int16_t DeviceMode = 0;
    int32_t ErrorCode = 0;
};
// The last field of "A" and "J": DeviceMode x 100 + error code.
ZemModeError SplitModeError(int32_t field);

// The commands the station gives a ZEM device (CHardware::SendCommand): the
// character of the telegram written, or of the telegram asked for.
enum ZemCommand : int32_t {
    kZemCalibrateTest = '!',    // "I" with selector 3
    kZemCalibrateEnd = '%',     // "I" with selector 5
    kZemCalibrateFree = '-',    // "I" with selector 2
    kZemCalibrateSpring = '?',  // "I" with selector 1
    kZemWriteSerial = '7',      // "O" written
    kZemAskSerial = '8',        // "O" asked for
    kZemWriteRelay = 'G',
    kZemTeachIn = 'H',           // "H", DEVICES "Status" 1
    kZemAskCalibration = 'K',    // "K" asked for
    kZemWriteCalibration = 'L',  // "K" written
    kZemUnlockCalibration = 'Q',
    kZemRelease = 'U',  // DEVICES "Status" 0
    kZemAskVersion = 'V',
    kZemFirmwareUpdate = 'W',  // "H", DEVICES "Status" 3
    kZemSwitchOff = 'X',       // "H", DEVICES "Status" 2
    kZemAskRelay = 'Y',        // "G" asked for
    kZemAskStatus = 'Z',       // "A" asked for
};

// The replies of a ZEM device: the command character of the telegram received.
enum ZemReply : int32_t {
    kZemCalibrationRow = GetCalibration_Pack::kRowCommand,
    kZemCalibrationReadout = GetCalibration_Pack::kReadoutCommand,
    kZemStatus = Status_Pack::kCommand,
    kZemCurve = ForceWay_Pack::kCommand,
    kZemResult = Result_Pack::kCommand,
    kZemFullStatus = FullStatus_Pack::kCommand,
    kZemSystemCalibration = SystemCalibration_Pack::kCommand,
    kZemSerial = Serial_Pack::kCommand,
    kZemCalibrationUnlocked = CalibrationUnlock_Pack::kCommand,
    kZemVersion = Version_Pack::kCommand,
};

// The device's modes, from the last field of "A" and "J".
enum ZemDeviceMode : int16_t {
    kZemModeTeachIn = 0,
    kZemModeMeasuring = 1,
    kZemModeIdle = 2,
};

}  // namespace zem
