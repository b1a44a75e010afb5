// Evaluation of sessions read from a real project database: the statistic
// fields of the session row, the series and the incremental update.
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/stats/stats_fixture.h"

namespace zem::test {
namespace {

using vexo::Variant;

// Shared fixture of the tests: SetUp prepares one session in a real database, and the helpers
// append curve rows to it. A test fills the rows, describes the device with a FakeDevice, runs
// CalculateSession and then reads the results either from the calculator's series or, after
// Update, from the fields of the session row. Tests that run several cases build a SessionFixture
// of their own per case, so that curves of one case do not run into the next.
class CalculationsTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so the tests may use the
    // session without checking it for null.
    void SetUp() override {
        ASSERT_NE(db_.Session(), nullptr);
        SetPlainUnits(db_);
    }

    // Curve rows of device 1 with peak forces (stored units), all counting.
    void AddForces(const std::vector<int>& forces) {
        // The callback gets k counted from 1, hence forces[k - 1]. The stored integers are
        // millionths of the evaluated force: 2010000 is read back as 2.01. Device 1 counts a row
        // by bZEMCurve.
        db_.AddCurves(static_cast<int>(forces.size()), [&](int k, CDataRecord* r) {
            r->SetIntValue("MaxForce", forces[k - 1], false);
            r->SetValue("bZEMCurve", Variant::Bool(true), false);
        });
    }
    // Curve rows of device 2 with peak forces, all counting.
    void AddSecondForces(const std::vector<double>& forces) {
        // Device 2 has its own value column and its own counting flag, so one curve row can carry
        // values of both devices. The values are doubles and carry no factor of a million.
        db_.AddCurves(static_cast<int>(forces.size()), [&](int k, CDataRecord* r) {
            r->SetValue("MaxTORVAForce", Variant(forces[k - 1]), false);
            r->SetValue("bTORVACurve", Variant::Bool(true), false);
        });
    }
    // Curve rows of device 1 with crimp heights through MaxWay and AbsoluteWay 1000.
    void AddWays(const std::vector<int>& ways) {
        // An AbsoluteWay of 1000 leaves the way unscaled. With the plain units one way unit is
        // 1e-4, so a MaxWay of 30 on a nominal height of 1.5 gives 1.503. No force is set, as
        // these rows serve the height series.
        db_.AddCurves(static_cast<int>(ways.size()), [&](int k, CDataRecord* r) {
            r->SetIntValue("MaxWay", ways[k - 1], false);
            r->SetIntValue("AbsoluteWay", 1000, false);
            r->SetValue("bZEMCurve", Variant::Bool(true), false);
        });
    }
    // Members are built in this order and destroyed in reverse, so captions and display units are
    // in place before the database is opened and stay until it is closed.
    EnglishCaptions captions_;
    ScopedDisplayUnits units_;
    SessionFixture db_;
};

// Checks that adding one curve through Update gives the same statistics as evaluating all the
// curves at once. The target is the mean of the first five values and then stays fixed, while
// mean, deviation and both indices go on moving with each curve.
TEST_F(CalculationsTest, FiveForcesThenASixthIncrementally) {
    AddForces({2000000, 2010000, 1990000, 2020000, 1980000});
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    calc.Update(true, false, false);
    CDataObject* s = db_.Session();
    EXPECT_DOUBLE_EQ(Field(s, "ForceAverageMax"), 2.0);
    EXPECT_DOUBLE_EQ(Field(s, "ForceStartValue"), 2.0);
    EXPECT_DOUBLE_EQ(Field(s, "ForceMaximum"), 2.02);
    EXPECT_DOUBLE_EQ(Field(s, "ForceMinimum"), 1.98);
    // Squared deviations are 0, 1, 1, 4 and 4 times 1e-4. Their sum 0.001 divided by n - 1 = 4 is
    // 0.00025, and the root is 0.01581. The limits are 5 % around the target, 1.9 and 2.1, so Cm =
    // 0.2 / (6 x 0.01581) = 2.108. Cmk is equal because the mean lies in the middle.
    EXPECT_NEAR(Field(s, "ForceStandardTolerance"), 0.0158113883, 1e-10);
    EXPECT_NEAR(Field(s, "CMForce"), 2.108185, 1e-6);
    EXPECT_NEAR(Field(s, "CMKForce"), 2.108185, 1e-6);
    EXPECT_DOUBLE_EQ(Field(s, "Device1OSG"), 1.05);
    EXPECT_DOUBLE_EQ(Field(s, "Device1USG"), 0.95);
    EXPECT_EQ(calc.GetValueCount(), 5);

    // The sixth moves mean, s and the indices; the target stays that of the first five.
    AddForces({2060000});
    calc.Update(false, false, false);
    EXPECT_DOUBLE_EQ(Field(s, "ForceStartValue"), 2.0);
    // The sum 12.06 over 6 gives 2.01. Squared deviations add up to 0.004, and 0.004 / 5 has the
    // root 0.02828. Cm = 0.2 / (6 x 0.02828) = 1.1785. Cmk takes the nearer limit, 2.1 - 2.01 =
    // 0.09, over 3 x 0.02828, which is 1.0607.
    EXPECT_NEAR(Field(s, "ForceAverageMax"), 2.01, 1e-12);
    EXPECT_NEAR(Field(s, "ForceStandardTolerance"), 0.0282842712, 1e-10);
    EXPECT_NEAR(Field(s, "CMForce"), 1.178511, 1e-6);
    EXPECT_NEAR(Field(s, "CMKForce"), 1.060660, 1e-6);
    EXPECT_DOUBLE_EQ(Field(s, "ForceMaximum"), 2.06);
    EXPECT_EQ(calc.GetEvaluatedCurveCount(), 6);

    // As a full evaluation of the same file in a later run.
    ASSERT_TRUE(s->Save(false, true));
    ASSERT_TRUE(db_.Reopen());
    CCalculations fresh(&device);
    fresh.CalculateSession(db_.Session());
    const CStatisticSeries* a = calc.GetForceSeries();
    const CStatisticSeries* b = fresh.GetForceSeries();
    EXPECT_DOUBLE_EQ(a->mean, b->mean);
    EXPECT_DOUBLE_EQ(a->standardDeviation, b->standardDeviation);
    EXPECT_DOUBLE_EQ(a->cm, b->cm);
    EXPECT_DOUBLE_EQ(a->cmk, b->cmk);
    EXPECT_NEAR(Field(db_.Session(), "CMKForce"), 1.060660, 1e-6);  // stored by the save
}

// Evaluates one session for both partners. Device 2 turns its forces into percent of the first
// curve and borrows the limit factors of device 1; device 1 then evaluates the heights of the same
// rows. Expected figures come from TwoPassStats as an independent calculation and again as literal
// numbers.
TEST_F(CalculationsTest, RelativeForceWithPartnerLimitsAndHeights) {
    // Device 1 with the heights; device 2, an area-unit kind, takes its
    // limits from device 1's factors in the same session row.
    db_.SetProject("AutoForceLimitsByHeightLimit", 1);
    db_.SetProject("OptimumHeight", 1.50);
    db_.SetProject("Sh_Mode", 0);
    db_.SetProject("SpecificationLimitWay", 90);
    db_.SetSession("ForceStartValue", 2.0);
    // The factors are deliberately uneven, 7.5 % up and 5 % down. Cm and Cmk of device 2 then
    // differ, and a swap of the two limits would show.
    db_.SetSession("Device1OSG", 1.075);
    db_.SetSession("Device1USG", 0.95);
    const std::vector<double> forces = {2000, 2010, 1990, 2020, 1980};
    const std::vector<int> ways = {-100, 100, 100, 300, 100};
    db_.AddCurves(5, [&](int k, CDataRecord* r) {
        r->SetValue("MaxTORVAForce", Variant(forces[k - 1]), false);
        r->SetValue("bTORVACurve", Variant::Bool(true), false);
        r->SetValue("bZEMCurve", Variant::Bool(true), false);
        r->SetIntValue("MaxWay", ways[k - 1], false);
        r->SetIntValue("AbsoluteWay", 1000, false);
    });
    FakeDevice one = FakeDevice::SlotOne(1);
    FakeDevice two = FakeDevice::SlotTwo(11);
    // Each device points at the other by raw pointer. Both are declared before the calculators and
    // so outlive them.
    one.partner = &two;
    two.partner = &one;

    CCalculations calc2(&two);
    calc2.CalculateSession(db_.Session());
    calc2.Update(true, false, false);
    const CStatisticSeries* f = calc2.GetForceSeries();
    // The heights belong to device 1, so the calculator of device 2 has no height or temperature
    // series at all. Callers have to expect null from these getters.
    EXPECT_EQ(calc2.GetHeightSeries(), nullptr);
    EXPECT_EQ(calc2.GetTemperatureSeries(), nullptr);
    std::vector<double> relative;
    // The first force is the 100 % reference: 2010 becomes 100 / 2000 x 2010 = 100.5. The limits
    // follow as 100 x 1.075 = 107.5 and 100 x 0.95 = 95.
    for (double x : forces) relative.push_back(static_cast<double>(100.0L / 2000 * x));
    const std::vector<double> got = Values(f);
    ASSERT_EQ(got.size(), relative.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], relative[k], 1e-12) << k;
    EXPECT_DOUBLE_EQ(f->upperLimit, 107.5);
    EXPECT_DOUBLE_EQ(f->lowerLimit, 95.0);
    const TwoPass force = TwoPassStats(relative, 107.5L, 95.0L);
    EXPECT_NEAR(f->standardDeviation, static_cast<double>(force.s), 1e-12);
    EXPECT_NEAR(f->standardDeviation, 0.7905694, 1e-7);
    CDataObject* s = db_.Session();
    EXPECT_NEAR(Field(s, "CMTORVAForce"), static_cast<double>(force.cm), 1e-9);
    EXPECT_NEAR(Field(s, "CMKForceTORVA"), static_cast<double>(force.cmk), 1e-9);
    // Cm is the width 12.5 over 6 x 0.79057 = 2.635. Cmk uses the nearer lower limit, 5 / (3 x
    // 0.79057) = 2.108.
    EXPECT_NEAR(Field(s, "CMTORVAForce"), 2.635231, 1e-6);
    EXPECT_NEAR(Field(s, "CMKForceTORVA"), 2.108185, 1e-6);
    EXPECT_DOUBLE_EQ(Field(s, "Device2OSG"), 1.075);

