// Single curves, panel frames and the two pages of the main view over a real
// project database with curve blobs, drawn on recording canvases.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/support/recording_canvas.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/record_types.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Scene sets up the records and the peak values, ForceSession and Samples supply the raw curve,
// and Draw sends it to the plotter. The tests then compare the operations recorded in dc. The peak
// in a marker's text comes from the series, its time from the raw samples.
class CurveDrawingTest : public test::CurveSceneTest {
protected:
    CDataObject* Curve(int i) const { return session_->GetChildListByName("CURVES")->GetItem(i); }

    // A project of device 1 (and a device 2 of kind2) whose newest session
    // holds n curves that all count, each with peak 12.3; an older session
    // before it serves as compare row. Opened in a session context.
    void Scene(int n, int32_t kind2 = 0) {
        project_ = ProjectWith(kDeviceZem7101, kind2);
        compare_ = AddSession(project_, 0);
        session_ = AddSession(project_, n);
        for (int i = 1; i <= n; ++i) {
            // The flags are set before the statistics run. Tests that need a curve left out change
            // them again later.
            Counts(Curve(i), "bZEMCurve", true);
            if (kind2) Counts(Curve(i), "bTORVACurve", true);
        }
        CSessionContext& context = Open(project_);
        plotter.sessionContext = &context;
        for (unsigned kind : {0u, 2u}) {
            CCalculations* c = context.GetCalculations(kind);
            // Without a device 2 there are no calculations of kind 2, and this is not an error.
            if (!c) continue;
            c->CalculateSession(session_);
            ASSERT_NE(c->GetForceSeries(), nullptr);
            for (CStatisticSeries* s : {c->GetForceSeries(), c->GetHeightSeries()}) {
                if (!s) continue;  // device 2 has no height
                // Constant peaks replace the calculated ones: 12.3 for both force and height of
                // device 1, and 5.25 for device 2. That is why marker texts read 12.30 kN or
                // 12.300 mm whatever the samples are.
                s->Reset();
                for (int i = 1; i <= n; ++i) s->AddValue(i, kind == 0 ? 12.3 : 5.25);
            }
        }
    }
    // Device 1's force curve fields of the session: N, full scale, period, unit.
    void ForceSession(CDataObject* s, int n, double fullScale, double period, double unit = 1.0) {
        // A sample s is drawn at y + h - s * h / fullScale. With h = 100 and a full scale of 1000,
        // sample 500 lies 50 pixels above the bottom edge.
        Put(s, "NumCurveValues", n);
        Put(s, "MaxDigiPeakForce", fullScale);
        Put(s, "SampleRate", period);
        Put(s, "UnitForce", unit);
    }
    std::vector<CanvasOp> Lines() const { return dc.OpsOf(CanvasOpKind::Line); }
    void Draw(CDataObject* curve, int x, int y, int w, int h, bool withPen, int mode, int series,
              CDataObject* compare = nullptr, bool walkBack = false, bool markPeak = false) {
        // The colour belongs to none of the modes, so a line drawn with the given pen can be told
        // from one in a mode's own colour. Passing null instead lets the mode choose its pen and
        // print its label.
        const vexo::Pen pen{vexo::PenStyle::Solid, 1, Rgb(1, 2, 3)};
        plotter.DrawCurve(dc, curve, x, y, w, h, withPen ? &pen : nullptr, mode, series, compare, walkBack,
                          markPeak);
    }

    RecordingCanvas dc{1800, 1200};
    CDataObject* project_ = nullptr;
    CDataObject* compare_ = nullptr;
    CDataObject* session_ = nullptr;
};

// Sample k = k + 1: a rising line, so each point shows which sample it took.
std::vector<uint32_t> Rising(int n) {
    std::vector<uint32_t> v(size_t(n), 0);
    for (int k = 0; k < n; ++k) v[size_t(k)] = uint32_t(k + 1);
    return v;
}

