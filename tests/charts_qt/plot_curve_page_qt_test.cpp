// The empty curve page and the logo page painted on QImage surfaces.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/qt/qpainter_canvas.h"
#include "platform/resources.h"
#include "tests/charts/curve_scene.h"
#include "tests/charts_qt/qt_pictures.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using vexo::Rgb;

// Paints the curve page and the logo page into memory and compares single pixels with the expected
// colours. The plain fixture creates the resources and lays the page out for 1800 x 1200, the size
// both of its tests give the canvas. The session fixture adds a project with two devices and one
// crimp, whose curves are drawn over the finished page frame. Curve page drawings pass through
// RestoreBackground before the composed layer is read.
class CurvePageQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        plotter.CreateResources();
        plotter.Layout(1800, 1200, false);
    }
    // Declared before the canvas, which is given its address, so the factory is built first and
    // destroyed last.
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CPlotter plotter;
};

TEST_F(CurvePageQtTest, EmptyCurvePageOnBlack) {
    // No target is attached; the result is read from the composed layer only.
    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    canvas.Clear(&plotter.Resources()->BlackBrush);
    plotter.DrawCurvePage(canvas, nullptr);
    canvas.RestoreBackground();
    const vexo::ICanvas& dc = canvas.Composed();
    EXPECT_EQ(dc.PixelAt(100, 100), Rgb(204, 204, 204));                         // chart area
    EXPECT_EQ(dc.PixelAt(1600, 334), Rgb(0, 0, 0));                              // inside the "Actual" box
    EXPECT_EQ(dc.PixelAt(1700, 100), Rgb(0, 0, 0));                              // info box, not filled
    // Compared with the brush in use and not with a fixed colour, so the check follows whatever
    // panel colour the resources hold.
    EXPECT_EQ(dc.PixelAt(1552, 310), plotter.Resources()->PanelBrush().colour);  // value box
    EXPECT_EQ(dc.PixelAt(1550, 150), Rgb(155, 140, 140));                        // left edge of the info box
    test::SavePicture(dc, "curve_page.png");
}

TEST_F(CurvePageQtTest, LogoPageOnWhite) {
    vexo::CanvasImage logo;
    ASSERT_TRUE(vexo::qt::DecodeCanvasImage(vexo::FindResource("BITMAP", CPlotter::kLogoBitmap), logo));
    // The size is asserted first because the pixel positions below, up to column 552 and row 299,
    // are only valid for a logo of 553 x 300.
    ASSERT_EQ(logo.width, CPlotter::kLogoWidth);
    ASSERT_EQ(logo.height, CPlotter::kLogoHeight);

    canvas.InitForTarget(nullptr, 1800, 1200, true, false);
    canvas.Clear(&plotter.Resources()->WhiteBrush);
    plotter.DrawLogoPage(canvas);
    const vexo::ICanvas& dc = canvas.Composed();
    // Centred horizontally and flush with the bottom: x = 1247 / 2 = 623 after integer division, y
    // = 900.
    const int x = (1800 - 553) / 2, y = 1200 - 300;
    EXPECT_EQ(dc.PixelAt(x, y), logo.At(0, 0));
    // The logo's corner must not be white, or the white pixels checked just outside it would not
    // prove where it begins.
    EXPECT_NE(dc.PixelAt(x, y), Rgb(255, 255, 255));
    // The last logo pixel: column 623 + 552 = 1175 in the bottom row, 900 + 299 = 1199.
    EXPECT_EQ(dc.PixelAt(x + 552, 1199), logo.At(552, 299));
    EXPECT_EQ(dc.PixelAt(x + 200, y + 100), logo.At(200, 100));
    EXPECT_EQ(dc.PixelAt(x - 1, y), Rgb(255, 255, 255));
    EXPECT_EQ(dc.PixelAt(x, y - 1), Rgb(255, 255, 255));
    test::SavePicture(dc, "logo_page.png");
}