    CCalculations calc1(&one);
    calc1.CalculateSession(db_.Session());
    calc1.Update(true, false, false);
    const std::vector<double> heights = Values(calc1.GetHeightSeries());
    // A way of -100 is -0.01 on the nominal 1.50, so 1.49, and 300 gives 1.53. The comparison is
    // exact, so the heights must come out as the same doubles as the literals.
    EXPECT_EQ(heights, (std::vector<double>{1.49, 1.51, 1.51, 1.53, 1.51}));
    const TwoPass height = TwoPassStats(heights, 1.59L, 1.41L);
    EXPECT_NEAR(Field(s, "WayAverageMax"), 1.51, 1e-12);
    // For heights the target is the nominal height of the project, not a mean of the first curves:
    // the average is 1.51 but the start value stays 1.50. That puts the limits at 1.41 and 1.59,
    // and Cmk = 0.08 / (3 x 0.014142) = 1.8856 falls below Cm.
    EXPECT_DOUBLE_EQ(Field(s, "WayStartValue"), 1.50);
    EXPECT_NEAR(Field(s, "ForceWayStandardTolerance"), static_cast<double>(height.s), 1e-12);
    EXPECT_NEAR(Field(s, "ForceWayStandardTolerance"), 0.0141421356, 1e-10);
    EXPECT_NEAR(Field(s, "CMWay"), static_cast<double>(height.cm), 1e-9);
    EXPECT_NEAR(Field(s, "CMKWay"), static_cast<double>(height.cmk), 1e-9);
    EXPECT_NEAR(Field(s, "CMWay"), 2.121320, 1e-6);
    EXPECT_NEAR(Field(s, "CMKWay"), 1.885618, 1e-6);
}

