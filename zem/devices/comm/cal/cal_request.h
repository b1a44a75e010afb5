// One CAL request or response of a ZEM7200, the parameter numbers, package
// kinds and device modes its lines carry, and the writer of the request
// line that the link sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zem {

enum CalValueType : int32_t {
    kCalNoValue = 0,
    kCalReal = 1,       // double
    kCalInteger = 2,    // int32
    kCalHex = 3,        // "0x" + hex digits (sent: the hexadecimal text of a byte string)
    kCalHexH = 4,       // "0h" + hex digits
    kCalText = 5,       // text in double quotes (requests: also raw bytes before they go out as hex)
    kCalRadix64 = 6,    // "0b" + radix-64 digits
    kCalPrintable = 7,  // "0n" + printable characters
};

// The parameter numbers of the CAL lines: what a request asks for or sets,
// and what a response line reports.
enum CalParameter : int32_t {
    kCalHostLink = 1,  // set 0: the station lets the device go
    kCalWord8 = 8,
    kCalBypass = 11,  // 1: the device behind is reached through this line, 0: no longer
    kCalBypassBaudRate = 12,
    kCalBypassByteSize = 13,
    kCalBypassStopBits = 14,
    kCalBypassParity = 15,
    kCalBypassSend = 16,     // bytes for the device behind (hex)
    kCalBypassReceive = 17,  // bytes from the device behind (hex)
    kCalRelayOnTime = 21,
    kCalRelayOffTime = 22,
    kCalRelayState = 23,
    kCalRelayCycles = 24,
    kCalRelayCyclesLeft = 25,
    kCalRelaySettingsChanged = 26,
    kCalWord30 = 30,
    kCalStableAD = 39,  // index 0 force sensor, 1 height
    kCalLiveAD = 40,
    kCalPeakAD = 41,
    kCalClearResults = 42,
    kCalTestRefHeight = 43,
    kCalTestRefForce = 44,
    kCalTestForce = 45,
    kCalTestForceAD = 46,
    kCalTestHeightAD = 47,
    kCalPeakWay = 48,
    kCalResultRefForce = 49,
    kCalResultRefHeight = 50,
    kCalLiveForceAD = 51,
    kCalLiveForceHeightAD = 52,
    kCalLogbookCount = 70,
    kCalLogbookEntry = 71,
    kCalLogbookHideEntry = 72,
    kCalLogbookClear = 73,
    kCalLogbookEvent = 74,
    kCalFirmwareBackup = 80,
    kCalFirmwareSize = 81,
    kCalFirmwareData = 82,  // a block of the firmware image (hex with CRC)
    kCalFirmwareEnd = 83,
    kCalClock = 90,  // index 0 date, 1 time
    kCalMode = 100,
    kCalModeEnd = 101,  // 99 ends the calibration, synchronisation or firmware mode
    kCalPartnerMode = 103,
    kCalPressDefinition = 110,
    kCalSessionCount = 112,
    kCalSessionDefinition = 113,  // without description
    kCalSyncBegin = 114,
    kCalSyncEnd = 115,
    kCalFormatCard = 117,
    kCalSessionCurveList = 121,
    kCalSessionDescription = 122,
    kCalSessionExternalInfo = 123,
    kCalTransferCount = 124,
    kCalTransferCurve = 125,
    kCalSessionSummary = 126,
    kCalTransferEnd = 127,
    kCalDeleteMeasurement = 128,
    kCalSessionSummaryLong = 129,
    kCalBackup = 130,
    kCalRestoreBackup = 131,
    kCalSessionBlocks = 133,
    kCalSessionBlocksFull = 134,
    kCalSessionDefinitionText = 135,  // with description
    kCalSessionDefinitionFull = 136,  // with description and Sh_Mode
    kCalExternalCfm = 140,
    kCalWord141 = 141,
    kCalChannelName = 142,
    kCalForceFactor = 143,  // x 1000
    kCalForceFactorStore = 144,
    kCalWayOffset = 148,
    kCalWayRange = 149,
    kCalWord153 = 153,
    kCalLiveCurve = 155,
    kCalGain = 157,
    kCalSamplePeriod = 158,
    kCalPeakValues = 159,
    kCalTemperature = 160,
    kCalBatteryAD = 162,
    kCalReadyLevel = 164,
    kCalCorrection = 165,  // index 0 adjust, 1 active
    kCalHeightAD = 166,    // index 0 free, 1 target
    kCalMotorStep = 181,
    kCalMotorPosition = 182,
    kCalMotorMaximum = 183,
    kCalPositionForce = 190,
    kCalPositionRawHeight = 191,
    kCalPositionPosition = 192,
    kCalPositionValid = 193,
    kCalPositionClear = 194,
    kCalPositionStore = 195,
    kCalPositionReset = 197,
    kCalHeightForce = 198,
    kCalHeightRaw = 199,
    kCalHeightHeight = 201,
    kCalHeightValid = 202,
    kCalHeightStore = 203,
    kCalHeightReset = 204,
    kCalForceRawA = 205,
    kCalForceRawB = 206,
    kCalForceMantissa = 207,
    kCalForceExponent = 208,
    kCalForceValid = 209,
    kCalForceAddPoint = 211,
    kCalForceStore = 212,
    kCalForceClear = 213,
    kCalSpringRate = 214,  // x 1000, kN/mm
    kCalHeightZeroOffset = 215,
    kCalPosition8000N = 216,
    kCalCalibrationTemperature = 217,
    kCalReferenceRawHeight = 218,
    kCalHeightCalibrationStore = 219,
    kCalForceDeletePoint = 220,
    kCalTemperatureScaleA = 230,
    kCalTemperatureScaleB = 231,
    kCalTemperatureOffset = 232,
    kCalTemperatureStore = 233,
    kCalVoltageScaleA = 234,
    kCalVoltageScaleB = 235,
    kCalVoltageOffset = 236,
    kCalVoltageStore = 237,
    kCalCycles = 238,  // index 0 left until service, 1 total
    kCalCyclesStore = 239,
    kCalModelNumber = 240,
    kCalSerialNumber = 241,
    kCalIdentityStore = 242,
    kCalFirmwareVersion = 243,
    kCalCalibrationStep = 244,
    kCalPackageEnd = 245,  // index: the package kind; value: its line count
    kCalPackageStart = 246,
    kCalInfoField = 247,
    kCalServiceMode = 253,
    kCalPowerState = 254,
    kCalFullReset = 255,
};

