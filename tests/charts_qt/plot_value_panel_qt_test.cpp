// The value panels of a session painted on the curve page on QImage surfaces.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/qt/qpainter_canvas.h"
#include "tests/charts/curve_scene.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/visible_curves.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {
namespace {

using vexo::Rgb;

// Paints the run charts of a 60-curve session on the curve page and checks the bar colours of
// chosen curves. Each series gets a sine around its target that crosses the limits, so bars of
// different zones appear in one picture. The page frame is drawn first, RestoreBackground brings
// it to the composed layer, and DrawValuePanel adds the three panels. The test then repeats the
// slot arithmetic to find the bar of a given curve.
class ValuePanelQtTest : public test::CurveSceneTest {
protected:
    void TearDown() override {
        // The number of visible curves is a program-wide setting that the test changes, so it is
        // put back for the tests that follow.
        SetVisibleCurves(kDefaultVisibleCurves);
        CurveSceneTest::TearDown();
    }
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
};

TEST_F(ValuePanelQtTest, RunChartsBesideTheCurveViews) {
    constexpr int n = 60;
    CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
    CDataObject* session = AddSession(project, n);
    DBChildren* curves = session->GetChildListByName("CURVES");
    CurveFields(session, 100, 250);
    Put(session, "ForceStandardTolerance", 0.21);
    Put(session, "ForceWayStandardTolerance", 0.012);
    Put(session, "ForceTORVAStandardTolerance", 0.15);
    std::vector<uint32_t> crimp(100);
    for (int i = 0; i < 100; ++i)
        crimp[size_t(i)] = uint32_t(100 + 700 * std::exp(-(i - 70) * (i - 70) / 100.0));
    for (int i = 1; i <= n; ++i) {
        // Only the ZEM flag is cleared; the TORVA curve of the same crimp still counts.
        Counts(curves->GetItem(i), "bZEMCurve", i != 17);  // curve 17 left an empty slot
        Counts(curves->GetItem(i), "bTORVACurve", true);
        Samples(curves->GetItem(i), "ForceValues", crimp);
        Samples(curves->GetItem(i), "WayValues", crimp);
        Samples(curves->GetItem(i), "TORVAValues", crimp);
    }
    CSessionContext& context = Open(project);
    plotter.sessionContext = &context;
    // Values swinging around the target, through every zone and past the limits.
    auto value = [](int i, double target, double half) { return target + half * 1.1 * std::sin(i * 0.45); };
    for (unsigned kind : {0u, 2u}) {
        CCalculations* c = context.GetCalculations(kind);
        ASSERT_NE(c, nullptr);
        c->CalculateSession(session);
        for (CStatisticSeries* s : {c->GetForceSeries(), c->GetHeightSeries()}) {
            if (!s) continue;
            // The way series needs its own target and band, 1.5 ± 0.05; the force series use ± 0.6
            // around 12.0 or 6.0.
            const bool way = s == c->GetHeightSeries();
            const double target = way ? 1.5 : kind == 0 ? 12.0 : 6.0;
            const double half = way ? 0.05 : 0.6;
            s->Reset();
            // Values are added under their curve number, so leaving out 17 for kind 0 makes a gap
            // and does not shift the later curves.
            for (int i = 1; i <= n; ++i)
                if (kind != 0 || i != 17) s->AddValue(i, value(i, target, half));
            s->target = target;
            // The sine reaches 1.1 times the half band, so with target 12.0 the peaks near 12.66
            // pass the upper limit of 12.6.
            s->lowerLimit = target - half;
            s->upperLimit = target + half;
        }
    }

    // Multiplied before dividing: 1530 * 2 / 15 = 204, one slot per 7.5 px. It has to be set
    // before the page is drawn.
    SetVisibleCurves((1800 - 270) * 2 / 15);  // 204 slots of a 1800 px view
    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    canvas.Clear(&plotter.Resources()->BlackBrush);
    plotter.DrawCurvePage(canvas, session);
    canvas.RestoreBackground();
    // The curve picked as the shown one; its bar is expected in blue whatever zone its value is
    // in.
    CDataObject* shown = curves->GetItem(40);
    for (int kind : {0, 1, 2})
        plotter.DrawValuePanel(canvas, kind, shown, session, nullptr, false, true, false, 0, false);

    const vexo::ICanvas& dc = canvas.Composed();
    const vexo::Rect R = plotter.chartAreas[0][0];
    // Z is the row of the target, halfway between the limits of the plot range: with a chart from
    // 0 to 400 it is 30 + 340 / 2 = 200.
    const int yT = R.top + 30, yB = R.bottom - 30, Z = yT + (yB - yT) / 2;
    // The width of one slot, with half a slot to spare beside the 204.
    const double q = (R.right - 5 - (R.left + 65)) / (204 + 0.5);
    // The newest curve is at the right: curve 60 is one slot from the edge, curve 40 is 21 slots
    // and curve 2 is 59.
    auto xOf = [&](int i) { return int(R.right - 5 - (n - i + 1) * q); };
    // Curve 2 (1.1 sin 0.9 = 0.86 of the half band: outer zone), curve 3 past
    // the limit (red) and the shown curve 40 (blue).
    EXPECT_EQ(dc.PixelAt(xOf(2), Z - 10), Rgb(200, 250, 20));
    // Curve 3 reaches 1.1 sin 1.35 = 1.07 of the half band, just over the limit.
    EXPECT_EQ(dc.PixelAt(xOf(3), Z - 10), Rgb(250, 20, 20));
    // Three pixels further left the same bar has a darker shade of its zone colour.
    EXPECT_EQ(dc.PixelAt(xOf(3) - 3, Z - 10), Rgb(175, 20, 20));
    EXPECT_EQ(dc.PixelAt(xOf(2) - 3, Z - 10), Rgb(150, 175, 20));
    // Probed below the target row, because curve 40 has a negative swing: 1.1 sin 18 is about
    // -0.83.
    EXPECT_EQ(dc.PixelAt(xOf(40), Z + 3), Rgb(0, 0, 220));
    // Curve 17 does not count: its slot stays empty.
    EXPECT_EQ(dc.PixelAt(xOf(17), Z + 5), dc.PixelAt(xOf(17), yT - 5));

    if (const char* out = std::getenv("ZEM_TEST_PICTURES")) {
        vexo::CanvasImage image;
        ASSERT_TRUE(dc.ReadPixels(image));
        vexo::qt::ToQImage(image).save(QString(out) + "/value_panels.png");
    }
}

}  // namespace
}  // namespace zem
