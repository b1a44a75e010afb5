/*
 * Fills a device's set of column names, unit factor and value formats from its kind. Setup clears
 * the set, asks the device type table for the slot, copies one of two constant name tables and
 * then picks the special mode text, decimals and unit factor by kind. BuildValueFormats runs last,
 * since it turns the decimals into printf formats for the unit system in force at that moment; a
 * later change of that setting shows only after another call.
 */
#include "zem/devices/control/curve_field_set.h"

#include <cstdio>

#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/caption_table.h"
#include "zem/model/record_fields.h"

namespace zem {

namespace {

constexpr int32_t kSlowMotionText = 10132;
constexpr int32_t kParameterModeText = 10133;

// The two tables below fill this by position and all members have the same type, so an entry out
// of order still compiles and gives a value the wrong column. A new name needs the same place in
// both tables, a reset in ClearNames and a copy in Setup.
struct SlotNames {
    const char* startValue;
    const char* unit;
    const char* specificationLimit;
    const char* maxForce;
    const char* curveFlag;
    const char* cmkLimit;
    const char* averageMaximum;
    const char* cmk;
    const char* cm;
    const char* maximum;
    const char* minimum;
    const char* numCurveValues;
    const char* curveValues;
    const char* sampleRate;
    const char* peak;
    const char* standardTolerance;
    const char* gain;
    const char* temperature;
    const char* version;
    const char* upperLimit;
    const char* lowerLimit;
    const char* digiPeakForce;
    const char* digiPeakWay;
    const char* hardwareReference;
};

// Peak and Maximum share one column here, as they do in the device 2 table.
constexpr SlotNames kDeviceOne{
    session_fields::kForceStartValue,
    session_fields::kUnitForce,
    "SpecificationLimitForce",
    curve_fields::kMaxForce,
    curve_fields::kZEMCurveFlag,
    "CMKLimitForce",
    session_fields::kForceAverageMax,
    session_fields::kCMKForce,
    session_fields::kCMForce,
    session_fields::kForceMaximum,
    session_fields::kForceMinimum,
    session_fields::kNumCurveValues,
    curve_fields::kForceValues,
    session_fields::kSampleRate,
    session_fields::kForceMaximum,
    session_fields::kForceStandardTolerance,
    session_fields::kGain,
    session_fields::kTemperature,
    session_fields::kDeviceVersion,
    session_fields::kDevice1OSG,
    session_fields::kDevice1USG,
    session_fields::kMaxDigiPeakForce,
    session_fields::kMaxDigiPeakWay,
    session_fields::kHardwareDevice1,
};

constexpr SlotNames kDeviceTwo{
    session_fields::kForceTORVAStartValue,
    session_fields::kUnitTORVA,
    "SpecificationLimitForceTORVA",
    curve_fields::kMaxTORVAForce,
    curve_fields::kTORVACurveFlag,
    "CMKLimitForceTORVA",
    session_fields::kForceTORVAAverageMax,
    session_fields::kCMKForceTORVA,
    session_fields::kCMTORVAForce,
    session_fields::kTORVAMaximum,
    session_fields::kTORVAMinimum,
    session_fields::kNumCurveValuesTORVA,
    curve_fields::kTORVAValues,
    session_fields::kSampleRateTORVA,
    session_fields::kTORVAMaximum,
    session_fields::kForceTORVAStandardTolerance,
    session_fields::kGainTORVA,
    session_fields::kTemperatureTORVA,
    session_fields::kDeviceVersionDevice2,
    session_fields::kDevice2OSG,
    session_fields::kDevice2USG,
    session_fields::kMaxDigiPeakForceDevice2,
    session_fields::kMaxDigiPeakWay,
    session_fields::kHardwareDevice2,
};

}  // namespace

// The name members have no initializers, so the constructor relies on this, through Clear, to make
// them valid C strings. An unset name is an empty string, not null.
void CCurveFieldSet::ClearNames() {
    StartValue = Unit = SpecificationLimit = MaxForce = CurveFlag = CmkLimit = AverageMaximum = Cmk = Cm =
        Maximum = Minimum = NumCurveValues = CurveValues = SampleRate = Peak = StandardTolerance = Gain =
            Temperature = Version = UpperLimit = LowerLimit = DigiPeakForce = DigiPeakWay =
                HardwareReference = "";
    specialModeText_ = 0;
}

void CCurveFieldSet::Clear() {
    ClearNames();
    UnitFactor = 0.0;
    Decimals.fill(0);
    // Also resets DisplayDecimals, which is derived from Decimals.
    BuildValueFormats();
}

void CCurveFieldSet::Setup(int32_t deviceType, double forceFactor) {
    Clear();
    const int slot = DeviceTypeTable().FieldSetSlot(deviceType);
    if (slot == 0) return;
    // Slot 0 has already returned with the set cleared; a slot other than 1 takes the device 2
    // names.
    const SlotNames& n = slot == 1 ? kDeviceOne : kDeviceTwo;
    StartValue = n.startValue;
    Unit = n.unit;
    SpecificationLimit = n.specificationLimit;
    MaxForce = n.maxForce;
    CurveFlag = n.curveFlag;
    CmkLimit = n.cmkLimit;
    AverageMaximum = n.averageMaximum;
    Cmk = n.cmk;
    Cm = n.cm;
    Maximum = n.maximum;
    Minimum = n.minimum;
    NumCurveValues = n.numCurveValues;
    CurveValues = n.curveValues;
    SampleRate = n.sampleRate;
    Peak = n.peak;
    StandardTolerance = n.standardTolerance;
    Gain = n.gain;
    Temperature = n.temperature;
    Version = n.version;
    UpperLimit = n.upperLimit;
    LowerLimit = n.lowerLimit;
    DigiPeakForce = n.digiPeakForce;
    DigiPeakWay = n.digiPeakWay;
    HardwareReference = n.hardwareReference;

    // The special mode follows the kind, not the slot; other kinds keep the 0 that ClearNames set.
    switch (deviceType) {
        case kDeviceZem7101:
        case kDeviceZem7102:
        case kDeviceZem7103:
        case kDeviceZem710x:
        case kDeviceZem7200:
            specialModeText_ = kSlowMotionText;
            break;
        case kDeviceTorva:
        case kDeviceRz58:
            specialModeText_ = kParameterModeText;
            break;
        default:
            break;
    }

    Decimals = {2, 3, 2, 3, 4, 2};
    if (slot == 1) {
        UnitFactor = 1e-6;
        if (deviceType == kDeviceZem7200) {
            Decimals[0] = 3;
            Decimals[1] = 4;
        }
    } else {
        UnitFactor = 1.0;
        if (deviceType == kDeviceExternalCfm) {
            Decimals[0] = 3;
            Decimals[1] = 4;
            Decimals[2] = 2;
        }
        // The force factor counts only here: 1.5 gives a unit factor of 1.5e-6. Slot 1 kinds and
        // the other slot 2 kinds ignore it.
        if (IsLoadSignalAdapter(deviceType)) UnitFactor = 1e-6 * forceFactor;
    }
    BuildValueFormats();
}

std::string CCurveFieldSet::SpecialModeCaption() const {
    return specialModeText_ ? CaptionText(specialModeText_) : std::string();
}

void CCurveFieldSet::BuildValueFormats() {
    const std::array<int32_t, 6>& d = Decimals;
    // Entries 1 and 2 change places on the way to DisplayDecimals. The default {2, 3, 2, 3, 4, 2}
    // becomes {2, 2, 3, 3, 4, 2} in metric and {1, 2, 2, 4, 5, 2} in imperial units.
    if (GetDisplayUnitSettings().metric)
        DisplayDecimals = {d[0], d[2], d[1], d[3], d[4], d[5]};
    else
        DisplayDecimals = {d[0] - 1, d[2], d[1] - 1, d[3] + 1, d[4] + 1, d[5]};
    const std::array<int32_t, 6>& v = DisplayDecimals;
    const int32_t used[kFormatCount] = {v[0], v[1], v[2], v[0],     v[1], v[2], v[3],
                                        v[5], v[4], v[3], v[3] - 1, v[5], v[4]};
    for (int i = 0; i < kFormatCount; ++i) {
        // A precision below 0 is no format; a cleared set prints whole numbers.
        const int decimals = used[i] < 0 ? 0 : used[i];
        const bool unit = i == kForceWithUnit || i == kWayWithUnit;
        // With 2 decimals, index 0 becomes "%5.2f %s", so the caller must pass a string after the
        // number for the two unit formats; the others take the number alone. That text is 8
        // characters plus the terminator and fits the 10 of kFormatSize.
        std::snprintf(formats_[i].data(), kFormatSize, unit ? "%%5.%df %%s" : "%%5.%df", decimals);
    }
}

}  // namespace zem
