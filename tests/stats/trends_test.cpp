// Trends and the quantity operations, and the incremental update against a
// fresh evaluation and the two-pass statistics, curve by curve.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/stats/stats_fixture.h"

namespace zem::test {
namespace {

using vexo::Variant;

// The tolerance is relative for large values and absolute below 1: a wanted 0.5 allows 1e-9, a
// wanted 2000 allows 2e-6.
void ExpectClose(double got, long double want, const char* what, int step) {
    const double w = static_cast<double>(want);
    EXPECT_NEAR(got, w, 1e-9 * std::max(1.0, std::fabs(w))) << what << " at step " << step;
}

void ExpectSameSeries(const CStatisticSeries* a, const CStatisticSeries* b, int step) {
    // A failed ASSERT leaves this helper but not the test that called it; the test loop asks
    // HasFailure() for that.
    ASSERT_EQ(CStatisticSeries::GetCount(a), CStatisticSeries::GetCount(b)) << step;
    // Pointers to members let one loop compare all the figures; a new figure of the series needs
    // an entry here to be covered.
    const double CStatisticSeries::*fields[] = {
        &CStatisticSeries::mean,
        &CStatisticSeries::target,
        &CStatisticSeries::minimum,
        &CStatisticSeries::maximum,
        &CStatisticSeries::standardDeviation,
        &CStatisticSeries::cm,
        &CStatisticSeries::cmk,
        &CStatisticSeries::upperLimit,
        &CStatisticSeries::lowerLimit,
        &CStatisticSeries::upperFactor,
        &CStatisticSeries::lowerFactor,
        &CStatisticSeries::reference,
    };
    for (auto field : fields) EXPECT_NEAR(a->*field, b->*field, 1e-9) << step;
    for (int i = 1; i <= a->GetCount(); ++i) {
        EXPECT_EQ(a->GetSample(i).curveIndex, b->GetSample(i).curveIndex);
        // Samples must match exactly because both evaluations convert the same stored number. The
        // figures above get a tolerance because summing in another order rounds differently.
        EXPECT_EQ(a->GetSample(i).value, b->GetSample(i).value);
    }
}

// Incremental trend against a freshly built one: every point's value, mean,
// s and curve; Cm and Cmk of the newest point (older points keep the limits
// and overall mean of their own step).
void ExpectSameTrend(const CStatisticTrend* a, const CStatisticTrend* b, bool meanOnly, int step) {
    ASSERT_EQ(CStatisticTrend::GetCount(a), CStatisticTrend::GetCount(b)) << step;
    const int n = a->GetCount();
    for (int i = 1; i <= n; ++i) {
        const TrendPoint& p = a->GetPoint(i);
        const TrendPoint& q = b->GetPoint(i);
        EXPECT_EQ(p.curveIndex, q.curveIndex) << step;
        EXPECT_EQ(p.value, q.value) << step;
        EXPECT_NEAR(p.mean, q.mean, 1e-9) << step;
        EXPECT_NEAR(p.standardDeviation, q.standardDeviation, 1e-9) << step;
    }
    // With no points there is no newest one, and GetPoint(n) would ask for point 0.
    if (n == 0) return;
    EXPECT_NEAR(a->GetPoint(n).cm, b->GetPoint(n).cm, 1e-9) << step;
    EXPECT_NEAR(a->GetPoint(n).cmk, b->GetPoint(n).cmk, 1e-9) << step;
    if (meanOnly) {
        // Exactly zero, as a mean-only trend does not work out a deviation at all.
        EXPECT_EQ(a->GetPoint(n).standardDeviation, 0.0);
    }
}

// The statistics and the newest trend point against the two-pass values.
void ExpectTwoPass(const CStatisticSeries* s, const CStatisticTrend* trend, int step) {
    // The wanted figures come from the series' own samples and limits, so this checks the
    // statistics and not how stored values or limits were derived.
    const std::vector<double> v = Values(s);
    const TwoPass want = TwoPassStats(v, s->upperLimit, s->lowerLimit);
    EXPECT_NEAR(s->standardDeviation, static_cast<double>(want.s), 1e-9) << step;
    ExpectClose(s->mean, want.mean, "mean", step);
    ExpectClose(s->cm, want.cm, "Cm", step);
    ExpectClose(s->cmk, want.cmk, "Cmk", step);
    // Without a trend, or with one that has no points, checking the series is enough.
    if (!trend || trend->GetCount() == 0) return;
    const TrendPoint& last = trend->GetPoint(trend->GetCount());
    EXPECT_NEAR(last.standardDeviation, static_cast<double>(want.s), 1e-9) << step;
    ExpectClose(last.mean, want.mean, "trend mean", step);
    ExpectClose(last.cm, want.cm, "trend Cm", step);
    ExpectClose(last.cmk, want.cmk, "trend Cmk", step);
}

// One evaluator lives through all 300 steps and takes in a curve at a time, while a second is
// built from nothing at each step. Both must agree, which shows that the running sums do not drift
// and that no curve is skipped or taken twice.
TEST(TrendsTest, IncrementalUpdatesMatchAFreshEvaluationAtEveryCurve) {
    ScopedDisplayUnits units;
    SessionFixture db;
    ASSERT_NE(db.Session(), nullptr);
    SetPlainUnits(db);
    db.SetProject("SpecificationLimitWay", 90);
    db.SetProject("OptimumHeight", 1.5);
    db.SetProject("Sh_Mode", 1);
    FakeDevice device = FakeDevice::SlotOne(1);
    device.tempCompensation = true;

    CCalculations calc(&device);
    // Trends are switched on before the first evaluation, when the session still has no curves, so
    // the points come from the updates alone.
    calc.CreateTrends(true);
    calc.CalculateSession(db.Session());
    // The fixed seed gives the same run each time with one standard library; the distributions may
    // draw other values with another.
    std::mt19937 random(20261219);
    // Scaled by 1e-6, the forces lie between 1.9 and 2.1.
    std::uniform_int_distribution<int> force(1900000, 2100000), way(-200, 200), temp(200, 400), counts(0, 4);
    for (int step = 1; step <= 300; ++step) {
        db.AddCurves(1, [&](int, CDataRecord* r) {
            r->SetIntValue("MaxForce", force(random), false);
            r->SetIntValue("MaxWay", way(random), false);
            r->SetIntValue("AbsoluteWay", 1000, false);
            r->SetIntValue("Temperature", temp(random), false);
            // A draw of 0 out of 0 to 4 marks the curve as not counted, so about one in five
            // leaves a gap between curve number and sample number.
            r->SetValue("bZEMCurve", Variant::Bool(counts(random) != 0), false);
        });
        calc.Update(false, false, false);
        // Curves that are not counted still advance this number, so it equals the step and not the
        // number of samples.
        ASSERT_EQ(calc.GetEvaluatedCurveCount(), step);

        CCalculations fresh(&device);
        fresh.CreateTrends(true);
        fresh.CalculateSession(db.Session());
        // The full evaluation leaves the trends empty; this call fills them from the finished
        // series.
        fresh.UpdateTrends();
        ExpectSameSeries(calc.GetForceSeries(), fresh.GetForceSeries(), step);
        ExpectSameSeries(calc.GetHeightSeries(), fresh.GetHeightSeries(), step);
        ExpectSameSeries(calc.GetTemperatureSeries(), fresh.GetTemperatureSeries(), step);
        ExpectSameTrend(calc.GetForceTrend(), fresh.GetForceTrend(), false, step);
        ExpectSameTrend(calc.GetHeightTrend(), fresh.GetHeightTrend(), false, step);
        ExpectSameTrend(calc.GetTemperatureTrend(), fresh.GetTemperatureTrend(), true, step);
        // Temperature is left out here: its mean-only trend holds a deviation of 0, which would
        // not match the s of the values.
        ExpectTwoPass(calc.GetForceSeries(), calc.GetForceTrend(), step);
        ExpectTwoPass(calc.GetHeightSeries(), calc.GetHeightTrend(), step);

        // The fields written are those of the fresh evaluation.
        CDataObject* s = db.Session();
        const CStatisticSeries* f = fresh.GetForceSeries();
        const CStatisticSeries* h = fresh.GetHeightSeries();
        const std::pair<const char*, double> fields[] = {
            {"ForceAverageMax", f->mean},
            {"ForceStartValue", f->target},
            {"ForceMaximum", f->maximum},
            {"ForceMinimum", f->minimum},
            {"ForceStandardTolerance", f->standardDeviation},
            {"CMKForce", f->cmk},
            {"CMForce", f->cm},
            {"Device1OSG", f->upperFactor},
            {"Device1USG", f->lowerFactor},
            {"WayAverageMax", h->mean},
            {"WayStartValue", h->target},
            {"WayMaximum", h->maximum},
            {"WayMinimum", h->minimum},
            {"ForceWayStandardTolerance", h->standardDeviation},
            {"CMKWay", h->cmk},
            {"CMWay", h->cm},
        };
        for (const auto& [name, want] : fields)
            EXPECT_NEAR(Field(s, name), want, 1e-9) << name << " " << step;
        // Stops at the first bad step, since the steps after it would mostly repeat the same
        // failure.
        if (HasFailure()) return;
    }
    // About four fifths of 300 curves, some 240, should be counted. This guards against a run that
    // passes because hardly any value got in.
    EXPECT_GT(calc.GetValueCount(), 200);
}

TEST(TrendsTest, PointsOfASeries) {
    CStatisticSeries series;
    series.upperLimit = 2.1;
    series.lowerLimit = 1.9;
    // The curve numbers have gaps so that a point's curveIndex cannot be mistaken for its
    // position. The four values average 2.0, midway between the limits.
    const std::vector<std::pair<int, double>> samples = {{3, 2.0}, {4, 2.0}, {6, 2.02}, {7, 1.98}};
    for (const auto& [curve, value] : samples) series.AddValue(curve, value);
    CStatisticTrend trend;
    // The second argument is the sample number to extend to, and the result is the number of
    // points then held.
    EXPECT_EQ(trend.Extend(series, 2, false), 2);
    // A first point: mean = value and nothing else; two equal values: s = 0.
    EXPECT_EQ(trend.GetPoint(1).curveIndex, 3);
    EXPECT_EQ(trend.GetPoint(1).mean, 2.0);
    EXPECT_EQ(trend.GetPoint(2).standardDeviation, 0.0);
    EXPECT_EQ(trend.GetPoint(2).cm, 0.0);
    EXPECT_EQ(trend.Extend(series, 2, false), 2);  // nothing new
    EXPECT_EQ(trend.GetCount(), 2);
    EXPECT_EQ(trend.Extend(series, 4, false), 4);
    const TrendPoint& p3 = trend.GetPoint(3);
    EXPECT_NEAR(p3.mean, (2 * 2.0 + 2.02) / 3, 1e-15);
    // The mean is 2.00667, so two values lie 0.02/3 below it and one 0.04/3 above. The squares sum
    // to 0.000267; half of that under the root gives s = 0.01155.
    EXPECT_NEAR(p3.standardDeviation, std::sqrt((2 * 0.02 * 0.02 / 9 + 0.04 * 0.04 / 9) / 2), 1e-12);
    // Cmk about the series' overall mean, not the point's running mean.
    EXPECT_NEAR(p3.cmk, std::min(2.1 - series.mean, series.mean - 1.9) / (3 * p3.standardDeviation), 1e-9);
    // The minima come from the early points, whose s and Cm are 0; those points are not left out
    // of the extremes.
    EXPECT_EQ(trend.deviationMin, 0.0);
    EXPECT_EQ(trend.cmMin, 0.0);
    EXPECT_EQ(trend.valueMin, 1.98);
    EXPECT_EQ(trend.valueMax, 2.02);
    // Asking past the last point yields a zero point and does not fail.
    EXPECT_EQ(trend.GetPoint(5).value, 0.0);  // beyond the points

    CStatisticTrend meanOnly;
    // A trend can also be built in one call instead of in stages.
    meanOnly.Extend(series, 4, true);
    EXPECT_EQ(meanOnly.GetPoint(4).standardDeviation, 0.0);
    EXPECT_EQ(meanOnly.deviationMax, 0.0);
    EXPECT_NEAR(meanOnly.GetPoint(4).mean, 2.0, 1e-15);

    series.autoLimit = 1;
    // Reset drops samples and limits but keeps autoLimit, which is a setting and not a result.
    series.Reset();
    EXPECT_EQ(series.GetCount(), 0);
    EXPECT_EQ(series.upperLimit, 0.0);
    EXPECT_EQ(series.autoLimit, 1);
}

// Three counted curves with forces 2.00, 2.01 and 1.99 and temperatures 25, 26 and 24 after
// scaling. The means are 2.0 and 25 and the force deviation is 0.01, so the tests can state their
// results by hand.
class QuantityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests need not
        // check the session again.
        ASSERT_NE(db_.Session(), nullptr);
        SetPlainUnits(db_);
        const int forces[] = {2000000, 2010000, 1990000};
        const int temps[] = {250, 260, 240};
        db_.AddCurves(3, [&](int k, CDataRecord* r) {
            r->SetIntValue("MaxForce", forces[k - 1], false);
            r->SetIntValue("AbsoluteWay", 1000, false);
            r->SetIntValue("Temperature", temps[k - 1], false);
            r->SetValue("bZEMCurve", Variant::Bool(true), false);
        });
    }
    // Declared ahead of the database and device, captions and units are in place before those are
    // built and are withdrawn after they are gone.
    EnglishCaptions captions_;
    ScopedDisplayUnits units_;
    SessionFixture db_;
    FakeDevice device_ = FakeDevice::SlotOne(1);
};