// The force limits are derived from the height limit and the spring rate in the partner's device
// row. The height limit 90 stands for 0.09, and the rate times 0.09, divided by the target force
// 2, gives the share above and below 1.
TEST_F(CalculationsTest, SpringRateLimitsOfAPartneredAnalyser) {
    db_.SetProject("AutoForceLimitsByHeightLimit", 1);
    db_.SetProject("SpecificationLimitWay", 90);
    AddForces({2000000, 2000000});
    FakeDevice one = FakeDevice::SlotOne(1);
    FakeDevice two = FakeDevice::SlotTwo(2);
    one.partner = &two;
    CDataObject* device = db_.AddDevice(2);
    two.deviceRow = device;
    struct Case {
        double springRate, upperFactor;
    } cases[] = {{0.5, 1 + 40 * 0.09 / 2}, {10, 1 + 10 * 0.09 / 2}};
    for (const Case& c : cases) {
        SessionFixture::Set(device, "SpringRate", c.springRate);
        CCalculations calc(&one);
        calc.CalculateSession(db_.Session());
        EXPECT_NEAR(calc.GetForceSeries()->upperFactor, c.upperFactor, 1e-12) << c.springRate;
        EXPECT_NEAR(calc.GetForceSeries()->lowerFactor, 2 - c.upperFactor, 1e-12) << c.springRate;
        EXPECT_NEAR(calc.GetForceSeries()->upperLimit, 2 * c.upperFactor, 1e-12) << c.springRate;
    }
}

// With a negative difference the root would be NaN, and with a tiny positive one the indices would
// become huge. Equal values must therefore give a deviation of exactly 0, and a deviation of 0
// must give indices of 0 instead of a division by zero. This holds for the series, the session
// fields and every trend point.
TEST_F(CalculationsTest, EqualValuesGiveExactlyZeroDeviation) {
    // 1.503 seven times: the sum-of-squares difference goes negative here.
    AddWays(std::vector<int>(7, 30));
    db_.SetProject("OptimumHeight", 1.5);
    db_.SetProject("SpecificationLimitWay", 90);
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    // The trends are requested before the evaluation, which then fills one point per counted
    // curve.
    calc.CreateTrends(true);
    calc.CalculateSession(db_.Session());
    calc.Update(true, false, false);
    const CStatisticSeries* h = calc.GetHeightSeries();
    ASSERT_EQ(h->GetCount(), 7);
    // The exact comparison is intended: if the samples differed in the last bit, the deviation
    // could not be exactly zero.
    EXPECT_EQ(h->GetSample(7).value, 1.503);
    EXPECT_EQ(h->standardDeviation, 0.0);
    EXPECT_EQ(h->cm, 0.0);
    EXPECT_EQ(h->cmk, 0.0);
    EXPECT_EQ(Field(db_.Session(), "ForceWayStandardTolerance"), 0.0);
    EXPECT_EQ(Field(db_.Session(), "CMWay"), 0.0);
    const CStatisticTrend* trend = calc.GetTrend(kQuantityWayDeviation);
    ASSERT_EQ(CStatisticTrend::GetCount(trend), 7);
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(trend->GetPoint(i).standardDeviation, 0.0) << i;
        EXPECT_EQ(trend->GetPoint(i).cm, 0.0) << i;
        EXPECT_EQ(trend->GetPoint(i).cmk, 0.0) << i;
    }
    EXPECT_EQ(trend->cmMax, 0.0);
}