TEST_F(CurveDrawingTest, ACompareSessionWithTwiceThePeriodCompressesTheCurveAroundItsMiddle) {
    Scene(1);
    ForceSession(session_, 400, 1000, 1000);
    ForceSession(compare_, 400, 1000, 2000);
    Samples(Curve(1), "ForceValues", Rising(400));
    // x step 1, y scale 400 / 1000: sample s lies at int(400 - 0.4 s).
    Draw(Curve(1), 0, 0, 399, 400, true, 1, 0, compare_);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 400u);
    // The conversion to int cuts the fraction off: sample 1 gives 399.6 and so 399, sample 400
    // gives 240.
    auto yOf = [](uint32_t s) { return int(400 - 0.4 * s); };
    for (int i = 0; i < 400; ++i) {
        // At i = 299 the formula gives 398, still a stored sample. At i = 300 it would give 400,
        // one past the last index 399, so the end value is held from there on.
        EXPECT_EQ(lines[size_t(i)].to.x, i);
        // o = 200 - 400 = -200, k = -200 + 2i: sample 0 before i = 100, sample 399 from i = 300.
        const int k = i < 100 ? 0 : i >= 300 ? 399 : 2 * i - 200;
        EXPECT_EQ(lines[size_t(i)].to.y, yOf(uint32_t(k + 1))) << "point " << i;
        EXPECT_EQ(lines[size_t(i)].pen.colour, Rgb(1, 2, 3));
    }
    EXPECT_TRUE(dc.Texts().empty());  // a pen given: no label

    // Without the compare session every point shows its own sample.
    dc.ClearLog();
    Draw(Curve(1), 0, 0, 399, 400, true, 1, 0);
    ASSERT_EQ(Lines().size(), 400u);
    // Point 50 shows the value 51, because Rising stores k + 1 at index k. With the compare
    // session the same point was held at sample 0.
    EXPECT_EQ(Lines()[50].to.y, yOf(51));
    EXPECT_EQ(Lines()[399].to.y, yOf(400));
}

TEST_F(CurveDrawingTest, SamplesAboveTheFullScaleStayInsideTheChart) {
    Scene(1);
    ForceSession(session_, 6, 1000, 1000);
    // The session claims six samples but five are stored. 0xFFFFFFFF is the largest raw value,
    // which a signed conversion would turn into -1.
    Samples(Curve(1), "ForceValues", {0, 500, 5000, 1000, 0xFFFFFFFFu});  // sample 5 past the stored ones: 0
    Draw(Curve(1), 10, 50, 100, 100, false, 2, 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    // The scale is 0.1 pixel per unit with the bottom at 150. 500 gives 100 and 1000 gives exactly
    // the top, 50. 5000 would give -350 and is held at 50, and the missing sixth sample lies on
    // the bottom line.
    const int expected[] = {150, 100, 50, 50, 50, 150};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].to.y, expected[i]) << i;
        EXPECT_GE(lines[i].to.y, 50);
        EXPECT_LE(lines[i].to.y, 150);
        // Six points have five gaps, so the step is 100 / 5 = 20 and the last point lies on the
        // right edge at 110.
        EXPECT_EQ(lines[i].to.x, 10 + int(i * 20.0));
        EXPECT_EQ(lines[i].pen, plotter.Resources()->Pen1Red);
    }
    EXPECT_EQ(lines[0].from, lines[0].to);  // the first point starts at itself
    EXPECT_EQ(lines[1].from, lines[0].to);
}

TEST_F(CurveDrawingTest, APeakOnlyDevice2CurveIsATriangleWithItsApexAtThePeak) {
    Scene(1, kDeviceTorva);
    Put(session_, "NumCurveValuesTORVA", 3);
    Put(session_, "MaxDigiPeakForce_Device2", 1500);
    Put(session_, "SampleRateTORVA", 1000);
    // Three samples with a 0 in the middle mean that just the peak is known. The outer 7 and 9
    // must not be drawn: at 0.2 pixel per unit, 7 would lift the first point from 400 to 398.
    Samples(Curve(1), "TORVAValues", {7, 0, 9});
    struct Case {
        double peak;
        int apexY;
    };
    // Apex 1500 / 15 x peak, y scale 300 / 1500; a negative peak lies at 0 (not a wrapped unsigned).
    for (const Case& c : {Case{10, 100 + 300 - 200}, Case{-10, 400}, Case{0, 400}}) {
        SCOPED_TRACE(c.peak);
        // Peak 10 becomes 1500 / 15 * 10 = 1000 raw units, times 0.2 gives 200 pixels, so the apex
        // is at 400 - 200 = 200.
        Put(Curve(1), "MaxTORVAForce", c.peak);
        dc.ClearLog();
        Draw(Curve(1), 0, 100, 100, 300, true, 1, 2);
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].to, (vexo::Point{0, 400}));
        EXPECT_EQ(lines[1].to, (vexo::Point{50, c.apexY}));
        EXPECT_EQ(lines[2].to, (vexo::Point{100, 400}));
    }
    // A middle sample that is not 0 is a real three-sample curve.
    Samples(Curve(1), "TORVAValues", {0, 750, 0});
    dc.ClearLog();
    Draw(Curve(1), 0, 100, 100, 300, true, 1, 2);
    ASSERT_EQ(Lines().size(), 3u);
    // 750 * 0.2 = 150 pixels above 400. The peak field still holds 0 from the last case, so a
    // triangle would have its apex at 400 instead.
    EXPECT_EQ(Lines()[1].to.y, 250);
}

