// Report pages of a session painted on QImage surfaces, with the print logo
// decoded by the program's picture decoder.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qpainter_canvas.h"
#include "tests/charts/curve_scene.h"
#include "tests/charts_qt/qt_pictures.h"
#include "zem/base/date_time.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"
#include "zem/ui/picture.h"
#include "zem/ui/qt/picture_decoder.h"

namespace zem {
namespace {

using vexo::Rgb;

// Paints report pages of a finished 40-crimp session in several layouts and checks the signature
// box and the print logo by pixel. Scene builds the project, device rows, curves and value series
// and hands the session to the plotter; Draw then renders one layout onto a white page. Scene and
// CreateResources must both come before Draw. The picture decoder and the local time are
// program-wide settings, so SetUp installs them and TearDown takes them back.
class ReportPageQtTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        qt::InstallPictureDecoder();
        // A fixed clock keeps a date or time printed on the page the same from run to run.
        SetLocalTimeOverride(MakeSystemTime(2026, 3, 5, 7, 8, 9));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, with the base class last, so that later tests see
        // neither the fixed clock nor the decoder.
        SetLocalTimeOverride(std::nullopt);
        SetPictureDecoder(nullptr);
        CurveSceneTest::TearDown();
    }

    // A finished session of n crimps of both devices, curve 1 the measured one.
    void Scene(int n) {
        project_ = ProjectWith(kDeviceZem7101, kDeviceTorva);
        Put(project_, "Name", vexo::Variant("Line 4"));
        Put(project_, "Description", vexo::Variant("Terminal 0.35 mm2"));
        Put(project_, "PressID", vexo::Variant("P-17"));
        session_ = AddSession(project_, n);
        CurveFields(session_, 100, 250);
        Put(session_, "UnitTemp", 10);
        Put(session_, "Author", vexo::Variant("J. Meier"));
        DBChildren* curves = session_->GetChildListByName("CURVES");
        // One sample set serves the force, way and TORVA curves of the whole session; its 100
        // values match the count given to CurveFields.
        const std::vector<uint32_t> crimp = test::CrimpSamples(100, 100, 700);
        for (int i = 1; i <= n; ++i) {
            CDataObject* c = curves->GetItem(i);
            Counts(c, "bZEMCurve", true);
            Counts(c, "bTORVACurve", true);
            Put(c, "Temperature", 215);
            Samples(c, "ForceValues", crimp);
            Samples(c, "WayValues", crimp);
            Samples(c, "TORVAValues", crimp);
        }
        // The device rows are reached through the opened context, so their names can only be
        // filled in from here on.
        CSessionContext& context = Open(project_);
        Put(context.GetFirstDevice()->GetDeviceRow(), "Name", vexo::Variant("Press 2"));
        Put(context.GetFirstDevice()->GetDeviceRow(), "Description", vexo::Variant("bench 3"));
        Put(context.GetSecondDevice()->GetDeviceRow(), "Name", vexo::Variant("Monitor 1"));
        Put(session_, "SerialNumber", vexo::Variant("70 12 55"));
        Put(session_, "DeviceVersion", 1230);
        plotter.sessionContext = &context;
        context.SetFinishedSession(session_);
        context.Selection().MeasuredCurve = 1;
        for (unsigned kind : {0u, 2u}) {
            // A failed ASSERT leaves Scene only; the calling test carries on with whatever has
            // been set up so far.
            ASSERT_NE(context.GetCalculations(kind), nullptr);
            context.GetCalculations(kind)->CalculateSession(session_);
        }
        // Peaks swinging inside the limits around each target.
        auto swing = [&](int kind, double target, double half) {
            // The same holds inside the lambda: a missing series ends this call, and the next
            // swing still runs.
            CStatisticSeries* series = context.GetSeries(kind);
            ASSERT_NE(series, nullptr);
            series->Reset();
            // A sine of 90 % of the half band with a period of about 14 crimps. For target 12.0
            // and half 0.6 the values stay within 11.46 and 12.54, inside the limits 11.4 and
            // 12.6.
            for (int i = 1; i <= n; ++i) series->AddValue(i, target + half * 0.9 * std::sin(i * 0.45));
            series->target = target;
            series->lowerLimit = target - half;
            series->upperLimit = target + half;
        };
        // Set after CalculateSession, so that these values and limits are the ones the report
        // shows.
        swing(0, 12.0, 0.6);
        swing(1, 1.5, 0.05);
        swing(2, 6.0, 0.6);
    }
    void Draw(int layout) {
        canvas.InitForTarget(nullptr, 1800, 1200, false, false);
        // Layout 0 is laid out differently from the others, so the boxes are computed anew for
        // each page.
        plotter.Layout(1800, 1200, layout != 0);
        // Wipes the page to white, the colour expected inside the signature box and below the
        // logo.
        canvas.Clear(&plotter.Resources()->WhiteBrush);
        plotter.DrawReportPage(canvas, layout, 1, 4, true);
        plotter.DrawPrintLogo(canvas, logo_);
    }

    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    // Stays null in this fixture; DrawPrintLogo is then expected to show the built-in bitmap.
    const CPicture* logo_ = nullptr;
};

TEST_F(ReportPageQtTest, PagesOfEveryLayoutWithFooterAndLogo) {
    // Built once: the layouts differ only in how the same session is drawn.
    Scene(40);
    plotter.CreateResources();
    constexpr vexo::Colour kNavy = Rgb(20, 40, 90);
    for (int layout : {0, 1, 2, 5}) {
        // Adds the layout number to a failure message, since the checks are the same for each
        // pass.
        SCOPED_TRACE(layout);
        Draw(layout);
        const vexo::ICanvas& dc = canvas.Composed();
        // The signature box: black outline, white inside.
        EXPECT_EQ(dc.PixelAt(1200, 1070), Rgb(0, 0, 0));
        EXPECT_EQ(dc.PixelAt(975, 1100), Rgb(0, 0, 0));
        // The right outline is in column 1649, the last one before an exclusive edge at 1650.
        EXPECT_EQ(dc.PixelAt(1649, 1100), Rgb(0, 0, 0));
        EXPECT_EQ(dc.PixelAt(1300, 1095), Rgb(255, 255, 255));
        // Bitmap 613 stretched into {1450, 0, 1750, 137}: its frame at both ends.
        EXPECT_EQ(dc.PixelAt(1450, 60), kNavy);
        EXPECT_EQ(dc.PixelAt(1749, 60), kNavy);
        // Row 136 is the last one of the logo, as its bottom edge 137 is exclusive; row 140 below
        // must be page white again.
        EXPECT_EQ(dc.PixelAt(1600, 136), kNavy);
        EXPECT_EQ(dc.PixelAt(1600, 140), Rgb(255, 255, 255));
        test::SavePicture(dc, ("report_page_" + std::to_string(layout) + ".png").c_str());
    }
}

}  // namespace
}  // namespace zem