// The squares of these values are near 1e14 and their sum near 1e17, where neighbouring doubles
// lie 16 apart. The sum of squared deviations is only 10, so subtracting two such sums would lose
// it entirely. The ten values of 0.1 test the other end, where rounding must not leave a small
// deviation behind.
TEST_F(CalculationsTest, LargeValuesDoNotCancel) {
    struct Case {
        std::vector<double> forces;
        double s;
    };
    // One value in the middle and 500 pairs 0.1 below and above it: 1000 x 0.01 = 10 over n - 1 =
    // 1000 gives 0.01, so the deviation is 0.1.
    std::vector<double> pairs = {10000000.2};
    for (int k = 0; k < 500; ++k) {
        pairs.push_back(10000000.1);
        pairs.push_back(10000000.3);
    }
    const Case cases[] = {
        {pairs, static_cast<double>(TwoPassStats(pairs, 0, 0).s)},
        {std::vector<double>(10, 0.1), 0.0},
    };
    EXPECT_NEAR(cases[0].s, 0.1, 1e-8);
    for (const Case& c : cases) {
        // SetUp gave plain units to db_ only, so this separate database needs them set as well.
        SessionFixture db;
        SetPlainUnits(db);
        db.AddCurves(static_cast<int>(c.forces.size()), [&](int k, CDataRecord* r) {
            r->SetValue("MaxTORVAForce", Variant(c.forces[k - 1]), false);
            r->SetValue("bTORVACurve", Variant::Bool(true), false);
        });
        // This kind of device keeps absolute forces. The expected deviation of 0.1 would not hold
        // for values in percent of the first curve.
        FakeDevice device = FakeDevice::SlotTwo(2);
        CCalculations calc(&device);
        calc.CreateTrends(true);
        calc.CalculateSession(db.Session());
        calc.Update(true, false, false);
        const CStatisticSeries* f = calc.GetForceSeries();
        EXPECT_NEAR(f->standardDeviation, c.s, 1e-8) << c.forces.size();
        EXPECT_TRUE(std::isfinite(Field(db.Session(), "CMTORVAForce")));
        if (c.s == 0.0) {
            EXPECT_EQ(f->standardDeviation, 0.0);
            EXPECT_EQ(Field(db.Session(), "CMTORVAForce"), 0.0);
            EXPECT_EQ(calc.GetTrend(kQuantityForceCm)->cmMax, 0.0);
        }
        const CStatisticTrend* trend = calc.GetForceTrend();
        // The last trend point has seen every curve, so its running deviation must agree with that
        // of the whole series.
        EXPECT_NEAR(trend->GetPoint(trend->GetCount()).standardDeviation, c.s, 1e-8);
    }
}

// The first five values average 2.0 and fix the upper limit at 2.1. The six values around 3 then
// pull the mean to 28 / 11 = 2.545. The distance to the nearer limit is negative, and Cmk is cut
// off at 0 while Cm, which ignores the position of the mean, stays positive.
TEST_F(CalculationsTest, MeanOutsideTheLimitsGivesCmkZero) {
    AddForces(
        {2000000, 2000000, 2010000, 1990000, 2000000, 3000000, 3010000, 2990000, 3000000, 3020000, 2980000});
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    const CStatisticSeries* f = calc.GetForceSeries();
    EXPECT_GT(f->mean, f->upperLimit);
    EXPECT_GT(f->cm, 0.0);
    EXPECT_EQ(f->cmk, 0.0);
}

// A row whose flag is false adds no sample but keeps its place in the numbering. The three samples
// therefore carry the curve indices 1, 3 and 5, and all five rows count as evaluated, which is the
// count that tells Update where new curves begin.
TEST_F(CalculationsTest, CurvesThatDoNotCountAreSkipped) {
    const std::vector<int> forces = {2000000, 9000000, 2020000, 9000000, 1980000};
    db_.AddCurves(5, [&](int k, CDataRecord* r) {
        r->SetIntValue("MaxForce", forces[k - 1], false);
        r->SetValue("bZEMCurve", Variant::Bool(k != 2 && k != 4), false);
    });
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    const CStatisticSeries* f = calc.GetForceSeries();
    ASSERT_EQ(calc.GetValueCount(), 3);
    EXPECT_EQ(f->GetSample(1).curveIndex, 1);
    EXPECT_EQ(f->GetSample(2).curveIndex, 3);
    EXPECT_EQ(f->GetSample(3).curveIndex, 5);
    EXPECT_NEAR(f->standardDeviation, 0.02, 1e-12);  // sqrt(0.0008 / 2)
    EXPECT_EQ(calc.GetEvaluatedCurveCount(), 5);
}

