// The SESSIONS and CURVES columns under which a device stores its values
// (device-1 names such as "ForceValues", device-2 names such as
// "TORVAValues"), its force unit factor and the fixed-point formats of its
// values in the program's unit system.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zem {

class CCurveFieldSet {
public:
    static constexpr int kFormatCount = 13;
    static constexpr int kFormatSize = 10;
    // The formats, by the decimals they use: force with unit (D0), D2, D1,
    // D0, D2, D1, way with unit (D3), D5, D4, D3, D3 - 1, D5, D4.
    enum Format : int { kForceWithUnit = 0, kWayWithUnit = 6 };

    CCurveFieldSet() { Clear(); }

    // Every name empty, unit factor and decimals 0, formats rebuilt.
    void Clear();
    // The names, unit factor and decimals of a device kind; forceFactor is
    // the LSA kinds' "ForceFactor". A kind without names (0, or outside the
    // table) leaves the set cleared. Then the formats.
    void Setup(int32_t deviceType, double forceFactor);
    // Display decimals and formats from the decimals and the program's unit
    // system: imperial forces lose a decimal, ways gain one.
    void BuildValueFormats();

    const char* GetFormat(int i) const { return i >= 0 && i < kFormatCount ? formats_[i].data() : ""; }
    // The caption of the special mode ("Slow Motion", "Parameter Mode"); empty for other kinds.
    std::string SpecialModeCaption() const;
    int32_t SpecialModeTextId() const { return specialModeText_; }

    double UnitFactor = 0.0;
    std::array<int32_t, 6> Decimals{};
    std::array<int32_t, 6> DisplayDecimals{};

    // Names; "" until set.
    const char* StartValue;
    const char* Unit;
    const char* SpecificationLimit;
    const char* MaxForce;
    const char* CurveFlag;
    const char* CmkLimit;
    const char* AverageMaximum;
    const char* Cmk;
    const char* Cm;
    const char* Maximum;
    const char* Minimum;
    const char* NumCurveValues;
    const char* CurveValues;
    const char* SampleRate;
    const char* Peak;
    const char* StandardTolerance;
    const char* Gain;
    const char* Temperature;
    const char* Version;
    const char* UpperLimit;
    const char* LowerLimit;
    const char* DigiPeakForce;
    const char* DigiPeakWay;
    const char* HardwareReference;

private:
    void ClearNames();
    int32_t specialModeText_ = 0;
    std::array<std::array<char, kFormatSize>, kFormatCount> formats_{};
};

}  // namespace zem
