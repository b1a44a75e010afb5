// The empty curve page and the logo page painted on QImage surfaces.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "platform/qt/qpainter_canvas.h"
#include "platform/resources.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"

namespace zem {
namespace {

using vexo::Rgb;

void Save(const vexo::ICanvas& dc, const char* name) {
    const char* out = std::getenv("ZEM_TEST_PICTURES");
    if (!out) return;
    vexo::CanvasImage image;
    ASSERT_TRUE(dc.ReadPixels(image));
    vexo::qt::ToQImage(image).save(QString(out) + "/" + name);
}

class CurvePageQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        plotter.CreateResources();
        plotter.Layout(1800, 1200, false);
    }
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CPlotter plotter;
};

TEST_F(CurvePageQtTest, EmptyCurvePageOnBlack) {
    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    canvas.Clear(&plotter.Resources()->BlackBrush);
    plotter.DrawCurvePage(canvas, nullptr);
    canvas.RestoreBackground();
    const vexo::ICanvas& dc = canvas.Composed();
    EXPECT_EQ(dc.PixelAt(100, 100), Rgb(204, 204, 204));  // chart area
    EXPECT_EQ(dc.PixelAt(1600, 334), Rgb(0, 0, 0));       // inside the "Actual" box
    EXPECT_EQ(dc.PixelAt(1700, 100), Rgb(0, 0, 0));       // info box, not filled
    EXPECT_EQ(dc.PixelAt(1552, 310), plotter.Resources()->PanelBrush().colour);  // value box
    EXPECT_EQ(dc.PixelAt(1550, 150), Rgb(155, 140, 140));  // left edge of the info box
    Save(dc, "curve_page.png");
}

TEST_F(CurvePageQtTest, LogoPageOnWhite) {
    vexo::CanvasImage logo;
    ASSERT_TRUE(vexo::qt::DecodeCanvasImage(vexo::FindResource("BITMAP", CPlotter::kLogoBitmap), logo));
    ASSERT_EQ(logo.width, CPlotter::kLogoWidth);
    ASSERT_EQ(logo.height, CPlotter::kLogoHeight);

    canvas.InitForTarget(nullptr, 1800, 1200, true, false);
    canvas.Clear(&plotter.Resources()->WhiteBrush);
    plotter.DrawLogoPage(canvas);
    const vexo::ICanvas& dc = canvas.Composed();
    const int x = (1800 - 553) / 2, y = 1200 - 300;
    EXPECT_EQ(dc.PixelAt(x, y), logo.At(0, 0));
    EXPECT_NE(dc.PixelAt(x, y), Rgb(255, 255, 255));
    EXPECT_EQ(dc.PixelAt(x + 552, 1199), logo.At(552, 299));
    EXPECT_EQ(dc.PixelAt(x + 200, y + 100), logo.At(200, 100));
    EXPECT_EQ(dc.PixelAt(x - 1, y), Rgb(255, 255, 255));
    EXPECT_EQ(dc.PixelAt(x, y - 1), Rgb(255, 255, 255));
    Save(dc, "logo_page.png");
}

}  // namespace
}  // namespace zem
