// A curve window's chart with its scales and the curve page with its panel
// scales, target bands and first curves, painted on QImage surfaces.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/qt/qpainter_canvas.h"
#include "tests/charts/curve_scene.h"
#include "tests/charts_qt/qt_pictures.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {
namespace {

using vexo::Rgb;

// Pixels of a colour in a rectangle.
int Count(const vexo::ICanvas& dc, const vexo::Rect& r, vexo::Colour colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += dc.PixelAt(x, y) == colour;
    return n;
}

class CurveScaleQtTest : public test::CurveSceneTest {
protected:
    // A station of a ZEM7101 and a TORVA with one crimp of 2 kN peak on a
    // full scale of 4095, limits around it.
    void Station() {
        project_ = ProjectWith(kDeviceZem7101, kDeviceTorva);
        session_ = AddSession(project_, 1);
        curve_ = session_->GetChildListByName("CURVES")->GetItem(1);
        Put(session_, "UnitForce", 1000.0);
        Put(session_, "NumCurveValues", 400.0);
        Put(session_, "MaxDigiPeakForce", 4095.0);
        Put(session_, "SampleRate", 50.0);
        Put(session_, "NumCurveValuesTORVA", 400.0);
        Put(session_, "MaxDigiPeakForce_Device2", 1000.0);
        Put(session_, "SampleRateTORVA", 50.0);
        Put(curve_, "MaxForce", 2000.0);
        Counts(curve_, "bZEMCurve", true);
        Counts(curve_, "bTORVACurve", true);
        Samples(curve_, "ForceValues", test::CrimpSamples(400, 100, 1900));
        Samples(curve_, "TORVAValues", test::CrimpSamples(400, 50, 600));
        CSessionContext& context = Open(project_);
        plotter.sessionContext = &context;
        for (unsigned kind : {0u, 2u}) {
            CCalculations* c = context.GetCalculations(kind);
            ASSERT_NE(c, nullptr);
            c->CalculateSession(session_);
            CStatisticSeries* s = c->GetForceSeries();
            s->Reset();
            s->AddValue(1, kind == 0 ? 2.0 : 6.5);
            s->target = kind == 0 ? 2.0 : 6.5;
            s->upperLimit = kind == 0 ? 2.5 : 7.0;
            s->lowerLimit = kind == 0 ? 1.5 : 6.0;
        }
    }

    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    CDataObject* curve_ = nullptr;
};

TEST_F(CurveScaleQtTest, CurveWindowChart) {
    Station();
    plotter.CreateResources();
    canvas.InitForTarget(nullptr, 680, 345, true, false);
    canvas.Clear(&plotter.Resources()->BlackBrush);
    const int l = 58, t = 12, r = 631, b = 315;
    plotter.DrawChartFrame(canvas, l, t, r, b, false);
    plotter.DrawForceWayCurves(canvas, session_, l, t, r, b, 0, false);
    vexo::ICanvas& dc = canvas.Composed();
    plotter.DrawCurve(dc, curve_, l, t, r - l, b - t, nullptr, 1, 0, nullptr, false, true);
    // Reference dashes at 167 in dotted blue, limits in dotted red at 130 and 204.
    EXPECT_GT(Count(dc, {l + 10, 167, l + 20, 168}, Rgb(0, 0, 200)), 2);
    EXPECT_EQ(Count(dc, {l + 20, 167, l + 30, 168}, Rgb(0, 0, 200)), 0);  // the gap
    EXPECT_GT(Count(dc, {l + 10, 130, l + 20, 131}, Rgb(200, 0, 0)), 2);
    EXPECT_GT(Count(dc, {l + 10, 204, l + 20, 205}, Rgb(200, 0, 0)), 2);
    // White label text left of the axis and below it.
    EXPECT_GT(Count(dc, {l - 55, 306, l - 5, 322}, Rgb(255, 255, 255)), 5);
    EXPECT_GT(Count(dc, {r - 45, b + 5, r + 20, b + 20}, Rgb(255, 255, 255)), 5);
    test::SavePicture(dc, "curve_window_scales.png");
}

TEST_F(CurveScaleQtTest, CurvePageWithScalesBandsAndFirstCurves) {
    Station();
    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    plotter.CreateResources();
    canvas.Clear(&plotter.Resources()->BlackBrush);
    plotter.DrawCurvePage(canvas, session_);
    canvas.RestoreBackground();
    const vexo::ICanvas& dc = canvas.Composed();
    // The scale symbol of force 1 in blue over navy, its band in slate.
    const vexo::Rect& c0 = plotter.chartAreas[0][0];
    const int mid = int(c0.top + 15 + (c0.Height() - 30) / 2.0);
    const vexo::Rect axis{c0.left + 56, mid + 40, c0.left + 65, mid + 41};
    EXPECT_GT(Count(dc, axis, Rgb(0, 0, 250)), 0);
    EXPECT_GT(Count(dc, axis, Rgb(20, 20, 150)), 0);
    EXPECT_GT(Count(dc, {c0.left + 60, c0.top, c0.left + 200, c0.bottom}, Rgb(110, 115, 125)), 100);
    // The first curve in red in the curve view, over its grid.
    const vexo::Rect& i0 = plotter.infoBoxes[0][0];
    EXPECT_GT(Count(dc, i0, Rgb(200, 0, 0)), 100);
    EXPECT_GT(Count(dc, i0, Rgb(65, 65, 65)), 100);
    test::SavePicture(dc, "curve_page_scales.png");
}

}  // namespace
}  // namespace zem