// Covers the two smallest sessions, where a mean or an n - 1 of zero could end up as a divisor.
TEST_F(CalculationsTest, EmptySessionAndSingleCurve) {
    db_.SetProject("SpecificationLimitWay", 90);
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    calc.Update(true, false, false);
    EXPECT_EQ(calc.GetValueCount(), 0);
    // Force limits are factors times the target, so without a curve they are 0. Height limits are
    // the nominal height plus and minus 0.09 and exist without any curve; the nominal height is 0
    // in this test.
    EXPECT_EQ(calc.GetForceSeries()->upperLimit, 0.0);
    EXPECT_EQ(calc.GetForceSeries()->lowerLimit, 0.0);
    EXPECT_DOUBLE_EQ(calc.GetHeightSeries()->upperLimit, 0.09);
    EXPECT_DOUBLE_EQ(calc.GetHeightSeries()->lowerLimit, -0.09);
    EXPECT_EQ(Field(db_.Session(), "CMForce"), 0.0);

    // The first curve arrives by Update on a calculator that has seen an empty session. Minimum
    // and maximum must both start from this value and not from 0, and with one value the deviation
    // and the indices stay 0.
    AddForces({2345000});
    calc.Update(false, false, false);
    const CStatisticSeries* f = calc.GetForceSeries();
    EXPECT_EQ(calc.GetValueCount(), 1);
    EXPECT_DOUBLE_EQ(f->minimum, 2.345);
    EXPECT_DOUBLE_EQ(f->maximum, 2.345);
    EXPECT_DOUBLE_EQ(f->mean, 2.345);
    EXPECT_DOUBLE_EQ(f->target, 2.345);
    EXPECT_EQ(f->standardDeviation, 0.0);
    EXPECT_EQ(Field(db_.Session(), "CMKForce"), 0.0);
}

// Covers how Update decides what to do: more than one new curve since the last run must still give
// complete results, no new curve leaves the row alone, and the third argument forces the fields to
// be written anyway.
TEST_F(CalculationsTest, TwoCurvesAddedBetweenUpdatesEvaluateAgain) {
    AddForces({2000000, 2010000});
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    AddForces({1990000, 2030000});
    calc.Update(false, false, false);
    EXPECT_EQ(calc.GetValueCount(), 4);
    EXPECT_EQ(calc.GetEvaluatedCurveCount(), 4);
    // With fewer than five values the target is the mean of all of them, so it has to move from
    // 2.005 for two curves to 8.03 / 4 = 2.0075 for four.
    EXPECT_DOUBLE_EQ(calc.GetForceSeries()->target, calc.GetForceSeries()->sum / 4);
    // Nothing new: nothing happens, also to a field changed meanwhile.
    db_.Session()->GetRecord()->SetValue("CMForce", Variant(-1.0), false);
    calc.Update(false, false, false);
    EXPECT_EQ(Field(db_.Session(), "CMForce"), -1.0);
    calc.Update(false, false, true);
    EXPECT_GT(Field(db_.Session(), "CMForce"), 0.0);
}

// The reference is the first curve that counts, not the first row: in the second case 500 is
// passed over and 1000 becomes 100 %. A reference of 0 cannot be divided by, so in the third case
// every value of the series becomes 0.
TEST_F(CalculationsTest, RelativeForceTakesItsFirstCountedCurveAsReference) {
    struct Case {
        std::vector<double> forces;
        std::vector<bool> counts;
        std::vector<double> expected;
    } cases[] = {
        {{1000, 1100, 900}, {true, true, true}, {100, 110, 90}},
        {{500, 1000, 1100}, {false, true, true}, {100, 110}},
        {{0, 1000, 1100}, {true, true, true}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SessionFixture db;
        SetPlainUnits(db);
        db.AddCurves(static_cast<int>(c.forces.size()), [&](int k, CDataRecord* r) {
            r->SetValue("MaxTORVAForce", Variant(c.forces[k - 1]), false);
            r->SetValue("bTORVACurve", Variant::Bool(c.counts[k - 1]), false);
        });
        FakeDevice device = FakeDevice::SlotTwo(3);
        CCalculations calc(&device);
        calc.CalculateSession(db.Session());
        const std::vector<double> got = Values(calc.GetForceSeries());
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-12) << k;
    }
}

