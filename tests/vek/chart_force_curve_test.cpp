// The force-curve chart model by numbers: axes, series, zones, stiffness fit,
// cursor delta and zoom; and the line fit it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vekstation/vek/ChartForceCurve.h"
#include "vekstation/vek/uLinRegr.h"

namespace vek {
namespace {

using Chart = TfraChartForceCurve;

// The R51 geometry: 600 samples, bottom dead centre at 399, 0.005 mm.
void InitR51(Chart& c) {
    // Mode 1 puts millimetres on the bottom axis, mode 0 samples. It is chosen before InitCurves
    // lays out the axis and the points.
    c.SetAxisMode(1);
    c.InitCurves(399, 600, 0.005f);
}

// f(k) for k up to the bottom dead centre, falling after it.
TForceCurve Flank(int n, int bdc, const std::function<double(int)>& f) {
    TForceCurve curve(n);
    // After bdc the index is mirrored: with bdc 399, sample 400 gets f(398) and sample 599 gets
    // f(199). Beyond twice bdc the index is held at 0, so f never sees a negative one.
    for (int k = 0; k < n; ++k)
        curve[k] = static_cast<uint16_t>(f(k <= bdc ? k : 2 * bdc - k < 0 ? 0 : 2 * bdc - k));
    return curve;
}

// Nothing the view draws or divides by is infinite or NaN.
void ExpectAllFinite(const Chart& c) {
    // Such values would come from divisions whose divisor can be 0 in these tests: a largest force
    // of 0, a step of 0, or a slope of 0.
    for (const TChartAxis* a : {&c.BottomAxis, &c.RightAxis}) {
        EXPECT_TRUE(std::isfinite(a->Minimum) && std::isfinite(a->Maximum)) << a->Title;
    }
    for (const TChartSeries& s : c.Series)
        for (const TChartPoint& p : s.Points)
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << s.Title;
    EXPECT_TRUE(std::isfinite(c.Slope) && std::isfinite(c.Intercept));
    // A bad number printed into the title would show up as one of these words.
    EXPECT_EQ(c.Title.find("inf"), std::string::npos);
    EXPECT_EQ(c.Title.find("nan"), std::string::npos);
}

double LargestY(const TChartSeries& s) {
    // An empty series returns this start value, so it cannot pass for one whose largest force is
    // 0.
    double m = -1e300;
    for (const TChartPoint& p : s.Points) m = std::max(m, p.Y);
    return m;
}

TEST(ChartForceCurve, AxesSeriesAndZones) {
    // Each row prepares a new chart and checks it; the loop then also asks that every number in it
    // is finite.
    struct Row {
        const char* name;
        std::function<void(Chart&)> setup;
        std::function<void(const Chart&)> check;
    };
    const std::vector<Row> rows = {
        {"R51 geometry in millimetres", InitR51,
         [](const Chart& c) {
             EXPECT_EQ(c.BottomAxis.Minimum, 0);
             // Sample 0 stands at 399 * 0.005 = 1.995 mm, and the axis is widened to 2.0.
             EXPECT_DOUBLE_EQ(c.BottomAxis.Maximum, 2.0);
             EXPECT_TRUE(c.BottomAxis.Inverted);
             EXPECT_EQ(c.BottomAxis.Title, "h[mm]");
             const auto& f = c.Series[Chart::kF].Points;
             ASSERT_EQ(f.size(), 600u);
             // X is the distance from sample 399 in steps of 0.005: 399 steps give 1.995, and
             // sample 599, 200 steps past it, gives 1.0 with a positive sign again.
             EXPECT_NEAR(f[0].X, 1.995, 1e-6);
             EXPECT_EQ(f[399].X, 0);
             EXPECT_NEAR(f[599].X, 1.0, 1e-6);
             // The reference series has its points even though no reference curve was set.
             EXPECT_EQ(c.Series[Chart::kFRef].Points.size(), 600u);
             EXPECT_EQ(c.ForceCurve.size(), 600u);
         }},
        {"samples",
         [](Chart& c) {
             c.SetAxisMode(0);
             // This is the range before any curve is known; InitCurves replaces it with 500 for
             // 507 samples.
             EXPECT_EQ(c.BottomAxis.Maximum, 550);
             c.InitCurves(0, 507, 1.0f);
         },
         [](const Chart& c) {
             EXPECT_EQ(c.BottomAxis.Title, "Angle [Samples]");
             EXPECT_FALSE(c.BottomAxis.Inverted);
             EXPECT_EQ(c.BottomAxis.Maximum, 500);
             EXPECT_EQ(c.Series[Chart::kF].Points[506].X, 506);
         }},
        {"forces in newton",
         [](Chart& c) {
             InitR51(c);
             c.SetForceCurve(Flank(600, 399, [](int k) { return 5 * k; }));
             c.SetPeakForce(3000);
             c.SetForceInNewton(true);
         },
         [](const Chart& c) {
             // The largest raw value is 5 * 399 = 1995. It is scaled to the peak force of 3000,
             // and the axis leaves a fifth above that: 3600.
             EXPECT_DOUBLE_EQ(LargestY(c.Series[Chart::kF]), 3000);
             EXPECT_DOUBLE_EQ(c.RightAxis.Maximum, 3600);
             EXPECT_EQ(c.RightAxis.Title, "F [N]");
             EXPECT_EQ(c.DeltaFTextCaption, "Delta F [N]:");
         }},
        {"forces in ADC counts",
         [](Chart& c) {
             InitR51(c);
             c.SetForceInNewton(true);
             // Switched on and off again, so the axis has to return fully to counts, with its
             // range, increment and captions.
             c.SetForceInNewton(false);
         },
         [](const Chart& c) {
             EXPECT_EQ(c.RightAxis.Maximum, 4095);
             EXPECT_EQ(c.RightAxis.Increment, 500);
             EXPECT_EQ(c.RightAxis.Title, "F [ADC]");
             EXPECT_EQ(c.DeltaFTextCaption, "Delta F [ADC]:");
         }},
        {"zone at 0 hidden, negative one shown, also after a redraw",
         [](Chart& c) {
             InitR51(c);
             c.SetZ1(0);
             c.SetZ2(-0.25);
             c.SetZ3(0.1);
             c.Redraw();
         },
         [](const Chart& c) {
             EXPECT_FALSE(c.Series[Chart::kZ1].Active);
             EXPECT_TRUE(c.Series[Chart::kZ2].Active);
             EXPECT_TRUE(c.Series[Chart::kZ3].Active);
             const auto& z3 = c.Series[Chart::kZ3].Points;
             ASSERT_EQ(z3.size(), 2u);
             // A zone is an upright line: two points at the same height, the second at the top of
             // the force axis.
             EXPECT_EQ(z3[0].X, 0.1);
             EXPECT_EQ(z3[1].X, 0.1);
             EXPECT_EQ(z3[1].Y, 4095);
             EXPECT_EQ(c.Title, "FP = 0 N");
             EXPECT_TRUE(c.TitleVisible);
             // Only active series are listed, so the hidden Z1 is missing.
             EXPECT_EQ(c.LegendItems(), (std::vector<std::string>{"F", "Ref", "Z2", "Z3"}));
         }},
        {"InitCurves resets the zones",
         [](Chart& c) {
             InitR51(c);
             c.SetZ1(0.45);
             InitR51(c);
         },
         [](const Chart& c) {
             EXPECT_EQ(c.Z1, 0);
             EXPECT_FALSE(c.Series[Chart::kZ1].Active);
         }},
        {"largest force 0 in newton: scale 1",
         [](Chart& c) {
             InitR51(c);
             c.SetPeakForce(3000);
             c.SetForceInNewton(true);
         },
         [](const Chart& c) {
             // With no curve set the largest force is 0, and 3000 / 0 would be infinite. The
             // samples stay 0, while the axis still follows the peak force.
             EXPECT_EQ(LargestY(c.Series[Chart::kF]), 0);
             EXPECT_DOUBLE_EQ(c.RightAxis.Maximum, 3600);
         }},
        {"a shorter curve leaves the rest 0, a longer one is cut",
         [](Chart& c) {
             InitR51(c);
             // 700 samples go into a chart of 600, and then 10 into the same: index 9 holds the
             // last 7 and index 10 a 0.
             c.SetForceCurve(TForceCurve(700, 9));
             c.SetReferenceCurve(TForceCurve(10, 7));
             c.DrawCurves();
         },
         [](const Chart& c) {
             EXPECT_EQ(c.ForceCurve.size(), 600u);
             EXPECT_EQ(c.ReferenceCurve.size(), 600u);
             EXPECT_EQ(c.Series[Chart::kFRef].Points[9].Y, 7);
             EXPECT_EQ(c.Series[Chart::kFRef].Points[10].Y, 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Chart c;
        row.setup(c);
        row.check(c);
        ExpectAllFinite(c);
    }
}

// Going back from the bottom dead centre, the fit starts at the first sample down to 95 % of the
// largest force and ends at the first down to 50 %. It takes force over height, so a force that
// grows as the height falls gives a negative slope.
TEST(ChartForceCurve, StiffnessOfTheLoadingFlank) {
    struct Row {
        const char* name;
        int n, bdc;
        float step;
        int32_t fp;
        std::function<double(int)> f;
        bool fit;
        int count;  // samples in the fit
        double slope, intercept;
    };
    // In the first row the largest force is 3990. 95 % is 3790.5, met at sample 379 with 3790; 50
    // % is 1995, met at 199 with 1990: 181 samples. Ten newtons a step of 0.005 mm make 2000 N/mm,
    // and the line has 3990 at height 0. In the rows with a fit fp equals the largest raw force,
    // so the scale is 1.
    const std::vector<Row> rows = {
        {"10 k: fit over 199..379", 600, 399, 0.005f, 3990, [](int k) { return 10 * k; }, true, 181, -2000,
         3990},
        // 3990..4000 lie above 95 %, nothing below 50 %: the whole approach.
        {"upper end the bottom dead centre", 20, 10, 0.005f, 4000, [](int k) { return 4000 - k; }, true, 11,
         200, 3990},
        // 95 % of 3995 at 359; 50 % (1997.5, to even 1998) never reached.
        {"lower end sample 0", 600, 399, 0.005f, 3995, [](int k) { return 2000 + 5 * k; }, true, 360, -1000,
         3995},
        {"largest force 0", 600, 399, 0.005f, 3000, [](int) { return 0; }, false, 1, 0, 0},
        {"one sample", 600, 399, 0.005f, 3000, [](int k) { return k == 399  ? 0
                                                                  : k > 300 ? 1000
                                                                            : 0; }, false,
         1, 0, 0},
        {"all at one height", 600, 399, 0.0f, 3990, [](int k) { return 10 * k; }, false, 181, 0, 0},
        {"flat curve, slope 0", 600, 399, 0.005f, 3000, [](int) { return 1000; }, false, 400, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Chart c;
        c.SetAxisMode(1);
        c.InitCurves(row.bdc, row.n, row.step);
        // Zones and reference are all set, so that hiding them below is the work of the stiffness
        // switch and not of a missing value.
        c.SetZ1(0.45);
        c.SetZ2(0.25);
        c.SetZ3(0.1);
        c.SetReferenceCurve(TForceCurve(row.n, 100));
        c.SetForceCurve(Flank(row.n, row.bdc, row.f));
        c.SetPeakForce(row.fp);
        c.SetStiffnessOn(true);
        EXPECT_EQ(c.Regression.Count, row.count);
        // There is no fit from a single sample, from samples at one height (step 0), or with a
        // slope of 0, whose line would never reach force 0. The count is still reported in those
        // cases.
        EXPECT_EQ(c.FitValid, row.fit);
        // Held by reference, so the check after switching stiffness off reads the new state.
        const TChartSeries& slope = c.Series[Chart::kSlope];
        EXPECT_EQ(slope.Active, row.fit);
        for (int s : {Chart::kFRef, Chart::kZ1, Chart::kZ2, Chart::kZ3})
            EXPECT_FALSE(c.Series[s].Active) << s;
        ExpectAllFinite(c);
        char title[96];
        if (row.fit) {
            EXPECT_NEAR(c.Slope, row.slope, 1e-3);
            EXPECT_NEAR(c.Intercept, row.intercept, 1e-3);
            // The title shows the slope without its sign: -2000 appears as 2000.
            std::snprintf(title, sizeof title, "FP = %d N, Stiffnes = %.0f N/mm", row.fp,
                          std::fabs(row.slope));
            ASSERT_EQ(slope.Points.size(), 2u);
            EXPECT_EQ(slope.Points[0].X, 0);
            EXPECT_NEAR(slope.Points[0].Y, row.intercept, 1e-3);
            // The line runs from its force at height 0 to the height where the force is 0: 3990 /
            // 2000 = 1.995 mm in the first row. The rising slope of the second row puts that point
            // at a negative height.
            EXPECT_NEAR(slope.Points[1].X, -row.intercept / row.slope, 1e-6);
            EXPECT_EQ(slope.Points[1].Y, 0);
            EXPECT_EQ(slope.Title, "Slope");
            EXPECT_TRUE(slope.Dashed);
            EXPECT_EQ(c.LegendItems(), (std::vector<std::string>{"F", "Slope"}));
        } else {
            std::snprintf(title, sizeof title, "FP = %d N", row.fp);
        }
        EXPECT_EQ(c.Title, title);
        // Stiffness is drawn in newtons whatever the newton switch says.
        if (row.fit) {
            EXPECT_NEAR(LargestY(c.Series[Chart::kF]), row.fp, 1e-9);
        }

        // Switching off has to bring back the reference, the zones, the short title and, as
        // newtons were never switched on, the ADC axis.
        c.SetStiffnessOn(false);
        EXPECT_FALSE(slope.Active);
        for (int s : {Chart::kFRef, Chart::kZ1, Chart::kZ2, Chart::kZ3}) EXPECT_TRUE(c.Series[s].Active) << s;
        EXPECT_EQ(c.Title, "FP = " + std::to_string(row.fp) + " N");
        EXPECT_EQ(c.RightAxis.Title, "F [ADC]");
    }
    {
        SCOPED_TRACE("the worked example's title");
        Chart c;
        InitR51(c);
        c.SetForceCurve(Flank(600, 399, [](int k) { return 10 * k; }));
        c.SetPeakForce(3990);
        c.SetStiffnessOn(true);
        EXPECT_EQ(c.Title, "FP = 3990 N, Stiffnes = 2000 N/mm");
        EXPECT_NEAR(c.Series[Chart::kSlope].Points[1].X, 1.995, 1e-6);
    }
}

TEST(ChartForceCurve, CursorDeltaRoundsTheIndexHalfToEvenAndClamps) {
    Chart c;
    c.SetAxisMode(0);
    c.InitCurves(0, 507, 1.0f);
    // With the bottom dead centre at the last sample nothing is mirrored, so sample k is simply 10
    // * k and the largest is 5060.
    c.SetForceCurve(Flank(507, 506, [](int k) { return 10 * k; }));
    // Lies 5 below the force curve everywhere but at sample 0, where -5 would not fit an unsigned
    // sample.
    c.SetReferenceCurve(Flank(507, 506, [](int k) { return k == 0 ? 0 : 10 * k - 5; }));
    c.SetPeakForce(2530);  // scale 0.5: a delta of 2.5 N
    c.DrawCurves();
    struct Case {
        double x;
        int index;
    };
    // 100.5 and 101.5 both lie halfway and go to the even neighbour, 100 and 102. Positions
    // outside the curve go to its first or last sample, and NaN to 0.
    for (const Case& k : {Case{100.5, 100}, {101.5, 102}, {-3, 0}, {9999, 506}, {NAN, 0}})
        EXPECT_EQ(c.CursorIndex(k.x), k.index) << k.x;
    c.SetCursorOn(true);
    EXPECT_TRUE(c.DeltaLabelsVisible);
    c.ShowDeltaAt(200);
    // 2000 - 1995 in raw counts, since newtons are still off here.
    EXPECT_EQ(c.DeltaFCaption, "5");
    c.SetForceInNewton(true);
    c.ShowDeltaAt(200);
    EXPECT_EQ(c.DeltaFCaption, "2");  // 2.5 to even
    c.SetCursorOn(false);
    EXPECT_FALSE(c.DeltaLabelsVisible);

    // Over millimetres the index counts back from the height of sample 0.
    Chart m;
    InitR51(m);
    EXPECT_EQ(m.CursorIndex(1.995), 0);
    EXPECT_EQ(m.CursorIndex(0), 399);
    EXPECT_EQ(m.CursorIndex(1.995 - 100 * 0.005), 100);
    // One millimetre below zero is 200 steps past sample 399, which is the last one, 599.
    EXPECT_EQ(m.CursorIndex(-1), 599);
    Chart none;
    // Without InitCurves there is no sample to point at: the index is -1, and ShowDeltaAt leaves
    // the caption as it was.
    EXPECT_EQ(none.CursorIndex(1), -1);
    none.ShowDeltaAt(1);
    EXPECT_EQ(none.DeltaFCaption, "deltaF");
}

TEST(ChartForceCurve, PointsZoomAndAxisPixels) {
    Chart c;
    InitR51(c);
    c.SetPointsOn(true);
    EXPECT_TRUE(c.Series[Chart::kF].PointersVisible && c.Series[Chart::kFRef].PointersVisible);
    // The switch marks the points of the two force series and leaves the zone lines alone.
    EXPECT_FALSE(c.Series[Chart::kZ1].PointersVisible);

    // Copies, not references: they keep the full ranges to compare with after the zoom is undone.
    const TChartAxis bottom = c.BottomAxis, right = c.RightAxis;
    c.ZoomTo(1.5, 0.5, 3000, 1000);
    EXPECT_TRUE(c.Zoomed());
    // The corners were given with the larger value first, as on the inverted axis; they are put in
    // order, so the minimum is 0.5.
    EXPECT_EQ(c.BottomAxis.Minimum, 0.5);
    EXPECT_EQ(c.BottomAxis.Maximum, 1.5);
    EXPECT_EQ(c.RightAxis.Minimum, 1000);
    c.ZoomTo(1, 0.8, 2000, 1500);  // a zoom inside the zoom
    c.ZoomTo(1, 1, 2000, 1500);    // no area: ignored
    EXPECT_EQ(c.BottomAxis.Minimum, 0.8);
    // One undo leads back to the whole chart and not just to the outer of the two zooms.
    c.UndoZoom();
    EXPECT_FALSE(c.Zoomed());
    EXPECT_EQ(c.BottomAxis.Maximum, bottom.Maximum);
    EXPECT_EQ(c.RightAxis.Maximum, right.Maximum);
    c.ZoomTo(1.5, 0.5, 3000, 1000);
    c.SetForceInNewton(false);  // a redraw shows the whole chart again
    EXPECT_FALSE(c.Zoomed());
    EXPECT_EQ(c.BottomAxis.Minimum, 0);

    // Inverted bottom axis: 2 mm at the left edge; right axis: 0 at the bottom.
    EXPECT_EQ(c.BottomAxis.ToPixel(2, 10, 200, false), 10);
    EXPECT_EQ(c.BottomAxis.ToPixel(0, 10, 200, false), 210);
    // Pixel 60 is 50 of the 200 pixels in from the edge at 10, a quarter of the way from 2 mm to
    // 0: 1.5.
    EXPECT_DOUBLE_EQ(c.BottomAxis.FromPixel(60, 10, 200, false), 1.5);
    // Pixels grow downwards, so the smallest force lies at 20 + 400.
    EXPECT_EQ(c.RightAxis.ToPixel(0, 20, 400, true), 420);
    EXPECT_DOUBLE_EQ(c.RightAxis.FromPixel(c.RightAxis.ToPixel(1234, 20, 400, true), 20, 400, true), 1234);
    TChartAxis flat;
    // An axis without any extent would lead to a division by 0; its pixel still has to be finite.
    flat.Minimum = flat.Maximum = 0;
    EXPECT_TRUE(std::isfinite(flat.ToPixel(0, 0, 100, true)));

    TChartAxis f;
    f.Minimum = 0;
    f.Maximum = 3600;
    f.Increment = 500;
    // 400 pixels over 3600 leave about 56 for each 500, more than the 20 asked for between ticks.
    EXPECT_EQ(f.Ticks(400, 20), (std::vector<double>{0, 500, 1000, 1500, 2000, 2500, 3000, 3500}));
    // On 50 pixels a step of 500 takes 7 and one of 2500 takes 35, enough for the 20 asked for.
    EXPECT_EQ(f.Ticks(50, 20), (std::vector<double>{0, 2500}));  // widened to 5 increments
    EXPECT_EQ(c.BottomAxis.Ticks(400, 20), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
}

TEST(LinearRegression, FitsALineFromRunningMeans) {
    TLinearRegression r;
    EXPECT_EQ(r.Correlation(), 1);  // no variance
    // The points lie exactly on y = 2x + 1, which gives the slope and the intercept below.
    for (auto [x, y] : {std::pair{1.0, 3.0}, {2.0, 5.0}, {3.0, 7.0}, {4.0, 9.0}}) r.Add(x, y);
    EXPECT_EQ(r.Count, 4);
    EXPECT_DOUBLE_EQ(r.MeanX, 2.5);
    EXPECT_DOUBLE_EQ(r.Slope(), 2);
    EXPECT_NEAR(r.Intercept(), 1, 1e-12);
    EXPECT_NEAR(r.Correlation(), 1, 1e-12);
    // At x = 5 the line would have 11, so this point spoils the perfect correlation.
    r.Add(5, 0);
    EXPECT_LT(r.Correlation(), 1);
    r.Reset();
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.MeanXY, 0);
    // As the fourth value, 6 moves a mean of 2 by a quarter of the difference: 2 + (6 - 2) / 4 =
    // 3.
    EXPECT_DOUBLE_EQ(RunningMean(4, 2, 6), 3);
}

}  // namespace
}  // namespace vek