TEST_F(QuantityTest, CaptionsUnitsAndGroups) {
    // No session is evaluated in this test: captions, groups and factors depend on the quantity,
    // device and settings alone.
    CCalculations calc(&device_);
    char buffer[64];
    // Quantities run from 0 to 11; numbers on either side give the placeholder caption.
    const std::pair<int, const char*> captions[] = {
        {0, "Force-Peak:"},     {2, "Force-STDEV:"}, {9, "Way-Cmk:"},
        {11, "Temp.-Average:"}, {12, "-:"},          {-1, "-:"},
    };
    for (const auto& [q, text] : captions) {
        // The returned length does not include the terminating zero.
        EXPECT_EQ(calc.GetQuantityCaption(q, buffer, sizeof buffer), static_cast<int>(std::strlen(text)));
        EXPECT_STREQ(buffer, text) << q;
    }
    // Six bytes hold five characters and the terminator, so the caption is cut and still
    // terminated.
    char small[6];
    calc.GetQuantityCaption(0, small, sizeof small);
    EXPECT_STREQ(small, "Force");

    // Quantities that can share an axis have the same group: both deviations (2 and 7) are in 2,
    // and the four capability figures (3, 4, 8, 9) are in 3.
    const int groups[] = {1, 1, 2, 3, 3, 5, 5, 2, 3, 3, 6, 6, 0};
    for (int q = 0; q <= 12; ++q) EXPECT_EQ(calc.GetScaleGroup(q), groups[q]) << q;

    EXPECT_EQ(calc.GetUnitCaption(0, false), "kN");
    EXPECT_EQ(calc.GetUnitCaption(3, false), "Cm");
    EXPECT_EQ(calc.GetUnitCaption(6, false), "mm");
    EXPECT_EQ(calc.GetUnitCaption(10, false), "'C");
    EXPECT_EQ(calc.GetUnitCaption(12, false), "");
    // This is a reference to the program-wide settings, so the edits take effect at once; units_
    // undoes them after the test.
    DisplayUnitSettings& units = GetDisplayUnitSettings();
    units.metric = false;
    units.wayFactor = kImperialWayFactor;
    units.forceFactor1 = kImperialForceFactor;
    units.capabilityCaptionsForce1 = kCaptionsNone;
    units.capabilityCaptionsForce2 = kCaptionsFrFrx;
    units.capabilityCaptionsWay1 = kCaptionsCpCpk;
    EXPECT_EQ(calc.GetUnitCaption(6, false), "Inch");
    EXPECT_EQ(calc.GetUnitCaption(4, false), "");
    // The flag picks the second force caption set, so the same quantity reads "" or "Frx".
    EXPECT_EQ(calc.GetUnitCaption(4, true), "Frx");
    EXPECT_EQ(calc.GetUnitCaption(8, false), "CP");
    EXPECT_EQ(calc.GetUnitCaption(9, false), "CPK");
    EXPECT_EQ(calc.GetUnitFactor(1), kImperialForceFactor);
    EXPECT_EQ(calc.GetUnitFactor(7), kImperialWayFactor);
    // Capability figures are ratios and keep the factor 1 in either unit system.
    EXPECT_EQ(calc.GetUnitFactor(3), 1.0);
    EXPECT_EQ(calc.GetUnitFactor(12), 0.0);
}