// The kinds of data package, the index of a closing kCalPackageEnd.
enum CalPackageKind : int32_t {
    kCalPackageRunState = 1,  // also the calibration rows while calibrating
    kCalPackageStatus = 2,
    kCalPackageResult = 3,
    kCalPackageCurve = 4,
    kCalPackageTeachResult = 5,
    kCalPackageTeachCurve = 6,
    kCalPackageForcePositions = 7,
    kCalPackageLiveForce = 8,
    kCalPackageTestValues = 9,
    kCalPackageForcePoints = 10,
    kCalPackageHeightTable = 11,
    kCalPackageMotorHeight = 12,
    kCalPackageMotorForce = 13,
    kCalPackageLogbook = 14,
    kCalPackagePositionTable = 15,
    kCalPackageSyncSessions = 17,
    kCalPackageTransferDone = 18,
    kCalPackageDeviceState = 20,
    kCalPackageSyncProjects = 30,
    kCalPackageMode = 100,
};

// The device's modes, the value of kCalMode.
enum CalDeviceMode : int16_t {
    kCalDeviceNotReady = 0,
    kCalDevicePositioning = 1,
    kCalDeviceReady = 2,
    kCalDeviceRunning = 3,
    kCalDeviceSlowMotion = 4,
    kCalDeviceCalibration = 5,
    kCalDeviceDataSync = 6,
    kCalDeviceFirmwareUpdate = 7,
    kCalDeviceSelfTest = 10,
    kCalDeviceError = 255,
};

// The calibration steps of kCalCalibrationStep (its index).
enum CalCalibrationStep : int32_t {
    kCalStepNone = 0,
    kCalStepMeasure = 8,
};

// The value of kCalModeEnd that ends the calibration, synchronisation or
// firmware mode.
inline constexpr int32_t kCalLeaveMode = 99;

// One typed value. Texts are bytes as on the line (Length is Text.size()).
struct CCalValue {
    int32_t Type = kCalNoValue;
    double Real = 0.0;    // type 1
    int32_t Integer = 0;  // type 2
    std::string Text;     // types 3 to 7
    std::string Text2;    // second part of a prefixed value after its first LF
    bool CrcMismatch = false;

    // Frees both texts for the types 3 and above, clears the number otherwise.
    void FreeData();
};

struct CCalRequest {
    int32_t Command = 0;
    int32_t Index = 0;
    bool Put = false;  // request: a command ("C") rather than a read ("G"); response: a "P" line
    std::unique_ptr<CCalValue> Value;

    void FreeValue() { Value.reset(); }
};

// The request line with its CR: "S" with a value of type 1, 2, 3 or 5
// ("=%.8f" in the C locale, "=%d", "=0x" + Text, "=\"" Text "\""), else "C"
// for a command request and "G" for a read; the command with at least three
// digits, "I" and the index. A value of any other type adds nothing, not
// even the CR.
std::string FormatCalRequest(const CCalRequest& request);

}  // namespace zem
