// The calibration diagrams on the recording canvas: what each page draws
// from the device block, with empty tables, and with wild device words.
#include "zem/service/calibration_charts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/service/calibration_sample.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_resources.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using vexo::Colour;
using vexo::Pen;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Status colours and text colours are written out here instead of being taken from the chart code,
// so a changed colour there fails a test. The text colours also tell the axes apart when labels
// are picked from the log.
constexpr Colour kOk = Rgb(0, 255, 0);
constexpr Colour kAlarm = Rgb(255, 32, 0);
constexpr Colour kWhiteText = Rgb(255, 250, 255);
constexpr Colour kYellowGreen = Rgb(200, 250, 20);
constexpr Colour kGreen = Rgb(20, 250, 20);
constexpr Colour kRed = Rgb(255, 0, 0);

// Pens are compared by value, so a pen built in a test matches a resource pen with the same style,
// width and colour.
std::vector<CanvasOp> LinesIn(const RecordingCanvas& c, const Pen& pen) {
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : c.OpsOf(CanvasOpKind::Line))
        if (op.pen == pen) out.push_back(op);
    return out;
}

// The direction counts: a line drawn from to to from is not found. Tests must give the end points
// in drawing order.
bool HasLine(const RecordingCanvas& c, const Pen& pen, vexo::Point from, vexo::Point to) {
    const auto lines = LinesIn(c, pen);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const CanvasOp& op) { return op.from == from && op.to == to; });
}

// Matches the whole text, padding blanks included, and returns the first hit. The pointer leads
// into the canvas log, so use it before more is drawn or the log is cleared.
const CanvasOp* FindText(const RecordingCanvas& c, const std::string& text) {
    for (const CanvasOp& op : c.Ops())
        if (op.kind == CanvasOpKind::Text && op.text == text) return &op;
    return nullptr;
}

// Texts whose rectangle and colour match, in drawing order.
std::vector<std::string> TextsWhere(const RecordingCanvas& c,
                                    const std::function<bool(const CanvasOp&)>& pick) {
    std::vector<std::string> out;
    for (const CanvasOp& op : c.OpsOf(CanvasOpKind::Text))
        if (pick(op)) out.push_back(op.text);
    return out;
}

// The first text beginning with prefix; a cleared op when there is none.
CanvasOp TextStarting(const RecordingCanvas& c, const std::string& prefix) {
    // rfind with position 0 tests just the beginning of the text. The result is a copy, so a
    // caller checks for an empty text rather than for null.
    for (const CanvasOp& op : c.Ops())
        if (op.kind == CanvasOpKind::Text && op.text.rfind(prefix, 0) == 0) return op;
    return {};
}

class CalibrationChartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language store is global and outlives a test, so each test loads it again and sets
        // language 1 before the captions are loaded.
        ASSERT_TRUE(g_languageStore.Load(dir_.path().c_str()));  // the built-in table
        g_languageStore.SetLanguage(1);
        captions.Load(false, false);
    }

    void ZeroHeight(RecordingCanvas& c) {
        DrawZeroHeightDiagram(c, res, captions, &data, 0, 0, c.Width(), c.Height());
    }

    // scope_ refers to prompt_, so prompt_ must be declared first; it is then destroyed after
    // scope_.
    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    vexo::test::ScopedPrompt scope_{prompt_};
    CPlotResources res;
    CPlotCaptions captions;
    CCalDeviceData data;
};

// ---- page 1 ----