TEST_F(CurveDrawingTest, NoFullScaleOrNoSamplePeriodNeverGivesAGarbagePicture) {
    Scene(1);
    Samples(Curve(1), "ForceValues", Rising(10));
    struct Case {
        const char* what;
        double fullScale, ownPeriod, comparePeriod, compareUnit;
        size_t lines;
    };
    // Twelve lines are ten points plus the two strokes of the peak marker. A full scale of 0 or
    // less gives no lines, as there is no usable y scale, whereas a missing period or unit just
    // turns the compare scaling off.
    for (const Case& c : {
             Case{"full scale 0", 0, 1000, 1000, 1, 0},
             Case{"full scale 0 and period 0", 0, 0, 0, 1, 0},
             Case{"negative full scale", -1000, 1000, 1000, 1, 0},
             Case{"own period 0: no compare scaling", 1000, 0, 2000, 1, 12},
             Case{"compare period 0: no compare scaling", 1000, 1000, 0, 1, 12},
             Case{"compare unit 0: no compare scaling", 1000, 1000, 2000, 0, 12},
         }) {
        SCOPED_TRACE(c.what);
        ForceSession(session_, 10, c.fullScale, c.ownPeriod);
        ForceSession(compare_, 10, 1000, c.comparePeriod, c.compareUnit);
        dc.ClearLog();
        Draw(Curve(1), 0, 0, 90, 100, false, 1, 0, compare_, false, true);
        // The mode label is printed even when no curve can be drawn. It is the first text, as the
        // marker text may follow it.
        EXPECT_EQ(dc.Texts().front(), "- Measured");
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), c.lines);
        // Unscaled: point i shows sample i (y scale 0.1); then the two marker strokes.
        for (size_t i = 0; i < lines.size() && i < 10; ++i)
            EXPECT_EQ(lines[i].to.y, int(100 - 0.1 * double(i + 1)));
    }
}

TEST_F(CurveDrawingTest, LabelsOfTheModesInTransparentModeAndTheStateIsPutBack) {
    Scene(1);
    ForceSession(session_, 10, 1000, 1000);
    Samples(Curve(1), "ForceValues", Rising(10));
    const int x = 100, y = 40, w = 500, h = 200;
    struct Case {
        int mode;
        const char* text;
        Rect rect;
        vexo::Colour colour;
    };
    // The labels take rows of 10 pixels at y, y + 10 and y + 20 for modes 2, 3 and 1, so curves of
    // different modes in one chart do not print over each other.
    for (const Case& c : {Case{1, "- Measured", {x + w - 80, y + 20, x + w - 10, y + 30}, Rgb(255, 255, 0)},
                          Case{2, "- Reference", {x + w - 80, y, x + w - 10, y + 10}, Rgb(200, 0, 0)},
                          Case{3, "- Loaded", {x + w - 80, y + 10, x + w - 10, y + 20}, Rgb(0, 200, 0)}}) {
        SCOPED_TRACE(c.mode);
        dc.ClearLog();
        // Pen and back mode are set to values that the drawing does not use itself. Otherwise a
        // state left behind by DrawCurve could pass for the restored one.
        const vexo::Pen before{vexo::PenStyle::Dot, 2, Rgb(9, 9, 9)};
        dc.SelectPen(before);
        dc.SetBackMode(vexo::BackMode::Opaque);
        Draw(Curve(1), x, y, w, h, false, c.mode, 0);
        const auto texts = dc.OpsOf(CanvasOpKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].rect, c.rect);
        EXPECT_EQ(texts[0].format, 0u);
        EXPECT_EQ(texts[0].font, (vexo::Font{"Times new Roman", 12, 7}));
        EXPECT_EQ(texts[0].textColour, c.colour);
        EXPECT_EQ(texts[0].backMode, vexo::BackMode::Transparent);
        ASSERT_EQ(Lines().size(), 10u);
        // Line and label share the mode's colour, which ties a label to its curve.
        EXPECT_EQ(Lines()[0].pen.colour, c.colour);
        EXPECT_EQ(dc.CurrentPen(), before);
        EXPECT_EQ(dc.GetBackMode(), vexo::BackMode::Opaque);
    }
}