// Heights from way and absolute way, with and without the correction for temperature. The results
// are rounded to three decimals: 135.78 + 0.0088257 becomes 135.789.
TEST_F(CalculationsTest, HeightTemperatureAndCompensation) {
    db_.SetProject("OptimumHeight", 135.78);
    db_.SetProject("SpecificationLimitWay", 90);
    db_.SetSession("UnitWay", 10);  // 1e-3 mm per way unit
    struct Row {
        int maxWay, absoluteWay, temperature;
    };
    // Temperatures are stored in tenths, so 370 is 37.0. In the last row -250 units are -0.25 mm,
    // and the absolute way of 2000 halves this against 1000: 135.78 - 0.125 = 135.655. In the
    // third row an absolute way of 0 would be a divisor, so the height is 0 and gets no correction
    // either.
    const std::vector<Row> rows = {{0, 1000, 370}, {0, 1000, 270}, {500, 0, 370}, {-250, 2000, 270}};
    db_.AddCurves(4, [&](int k, CDataRecord* r) {
        r->SetIntValue("MaxWay", rows[k - 1].maxWay, false);
        r->SetIntValue("AbsoluteWay", rows[k - 1].absoluteWay, false);
        r->SetIntValue("Temperature", rows[k - 1].temperature, false);
        r->SetValue("bZEMCurve", Variant::Bool(true), false);
    });
    FakeDevice device = FakeDevice::SlotOne(1);
    device.tempCompensation = true;
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    // 37 'C adds 6.5e-6 x 135.78 x 10 = 0.0088257; 27 'C nothing; no absolute way: 0.
    EXPECT_EQ(Values(calc.GetHeightSeries()), (std::vector<double>{135.789, 135.78, 0.0, 135.655}));
    EXPECT_EQ(Values(calc.GetTemperatureSeries()), (std::vector<double>{37.0, 27.0, 37.0, 27.0}));
    // The temperature target is the first value. The mean of the four would be 32.
    EXPECT_DOUBLE_EQ(calc.GetTemperatureSeries()->target, 37.0);

    // Before the device reports its temperature unit: no temperature, no compensation.
    db_.SetSession("UnitTemp", 0);
    // A null session evaluates the one set before once more, now with the changed temperature
    // unit.
    calc.CalculateSession(nullptr);
    EXPECT_EQ(Values(calc.GetHeightSeries()), (std::vector<double>{135.78, 135.78, 0.0, 135.655}));
    EXPECT_EQ(Values(calc.GetTemperatureSeries()), (std::vector<double>{0, 0, 0, 0}));
    // The height of 0 drags the mean far below the limits. The fields must still be finite
    // numbers, because they are written to the database.
    calc.Update(true, false, false);
    for (const char* name : {"WayAverageMax", "ForceWayStandardTolerance", "CMWay", "CMKWay"})
        EXPECT_TRUE(std::isfinite(Field(db_.Session(), name))) << name;
}

// Samples of a curve: a ramp to the peak and down again.
std::vector<uint8_t> CurveBytes(const std::vector<uint32_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 4);
    for (size_t k = 0; k < samples.size(); ++k)
        for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<uint8_t>(samples[k] >> (8 * b));
    return bytes;
}

// The first curve teaches a window and a factor that scales its area in this window to 1000. Each
// curve is then evaluated as its scaled area in the same window minus 1000, so the first one gives
// 0 by definition.
TEST_F(CalculationsTest, AreaDeviationsAgainstTheFirstCurve) {
    db_.SetProject("CalcAreas", 1);
    db_.SetSession("NumCurveValues", 10);
    const std::vector<uint32_t> reference = {0, 10, 50, 80, 100, 100, 95, 60, 20, 0};
    std::vector<uint32_t> bigger;
    // Integer division cuts the scaled samples: 95 x 11 / 10 is 104, not 104.5. The expected area
    // further down uses 104 for this reason.
    for (uint32_t v : reference) bigger.push_back(v * 11 / 10);
    const std::vector<std::vector<uint8_t>> curves = {
        CurveBytes(reference), CurveBytes(reference), CurveBytes(bigger),
        CurveBytes({0, 10, 50, 80}),  // shorter than the samples per curve
    };
    AddSampleCurves(db_, curves);
    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    // Window: from 80 (above 75) to 60 (the first below 90 after the peak).
    EXPECT_EQ(calc.AreaWindow(), 4);
    // The window holds 80 + 100 + 100 + 95 = 375; the 60 that ends it is not included.
    EXPECT_DOUBLE_EQ(calc.AreaFactor(), 1000.0 / 375);
    const std::vector<double> v = Values(calc.GetForceSeries());
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], 0.0, 1e-9);
    EXPECT_NEAR(v[1], 0.0, 1e-9);
    EXPECT_NEAR(v[2], (88 + 110 + 110 + 104.0) * 1000 / 375 - 1000, 1e-9);
    // The short curve has only its sample 80 inside the window. Missing samples add nothing and
    // must not be read beyond the end of the blob: 80 x 1000 / 375 - 1000 = -786.67.
    EXPECT_NEAR(v[3], 80 * 1000.0 / 375 - 1000, 1e-9);
    // For areas the limits are fixed distances around 0. Factors on a target of 0 would leave no
    // width at all.
    EXPECT_EQ(calc.GetForceSeries()->upperLimit, 50.0);
    EXPECT_EQ(calc.GetForceSeries()->lowerLimit, -50.0);
    EXPECT_EQ(calc.GetForceSeries()->upperFactor, 50.0);
}