TEST_F(CalibrationChartsTest, ZeroHeightShowsTargetLiveAndWindowOnTheBars) {
    // Half the target, 1000, is the middle of the window. The live value lies 200 above it, which
    // is 200 x 5 / 4096 = 0.244 V or 200 / 4096 = 4.88% of full scale.
    data.MaxRawHeight = 2000;  // target
    data.Word40[1] = 1200;     // live
    RecordingCanvas c(500, 470);
    ZeroHeight(c);

    for (const char* text :
         {"+ 200 AD [Delta zu Free/2]", "+0.244V Delta", "+/-10% Fenster: 4.88%", "+200 AD"}) {
        const CanvasOp* op = FindText(c, text);
        ASSERT_NE(op, nullptr) << text;
        EXPECT_EQ(op->textColour, kOk) << text;
    }
    EXPECT_EQ(FindText(c, "+200 AD")->rect.left, 65 + 330 + 10);  // beside the zoom bar
    const Pen red2{vexo::PenStyle::Solid, 2, Rgb(200, 0, 0)};
    // The bar maps 0 to y = 450 and 4096 to y = 50, so the target lies at 450 - 400 x 2000 / 4096
    // = 254.7, cut to 254.
    EXPECT_TRUE(HasLine(c, red2, {65, 254}, {100, 254}));
    // The live line: blue, then bright green over it.
    const auto& ops = c.Ops();
    // Finds the first blue line and then looks at the operation right after it. The order matters,
    // because the line drawn later covers the earlier one.
    const auto blue = std::find_if(ops.begin(), ops.end(), [&](const CanvasOp& op) {
        return op.kind == CanvasOpKind::Line && op.pen == res.Pen2Blue;
    });
    ASSERT_NE(blue, ops.end());
    // 450 - 400 x 1200 / 4096 = 332.8, cut to 332.
    EXPECT_EQ(blue->from, (vexo::Point{65, 332}));
    EXPECT_EQ(blue->to, (vexo::Point{100, 332}));
    EXPECT_EQ(blue->pen.colour, Rgb(0, 0, 250));
    ASSERT_NE(blue + 1, ops.end());
    EXPECT_EQ((blue + 1)->pen, res.Pen1BrightGreen);
    EXPECT_EQ((blue + 1)->pen.colour, Rgb(20, 240, 50));
    EXPECT_EQ((blue + 1)->from, blue->from);
    EXPECT_EQ((blue + 1)->to, blue->to);
    EXPECT_TRUE(HasLine(c, res.Pen2DarkGreen, {65, 311}, {100, 311}));
    EXPECT_TRUE(HasLine(c, res.Pen2DarkGreen, {65, 393}, {100, 393}));
    // The zoom bar spreads the window of 2 x 409.6 over 400 pixels around y = 250, so an offset of
    // 200 gives 250 - 97.7 = 152.3.
    EXPECT_TRUE(HasLine(c, res.Pen2DarkGreen, {360, 152}, {395, 152}));
    EXPECT_NE(FindText(c, "1410 AD"), nullptr);  // upper end of the window, 1409.6
    // The lower end is 1000 - 409.6 = 590.4; the number is padded to four places, hence the
    // leading blank.
    EXPECT_NE(FindText(c, " 590 AD"), nullptr);
    // Texts in the transparent mode, the mode found is restored.
    for (const CanvasOp& op : c.OpsOf(CanvasOpKind::Text)) {
        EXPECT_EQ(op.backMode, vexo::BackMode::Transparent);
        EXPECT_EQ(op.font, res.TextArial14Grey.font);
    }
    EXPECT_EQ(c.GetBackMode(), vexo::BackMode::Opaque);
}

TEST_F(CalibrationChartsTest, ZeroHeightStatusFollowsTheWindowAndTheCorrection) {
    struct Case {
        bool correction;
        int target, free, live;
        const char* statusText;  // a text that carries the status colour
        Colour colour;
        bool zoomLine, liveLine;
    };
    // Without correction the live value is tested against 1000 +/- 409.6, so 1409 passes while
    // 1410 and 590 fail. With correction the free value is compared with the target instead: a
    // difference of 1 passes in both directions, 2 does not, and the live value is not drawn.
    const Case cases[] = {
        {false, 2000, 0, 1409, "+ 409 AD [Delta zu Free/2]", kOk, true, true},
        {false, 2000, 0, 1410, "+ 410 AD [Delta zu Free/2]", kAlarm, false, true},
        {false, 2000, 0, 590, "-410 AD [Delta zu Free/2]", kAlarm, false, true},
        {false, 2000, 0, 1000, "    0 AD [Delta zu Free/2]", kOk, true, true},
        {true, 2000, 1999, 1200, "Status: OK", kOk, false, false},
        {true, 2000, 2001, 1200, "Status: OK", kOk, false, false},
        {true, 2000, 1998, 1200, "Status: Außerhalb!", kAlarm, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.statusText);
        data.Flag165 = k.correction;
        data.MaxRawHeight = k.target;
        data.Word166 = k.free;
        data.Word40[1] = k.live;
        // A new canvas for each case, since FindText would otherwise find a status left over from
        // an earlier one.
        RecordingCanvas c(500, 470);
        ZeroHeight(c);
        const CanvasOp* status = FindText(c, k.statusText);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->textColour, k.colour);
        const auto greens = LinesIn(c, res.Pen2DarkGreen);
        // x = 360 is the left edge of the zoom bar, which tells its green line from those on the
        // main bar at x = 65. It appears only while the live value is inside the window.
        EXPECT_EQ(
            std::any_of(greens.begin(), greens.end(), [](const CanvasOp& op) { return op.from.x == 360; }),
            k.zoomLine);
        EXPECT_EQ(LinesIn(c, res.Pen1BrightGreen).empty(), !k.liveLine);
        EXPECT_EQ(LinesIn(c, res.Pen2Blue).empty(), !k.liveLine);
        // Free values 1998, 1999 and 2001 and the target 2000 all land on y = 254, so just the pen
        // tells these two lines apart.
        if (k.correction) {
            // The free value in the red pen, the target in the dark green one; no zoom bar.
            EXPECT_TRUE(HasLine(c, res.Pen2Red, {65, int(450 - 400.0 * k.free / 4096)},
                                {100, int(450 - 400.0 * k.free / 4096)}));
            EXPECT_TRUE(HasLine(c, res.Pen2DarkGreen, {65, 254}, {100, 254}));
            EXPECT_EQ(c.OpsOf(CanvasOpKind::Rectangle).size(), 1u);
            EXPECT_NE(FindText(c, "2000 AD [Target]"), nullptr);
        }
    }
}

