// A device as the evaluation sees it, a caption table with the English
// words, and the two-pass statistics the evaluation is checked against.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/model/session_fixture.h"
#include "zem/base/display_unit_settings.h"
#include "zem/model/caption_table.h"
#include "zem/stats/calculations.h"

namespace zem::test {

// The public fields feed the overrides directly, so a test can flip a flag between two evaluations
// of one object. partner, names and deviceRow are borrowed pointers: what they point at must
// outlive the device.
class FakeDevice : public IEvaluatedDevice {
public:
    // A ZEM analyser in slot 1 (height and temperature series).
    static FakeDevice SlotOne(int kind = 1) {
        FakeDevice d;
        d.kind = kind;
        d.height = d.temperature = true;
        d.names = &DeviceOneFieldNames();
        // Scales stored forces: with UnitForce 1 a stored 2000000 is evaluated as 2.0.
        d.unitFactor = 1e-6;
        return d;
    }
    // A monitor in slot 2 (force only).
    static FakeDevice SlotTwo(int kind = 2) {
        FakeDevice d;
        d.kind = kind;
        // These are the kinds for which EnglishCaptions::ForceUnitCaption answers "%"; the two
        // lists have to change together.
        d.areaUnit = kind == 3 || kind == 11 || kind == 12;
        d.names = &DeviceTwoFieldNames();
        d.unitFactor = 1.0;
        return d;
    }

    int GetDeviceKind() const override { return kind; }
    bool IsAreaUnitKind() const override { return areaUnit; }
    bool HasFeature(int feature) const override {
        // A feature number other than these two reads as absent.
        return feature == kFeatureHeightSeries        ? height
               : feature == kFeatureTemperatureSeries ? temperature
                                                      : false;
    }
    const IEvaluatedDevice* GetPartner() const override { return partner; }
    const EvaluatedFieldNames& GetFieldNames() const override { return *names; }
    double GetUnitFactor() const override { return unitFactor; }
    int GetForceDecimals() const override { return forceDecimals; }
    int GetWayDecimals() const override { return wayDecimals; }
    CDataObject* GetDeviceRow() const override { return deviceRow; }
    bool GetTempCompensation() const override { return tempCompensation; }

    int kind = 1;
    bool areaUnit = false;
    bool height = false;
    bool temperature = false;
    const IEvaluatedDevice* partner = nullptr;
    // GetFieldNames dereferences this, so it must not be set to null.
    const EvaluatedFieldNames* names = &DeviceOneFieldNames();
    double unitFactor = 1e-6;
    int forceDecimals = 2;
    int wayDecimals = 3;
    CDataObject* deviceRow = nullptr;
    bool tempCompensation = false;
};

// The English caption words, installed for the scope.
class EnglishCaptions : public ICaptionTable {
public:
    // The table registers its own address, so the object must stay where it is while installed.
    // The destructor clears the registration instead of restoring an earlier table, so two scopes
    // must not overlap.
    EnglishCaptions() { SetCaptionTable(this); }
    ~EnglishCaptions() override { SetCaptionTable(nullptr); }
    std::string Caption(int textId) const override {
        static const std::map<int, std::string> texts = {
            {1758, "Force"},  {1753, "Way"},  {1757, "Temp."}, {1799, "Peak"},  {10040, "Average"},
            {10125, "STDEV"}, {10041, "Cm"},  {10042, "Cmk"},  {10145, "CP"},   {10146, "CPK"},
            {10098, "Fr"},    {10043, "Frx"}, {10102, "mm"},   {10101, "Inch"},
        };
        const auto it = texts.find(textId);
        // An unlisted id gives an empty string, not a failure.
        return it == texts.end() ? std::string() : it->second;
    }
    std::string ForceUnitCaption(int deviceType) const override {
        return deviceType == 3 || deviceType == 11 || deviceType == 12 ? "%" : "kN";
    }
};

// Resets the program's display units around a test.
class ScopedDisplayUnits {
public:
    // Resetting at both ends keeps out settings left by an earlier test and drops those this test
    // changes.
    ScopedDisplayUnits() { GetDisplayUnitSettings() = DisplayUnitSettings(); }
    ~ScopedDisplayUnits() { GetDisplayUnitSettings() = DisplayUnitSettings(); }
};

// Textbook statistics in long double, two passes over the values.
struct TwoPass {
    long double mean = 0, s = 0, cm = 0, cmk = 0;
};
// With values 1, 2, 3 and limits 4 and 0, the mean is 2, the squares sum to 2, s is 1, and cm and
// cmk are both 0.667.
inline TwoPass TwoPassStats(const std::vector<double>& v, long double upper, long double lower) {
    TwoPass r;
    const size_t n = v.size();
    if (n == 0) return r;
    for (double x : v) r.mean += x;
    r.mean /= n;
    // A single value has a mean but no deviation, and n - 1 would be a zero divisor below.
    if (n < 2) return r;
    long double squares = 0;
    for (double x : v) squares += (x - r.mean) * (x - r.mean);
    r.s = std::sqrt(squares / (n - 1));
    // Equal values leave cm and cmk at 0 instead of dividing by zero.
    if (r.s == 0) return r;
    r.cm = (upper - lower) / (6 * r.s);
    r.cmk = std::min(upper - r.mean, r.mean - lower) / (3 * r.s);
    // A mean outside the limits makes the smaller distance negative; it counts as 0.
    if (r.cmk < 0) r.cmk = 0;
    return r;
}

// Stored units of 1 (UnitTemp 10: tenths of a degree) and force tolerances of 5 %.
inline void SetPlainUnits(SessionFixture& db) {
    db.SetSession("UnitForce", 1);
    db.SetSession("UnitTORVA", 1);
    db.SetSession("UnitWay", 1);
    db.SetSession("UnitTemp", 10);
    db.SetProject("SpecificationLimitForce", 5);
    db.SetProject("SpecificationLimitForceTORVA", 5);
}

// Counted device-1 curves with these sample blobs.
inline void AddSampleCurves(SessionFixture& db, const std::vector<std::vector<uint8_t>>& blobs) {
    db.AddCurves(static_cast<int>(blobs.size()), [&](int k, CDataRecord* r) {
        // k counts from 1, the blobs from 0.
        const std::vector<uint8_t>& b = blobs[k - 1];
        r->SetBlob("ForceValues", b.data(), static_cast<uint32_t>(b.size()), false);
        r->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
    });
}

inline std::vector<double> Values(const CStatisticSeries* s) {
    std::vector<double> v;
    // Samples are numbered from 1, so the count itself is a valid index.
    for (int i = 1; i <= CStatisticSeries::GetCount(s); ++i) v.push_back(s->GetSample(i).value);
    return v;
}

inline double Field(CDataObject* row, const char* name) {
    vexo::Variant value = row->GetRecord()->GetValue(name);
    // The conversion must come before dblVal is read. A failed one is recorded but does not stop
    // the caller.
    EXPECT_GE(value.ChangeType(vexo::VT_R8), 0) << name;
    return value.dblVal;
}

}  // namespace zem::test