// A session longer than the curve rows kept in memory, read from the file:
// every curve's samples are evaluated and no row is kept for it; a row in
// memory counts with its unsaved samples.
TEST_F(CalculationsTest, AreaDeviationsOfALongSessionKeepNoRows) {
    db_.SetProject("CalcAreas", 1);
    db_.SetSession("NumCurveValues", 10);
    const std::vector<uint32_t> reference = {0, 10, 50, 80, 100, 100, 95, 60, 20, 0};
    // The count is taken from the table's own cache size, so the session stays longer than the
    // cache if that size is changed.
    const int n = CCurvesTable::CachedCurveRows() + 300;
    // Curve k: the reference at 90 % to 112 %; the window is that of the
    // first (72, 90, 90, 85: from above 75 % of its peak to before the first
    // sample below 90 % after it).
    const auto scaled = [&](int k) {
        std::vector<uint32_t> samples;
        for (uint32_t v : reference) samples.push_back(v * static_cast<uint32_t>(90 + k % 23) / 100);
        return samples;
    };
    const auto deviation = [](const std::vector<uint32_t>& s) {
        return (s[3] + s[4] + s[5] + s[6]) * 1000.0 / (72 + 90 + 90 + 85) - 1000;
    };
    std::vector<std::vector<uint8_t>> curves;
    std::vector<double> want;
    for (int k = 0; k < n; ++k) {
        curves.push_back(CurveBytes(scaled(k)));
        want.push_back(deviation(scaled(k)));
    }
    // One transaction around all the inserts spares SQLite a commit to disk per row.
    db_.Db()->BeginTransaction();
    AddSampleCurves(db_, curves);
    db_.Db()->CommitTransaction();
    // Reopening drops the row objects made while adding, so the count of created rows at the end
    // starts from zero.
    ASSERT_TRUE(db_.Reopen());
    const std::vector<uint8_t> changed = CurveBytes(reference);
    // Items count from 1, so this is want[1]. The unsaved samples give 375 x 1000 / 337 - 1000 =
    // 112.8 where the stored ones give 8.9, so reading the file instead of the memory would be
    // noticed.
    db_.Curves()->GetItem(2)->GetRecord()->SetBlob("ForceValues", changed.data(),
                                                   static_cast<uint32_t>(changed.size()), false);
    want[1] = deviation(reference);

    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    const std::vector<double> v = Values(calc.GetForceSeries());
    ASSERT_EQ(v.size(), static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR(v[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 1e-9) << k;
    // The single row object is the one changed above; the evaluation itself made none.
    EXPECT_EQ(db_.Curves()->GetCreatedCount(), 1);
}

// Without a usable window the factor stays 0, so every curve gives 0 x area - 1000 = -1000. In the
// second reference the last sample, 92, is still above 90, so the window finds no end.
TEST_F(CalculationsTest, ReferencesThatCannotBeTaughtGiveMinusThousand) {
    // All zero; never below 90 % after the peak.
    for (const std::vector<uint32_t>& reference :
         {std::vector<uint32_t>{0, 0, 0, 0, 0, 0}, std::vector<uint32_t>{0, 50, 100, 100, 95, 92}}) {
        SessionFixture db;
        db.SetProject("CalcAreas", 1);
        db.SetSession("NumCurveValues", 6);
        AddSampleCurves(db, {CurveBytes(reference), CurveBytes(reference)});
        FakeDevice device = FakeDevice::SlotOne(1);
        CCalculations calc(&device);
        calc.CalculateSession(db.Session());
        EXPECT_EQ(calc.AreaFactor(), 0.0);
        EXPECT_EQ(Values(calc.GetForceSeries()), (std::vector<double>{-1000, -1000}));
        EXPECT_EQ(calc.GetForceSeries()->standardDeviation, 0.0);
    }
}

// RecalculateProject does the evaluation, the writing of the fields and the saving for each
// session by itself; no Update or Save follows in this test. The database is reopened before the
// fields are read, so they come from the file.
TEST_F(CalculationsTest, RecalculateProjectWritesAndSavesEverySession) {
    AddForces({2000000, 2010000, 1990000});
    CDataObject* second = db_.Project()->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(second, nullptr);
    // The plain units were set in SetUp, before this session existed, so it needs its own force
    // unit.
    SessionFixture::Set(second, "UnitForce", 1);
    DBChildren* curves = second->GetChildListByName("CURVES");
    for (int force : {3000000, 3030000}) {
        CDataRecord* r = curves->AddTempChild()->GetRecord();
        r->SetIntValue("MaxForce", force, false);
        r->SetValue("bZEMCurve", Variant::Bool(true), false);
    }
    ASSERT_TRUE(curves->Update(false));
    ASSERT_TRUE(db_.Reopen());

    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.RecalculateProject(db_.Project());
    // The calculator is left holding the last session, which has two curves.
    EXPECT_EQ(calc.GetValueCount(), 2);
    ASSERT_TRUE(db_.Reopen());
    DBChildren* sessions = db_.Project()->GetChildListByName("SESSIONS");
    ASSERT_EQ(sessions->GetCount(), 2);
    EXPECT_DOUBLE_EQ(Field(sessions->GetItem(1), "ForceAverageMax"), 2.0);
    EXPECT_NEAR(Field(sessions->GetItem(1), "ForceStandardTolerance"), 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(Field(sessions->GetItem(2), "ForceAverageMax"), 3.015);
    EXPECT_DOUBLE_EQ(Field(sessions->GetItem(2), "ForceStartValue"), 3.015);
}

// Peak values are read from their columns without row objects; rows in
// memory count with their unsaved changes, and rows stored or removed in the
// file after the list read its keys are followed.
TEST_F(CalculationsTest, ReadsStoredColumnsAndKeepsTheRowsInMemory) {
    AddForces({2000000, 2010000, 1990000, 2020000, 1980000});
    ASSERT_TRUE(db_.Reopen());
    DBChildren* curves = db_.Curves();
    ASSERT_EQ(curves->GetCount(), 5);
    // Row 2 changed in memory, not saved; row 4 no longer counts, not saved.
    curves->GetItem(2)->GetRecord()->SetIntValue("MaxForce", 2030000, false);
    curves->GetItem(4)->GetRecord()->SetValue("bZEMCurve", Variant::Bool(false), false);
    // A curve measured and not stored yet.
    CDataRecord* pending = curves->AddTempChild()->GetRecord();
    pending->SetIntValue("MaxForce", 2040000, false);
    pending->SetValue("bZEMCurve", Variant::Bool(true), false);
    // Stored past the list: a new row, and row 5 removed.
    sqlite3* raw = nullptr;
    // A second connection writes to the same file, so the list is not told of the changes. The
    // insert comes before the delete, so the new row cannot be given the key that row 5 gives up.
    ASSERT_EQ(sqlite3_open(db_.Path().c_str(), &raw), SQLITE_OK);
    const std::string session = std::to_string(db_.Session()->GetID());
    const std::string key5 = std::to_string(curves->GetEntry(5).id);
    ASSERT_EQ(sqlite3_exec(raw,
                           ("INSERT INTO CURVES (MaxForce, bZEMCurve, SESSIONS) VALUES (2050000, 1, " +
                            session + "); DELETE FROM CURVES WHERE ID = " + key5 + ";")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.CalculateSession(db_.Session());
    // Rows 1 and 3 from the file, 2 and 4 from memory, the new stored row,
    // and the pending row after the stored ones as the list reads them; row
    // 5 is gone.
    EXPECT_EQ(Values(calc.GetForceSeries()), (std::vector<double>{2.0, 2.03, 1.99, 2.05, 2.04}));
    std::vector<int> indexes;
    for (int i = 1; i <= calc.GetForceSeries()->GetCount(); ++i)
        indexes.push_back(calc.GetForceSeries()->GetSample(i).curveIndex);
    // Row 4 no longer counts but keeps its index, so 4 is missing. The removed row leaves no gap:
    // the inserted row takes index 5 and the pending one 6, which also gives six evaluated curves.
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(calc.GetEvaluatedCurveCount(), 6);
    // Only the rows touched above were made.
    EXPECT_EQ(curves->GetCreatedCount(), 3);
    EXPECT_FALSE(curves->IsItemCreated(1));
}

// The project's sessions are evaluated one after the other: the curves a
// recalculation read do not stay, and a session's label still counts them.
TEST_F(CalculationsTest, RecalculateProjectKeepsNoCurvesItRead) {
    AddForces({2000000, 2010000, 1990000});
    CDataObject* second = db_.Project()->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(second, nullptr);
    SessionFixture::Set(second, "UnitForce", 1);
    DBChildren* added = second->GetChildListByName("CURVES");
    for (int force : {3000000, 3030000}) {
        CDataRecord* r = added->AddTempChild()->GetRecord();
        r->SetIntValue("MaxForce", force, false);
        r->SetValue("bZEMCurve", Variant::Bool(true), false);
    }
    ASSERT_TRUE(added->Update(false));
    ASSERT_TRUE(db_.Reopen());
    DBChildren* sessions = db_.Project()->GetChildListByName("SESSIONS");
    ASSERT_EQ(sessions->GetCount(), 2);
    // The first session's curves are in use and stay; the second's are read for the run only.
    DBChildren* kept = sessions->GetItem(1)->GetChildListByName("CURVES");
    ASSERT_NE(kept, nullptr);

    FakeDevice device = FakeDevice::SlotOne(1);
    CCalculations calc(&device);
    calc.RecalculateProject(db_.Project());
    EXPECT_EQ(calc.GetValueCount(), 2);
    // With the third argument true the call only reports a list that is already there. Without it
    // the check itself would load the curves and could not show that they were released.
    EXPECT_EQ(sessions->GetItem(1)->GetChildListByName("CURVES", 0, true), kept);
    EXPECT_EQ(sessions->GetItem(2)->GetChildListByName("CURVES", 0, true), nullptr);
    // The label shows the number of curves although their list is not in memory. The check after
    // it makes sure that building the label did not load the list.
    EXPECT_NE(sessions->GetItem(2)->GetDisplayName(false, false).find("(2 "), std::string::npos)
        << sessions->GetItem(2)->GetDisplayName(false, false);
    EXPECT_EQ(sessions->GetItem(2)->GetChildListByName("CURVES", 0, true), nullptr);
    EXPECT_DOUBLE_EQ(Field(sessions->GetItem(2), "ForceAverageMax"), 3.015);
}

}  // namespace
}  // namespace zem::test