TEST_F(CalibrationChartsTest, ZeroHeightTargetAtFullScaleSitsOnTheTopEdge) {
    data.MaxRawHeight = 4096;
    // Exactly half the target, so the live value sits in the middle of the window, with no offset.
    data.Word40[1] = 2048;
    RecordingCanvas c(500, 470);
    ZeroHeight(c);
    EXPECT_TRUE(HasLine(c, res.Pen2Red, {65, 50}, {100, 50}));
    EXPECT_NE(FindText(c, "2458 AD"), nullptr);  // 2457.6
    EXPECT_NE(FindText(c, "1638 AD"), nullptr);  // 1638.4
}

TEST_F(CalibrationChartsTest, WithoutADeviceBlockNothingIsDrawn) {
    RecordingCanvas c(500, 470);
    // Each page has to return before its first drawing call when the block is null; the log must
    // stay empty, without even a frame or a caption. The last argument of -1 selects no row.
    DrawZeroHeightDiagram(c, res, captions, nullptr, 0, 0, 500, 470);
    DrawHeightSensorDiagram(c, res, captions, nullptr, 0, 0, 500, 470);
    DrawPositionDiagram(c, res, captions, nullptr, 0, 0, 500, 470);
    DrawForceSensorDiagram(c, res, captions, nullptr, 0, 0, 500, 470, -1);
    DrawCalibrationTestDiagram(c, res, captions, nullptr, 0, 0, 500, 470, -1);
    EXPECT_TRUE(c.Ops().empty());
}

// ---- page 2 ----

TEST_F(CalibrationChartsTest, HeightSensorChartWithoutValidPointsShowsZeroLabelsAndNoMarks) {
    // The last member marks the point as valid. The others are nonzero here, so a chart that
    // ignored the mark would show them.
    data.Info.SetHeightPoint(0, {5000, 2000, 300, 0});  // not valid
    RecordingCanvas c(500, 470);
    DrawHeightSensorDiagram(c, res, captions, &data, 0, 0, 500, 470);
    // Left and right edge of the frame. Labels are recognised by their distance from it: 5 pixels
    // outside at the sides, 10 below the bottom line at 440. The axis titles share these places
    // and are filtered out by text.
    const int L = 60, R = 437;
    const auto left =
        TextsWhere(c, [&](const CanvasOp& op) { return op.rect.right == L - 5 && op.text != "VIZ KN"; });
    const auto right =
        TextsWhere(c, [&](const CanvasOp& op) { return op.rect.left == R + 5 && op.text != "VIZ µm"; });
    const auto bottom =
        TextsWhere(c, [&](const CanvasOp& op) { return op.rect.top == 440 + 10 && op.text != "Höhe Volt"; });
    // The labels are still drawn without data, but they show zero, so the axis range must not be
    // computed from an empty set of points.
    EXPECT_EQ(left, std::vector<std::string>(14, "0.00"));
    EXPECT_EQ(right, std::vector<std::string>(14, "    0"));
    EXPECT_EQ(bottom, std::vector<std::string>(14, "0.00"));
    const auto kor = TextsWhere(c, [](const CanvasOp& op) { return op.text.rfind("Kor. ", 0) == 0; });
    ASSERT_EQ(kor.size(), 2u);
    EXPECT_EQ(kor[0], "Kor. [VIZ KN vs. Höhe Volt] = 0.000%");
    EXPECT_EQ(kor[1], "Kor. [VIZ µm vs. Höhe Volt] = 0.000%");
    // No cross, no 8 kN line, no zero-height line, no regression line.
    EXPECT_TRUE(LinesIn(c, res.Pen1Lime).empty());
    EXPECT_TRUE(LinesIn(c, res.Pen1LightGreen).empty());
}

