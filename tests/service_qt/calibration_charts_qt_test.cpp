// The calibration diagrams painted on QImage layers, as the dialog shows
// them: cleared black, drawn into the background layer, copied forward.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "platform/qt/qpainter_canvas.h"
#include "tests/service/calibration_sample.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_resources.h"
#include "zem/service/calibration_charts.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using vexo::Rgb;

// Paints each calibration diagram into a 500 by 470 canvas, checks a few pixels and saves the
// result as a PNG. Picture runs one drawing function through the canvas layers, and Save then
// reads the composed layer, so it has to follow the Picture whose page it stores. The pages share
// one data object, which a test fills before drawing.
class CalibrationPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_languageStore.Load(dir_.path().c_str()));
        g_languageStore.SetLanguage(1);
        captions.Load(false, false);
        canvas.Resize(500, 470);
        // Without a composed layer every pixel check below would be meaningless, so setup stops
        // here.
        ASSERT_TRUE(canvas.HasComposed());
    }

    template <typename Draw>
    void Picture(Draw draw) {
        // Clearing first keeps the page before from showing through. The drawing goes to the
        // background layer and reaches the composed one, which the tests read, with the last call.
        canvas.Clear();
        draw(canvas.Background());
        canvas.RestoreBackground();
    }
    // Left for a person to look at.
    void Save(const std::string& name) {
        vexo::CanvasImage image;
        ASSERT_TRUE(canvas.Composed().ReadPixels(image));
        const std::string path = ::testing::TempDir() + name;
        ASSERT_TRUE(vexo::qt::ToQImage(image).save(QString::fromStdString(path)));
        // Records the path in the test report, so the picture can be found after the run.
        RecordProperty(name, path);
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    // Members are built in this order and destroyed in reverse: the prompt must outlive the scope
    // that refers to it, and the factory the canvas.
    vexo::test::ScopedPrompt scope_{prompt_};
    vexo::qt::QImageSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CPlotResources res;
    CPlotCaptions captions;
    CCalDeviceData data;
};

TEST_F(CalibrationPictures, ZeroHeightBarsShowTheLiveLineOverTheWhiteBar) {
    data.MaxRawHeight = 2000;
    data.Word40[1] = 1200;
    Picture([&](vexo::ICanvas& dc) { DrawZeroHeightDiagram(dc, res, captions, &data, 0, 0, 500, 470); });
    // The line's colour at this point shows that it was drawn after the white bar. The other two
    // points check the bar itself and the black left by clearing.
    EXPECT_EQ(canvas.Composed().PixelAt(80, 332), Rgb(20, 240, 50));
    EXPECT_EQ(canvas.Composed().PixelAt(65, 200), Rgb(255, 255, 255));
    EXPECT_EQ(canvas.Composed().PixelAt(10, 200), Rgb(0, 0, 0));
    Save("calibration_page1.png");
}

TEST_F(CalibrationPictures, EveryPageOfACalibratedDevice) {
    test::FillSampleCalibration(data);
    Picture([&](vexo::ICanvas& dc) { DrawZeroHeightDiagram(dc, res, captions, &data, 0, 0, 500, 470); });
    Save("calibration_page1_sample.png");
    Picture([&](vexo::ICanvas& dc) { DrawHeightSensorDiagram(dc, res, captions, &data, 0, 0, 500, 470); });
    // The frame's left axis in white, a grid line in dark grey.
    EXPECT_EQ(canvas.Composed().PixelAt(60, 100), Rgb(255, 255, 255));
    Save("calibration_page2.png");
    // This page has no pixel check; it has to draw and save without failing, and the picture is
    // judged by eye.
    Picture([&](vexo::ICanvas& dc) { DrawPositionDiagram(dc, res, captions, &data, 0, 0, 500, 470); });
    Save("calibration_page3.png");
    Picture([&](vexo::ICanvas& dc) { DrawForceSensorDiagram(dc, res, captions, &data, 0, 0, 500, 470, 3); });
    Save("calibration_page4.png");
    Picture(
        [&](vexo::ICanvas& dc) { DrawCalibrationTestDiagram(dc, res, captions, &data, 0, 0, 500, 470, 5); });
    EXPECT_EQ(canvas.Composed().PixelAt(60, 300), Rgb(255, 255, 255));
    Save("calibration_page5.png");
}

}  // namespace
}  // namespace zem
