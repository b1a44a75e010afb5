// What a ZEM7200 reports over its CAL line: the device-information image
// with the calibration tables, clock words, status and measurement words,
// the ready level and the sessions kept on the device; and the conversions
// of raw sensor readings into heights, forces and motor positions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

class CDataObject;
class DBChildren;

struct CalHeightPoint {
    uint16_t Force = 0;  // N
    uint16_t Raw = 0;
    int16_t Height = 0;  // micrometres
    uint16_t Valid = 0;
};

// The point's force reading is Mantissa x 2^-Exponent.
struct CalForcePoint {
    uint16_t RawA = 0;
    uint16_t RawB = 0;
    uint16_t Mantissa = 0;
    uint16_t Exponent = 0;
    uint16_t Valid = 0;
};

struct CalPositionPoint {
    uint16_t Force = 0;  // N
    uint16_t Position = 0;
    uint16_t RawHeight = 0;
    uint16_t Valid = 0;
};

// One point of a calibration test run, kept on the PC side (the device does
// not store it); its force reading is ForceAD x 2^-Gain.
struct CalTestPoint {
    uint16_t HeightAD = 0;
    uint16_t ForceAD = 0;
    uint16_t Gain = 0;
    uint16_t Valid = 0;
};

// The 772-byte device-information image, little-endian, as command 247
// carries it in hex. Fields are read and written at their offsets.
class CalDeviceInfo {
public:
    static constexpr size_t kSize = 772;
    static constexpr int kHeightPoints = 10;
    static constexpr int kForcePoints = 20;
    static constexpr int kPositionPoints = 10;
    static constexpr size_t kSerialNumberBytes = 9;  // of the 10-byte field, the last stays 0

    struct Range {
        size_t Offset = 0;
        size_t Size = 0;
    };
    // Information field n (1 to 10) of command 247; {0, 0} for any other n.
    static Range FieldRange(int n);

    // Temperature and voltage scales (commands 230-236). The offsets are
    // stored as 16 bits and are signed wherever they enter a formula.
    int32_t TemperatureScaleA() const { return I32(0); }
    void SetTemperatureScaleA(int32_t v) { PutI32(0, v); }
    uint16_t TemperatureScaleB() const { return U16(4); }
    void SetTemperatureScaleB(uint16_t v) { PutU16(4, v); }
    int16_t TemperatureOffset() const { return static_cast<int16_t>(U16(6)); }
    void SetTemperatureOffset(int16_t v) { PutU16(6, static_cast<uint16_t>(v)); }
    uint16_t VoltageScaleA() const { return U16(8); }
    void SetVoltageScaleA(uint16_t v) { PutU16(8, v); }
    uint16_t VoltageScaleB() const { return U16(10); }
    void SetVoltageScaleB(uint16_t v) { PutU16(10, v); }
    int16_t VoltageOffset() const { return static_cast<int16_t>(U16(12)); }
    void SetVoltageOffset(int16_t v) { PutU16(12, static_cast<uint16_t>(v)); }

    uint16_t ModelNumber() const { return U16(14); }
    void SetModelNumber(uint16_t v) { PutU16(14, v); }
    // The bytes up to the first zero, at most 9 (Windows-1252 as the device sent them).
    std::string SerialNumber() const;
    // Keeps the first 9 bytes of the text and zero-fills the rest of the field.
    void SetSerialNumber(std::string_view text);

    uint16_t Position8000N() const { return U16(28); }
    void SetPosition8000N(uint16_t v) { PutU16(28, v); }
    int32_t CalibrationTemperature() const { return I32(32); }
    void SetCalibrationTemperature(int32_t v) { PutI32(32, v); }
    int16_t HeightZeroOffset() const { return static_cast<int16_t>(U16(36)); }  // micrometres
    void SetHeightZeroOffset(int16_t v) { PutU16(36, static_cast<uint16_t>(v)); }
    uint16_t ReferenceRawHeight() const { return U16(38); }
    void SetReferenceRawHeight(uint16_t v) { PutU16(38, v); }
    uint16_t ServiceMode() const { return U16(40); }
    void SetServiceMode(uint16_t v) { PutU16(40, v); }