TEST_F(CalibrationChartsTest, HeightSensorChartPlacesPointsAndFitsThem) {
    test::FillSampleCalibration(data);
    RecordingCanvas c(500, 470);
    DrawHeightSensorDiagram(c, res, captions, &data, 0, 0, 500, 470);
    // Raw 3600..900 widened by 270 each side: 3870 at the left, 630 at the right.
    const auto bottom = TextsWhere(c, [](const CanvasOp& op) {
        return op.rect.top == 450 && op.textColour == kWhiteText && op.text != "Höhe Volt";
    });
    ASSERT_EQ(bottom.size(), 14u);
    // The raw span is 3600 - 900 = 2700, a tenth of it is 270, and the widened span is 3240. The
    // largest raw value stands at the left, so the labels fall to the right.
    EXPECT_EQ(bottom[0], "4.72");  // 3870 x 5 / 4096
    // Point 0 (raw 3600, 0 N): a yellow-green cross at x = 60 + 377 x 270 / 3240.
    const double x0 = 60 + 377.0 * 270 / 3240, y0 = 25 + 415.0 * 9900 / 10800;
    // Forces of 0 to 9000 N are widened by 900 to a span of 10800 with 9900 N at the top, so 0 N
    // lies at y = 405.4. With x = 91.4 the stroke runs from (89, 403) to (94, 408).
    EXPECT_TRUE(HasLine(c, res.Pen1Lime, {int(x0 - 2), int(y0 - 2)}, {int(x0 + 3), int(y0 + 3)}));
    // The zero-height line at raw 900 (1800 - 9 x 200 = 0 um).
    const double xz = 60 + 377.0 * (3870 - 900) / 3240;
    // x is 60 + 377 x 2970 / 3240 = 405.6, cut to 405. The line stays one pixel inside the frame,
    // which reaches from 25 to 440.
    EXPECT_TRUE(HasLine(c, res.Pen1LightGreen, {int(xz), 26}, {int(xz), 439}));
    const auto kor = TextsWhere(c, [](const CanvasOp& op) { return op.text.rfind("Kor. ", 0) == 0; });
    ASSERT_EQ(kor.size(), 2u);
    // Force rises while the raw value falls, so a positive 100% also shows that the sign of the
    // correlation is dropped.
    EXPECT_EQ(kor[0], "Kor. [VIZ KN vs. Höhe Volt] = 100.000%");
    EXPECT_EQ(kor[1], "Kor. [VIZ µm vs. Höhe Volt] = 100.000%");
}

// ---- page 3 ----

TEST_F(CalibrationChartsTest, PositionChartDividesTheMotorRangeIn2000Steps) {
    // The bottom line of the frame on a canvas 400 high; labels start 10 pixels below it, and
    // vertical lines end one pixel above it.
    const int B = 400 - 30;
    auto bottomLabels = [&](const RecordingCanvas& c) {
        return TextsWhere(c, [&](const CanvasOp& op) {
            return op.rect.top == B + 10 && op.textColour == kWhiteText && op.text != "MotorPos.";
        });
    };
    // Counts dark grey lines whose ends share one x; horizontal grid lines use the same pen and
    // must not be counted.
    auto verticalGrid = [&](const RecordingCanvas& c) {
        const auto lines = LinesIn(c, res.Pen1DarkGrey);
        return std::count_if(lines.begin(), lines.end(),
                             [](const CanvasOp& op) { return op.from.x == op.to.x; });
    };
    data.Info.SetPosition8000N(5000);

    data.Word183 = 20000;
    RecordingCanvas c(500, 400);
    DrawPositionDiagram(c, res, captions, &data, 0, 0, 500, 400);
    // 20000 / 2000 gives ten steps. Labels stand at the start of a step, so 20K at the right end
    // has none.
    EXPECT_EQ(bottomLabels(c),
              (std::vector<std::string>{"0K", "2K", "4K", "6K", "8K", "10K", "12K", "14K", "16K", "18K"}));
    EXPECT_EQ(verticalGrid(c), 10);
    // 20000 - 5000 = 15000, three quarters of 60..437.
    EXPECT_TRUE(HasLine(c, res.Pen1Lime, {342, 26}, {342, B - 1}));

    // Below one full step there is neither grid nor label. A range of 1999 is still positive, so
    // the 8 kN line remains; for 0 and -20000 there is no scale to place it on.
    for (int range : {1999, 0, -20000}) {
        SCOPED_TRACE(range);
        data.Word183 = range;
        RecordingCanvas none(500, 400);
        DrawPositionDiagram(none, res, captions, &data, 0, 0, 500, 400);
        EXPECT_TRUE(bottomLabels(none).empty());
        EXPECT_EQ(verticalGrid(none), 0);
        const auto lime = LinesIn(none, res.Pen1Lime);
        EXPECT_EQ(
            std::count_if(lime.begin(), lime.end(), [](const CanvasOp& op) { return op.from.x == op.to.x; }),
            range > 0 ? 1 : 0);
    }

    data.Word183 = INT_MAX;
    RecordingCanvas wide(500, 400);
    DrawPositionDiagram(wide, res, captions, &data, 0, 0, 500, 400);
    // Steps of 2000 would need more than a million lines here, so the count is capped at 100. The
    // step becomes 2147483647 / 100, about 21474836, and the second label is rounded to 21475K.
    EXPECT_EQ(verticalGrid(wide), 100);
    EXPECT_EQ(bottomLabels(wide).at(1), "21475K");
}