TEST_F(CurveDrawingTest, AQmvDevice2AddsThatItsCurveProgressionIsNotAvailable) {
    // A QMV starts its press program when it is made for a view: a device 2
    // of another monitor kind is turned into one.
    Scene(1, kDeviceTorva);
    CHardware* device2 = context_->GetSecondDevice();
    ASSERT_NE(device2, nullptr);
    // The type number and the table entry are changed together so that they describe the same
    // device kind.
    device2->DeviceType = kDeviceQmv;
    device2->TypeEntry = DeviceTypeTable().Entry(kDeviceQmv);
    Put(session_, "NumCurveValuesTORVA", 10);
    Put(session_, "MaxDigiPeakForce_Device2", 1000);
    Samples(Curve(1), "TORVAValues", Rising(10));
    const int x = 0, y = 600, w = 240, h = 100;
    Draw(Curve(1), x, y, w, h, false, 3, 2);
    const auto texts = dc.OpsOf(CanvasOpKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "- Loaded");
    EXPECT_EQ(texts[1].text, g_languageStore.GetText(10111));
    // Comparing with the language store alone would also pass if the store returned an empty text,
    // so part of the wording is checked as well.
    EXPECT_NE(texts[1].text.find("not available!"), std::string::npos);
    // The box is placed from the right edge: with w = 240 it runs from x 5 to 190, and from y 605
    // to 650.
    EXPECT_EQ(texts[1].rect, (Rect{x + w - 235, y + 5, x + w - 50, y + 50}));
    EXPECT_EQ(texts[1].font.face, "Tahoma");
    EXPECT_EQ(texts[1].font.height, 15);
    EXPECT_EQ(texts[1].textColour, Rgb(255, 255, 255));
    EXPECT_EQ(texts[1].backMode, vexo::BackMode::Transparent);

    // With a pen: no labels at all.
    dc.ClearLog();
    Draw(Curve(1), x, y, w, h, true, 3, 2);
    EXPECT_TRUE(dc.Texts().empty());
}