TEST_F(QuantityTest, RangesAndTrendValues) {
    CCalculations calc(&device_);
    // The -7 marks the array as untouched; a refused GetRange must leave it so, which is checked
    // below.
    double range[2] = {-7, -7};
    EXPECT_FALSE(calc.GetRange(0, range));  // no series yet
    calc.CalculateSession(db_.Session());
    // Peak ranges come from the series, but Cm is kept per point and so needs a trend.
    EXPECT_FALSE(calc.GetRange(3, range));  // no trend yet
    EXPECT_EQ(range[0], -7);
    EXPECT_EQ(calc.GetTrend(3), nullptr);
    ASSERT_TRUE(calc.GetRange(0, range));
    EXPECT_DOUBLE_EQ(range[0], 1.99);
    EXPECT_DOUBLE_EQ(range[1], 2.01);
    ASSERT_TRUE(calc.GetRange(10, range));
    // Stored 240 and 260 are tenths of a degree.
    EXPECT_DOUBLE_EQ(range[0], 24.0);
    EXPECT_DOUBLE_EQ(range[1], 26.0);

    // Switching trends on after the evaluation also works: UpdateTrends then takes up the samples
    // already in the series.
    calc.CreateTrends(false);
    calc.UpdateTrends();
    ASSERT_TRUE(calc.TrendsEnabled());
    ASSERT_EQ(CStatisticTrend::GetCount(calc.GetTrend(3)), 3);
    ASSERT_TRUE(calc.GetRange(2, range));
    // The first point has s = 0, the second 0.00707 and the third 0.01, so the range starts at 0.
    EXPECT_EQ(range[0], 0.0);
    EXPECT_NEAR(range[1], 0.01, 1e-12);  // s of the three
    EXPECT_FALSE(calc.GetRange(12, range));
    // Points are numbered from 1; number 0 gives 0 for all quantities.
    for (int q = 0; q < 12; ++q) EXPECT_EQ(calc.GetTrendValue(q, 0), 0.0) << q;
    EXPECT_DOUBLE_EQ(calc.GetTrendValue(0, 2), 2.01);
    // The running mean at point 2 covers 2.00 and 2.01 and not yet 1.99.
    EXPECT_DOUBLE_EQ(calc.GetTrendValue(1, 2), 2.005);
    EXPECT_DOUBLE_EQ(calc.GetTrendValue(10, 3), 24.0);
    EXPECT_DOUBLE_EQ(calc.GetTrendValue(11, 3), 25.0);
    EXPECT_EQ(calc.GetTrendValue(0, 4), 0.0);
    EXPECT_EQ(calc.GetTrendValue(12, 1), 0.0);
    // Each quantity maps to a member pointer into TrendPoint; null marks a number outside the
    // range.
    EXPECT_EQ(CCalculations::GetPointOffset(12), nullptr);
    EXPECT_EQ(CCalculations::GetPointOffset(9), &TrendPoint::cmk);

    // A full evaluation rebuilds the trends empty; deleting ends them.
    calc.CalculateSession(nullptr);
    // The trend object still exists here and has no points, unlike after DeleteTrends, when
    // GetTrend returns null.
    EXPECT_EQ(CStatisticTrend::GetCount(calc.GetForceTrend()), 0);
    calc.DeleteTrends();
    EXPECT_FALSE(calc.TrendsEnabled());
    EXPECT_EQ(calc.GetTrend(0), nullptr);
    EXPECT_FALSE(calc.GetRange(1, range));
}

TEST_F(QuantityTest, SeriesFollowTheDeviceFeatures) {
    CCalculations calc(&device_);
    calc.CalculateSession(db_.Session());
    ASSERT_NE(calc.GetHeightSeries(), nullptr);
    // The evaluator holds the device by pointer, so the cleared flags show at its next evaluation.
    device_.height = device_.temperature = false;
    calc.CreateTrends(true);
    // Even without a session the evaluation sets up its series anew, and so drops those the device
    // no longer offers.
    calc.CalculateSession(nullptr);
    EXPECT_EQ(calc.GetHeightSeries(), nullptr);
    EXPECT_EQ(calc.GetTemperatureSeries(), nullptr);
    EXPECT_EQ(calc.GetTrend(5), nullptr);
    EXPECT_EQ(calc.GetTrend(10), nullptr);
    // Force depends on neither flag.
    EXPECT_NE(calc.GetTrend(0), nullptr);
    double range[2];
    EXPECT_FALSE(calc.GetRange(5, range));
}

}  // namespace
}  // namespace zem::test