TEST_F(CalibrationChartsTest, PositionChartWithoutMotorRangeDrawsNoPositionMarks) {
    test::FillSampleCalibration(data);
    for (int range : {20000, 0, -1}) {
        SCOPED_TRACE(range);
        data.Word183 = range;
        RecordingCanvas c(500, 400);
        DrawPositionDiagram(c, res, captions, &data, 0, 0, 500, 400);
        // Ten points: two strokes per cross in each colour, plus the regression segments.
        const size_t lime = LinesIn(c, res.Pen1Lime).size(), green = LinesIn(c, res.Pen1LightGreen).size();
        // Ten crosses of two strokes make 20 lines in each colour; anything above that comes from
        // the regression and the 8 kN line.
        if (range > 0) {
            EXPECT_GT(lime, 20u);
            EXPECT_GT(green, 20u);
        } else {
            EXPECT_LE(lime, 1u);  // the 8 kN line only
            EXPECT_EQ(green, 0u);
        }
        // The inverted right axis: the largest raw value (smallest height) at the bottom line.
        const auto right = TextsWhere(c, [](const CanvasOp& op) {
            // The right axis labels begin 5 pixels right of the frame edge at 437.
            return op.rect.left == 442 && op.textColour == kGreen && op.text != "Höhe µm";
        });
        ASSERT_EQ(right.size(), 14u);
        // 3870 is the largest raw value 3600 widened by 270. The expected text comes from the
        // block's own conversion, cut to a signed 16-bit number.
        EXPECT_EQ(right[0], std::to_string(int16_t(data.RawToHeight(3870))));
    }
}

// ---- page 4 ----

TEST_F(CalibrationChartsTest, ForceSensorChartWithEmptyTablesHasOnlyTheReadingLabels) {
    RecordingCanvas c(500, 470);
    DrawForceSensorDiagram(c, res, captions, &data, 0, 0, 500, 470, -1);
    const auto red =
        TextsWhere(c, [](const CanvasOp& op) { return op.textColour == kRed && op.text != "Kraft-Volt"; });
    // The reading axis has a fixed scale, 5 V in 40 steps of 0.125 V, so its labels do not depend
    // on the tables. They run from 0.000 to 4.875; the upper end has no label.
    ASSERT_EQ(red.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%1.3f", i * 0.125);
        EXPECT_EQ(red[size_t(i)], expected);
    }
    EXPECT_EQ(red.back(), "4.875");
    // Both checks compare complete lists, so a force or height label drawn from the empty tables
    // would make them fail.
    const auto yellowGreen = TextsWhere(c, [](const CanvasOp& op) { return op.textColour == kYellowGreen; });
    EXPECT_EQ(yellowGreen, (std::vector<std::string>{"VIZ KN", "Kor. [Kraft-Volt vs. Höhe-µm] = 0.000%"}));
    const auto white = TextsWhere(c, [](const CanvasOp& op) { return op.textColour == kWhiteText; });
    EXPECT_EQ(white, (std::vector<std::string>{"Höhe-µm"}));
    EXPECT_TRUE(c.OpsOf(CanvasOpKind::Ellipse).empty());
}

TEST_F(CalibrationChartsTest, ForceSensorChartProjectsHeightPointsBetweenEnclosingLines) {
    // Force table: reading 0 at height value 4000, reading 4096 at 0.
    data.Info.SetForcePoint(0, {4000, 0, 0, 0, 1});
    data.Info.SetForcePoint(1, {0, 0, 4096, 0, 1});
    // Height table: 0 N at 4000, 4000 N at 2000, 8000 N at 0.
    data.Info.SetHeightPoint(0, {0, 4000, 900, 1});
    data.Info.SetHeightPoint(1, {4000, 2000, 500, 1});
    data.Info.SetHeightPoint(2, {8000, 0, 100, 1});
    RecordingCanvas c(500, 470);
    DrawForceSensorDiagram(c, res, captions, &data, 0, 0, 500, 470, 1);
    // Line 20 (reading 2048) gives height value 2000 and 4000 N: the 4000 N
    // point lies on it, x = 60 + 377 x 2096 / 4096, y = 25 + 415 / 2.
    const double x = 60 + 377.0 * 2096 / 4096, y = 25 + 415.0 / 2;
    // The height axis runs backwards, so height value 2000 is 4096 - 2000 = 2096 units from the
    // left edge. That gives x = 252.9 and y = 232.5, from which the stroke ends are cut to whole
    // pixels.
    EXPECT_TRUE(HasLine(c, res.Pen1Lime, {int(x - 2), int(y - 2)}, {int(x + 3), int(y + 3)}));
    // 8000 N lies beyond the last line: not drawn. 0 N at the bottom line.
    EXPECT_EQ(LinesIn(c, res.Pen1Lime).size(), 4u);
    // Both force points crossed in red, the selected one circled.
    const auto rings = c.OpsOf(CanvasOpKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].pen, res.Pen1BrightRed);
    // A null brush keeps the ring open; a filled one would paint over the cross beneath it.
    EXPECT_EQ(rings[0].brush.style, vexo::BrushStyle::Null);
    EXPECT_EQ(rings[0].rect,
              (vexo::Rect{437 - 5, 25 - 5, 437 + 5, 25 + 5}));  // reading 4096 at height value 0
    // The drawing must hand back a canvas with the white brush selected, not the null brush used
    // for the ring.
    EXPECT_EQ(c.CurrentBrush(), vexo::Brush::SolidBrush(Rgb(255, 255, 255)));
    // Left labels where the reading has a height value: line 20 reads 4.00 kN.
    const auto left =
        TextsWhere(c, [](const CanvasOp& op) { return op.rect.right == 55 && op.text != "VIZ KN"; });
    ASSERT_FALSE(left.empty());
    // Reading 2048 leads through height value 2000 to 4000 N, written as 4.00.
    EXPECT_NE(std::find(left.begin(), left.end(), "4.00"), left.end());
    EXPECT_EQ(TextStarting(c, "Kor. ").text, "Kor. [Kraft-Volt vs. Höhe-µm] = 100.000%");
}