TEST_F(CurveDrawingTest, ThePeakMarkerGivesValueTimeAndAVerticalLine) {
    Scene(1);
    // The period is in microseconds and the marker prints milliseconds. 500 instead of 1000 shows
    // that the sample index is really multiplied by it.
    ForceSession(session_, 10, 1000, 500);
    Samples(Curve(1), "ForceValues", {0, 100, 300, 600, 900, 700, 400, 200, 100, 0});
    const int x = 0, y = 20, w = 900, h = 300;  // x step 100
    Draw(Curve(1), x, y, w, h, false, 1, 0, nullptr, false, true);
    const auto texts = dc.OpsOf(CanvasOpKind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The peak at sample 4: 4 x 500 us = 2 ms.
    EXPECT_EQ(texts[1].text, "12.30 kN : 2.000 ms");
    EXPECT_EQ(texts[1].rect, (Rect{x + 25, y, x + (w - 100) / 2, y + 15}));
    EXPECT_EQ(texts[1].backMode, vexo::BackMode::Transparent);
    const auto lines = Lines();
    // The ten curve lines come first, then the marker's short dash in front of its text (index 10)
    // and the vertical line at the peak (index 11).
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[10].from, (vexo::Point{x + 5, y + 7}));
    EXPECT_EQ(lines[10].to, (vexo::Point{x + 20, y + 7}));
    // Sample 4 lies at 4 * 100 = 400. The line starts 30 pixels below the top, which leaves the
    // marker's text row free.
    EXPECT_EQ(lines[11].from, (vexo::Point{x + 400, y + 30}));
    EXPECT_EQ(lines[11].to, (vexo::Point{x + 400, y + h}));
    EXPECT_EQ(lines[11].pen, plotter.Resources()->PenDot1Mustard);

    // Mode 2 has no marker; mode 3 puts it into the right half in green.
    dc.ClearLog();
    Draw(Curve(1), x, y, w, h, false, 2, 0, nullptr, false, true);
    EXPECT_EQ(Lines().size(), 10u);
    dc.ClearLog();
    Draw(Curve(1), x, y, w, h, false, 3, 0, nullptr, false, true);
    ASSERT_EQ(dc.Texts().size(), 2u);
    // The box moves right by half of w - 100, from 25 to 25 + 400 = 425, and ends at 800. The
    // markers of modes 1 and 3 can therefore stand side by side.
    EXPECT_EQ(dc.OpsOf(CanvasOpKind::Text)[1].rect, (Rect{x + 425, y, x + 800, y + 15}));
    ASSERT_EQ(Lines().size(), 12u);
    EXPECT_EQ(Lines()[11].pen, plotter.Resources()->PenDot1Green);
}

TEST_F(CurveDrawingTest, ThePeakIsTheValueOfTheDrawnCurveNotOfTheNthCountingOne) {
    Scene(3);
    ForceSession(session_, 3, 1000, 1000);
    Samples(Curve(3), "ForceValues", {0, 900, 0});
    // Curve 2 did not count: the series holds curves 1 and 3.
    CStatisticSeries* series = context_->GetSeries(0);
    // The series now has two entries, so curve 3 is its second one. Reading the third position
    // would find nothing, while looking up curve number 3 gives 13.5.
    series->Reset();
    series->AddValue(1, 11.0);
    series->AddValue(3, 13.5);
    Draw(Curve(3), 0, 0, 200, 100, true, 1, 0, nullptr, false, true);
    // A given pen suppresses the mode label but not the marker, so the marker text is the one text
    // left. Its time is sample 1 * 1000 us = 1 ms.
    ASSERT_EQ(dc.Texts().size(), 1u);
    EXPECT_EQ(dc.Texts()[0], "13.50 kN : 1.000 ms");
}

TEST_F(CurveDrawingTest, ForceAndWayDrawsBothWithTheirMarkers) {
    Scene(1);
    ForceSession(session_, 5, 1000, 1000);
    Put(session_, "MaxDigiPeakWay", 1000);
    Samples(Curve(1), "ForceValues", {0, 500, 900, 500, 0});
    // The way has its extreme at the minimum, 100 at sample 2, which gives 2 ms. Taking the
    // maximum as for the force would put the marker at an end of the curve.
    Samples(Curve(1), "WayValues", {900, 400, 100, 400, 900});
    Draw(Curve(1), 0, 0, 400, 100, true, 1, 4);
    const auto texts = dc.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "12.30 kN : 2.000 ms");
    // The way marker sits in the second row at the way's minimum.
    const auto ops = dc.OpsOf(CanvasOpKind::Text);
    EXPECT_EQ(ops[1].rect.top, 15);
    EXPECT_EQ(texts[1], "12.300 mm : 2.000 ms");
    // Force and way each draw five points and two marker strokes, 14 lines together.
    EXPECT_EQ(Lines().size(), 2u * (5 + 2));

    dc.ClearLog();
    Draw(Curve(1), 0, 0, 400, 100, true, 1, 5);  // force area: nothing
    EXPECT_TRUE(dc.Ops().empty());
}