    // Points by index; an index outside the table reads a cleared point and writes nothing.
    CalHeightPoint HeightPoint(int i) const;
    void SetHeightPoint(int i, const CalHeightPoint& p);
    CalForcePoint ForcePoint(int i) const;
    void SetForcePoint(int i, const CalForcePoint& p);
    CalPositionPoint PositionPoint(int i) const;
    void SetPositionPoint(int i, const CalPositionPoint& p);

    int32_t TotalCycles() const { return I32(324); }  // command 238 index 1
    void SetTotalCycles(int32_t v) { PutI32(324, v); }
    int32_t CyclesLeft() const { return I32(328); }  // command 238 index 0
    void SetCyclesLeft(int32_t v) { PutI32(328, v); }

    std::span<const uint8_t, kSize> Bytes() const { return bytes_; }
    std::span<uint8_t, kSize> Bytes() { return bytes_; }

private:
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
    void PutU16(size_t at, uint16_t v) {
        bytes_[at] = static_cast<uint8_t>(v);
        bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    int32_t I32(size_t at) const {
        return static_cast<int32_t>(uint32_t{bytes_[at]} | uint32_t{bytes_[at + 1]} << 8 |
                                    uint32_t{bytes_[at + 2]} << 16 | uint32_t{bytes_[at + 3]} << 24);
    }
    void PutI32(size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes_[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    }

    std::array<uint8_t, kSize> bytes_{};
};

// Command 164: Raw in hundredths of a percent; above 100 % the device is ready.
struct CalReadyLevel {
    int32_t Reserved1 = 0;
    int32_t Raw = 0;
    double Level = 0.0;
    uint8_t Ready = 0;
    int32_t Reserved2 = 0;

    void Set(int32_t raw);
    void Clear() { *this = CalReadyLevel{}; }
};

struct CalCurveEntry {
    char Text[20] = {};
    int32_t Value = 0;
    uint8_t Flag = 0;
};

// One session kept on the device. The fields up to Description form its
// press definition; commands 133 and 134 carry it as 44 or 96 bytes:
// PressID 0-21, the limits at 22, 24, 26 (u16) and 28 (s16), OptimumHeight
// (float) 32, InUse 36, Sh_Mode 37, Number (int32) 40, Description 44-95.
class CCalSession {
public:
    static constexpr size_t kShortDefinition = 44;  // without Description
    static constexpr size_t kFullDefinition = 96;
    static constexpr size_t kSessionDataSize = 2732;  // 32-byte curve header, 1,350 u16 values

    char PressID[22] = {};  // zero-terminated, at most 21 bytes
    uint16_t SpecificationLimitForce = 0;
    uint16_t SpecificationLimitForceTORVA = 0;
    uint16_t SpecificationLimitWay = 0;
    int16_t SpecificationLimitWayOffset = 0;
    float OptimumHeight = 0.0f;
    uint8_t InUse = 0;
    uint8_t Sh_Mode = 0;
    int32_t Number = 0;
    char Description[52] = {};  // zero-terminated, at most 51 bytes

    // Set by the synchronisation before a transfer; not owned.
    CDataObject* PcProject = nullptr;
    CDataObject* PcSession = nullptr;
    DBChildren* PcCurves = nullptr;

    std::vector<CalCurveEntry> Curves;  // command 121
    uint8_t Transferred = 0;
    std::array<uint8_t, kSessionDataSize> SessionData{};
    int32_t TransferCount = 0;            // command 124
    std::vector<int32_t> TransferStates;  // per curve: 0 waiting, 1 stored, 2 failed

    std::string PressIDText() const;
    std::string DescriptionText() const;
    // Cut to 21 and 51 bytes.
    void SetPressID(std::string_view text);
    void SetDescription(std::string_view text);

    // Frees the curve list.
    void ClearSession();
    // Transfer count 0, session data zeroed, transfer states freed.
    void ClearSessionData();
    void Clear() {
        ClearSession();
        ClearSessionData();
    }
};

// The one copy of a press definition. Full: PressID, Description, the four
// limits, Sh_Mode, InUse, Number, OptimumHeight. Short (a 44-byte
// definition): the same without Description and Sh_Mode, which are emptied.
// Measurements, session data, transfer states, PcSession and PcCurves stay.
// The PC project goes the other way: a source without one takes the
// target's. A null target changes nothing.
enum class PressDefinitionForm { Full, Short };
void CopyPressDefinition(CCalSession* to, CCalSession& from,
                         PressDefinitionForm form = PressDefinitionForm::Full);
// A definition block of commands 133 (44 bytes) and 134 (96 bytes) into the
// session; false, and nothing copied, for a block of any other size.
bool CopyPressDefinition(CCalSession& to, std::span<const uint8_t> block);

struct CalTime {
    int Hours = 0, Minutes = 0, Seconds = 0;
    int Flag = 0;  // bit 22 of the word, kept as 64
};
struct CalDate {
    int Weekday = 0, Month = 0, Day = 0;
    int Years = 0;  // since 1970
};
struct CalDateTime {
    int Second = 0, Minute = 0, Hour = 0, Day = 0, Month = 0, Year = 0, Weekday = 0;
};

class CCalDeviceData {
public:
    static constexpr int kLogbookEntries = 1000;
    static constexpr size_t kLogbookEntrySize = 48;
    static constexpr int kForcePositionPoints = 11;
    static constexpr int kTestPoints = 100;

    CCalDeviceData() = default;
    CCalDeviceData(const CCalDeviceData&) = delete;
    CCalDeviceData& operator=(const CCalDeviceData&) = delete;
    ~CCalDeviceData() { FreeSessions(); }

    std::string Name;
    CalDeviceInfo Info;
    uint32_t DeviceDate = 0;  // command 90 index 0
    uint32_t DeviceTime = 0;  // command 90 index 1
    uint8_t Flag165 = 0;
    uint8_t ClockShown = 0;
    int32_t Word30 = 0;
    int32_t Word165 = 0;
    int32_t MaxRawHeight = 0;  // heights at and above it are extrapolated
    int32_t Word166 = 0;
    int32_t Word8 = 0;
    int32_t CalibrationStep = 0;
    int32_t MotorPosition = 0;
    int32_t Word183 = 0;
    std::array<int32_t, 3> Word157{};  // index 0: the force gain
    std::array<int32_t, 3> Word153{};
    std::array<int32_t, 3> PeakValues{};  // peak force, peak way, peak force of the external CFM
    std::array<int32_t, 3> Word41{};
    std::array<int32_t, 3> Word40{};
    std::array<int32_t, 3> Word39{};
    int32_t Word162 = 0;  // raw supply voltage
    int32_t Temperature = 0;
    // Index of the last of commands 43, 44, 46, 47, then the values of
    // 43, 47, 44, 46, 45, 50, 49, 51, 52.
    std::array<int32_t, 10> ResultBlock{};
    int32_t LastPackageKind = 0;
    double SpringRate = 0.0;
    int32_t ExternalCfm = 0;
    int32_t Word141 = 0;
    std::array<char, 56> Text142{};
    double Value143 = 0.0;
    int32_t WayOffset = 0;
    int32_t WayRange = 0;
    std::array<std::array<uint8_t, kLogbookEntrySize>, kLogbookEntries> Logbook{};
    int32_t LogbookCount = 0;
    std::vector<std::unique_ptr<CCalSession>> Sessions;
    CCalSession* CurrentSession = nullptr;  // not owned
    std::array<char, 50> SessionDescription{};
    int32_t SessionCount = 0;
    int32_t SessionsFilled = 0;
    std::array<char, 52> SessionDateText{};
    std::array<uint8_t, 28> ExternalCfmBlock{};
    uint8_t ExternalInfoReceived = 0;
    std::array<uint8_t, 280> SessionSummary{};
    uint8_t SummaryReceived = 0;
    int32_t TransferState = 0;  // 1 running, 2 done, -1 failed, -2 refused
    int64_t LastCurveTime = 0;
    uint8_t FilledCurve = 0;
    uint8_t TeachStored = 0;
    CalReadyLevel ReadyLevel;
    std::array<CalPositionPoint, kForcePositionPoints> ForcePositionTable{};
    std::array<CalTestPoint, kTestPoints> TestTable{};
    uint32_t ErrorCode = 0;         // the device's error code (0xD101, 0xE201, ...)
    std::string ErrorText;          // what GetErrorText found last
    int16_t Word101 = 0;            // the mode the device ends (command 101)
    bool FirmwareLongForm = false;  // the firmware version came as four digits

    // The data package a closing 245 announces: its kind, the lines it
    // counts and the lines received since the last one.
    int32_t PackageKind = 0;
    int32_t PackageLineCount = 0;
    int32_t PushedLineCount = 0;
    bool PackageComplete = false;

    // The live curve of the last crimp (command 242), until it is stored.
    int32_t LivePointCount = 0;
    std::unique_ptr<int32_t[]> LiveForce;
    std::unique_ptr<int32_t[]> LiveWay;
    std::unique_ptr<int32_t[]> LiveExternalForce;

    // The language text of the error code, looked up now in the current
    // language (also kept in ErrorText); "" for a code outside the table.
    std::string GetErrorText();
    // The language text id of an error code; 0 for a code outside the table.
    static int ErrorTextId(uint32_t code);

    // n new cleared sessions (none for n below 1) after freeing the old ones.
    void AllocSessions(int n);
    void FreeSessions();

    // Stores information field n (1 to 10) from exactly twice its size in
    // hex digits; false, and nothing stored, otherwise.
    bool SetInfoField(int n, std::string_view hex);

    // Both cycle counters -1; ready level, filled-curve and teach-stored flags cleared.
    void ClearMeasurementState();

    // Temperature scale B x 1000 / scale A; 0 when either is 0.
    int UnitTemperature() const;

    // Clock words. Date: bits 16-23 years since 1970, 13-15 weekday, 8-12
    // month, 0-5 day. Time: bits 16-21 hours, bit 22 a flag, 8-14 minutes,
    // 0-6 seconds. Numbers in BCD.
    static int ToBcd(int n);
    static int FromBcd(int b);
    static CalTime UnpackTime(uint32_t word);
    static CalDate UnpackDate(uint32_t word);
    static uint32_t PackTime(const CalTime& time);
    static uint32_t PackDate(const CalDate& date);
    // The local time (GetLocalTimeNow) as the device's words, flag 0.
    static void GetPcDateTime(uint32_t* date, uint32_t* time);
    static CalDateTime UnpackDateTime(uint32_t date, uint32_t time);
    // The local time `seconds` later as the device's time word, carried into
    // minutes and hours (wrapping at midnight).
    static uint32_t GetPcTimeAhead(int seconds);
    // Once the clock message was shown, false. Otherwise compares the PC's
    // clock with DeviceDate and DeviceTime: within 300 s, false; else asks
    // the user whether to set the device clock (true: OK).
    bool ShowClockDifference();

    // Conversions over the calibration tables; each result is the low 16
    // bits of the interpolated value (callers read some as signed).
    int RawToHeight(int raw, bool* found = nullptr) const;
    int RawToForce(int raw) const;
    int HeightToRaw(int height, bool* inside = nullptr) const;
    int ForceToRaw(int force) const;
    int ForceValueToRaw(int mantissa, int exponent) const;
    int ForceValueToRawStrict(int mantissa, int exponent) const;
    int ForceToMotorPosition(int force) const;
    int MotorPositionToForce(int position) const;
    // PositionTable with the 8,000 N point put in at Position8000N.
    void BuildForcePositionTable();
};

}  // namespace zem