TEST_F(CalibrationChartsTest, ForceSensorChartSkipsProjectionsBetweenLinesOfEqualForce) {
    // An empty force table gives every line the force of height value 0:
    // the extension of the height table, 13000 N, above both points.
    data.Info.SetHeightPoint(0, {1000, 3000, 900, 1});
    // From 3000 to 1000 the force grows by 8000 N, which is 4 N per unit, so height value 0
    // extends to 9000 + 4 x 1000 = 13000 N. Neighbouring lines then have the same force, and there
    // is no span between them to interpolate over.
    data.Info.SetHeightPoint(1, {9000, 1000, 100, 1});
    data.ResultBlock[8] = 2048;  // live reading
    data.Word157[0] = 1;         // at gain 1: 1024
    RecordingCanvas c(500, 470);
    DrawForceSensorDiagram(c, res, captions, &data, 0, 0, 500, 470, -1);
    EXPECT_TRUE(LinesIn(c, res.Pen1Lime).empty());
    // The live point: a red cross and a green ring at height value 0, reading 1024.
    const auto rings = c.OpsOf(CanvasOpKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].pen, res.Pen1LightGreen);
    const double x = 437, y = 25 + 415.0 * 3072 / 4096;
    // Reading 1024 lies 4096 - 1024 = 3072 units below the top, so y = 336.25 and the ring box is
    // (432, 331) to (442, 341).
    EXPECT_EQ(rings[0].rect, (vexo::Rect{int(x - 5), int(y - 5), int(x + 5), int(y + 5)}));
    // Exactly the two strokes of the live point's cross; the empty force table adds no cross of
    // its own.
    EXPECT_EQ(LinesIn(c, res.Pen1BrightRed).size(), 2u);
}

// ---- page 5 ----

TEST_F(CalibrationChartsTest, CalibrationTestChartOfEqualForcesSpansHalfToOneAndAHalf) {
    data.MaxRawHeight = 4096;
    data.Info.SetHeightPoint(0, {0, 4000, 2000, 1});
    data.Info.SetHeightPoint(1, {8000, 0, 0, 1});
    data.Info.SetForcePoint(0, {0, 1000, 0, 0, 1});
    data.Info.SetForcePoint(1, {0, 1000, 4000, 0, 1});
    // The first member is a raw height from 1000 to 3000, which the height table turns into 500 to
    // 1500 um. The reading in the second member changes as well, but both force points give 1000
    // N, so the force stays the same.
    for (int k = 0; k < 5; ++k)
        data.TestTable[size_t(k)] = {uint16_t(1000 + 500 * k), uint16_t(500 + 100 * k), 0, 1};
    RecordingCanvas c(500, 470);
    DrawCalibrationTestDiagram(c, res, captions, &data, 0, 0, 500, 470, 2);
    const auto left =
        TextsWhere(c, [](const CanvasOp& op) { return op.rect.right == 55 && op.text != "KN"; });
    // Without a spread the force axis runs from 0.5 to 1.5 times 1000 N. A tenth of that span is
    // added at both ends, giving 0.4 to 1.6 kN, and 1.2 / 16 = 0.075 kN from one label to the
    // next.
    ASSERT_EQ(left.size(), 16u);
    EXPECT_EQ(left[0], "0.400");
    EXPECT_EQ(left[1], "0.475");
    // Heights 500..1500 um widened by 100: bottom labels from 1600.0 at the left.
    const auto bottom =
        TextsWhere(c, [](const CanvasOp& op) { return op.rect.top == 450 && op.text != "µm"; });
    ASSERT_EQ(bottom.size(), 16u);
    EXPECT_EQ(bottom[0], "1600.0");
    // Five white crosses, the selected entry circled; no current point.
    EXPECT_EQ(LinesIn(c, res.Pen1White).size(), 2u * 5 + 16 * 2 + 2 + 2 + 2);
    const auto rings = c.OpsOf(CanvasOpKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u);
    // The white pen shows that the ring belongs to the selected row; a ring in light green would
    // mark the current point.
    EXPECT_EQ(rings[0].pen, res.Pen1White);
    // Forces without spread: no regression line, no correlation.
    EXPECT_TRUE(LinesIn(c, res.Pen1Lime).empty());
    EXPECT_NE(FindText(c, "Kor. [KN vs. µm] = 0.000%"), nullptr);
}