TEST_F(CurveDrawingTest, WalkBackStepsToTheLastCountingCurve) {
    Scene(3);
    ForceSession(session_, 4, 1000, 1000);
    // Curve i holds the constant 100 * i, so the height of the first line tells which curve was
    // drawn. Curve 2 lies at 100 - 20 = 80, and drawnSample turns that back into 200.
    for (int i = 1; i <= 3; ++i)
        Samples(Curve(i), "ForceValues", std::vector<uint32_t>(4, uint32_t(100 * i)));
    auto drawnSample = [&] {
        const auto lines = Lines();
        return lines.empty() ? -1 : int((100 - lines[0].to.y) * 10);  // y scale 0.1
    };
    struct Case {
        bool first, second, third;
        bool walkBack;
        int sample;  // of the drawn curve; -1 labels only
    };
    // Curve 3 is the one asked for in each case. The third case shows that curve 1 decides whether
    // stepping back is allowed: curve 2 counts there and is still not drawn.
    for (const Case& c : {
             Case{true, true, false, true, 200},   // curve 3 does not count: curve 2's samples
             Case{true, false, false, true, 100},  // back to curve 1
             Case{false, true, false, true, -1},   // curve 1 does not count: no stepping back
             Case{true, true, false, false, -1},   // without walkBack: labels only
             Case{true, true, true, true, 300},    // curve 3 counts: itself
         }) {
        Counts(Curve(1), "bZEMCurve", c.first);
        Counts(Curve(2), "bZEMCurve", c.second);
        Counts(Curve(3), "bZEMCurve", c.third);
        dc.ClearLog();
        Draw(Curve(3), 0, 0, 300, 100, false, 1, 0, nullptr, c.walkBack);
        EXPECT_EQ(drawnSample(), c.sample) << c.first << c.second << c.third << c.walkBack;
        // The label appears whether or not a curve was found, so a result of -1 means labels
        // without lines.
        EXPECT_EQ(dc.Texts(), std::vector<std::string>{"- Measured"});
    }
}

// More curves without the device's flag than a session keeps in memory: the
// walk back reaches the first curve, and the curve asked for stays good for
// the way drawn after the force.
TEST_F(CurveDrawingTest, AWalkBackLongerThanTheCurvesKeptDrawsTheLastCountingCurve) {
    Scene(1);
    ForceSession(session_, 5, 1000, 1000);
    Put(session_, "MaxDigiPeakWay", 1000);
    Samples(Curve(1), "ForceValues", {0, 500, 900, 500, 0});
    Samples(Curve(1), "WayValues", {900, 400, 100, 400, 900});
    const auto points = [&] {
        std::vector<std::pair<int, int>> p;
        for (const CanvasOp& op : Lines()) p.insert(p.end(), {{op.from.x, op.from.y}, {op.to.x, op.to.y}});
        return p;
    };
    dc.ClearLog();
    Draw(Curve(1), 0, 0, 400, 100, true, 1, 4);
    // The picture of curve 1 drawn directly is the reference for the walk back. It is taken before
    // the other curves are added.
    const std::vector<std::pair<int, int>> first = points();
    ASSERT_FALSE(first.empty());

    DBChildren* curves = session_->GetChildListByName("CURVES");
    // These bytes differ from the samples of curve 1, so a stop at one of the added curves would
    // change the recorded points.
    const std::vector<uint8_t> other(20, 0x11);
    session_->GetDatabase()->BeginTransaction();
    // Ten curves more than the table keeps in memory make the walk outrun the kept rows on its way
    // back to curve 1.
    for (int k = 0; k < CCurvesTable::CachedCurveRows() + 10; ++k) {
        CDataRecord* r = curves->AddTempChild()->GetRecord();
        r->SetValue("bZEMCurve", vexo::Variant::Bool(false), false);
        r->SetBlob("ForceValues", other.data(), static_cast<uint32_t>(other.size()), false);
        r->SetBlob("WayValues", other.data(), static_cast<uint32_t>(other.size()), false);
    }
    // The new curves must be saved before their rows are released, because the walk back needs
    // their records again.
    ASSERT_TRUE(curves->Update(false));
    session_->GetDatabase()->CommitTransaction();
    curves->ReleaseStoredRows();
    dc.ClearLog();
    // Series 4 draws force and way from the same request. The way has to find curve 1 too, after
    // the force has already walked through the whole list.
    Draw(Curve(curves->GetCount()), 0, 0, 400, 100, true, 1, 4, nullptr, true);
    EXPECT_EQ(points(), first);
    // Passing all those curves must not leave more of them created than the table's limit.
    EXPECT_LE(curves->GetCreatedCount(), CCurvesTable::CachedCurveRows());
}

