// The sunken panel box of the curve page, painted on a QImage surface.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "platform/qt/qpainter_canvas.h"
#include "zem/charts/plotter.h"

namespace zem {
namespace {

TEST(PanelBoxQt, SunkenEdgesOnABlackFill) {
    vexo::qt::QImageSurfaceFactory factory;
    std::unique_ptr<vexo::ICanvas> dc = factory.CreateSurface(140, 90);
    ASSERT_NE(dc, nullptr);
    dc->FillRect({0, 0, 140, 90}, vexo::Brush::SolidBrush(vexo::Rgb(0, 0, 200)));
    CPlotter plotter;
    plotter.DrawPanelBox(*dc, {20, 15, 120, 70});
    const vexo::Colour light = vexo::Rgb(225, 225, 220), dark = vexo::Rgb(155, 140, 140);
    EXPECT_EQ(dc->PixelAt(70, 40), vexo::Rgb(0, 0, 0));  // inside
    EXPECT_EQ(dc->PixelAt(70, 70), light);               // bottom edge, 3 px
    EXPECT_EQ(dc->PixelAt(70, 71), light);
    EXPECT_EQ(dc->PixelAt(120, 40), light);  // right edge
    EXPECT_EQ(dc->PixelAt(121, 40), light);
    EXPECT_EQ(dc->PixelAt(70, 15), dark);                  // top edge, 2 px
    EXPECT_EQ(dc->PixelAt(20, 40), dark);                  // left edge
    EXPECT_EQ(dc->PixelAt(70, 74), vexo::Rgb(0, 0, 200));  // outside stays
    if (const char* out = std::getenv("ZEM_TEST_PICTURES")) {
        vexo::CanvasImage image;
        ASSERT_TRUE(dc->ReadPixels(image));
        vexo::qt::ToQImage(image).scaled(560, 360).save(QString(out) + "/panel_box.png");
    }
}

}  // namespace
}  // namespace zem