TEST_F(CalibrationChartsTest, CalibrationTestChartDrawsTheCurrentPointAndTheRegression) {
    test::FillSampleCalibration(data);
    RecordingCanvas c(500, 470);
    // Row -1 selects nothing, so the single ring expected below must be the one of the current
    // point.
    DrawCalibrationTestDiagram(c, res, captions, &data, 0, 0, 500, 470, -1);
    const auto rings = c.OpsOf(CanvasOpKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].pen, res.Pen1LightGreen);
    // The fit: one line in the yellow-green pen, ends inside the frame.
    const auto fit = LinesIn(c, res.Pen1Lime);
    ASSERT_EQ(fit.size(), 1u);
    for (vexo::Point p : {fit[0].from, fit[0].to}) {
        // The frame of this page goes from 60 to 474 and from 25 to 440, wider than the height and
        // force sensor pages, which end at 437.
        EXPECT_GE(p.x, 60);
        EXPECT_LE(p.x, 474);
        EXPECT_GE(p.y, 25);
        EXPECT_LE(p.y, 440);
    }
    // Force rises as the height falls, and the largest height is at the
    // left: the line climbs to the right and the reading is positive.
    EXPECT_GT(fit[0].from.y, fit[0].to.y);
    const CanvasOp kor = TextStarting(c, "Kor. [KN vs. µm] = ");
    ASSERT_FALSE(kor.text.empty());
    EXPECT_EQ(kor.text.find('-'), std::string::npos) << kor.text;
    EXPECT_EQ(kor.textColour, kYellowGreen);
}

// ---- regression ----

TEST(DrawRegressionLine, FitsTheLineAndReturnsTheCorrelation) {
    const Pen pen{vexo::PenStyle::Solid, 1, Rgb(1, 2, 3)};
    struct Case {
        std::vector<double> xs, ys;
        double r;
        bool drawn;
    };
    // The falling line also returns 1.0, since the result carries no sign. Three equal x values
    // have no spread to divide by, so nothing is drawn. The empty case passes a count of 0, and
    // its pointers may be null.
    const Case cases[] = {
        {{0, 10, 20}, {0, 10, 20}, 1.0, true},
        {{0, 10, 20}, {20, 10, 0}, 1.0, true},
        {{5, 5, 5}, {0, 10, 20}, 0.0, false},  // one column: no line
        {{0, 10, 20}, {5, 5, 5}, 0.0, true},   // no spread in y: flat line, no correlation
        {{}, {}, 0.0, false},
    };
    for (const Case& k : cases) {
        RecordingCanvas c(100, 100);
        const double r = DrawRegressionLine(c, 0, 0, 30, 30, k.xs.data(), k.ys.data(), int(k.xs.size()), pen);
        EXPECT_NEAR(r, k.r, 1e-12);
        EXPECT_EQ(c.OpsOf(CanvasOpKind::Line).empty(), !k.drawn);
    }
    // Column by column from the left edge, each segment back to the previous column.
    RecordingCanvas c(100, 100);
    const double xs[] = {0, 10, 20}, ys[] = {0, 10, 20};
    // The bottom, 25, is less than the right edge, 30, so the line y = x leaves the frame before
    // the last column and shows whether segments outside are dropped.
    DrawRegressionLine(c, 0, 0, 30, 25, xs, ys, 3, pen);
    const auto lines = c.OpsOf(CanvasOpKind::Line);
    ASSERT_EQ(lines.size(), 25u);  // columns 1..25 lie inside 0..25; 26..29 below the bottom
    // Column 0 has no previous column, so the first segment belongs to column 1 and runs backwards
    // to the left edge.
    EXPECT_EQ(lines[0].from, (vexo::Point{1, 1}));
    EXPECT_EQ(lines[0].to, (vexo::Point{0, 0}));
    EXPECT_EQ(lines.back().from, (vexo::Point{25, 25}));
    EXPECT_EQ(lines[0].pen, pen);
}

// ---- wild device words ----