TEST_F(CurveDrawingTest, NothingWithoutCurveContextDeviceOrStatistics) {
    Scene(1);
    ForceSession(session_, 4, 1000, 1000);
    // No pen is passed in these calls, so a stray label would show up in the log as well as a
    // stray line. The context is removed last, because it would hide the cases before it.
    Draw(nullptr, 0, 0, 100, 100, false, 1, 0);
    Draw(Curve(1), 0, 0, 100, 100, false, 1, 2);  // no device 2
    Draw(Curve(1), 0, 0, 100, 100, false, 1, 3);
    plotter.sessionContext = nullptr;
    Draw(Curve(1), 0, 0, 100, 100, false, 1, 0);
    EXPECT_TRUE(dc.Ops().empty());
}

TEST_F(CurveDrawingTest, OneSampleIsOnePointAndNoSamplesNothing) {
    Scene(1);
    // One sample has no gap to divide the width by, so it becomes a pixel at the left edge, x 10,
    // with y = 100 - 500 * 0.1 = 50.
    ForceSession(session_, 1, 1000, 1000);
    Samples(Curve(1), "ForceValues", {500});
    Draw(Curve(1), 10, 0, 100, 100, true, 1, 0);
    const auto pixels = dc.OpsOf(CanvasOpKind::Pixel);
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0].from, (vexo::Point{10, 50}));
    EXPECT_TRUE(Lines().empty());
    // The stored sample is still there. The count in the session decides, and a negative one is
    // treated like 0.
    for (int n : {0, -5}) {
        Put(session_, "NumCurveValues", n);
        dc.ClearLog();
        Draw(Curve(1), 10, 0, 100, 100, true, 1, 0);
        EXPECT_TRUE(dc.Ops().empty()) << n;
    }
}

// ---- the panel frame and the pages ----

class CurvePageTest : public CurveDrawingTest {
protected:
    // The cast works because the layers come from the recording factory. With another kind of
    // canvas it would throw instead of returning null.
    RecordingCanvas& Background() { return dynamic_cast<RecordingCanvas&>(canvas.Background()); }
    // Texts are found by their exact rectangle, so the checks do not depend on the drawing order.
    // A text that is off by one pixel is not found.
    std::vector<CanvasOp> TextsAt(const Rect& r) {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : Background().OpsOf(CanvasOpKind::Text))
            if (op.rect == r) out.push_back(op);
        return out;
    }
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
};

TEST_F(CurvePageTest, PanelFrameWithItsBoxesAndLabels) {
    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    // Removes what the setup of the layers recorded, so that the fills and lines below can be
    // counted and indexed from the frame's first operation.
    Background().ClearLog();
    plotter.DrawPanelFrame(canvas, 1);
    const int L = 1550, T = 299;
    struct Label {
        Rect rect;
        const char* text;
    };
    for (const Label& l :
         {Label{{L, T + 6, L + 125, T + 25}, "Actual"}, Label{{L + 125, T + 6, L + 250, T + 25}, "Average"},
          Label{{L, T + 56, L + 125, T + 125}, "Cmk (Limit)"},
          Label{{L + 125, T + 56, L + 250, T + 125}, "Cm"}}) {
        const auto ops = TextsAt(l.rect);
        ASSERT_EQ(ops.size(), 1u) << l.text;
        EXPECT_EQ(ops[0].text, l.text);
        EXPECT_EQ(ops[0].format, vexo::DT_CENTER);
        EXPECT_EQ(ops[0].font, (vexo::Font{"Arial", 16, 8}));
        EXPECT_EQ(ops[0].textColour, Rgb(0, 0, 0));
    }
    // Fills: value box, chart area, then the four black boxes.
    const auto fills = Background().OpsOf(CanvasOpKind::FillRect);
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(fills[0].rect, (Rect{1550, 299, 1800, 399}));
    EXPECT_EQ(fills[0].brush, plotter.Resources()->PanelBrush());
    EXPECT_EQ(fills[1].rect, (Rect{0, 0, 1549, 398}));
    EXPECT_EQ(fills[1].brush, plotter.Resources()->ChartBrush);
    // The boxes are 95 by 19 pixels. The second column is 125 further right and the second row 50
    // further down, matching the labels above them.
    const Rect boxes[] = {{L + 15, T + 25, L + 110, T + 44},
                          {L + 140, T + 25, L + 235, T + 44},
                          {L + 15, T + 75, L + 110, T + 94},
                          {L + 140, T + 75, L + 235, T + 94}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fills[size_t(2 + i)].rect, boxes[i]);
        EXPECT_EQ(fills[size_t(2 + i)].brush, plotter.Resources()->BlackBrush);
    }
    // Sunken edges of value box, info box and chart area, four edges per box.
    const auto lines = Background().OpsOf(CanvasOpKind::Line);
    // Three large boxes and four black ones with four edges each give 28 lines.
    ASSERT_EQ(lines.size(), 3u * 4 + 4u * 4);
    EXPECT_EQ(lines[0].from, (vexo::Point{1550, 299}));
    EXPECT_EQ(lines[0].to, (vexo::Point{1800, 299}));
    // The top edge is grey and the right edge light grey, and this contrast makes the box look
    // sunken.
    EXPECT_EQ(lines[0].pen, plotter.Resources()->Pen1Grey);
    EXPECT_EQ(lines[3].from, (vexo::Point{1800, 299}));
    EXPECT_EQ(lines[3].to, (vexo::Point{1800, 399}));
    EXPECT_EQ(lines[3].pen, plotter.Resources()->Pen1LightGrey);
    EXPECT_EQ(lines[4].from, (vexo::Point{1550, 0}));  // info box
    EXPECT_EQ(lines[4].to, (vexo::Point{1800, 0}));
    // No session context: an empty title in the chart area.
    const auto title = TextsAt({50, 0, 1549, 398});
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].text, "");
    EXPECT_EQ(title[0].font, (vexo::Font{"Arial", 14, 8}));
}