// A session of device 1 and device 2 with a crimp curve each: the frames of
// the page with the curves drawn into the chart areas and info boxes.
class CurvePageSessionQtTest : public test::CurveSceneTest {
protected:
    // A crimp: a flat start at base, a peak of top around 70 % of the stroke.
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
};

TEST_F(CurvePageSessionQtTest, CurvesOnThePage) {
    CDataObject* project = ProjectWith(kDeviceZem7101, kDeviceTorva);
    CDataObject* session = AddSession(project, 1);
    // Items count from 1, so this is the session's single curve.
    CDataObject* curve = session->GetChildListByName("CURVES")->GetItem(1);
    // The 400 matches the number of samples stored in the three curves below.
    CurveFields(session, 400, 250);
    Counts(curve, "bZEMCurve", true);
    Counts(curve, "bTORVACurve", true);
    Samples(curve, "ForceValues", test::CrimpSamples(400, 100, 700));
    // A negative top turns the peak into a dip, from 800 down to about 200.
    Samples(curve, "WayValues", test::CrimpSamples(400, 800, -600));
    Samples(curve, "TORVAValues", test::CrimpSamples(400, 50, 600));
    CSessionContext& context = Open(project);
    plotter.sessionContext = &context;
    for (unsigned kind : {0u, 2u}) {
        CCalculations* c = context.GetCalculations(kind);
        ASSERT_NE(c, nullptr);
        // Calculated before the series are filled by hand, so that Reset clears the series and the
        // fixed value is the one the page shows.
        c->CalculateSession(session);
        for (CStatisticSeries* s : {c->GetForceSeries(), c->GetHeightSeries()}) {
            // A calculation may have no height series; that entry is skipped.
            if (!s) continue;
            s->Reset();
            s->AddValue(1, kind == 0 ? 12.34 : 5.6);
        }
    }

    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    canvas.Clear(&plotter.Resources()->BlackBrush);
    plotter.DrawCurvePage(canvas, session);
    // The curves below are drawn straight onto the composed layer, so the page frame has to be
    // there before them.
    canvas.RestoreBackground();
    vexo::ICanvas& dc = canvas.Composed();
    for (int p : {0, 1, 2}) {
        const vexo::Rect& c = plotter.chartAreas[0][size_t(p)];
        // The 1 before the panel number draws the measured curve, the 2 in the info box call the
        // reference curve.
        plotter.DrawCurve(dc, curve, c.left + 60, c.top + 40, c.Width() - 120, c.Height() - 60, nullptr, 1, p,
                          nullptr, false, true);
        const vexo::Rect& info = plotter.infoBoxes[0][size_t(p)];
        plotter.DrawCurve(dc, curve, info.left + 5, info.top, info.Width() - 10, info.Height() - 5, nullptr,
                          2, p, nullptr, false, false);
    }
    // The flat start of device 1's force (100 of 1000) in yellow.
    const vexo::Rect& c0 = plotter.chartAreas[0][0];
    // The same height as passed to DrawCurve. On a full scale of 1000, sample 100 lies a tenth of
    // it above the bottom: with h = 300 that is 270 px below the curve's top edge. The probe is 10
    // px into the curve, well before the peak.
    const int h = c0.Height() - 60;
    EXPECT_EQ(dc.PixelAt(c0.left + 70, int(h - h / 1000.0 * 100 + c0.top + 40)), Rgb(255, 255, 0));
    // The reference curve in the info box in red.
    const vexo::Rect& i0 = plotter.infoBoxes[0][0];
    // The info box curve has its own height and starts at the box top, so the row is worked out
    // again without the 40 px offset.
    const int ih = i0.Height() - 5;
    EXPECT_EQ(dc.PixelAt(i0.left + 10, int(ih - ih / 1000.0 * 100 + i0.top)), Rgb(200, 0, 0));
    test::SavePicture(dc, "curve_page_session.png");
}

}  // namespace
}  // namespace zem