TEST_F(CalibrationChartsTest, RandomBlocksStayOnTheCanvasRange) {
    // A fixed seed makes a run repeatable: a block number from a failure message leads to the same
    // data next time. Adding or moving a call to rng changes the blocks after it.
    std::mt19937 rng(72);
    auto u16 = [&] { return uint16_t(rng()); };
    // A quarter zeros, a quarter ones and otherwise a random word, so valid marks other than 0 and
    // 1 are covered as well.
    auto valid = [&]() -> uint16_t {
        switch (rng() % 4) {
            case 0:
                return 0;
            case 1:
                return 1;
            default:
                return u16();
        }
    };
    // One third are edge values, such as INT_MIN or 1999 and 2000 around the step of the position
    // chart. The rest is split between -2048 to 6143, near the 12-bit scale, and the full 32-bit
    // range.
    auto word = [&]() -> int32_t {
        static const int32_t special[] = {0, -1, 1, INT_MIN, INT_MAX, 1999, 2000, 4096, -4096};
        if (rng() % 3 == 0) return special[rng() % std::size(special)];
        return rng() % 2 ? int32_t(rng() % 8192) - 2048 : int32_t(rng());
    };
    // Limits a coordinate to the symmetric signed 16-bit range, so the charts have to bound
    // extreme results before they draw.
    auto inRange = [](int v) { return v >= -32767 && v <= 32767; };
    RecordingCanvas c(500, 470);
    for (int n = 0; n < 10000; ++n) {
        CCalDeviceData d;
        for (int i = 0; i < CalDeviceInfo::kHeightPoints; ++i)
            d.Info.SetHeightPoint(i, {u16(), u16(), int16_t(u16()), valid()});
        // Half of the gain words lie between 0 and 7 and the others are random, so gains far
        // outside the small values must be handled too.
        for (int i = 0; i < CalDeviceInfo::kForcePoints; ++i)
            d.Info.SetForcePoint(i, {u16(), u16(), u16(), uint16_t(rng() % 2 ? rng() % 8 : u16()), valid()});
        for (int i = 0; i < CalDeviceInfo::kPositionPoints; ++i)
            d.Info.SetPositionPoint(i, {u16(), u16(), u16(), valid()});
        for (CalTestPoint& t : d.TestTable)
            t = {u16(), u16(), uint16_t(rng() % 2 ? rng() % 8 : u16()), valid()};
        // Zero is forced in about a third of the blocks, since a random 16-bit word would almost
        // never produce it.
        d.Info.SetPosition8000N(rng() % 3 == 0 ? uint16_t(0) : u16());
        d.Info.SetHeightZeroOffset(int16_t(u16()));
        d.MaxRawHeight = word();
        d.Word166 = word();
        d.Word183 = word();
        d.Flag165 = uint8_t(rng() % 2);
        d.Word40[1] = word();
        d.Word157[0] = word();
        for (int k : {2, 4, 8, 9}) d.ResultBlock[size_t(k)] = word();

        // From -2 to 21, so negative row numbers other than -1 are tried as selections too.
        const int row = int(rng() % 24) - 2;
        // Without this the log would grow over 10000 blocks, and the range check would go through
        // old operations again.
        c.ClearLog();
        DrawZeroHeightDiagram(c, res, captions, &d, 0, 0, 500, 470);
        DrawHeightSensorDiagram(c, res, captions, &d, 0, 0, 500, 470);
        DrawForceSensorDiagram(c, res, captions, &d, 0, 0, 500, 470, row);
        DrawCalibrationTestDiagram(c, res, captions, &d, 0, 0, 500, 470, row);
        // The position chart is drawn last and counted from here on, so dark grey vertical lines
        // of the other pages do not enter the count.
        const size_t before = c.Ops().size();
        DrawPositionDiagram(c, res, captions, &d, 0, 0, 500, 470);
        int vertical = 0;
        for (size_t i = before; i < c.Ops().size(); ++i) {
            const CanvasOp& op = c.Ops()[i];
            if (op.kind == CanvasOpKind::Line && op.pen == res.Pen1DarkGrey && op.from.x == op.to.x)
                ++vertical;
        }
        // The same cap as for INT_MAX above; ASSERT ends the test at the first bad block instead
        // of reporting thousands.
        ASSERT_LE(vertical, 100) << "block " << n;
        for (const CanvasOp& op : c.Ops()) {
            ASSERT_TRUE(inRange(op.from.x) && inRange(op.from.y) && inRange(op.to.x) && inRange(op.to.y) &&
                        inRange(op.rect.left) && inRange(op.rect.top) && inRange(op.rect.right) &&
                        inRange(op.rect.bottom))
                << "block " << n << ": " << vexo::test::Describe(op);
        }
        // Checked once after the five pages: if one of them left the transparent mode set, and no
        // later page set it back, it shows here.
        ASSERT_EQ(c.GetBackMode(), vexo::BackMode::Opaque);
    }
}

}  // namespace
}  // namespace zem