TEST_F(CurvePageTest, CurvePageDrawsEveryFrameAndTheTitlesOfTheDevices) {
    Scene(1, kDeviceTorva);
    canvas.InitForTarget(nullptr, 1800, 1200, false, false);
    // Switching these captions off must not remove the panel titles: the loop below still expects
    // one for each of the three panels, device 1's force included.
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsOff;
    Background().ClearLog();
    plotter.DrawCurvePage(canvas, session_);
    for (int p = 0; p < 3; ++p) {
        const Rect& v = plotter.valueBoxes[0][size_t(p)];
        EXPECT_EQ(TextsAt({v.left, v.top + 6, v.left + 125, v.top + 25}).size(), 1u) << p;
        const Rect& c = plotter.chartAreas[0][size_t(p)];
        const auto title = TextsAt({c.left + 50, c.top, c.right, c.bottom});
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0].text, context_->GetValueCaption(p));
        // The comparison above would also pass with two empty texts, which is what a frame without
        // a context shows.
        EXPECT_NE(title[0].text, "");
    }
    EXPECT_EQ(Background().OpsOf(CanvasOpKind::FillRect).size(), 1u + 3u * 6);  // the clear and three frames
}

TEST_F(CurvePageTest, LogoPageCentredAtTheBottomOrAtTheLeftOfANarrowPage) {
    canvas.InitForTarget(nullptr, 1800, 1200, true, false);
    plotter.DrawLogoPage(canvas);
    // The logo is looked up on the composed canvas, not on the background layer that the panel
    // tests read.
    auto& composed = dynamic_cast<RecordingCanvas&>(canvas.Composed());
    auto bitmaps = composed.OpsOf(CanvasOpKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].resourceId, 612);
    // (1800 - 553) / 2 is 623 in whole numbers. The bitmap is 300 high, so its top lies at 1200 -
    // 300 = 900.
    const int x = (1800 - 553) / 2;
    EXPECT_EQ(bitmaps[0].rect, (Rect{x, 900, x + 553, 1200}));

    composed.ClearLog();
    // The plotter's layout shrinks while the canvas keeps its size. Centring would give a negative
    // left edge, (400 - 553) / 2 = -76, so it is held at 0. The bottom stays aligned, which puts
    // the top at 250 - 300 = -50.
    plotter.Layout(400, 250, false);
    plotter.DrawLogoPage(canvas);
    bitmaps = composed.OpsOf(CanvasOpKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].rect, (Rect{0, -50, 553, 250}));
}

}  // namespace
}  // namespace zem
