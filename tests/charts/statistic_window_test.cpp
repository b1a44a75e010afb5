// The statistic window without widgets over a real project database: the
// 150-curve window and the sample counts, the scale rules with the
// same-scale box, the run-chart lines through counting curves only, the
// cursor that follows the mouse, the list of the values at the cursor
// curve, and the trends that end with the last window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/support/recording_canvas.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/statistic_sample_set.h"
#include "zem/charts/statistic_window_model.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"

namespace zem {
namespace {

using vexo::Colour;
using vexo::Rgb;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;
using Model = CStatisticWindowModel;

// Stands in for the window that the model asks to repaint itself. There is no paint surface, so
// the tests read the drawing from the recorded canvas layers instead.
class FakeWindow final : public IPlotWindow {
public:
    void RepaintNow() override { ++repaints; }
    vexo::ICanvas* PaintSurface() override { return nullptr; }
    int repaints = 0;
};

// Peak force of curve i in kN, or none when the curve does not count.
using Forces = std::function<std::optional<double>(int)>;

// Fixture with one project and one session. Scene has to run before Window, because Window
// attaches context_ and a plotter whose sessionContext Scene sets. Each test picks its curves by
// passing a function from the curve number to a force.
class StatisticWindowTest : public test::CurveSceneTest {
protected:
    // A project of a ZEM7101 (and a TORVA) with one session of n curves whose
    // peak forces are force(i) for both devices, evaluated with trends.
    void Scene(int n, const Forces& force, bool second = true) {
        project_ = ProjectWith(kDeviceZem7101, second ? kDeviceTorva : 0);
        session_ = AddSession(project_, n);
        Put(session_, "UnitForce", 1.0);
        Put(session_, "UnitTORVA", 1.0);
        DBChildren* curves = session_->GetChildListByName("CURVES");
        for (int i = 1; i <= n; ++i) {
            CDataObject* curve = curves->GetItem(i);
            const std::optional<double> f = force(i);
            // The two devices store force on different scales: MaxForce is the kN value times 1e6,
            // while MaxTORVAForce is in kN and doubled, so that the devices can be told apart. A
            // force of 3 is stored as 3e6 and 6, and reads back as 3 kN and 6 kN.
            curve->GetRecord()->SetValue("MaxForce", vexo::Variant(f ? *f * 1e6 : 0.0), false);
            curve->GetRecord()->SetValue("MaxTORVAForce", vexo::Variant(f ? *f * 2 : 0.0), false);
            // A curve without a force still gets 0.0 in both fields. The two flags mark it as not
            // counting, so that the zero is not taken for a measurement.
            curve->GetRecord()->SetValue("bZEMCurve", vexo::Variant::Bool(f.has_value()), false);
            curve->GetRecord()->SetValue("bTORVACurve", vexo::Variant::Bool(f.has_value()), false);
            // A failed save leaves Scene at once, before the project is opened and evaluated. Such
            // an assertion needs a function that returns void, so Scene must keep that return
            // type.
            ASSERT_TRUE(curve->Save(false, true));
        }
        CSessionContext& context = Open(project_);
        SetCaptionTable(&captions);  // the words of the list and the boxes
        plotter.sessionContext = &context;
        for (unsigned kind : {0u, 2u})
            if (CCalculations* c = context.GetCalculations(kind)) {
                // The session is evaluated before its trends are updated. In a scene without a
                // second device a kind may have no calculations, which is why the pointer is
                // tested first.
                c->CalculateSession(session_);
                c->UpdateTrends();
            }
    }
    // A window attached to the scene and started on a recording canvas.
    std::unique_ptr<Model> Window(int index = 0) {
        // The model gets plain pointers to factory_, plotter and window_. These are fixture
        // members, so they outlive the model that a test holds in a local variable. Attach comes
        // before Init, so the context is there when the window starts.
        auto m = std::make_unique<Model>(index, &factory_);
        m->Attach(context_.get(), &plotter, nullptr);
        m->Init(&window_);
        return m;
    }
    static void Click(Model& m, int id, bool checked = true) {
        // The new state is set before the click is reported, as with a real check box that has
        // already toggled when its handler runs.
        m.SetChecked(id, checked);
        m.OnBoxClicked(id);
    }
    // The reference cast throws if a layer is not a recording canvas, so a wrong factory shows up
    // at once and not as an empty log.
    static RecordingCanvas& Layer(vexo::ICanvas& layer) { return dynamic_cast<RecordingCanvas&>(layer); }
    // Lines of one colour, in drawing order.
    static std::vector<CanvasOp> LinesOf(const RecordingCanvas& dc, Colour colour) {
        // Each quantity has its own pen colour, so filtering by colour isolates one curve, or the
        // white axes, ticks and cursor.
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : dc.OpsOf(CanvasOpKind::Line))
            if (op.pen.colour == colour) out.push_back(op);
        return out;
    }
    // Right-aligned labels of the vertical scale, top to bottom.
    static std::vector<std::string> ScaleLabels(const RecordingCanvas& dc) {
        // Scale labels are recognised by their rectangle alone: 50 pixels wide and ending 5 pixels
        // left of kLeft. A change to that layout makes this list empty. The order is the order of
        // drawing.
        std::vector<std::string> out;
        for (const CanvasOp& op : dc.OpsOf(CanvasOpKind::Text))
            if (op.rect.left == Model::kLeft - 55 && op.rect.right == Model::kLeft - 5)
                out.push_back(op.text);
        return out;
    }
    static std::string Heading(const RecordingCanvas& dc) {
        // The heading is also found by its position. The fallback text makes a missing heading
        // readable in the failure message.
        for (const CanvasOp& op : dc.OpsOf(CanvasOpKind::Text))
            if (op.rect.top == Model::kMargin - 20 && op.rect.right == Model::kLeft) return op.text;
        return "<none>";
    }
    // Expected x of curve k when the window starts at curve first. The plot is 561 pixels wide (58
    // to 619) and 150 curves have 149 gaps; the division truncates. Curve 3 of a window from 1
    // gives 58 + 1122 / 149 = 65. The last curve of a 151-curve window lands at 622, slightly past
    // the right edge.
    static int XOf(int k, int first) { return 58 + (k - first) * 561 / 149; }

    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    vexo::test::RecordingSurfaceFactory factory_;
    FakeWindow window_;
};

Forces All(double base = 1.0) {
    // Every curve counts, and the values vary a little so that the range is not a single value:
    // with base 1.0, curve 1 has 1.01, curve 6 has 1.06 and curve 7 is back at 1.00.
    return [base](int i) { return std::optional<double>(base + 0.01 * (i % 7)); };
}

TEST_F(StatisticWindowTest, WindowOfCurvesAndSampleCounts) {
    Scene(1, All(), true);
    struct Case {
        int count, position, first, last;
    };
    // The map owns the calculations, since the sample sets below only receive pointers to them.
    // Each count gets its own session, and count 400 is shared by three cases.
    std::map<int, std::unique_ptr<CCalculations>> evaluated;
    for (int count : {0, 100, 151, 400}) {
        evaluated[count] = std::make_unique<CCalculations>(context_->GetFirstDevice());
        evaluated[count]->CalculateSession(AddSession(project_, count));
    }
    // The window reaches 75 curves to each side of the position: 200 gives 125 to 275. Near an end
    // it is moved back inside, so 10 gives 1 to 150 and 390 gives 250 to 400. Up to 151 curves fit
    // as a whole. With no curves, last is 0 and lies before first, so a loop over the window does
    // not run.
    for (const Case& c : {Case{100, 50, 1, 100}, Case{400, 10, 1, 150}, Case{400, 200, 125, 275},
                          Case{400, 390, 250, 400}, Case{151, 151, 1, 151}, Case{0, 0, 1, 0}}) {
        CStatisticSampleSet set(evaluated[c.count].get(), nullptr);
        set.position = c.position;
        set.UpdateWindow();
        EXPECT_EQ(set.first, c.first) << c.count << " at " << c.position;
        EXPECT_EQ(set.last, c.last) << c.count << " at " << c.position;
    }
    CCalculations forty(context_->GetFirstDevice()), thirty(context_->GetSecondDevice());
    CCalculations none(context_->GetSecondDevice());
    forty.CalculateSession(AddSession(project_, 40));
    thirty.CalculateSession(AddSession(project_, 30));
    // With true the smaller count is returned, but a device that is absent or has no samples does
    // not pull it down to zero. With false the larger count is returned, whichever device holds
    // it. An empty set gives 0.
    EXPECT_EQ(CStatisticSampleSet(&forty, &none).GetSampleCount(true), 40);
    EXPECT_EQ(CStatisticSampleSet(&forty, nullptr).GetSampleCount(true), 40);
    EXPECT_EQ(CStatisticSampleSet(&forty, &thirty).GetSampleCount(true), 30);
    EXPECT_EQ(CStatisticSampleSet(&forty, &thirty).GetSampleCount(false), 40);
    EXPECT_EQ(CStatisticSampleSet(&thirty, &forty).GetSampleCount(false), 40);
    EXPECT_EQ(CStatisticSampleSet().GetSampleCount(true), 0);
}

TEST_F(StatisticWindowTest, ScaleOfOneQuantityPercentForTwoGroupsCommonRangeWithSameScale) {
    Scene(5, [](int i) { return std::optional<double>(1.0 + i); });  // 2 .. 6 kN
    std::unique_ptr<Model> m = Window();
    RecordingCanvas& bg = Layer(m->Canvas().Background());

    // Starting the window has already drawn on this layer. Clearing the log leaves only what the
    // next click draws, so old labels are not counted.
    bg.ClearLog();
    Click(*m, 1787);
    EXPECT_EQ(Heading(bg), "kN");
    std::vector<std::string> labels = ScaleLabels(bg);
    ASSERT_EQ(labels.size(), 16u);  // 15 divisions
    EXPECT_EQ(labels.front(), "6.00000");
    EXPECT_EQ(labels.back(), "2.00000");
    // 16 ticks left of the vertical axis, 31 below the horizontal one.
    int left = 0, below = 0;
    for (const CanvasOp& op : LinesOf(bg, Rgb(255, 255, 255))) {
        // Ticks are one-pixel lines next to the axes. Both ends of a scale have one, so 15
        // divisions give 16 ticks on the left and 30 divisions give 31 below.
        if (op.from.x == 57 && op.to.x == 58 && op.from.y == op.to.y) ++left;
        if (op.from.y == 316 && op.to.y == 317) ++below;
    }
    EXPECT_EQ(left, 16);
    EXPECT_EQ(below, 31);
    // One quantity has nothing to share a scale with, so the box stays disabled.
    EXPECT_FALSE(m->IsEnabled(Model::kSameScaleBox));

    // Force peak and way peak: groups 1 and 5.
    m->SetChecked(Model::kSameScaleBox, true);
    bg.ClearLog();
    // Adding a quantity of another group changes the heading to percent. The same-scale box was
    // checked beforehand without a click, so the checks below show that this click clears it.
    Click(*m, 1794);
    EXPECT_EQ(Heading(bg), "%");
    EXPECT_EQ(ScaleLabels(bg),
              (std::vector<std::string>{"max:", "90.00%", "80.00%", "70.00%", "60.00%", "50.00%", "40.00%",
                                        "30.00%", "20.00%", "10.00%", "min:"}));
    // Quantities of different groups have no common unit. The box is therefore disabled and
    // unchecked, and the flag in the sample set is cleared with it; a flag left set would keep a
    // scale the user could no longer switch off.
    EXPECT_FALSE(m->IsEnabled(Model::kSameScaleBox));
    EXPECT_FALSE(m->IsChecked(Model::kSameScaleBox));
    EXPECT_FALSE(m->SampleSet()->sameScale);

    // Force peak and force average with same scale: one range for both.
    Click(*m, 1794, false);
    Click(*m, 1788);
    // Peak and average are both forces, so a common scale is possible again.
    EXPECT_TRUE(m->IsEnabled(Model::kSameScaleBox));
    bg.ClearLog();
    Click(*m, Model::kSameScaleBox);
    EXPECT_TRUE(m->SampleSet()->sameScale);
    // The start values lie outside the expected range, so an end that was not written would be
    // noticed.
    double common[2] = {-1, -1};
    ASSERT_TRUE(m->SampleSet()->GetCommonRange(common));
    // The common range covers both quantities. The peaks run from 2 to 6 kN and the running mean
    // from 2 to 4 kN, which gives 2 to 6.
    EXPECT_DOUBLE_EQ(common[0], 2.0);
    EXPECT_DOUBLE_EQ(common[1], 6.0);
    labels = ScaleLabels(bg);
    ASSERT_EQ(labels.size(), 16u);
    EXPECT_EQ(labels.front(), "6.00000");
    EXPECT_EQ(labels.back(), "2.00000");
    // Both lines on that range: the peak's last point (6 kN) at the top,
    // the mean's (4 kN) half way.
    RecordingCanvas& middle = Layer(m->Canvas().Middle());
    const std::vector<CanvasOp> peak = LinesOf(middle, Rgb(125, 0, 0));
    const std::vector<CanvasOp> mean = LinesOf(middle, Rgb(255, 0, 0));
    ASSERT_FALSE(peak.empty());
    ASSERT_FALSE(mean.empty());
    EXPECT_EQ(peak.back().to.y, 24);
    EXPECT_EQ(mean.back().to.y, 169);  // 315 - 2 x 291 / 4, truncated
}

// Only curves 1, 3 and 5 count. The line has to join them directly and keep each at the x of its
// curve number, without closing the gaps and without dropping to zero.
TEST_F(StatisticWindowTest, LinesSkipCurvesThatDoNotCount) {
    Scene(5, [](int i) { return i == 2 || i == 4 ? std::nullopt : std::optional<double>(i); });
    // A bare sample set and canvas are used here, so DrawRunCharts is tested without the window
    // model. The second argument of AddQuantity chooses the device.
    CStatisticSampleSet set(context_->GetCalculations(0), context_->GetCalculations(2));
    set.AddQuantity(kQuantityForceValue, 1);
    set.AddQuantity(kQuantityForceValue, 2);
    set.UpdateWindow();
    RecordingCanvas dc(643, 339);
    // The plot area is given as left, top, right and height: the bottom is at 24 + 291 = 315.
    plotter.DrawRunCharts(dc, 58, 24, 619, 291, set);
    // Both devices are expected at the same pixels although the second has doubled forces. Without
    // the same-scale flag each line uses its own range, here 1 to 5 and 2 to 10.
    for (Colour pen : {Rgb(125, 0, 0), Rgb(125, 125, 0)}) {
        const std::vector<CanvasOp> lines = LinesOf(dc, pen);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].from, (vexo::Point{XOf(1, 1), 315}));  // 1 kN at the bottom
        EXPECT_EQ(lines[0].to, (vexo::Point{XOf(3, 1), 24 + 291 / 2}));
        EXPECT_EQ(lines[1].from, lines[0].to);
        EXPECT_EQ(lines[1].to, (vexo::Point{XOf(5, 1), 24}));
        EXPECT_EQ(lines[0].pen.width, 1);
    }
    // The curve numbers under the axis.
    const std::vector<std::string> texts = dc.Texts();
    // Sixteen numbers from 1 to 151 are one for every tenth curve. The axis spans the full window
    // even though the session has only five curves.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts.front(), "1");
    EXPECT_EQ(texts.back(), "151");
}

TEST_F(StatisticWindowTest, LineStartsAtTheFirstCountingCurveOfTheWindow) {
    // Curves 1 .. 60 do not count: point 50 is curve 110, and no point lies
    // at or before curve 50, yet curves 61 .. 200 are in the window.
    Scene(
        200, [](int i) { return i <= 60 ? std::nullopt : std::optional<double>(1.0 + (i % 3)); }, false);
    CStatisticSampleSet set(context_->GetCalculations(0), nullptr);
    set.AddQuantity(kQuantityForceValue, 1);
    set.position = 200;
    set.UpdateWindow();
    // The window is 200 - 150 = 50 to 200. The checks below depend on this start, so the test
    // stops here if it differs.
    ASSERT_EQ(set.first, 50);
    RecordingCanvas dc(643, 339);
    plotter.DrawRunCharts(dc, 58, 24, 619, 291, set);
    const std::vector<CanvasOp> lines = LinesOf(dc, Rgb(125, 0, 0));
    // The 140 counting curves are joined by 139 lines.
    ASSERT_EQ(lines.size(), 139u);  // curves 61 .. 200
    EXPECT_EQ(lines.front().from.x, XOf(61, 50));
    EXPECT_EQ(lines.back().to.x, XOf(200, 50));
}

// When all values are equal the range has no height, and scaling by it would divide by zero. The
// scale is widened by 1 on each side instead, so 2 kN is drawn on a scale from 1 to 3 and the line
// runs through the middle.
TEST_F(StatisticWindowTest, SingleValueRangeIsDrawnAroundTheValue) {
    Scene(
        4, [](int) { return std::optional<double>(2.0); }, false);
    std::unique_ptr<Model> m = Window();
    RecordingCanvas& bg = Layer(m->Canvas().Background());
    bg.ClearLog();
    Click(*m, 1787);
    const std::vector<std::string> labels = ScaleLabels(bg);
    ASSERT_EQ(labels.size(), 16u);
    EXPECT_EQ(labels.front(), "3.00000");
    EXPECT_EQ(labels.back(), "1.00000");
    const std::vector<CanvasOp> lines = LinesOf(Layer(m->Canvas().Middle()), Rgb(125, 0, 0));
    ASSERT_EQ(lines.size(), 3u);
    for (const CanvasOp& op : lines) EXPECT_EQ(op.to.y, 24 + 291 / 2);
}

TEST_F(StatisticWindowTest, MouseMovesTheCursorInsideThePlotArea) {
    Scene(160, All(), false);
    std::unique_ptr<Model> m = Window();
    Click(*m, 1787);
    m->OnNewData();
    ASSERT_EQ(m->Position(), 1);
    ASSERT_EQ(m->SampleSet()->first, 1);
    ASSERT_EQ(m->SampleSet()->last, 150);
    EXPECT_EQ(m->CounterText(), "1/160\n");

    EXPECT_TRUE(m->OnMouseMove(339, 100));
    // The mouse is 339 - 58 = 281 pixels into the plot, and 281 * 150 / 561 truncates to 75, so
    // the cursor is on curve 76. This mapping uses 150 steps, unlike the 149 gaps used for drawing
    // points.
    EXPECT_EQ(m->CursorCurve(), 1 + 281 * 150 / 561);
    EXPECT_EQ(m->ListRows()[0].value, "76");
    // The dashed line on the composed layer only.
    RecordingCanvas& composed = Layer(m->Canvas().Composed());
    const std::vector<CanvasOp> dashes = LinesOf(composed, Rgb(255, 255, 255));
    ASSERT_FALSE(dashes.empty());
    // The last dash is two pixels long and stands at the mouse x. It ends at 320, just below the
    // plot bottom at 315.
    EXPECT_EQ(dashes.back().from, (vexo::Point{339, 318}));
    EXPECT_EQ(dashes.back().to, (vexo::Point{339, 320}));

    struct Case {
        int x, y;
    };
    // These points lie on or outside the limits. On the left 58 is already outside, on the right
    // 643, at the top 24 and at the bottom 327. A rejected move must leave the cursor where it
    // was.
    for (const Case& c : {Case{58, 100}, Case{20, 100}, Case{300, 24}, Case{300, 327}, Case{643, 100}}) {
        EXPECT_FALSE(m->OnMouseMove(c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(m->CursorCurve(), 76) << c.x << "," << c.y;
    }
    EXPECT_TRUE(m->OnMouseMove(642, 300));
    // The formula gives 584 * 150 / 561 = 156, which would be curve 157. The cursor is held at the
    // last curve of the window.
    EXPECT_EQ(m->CursorCurve(), 150);

    // Scrolling to the end moves the window.
    m->OnHScroll(Model::kThumbTrack, 160);
    EXPECT_EQ(m->Position(), 160);
    // At the last curve the window is 160 - 150 = 10 to 160.
    EXPECT_EQ(m->SampleSet()->first, 10);
    EXPECT_EQ(m->SampleSet()->last, 160);
    EXPECT_EQ(m->CounterText(), "160/160\n");
    m->OnHScroll(Model::kLineRight, 0);
    // A step to the right at the end is ignored, while a step to the left still works.
    EXPECT_EQ(m->Position(), 160);
    m->OnHScroll(Model::kLineLeft, 0);
    EXPECT_EQ(m->Position(), 159);
}

TEST_F(StatisticWindowTest, ListShowsTheValuesOfTheCursorCurve) {
    Scene(5, [](int i) { return i == 2 ? std::nullopt : std::optional<double>(i); });
    std::unique_ptr<Model> m = Window();
    Click(*m, 1787);
    Click(*m, 1811);
    m->OnNewData();
    // This is a reference to the model's own rows, so the checks after each mouse move see the
    // updated values without fetching the list again.
    const std::vector<Model::ListRow>& rows = m->ListRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].caption, "Index:");
    EXPECT_EQ(rows[1].caption, "");
    EXPECT_EQ(rows[2].caption, "[ZEM7101]");
    EXPECT_EQ(rows[3].caption, "Force-Peak:");
    EXPECT_EQ(rows[5].caption, "[TORVA]");
    EXPECT_EQ(rows[6].caption, "Force-Average:");

    // Eight pixels give 8 * 150 / 561 = 2, so the cursor is on curve 3. In the same way 4 pixels
    // give curve 2 and 1 pixel gives curve 1.
    ASSERT_TRUE(m->OnMouseMove(58 + 8, 100));  // curve 3
    EXPECT_EQ(rows[0].value, "3");
    EXPECT_EQ(rows[3].value, "3.0000000 kN");
    EXPECT_EQ(rows[6].value, "4.0000000 kN");  // (2 + 6) / 2 on device 2
    ASSERT_TRUE(m->OnMouseMove(58 + 4, 100));  // curve 2 does not count
    EXPECT_EQ(rows[0].value, "2");
    // On a curve that does not count the index is still shown but the values are blank, even for
    // the average, which has a value on the curves around it.
    EXPECT_EQ(rows[3].value, "");
    EXPECT_EQ(rows[6].value, "");
    ASSERT_TRUE(m->OnMouseMove(58 + 1, 100));
    EXPECT_EQ(rows[3].value, "1.0000000 kN");
    EXPECT_EQ(rows[6].value, "2.0000000 kN");
}

TEST_F(StatisticWindowTest, BoxesFollowTheDevicesAndTheCaptionStyle) {
    Scene(3, All(), false);
    // The caption style is set before the window is created, so that its box labels are built with
    // it.
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsNone;
    std::unique_ptr<Model> m = Window();
    EXPECT_EQ(m->BoxLabel(1790), "---");
    EXPECT_EQ(m->BoxLabel(1791), "---");
    EXPECT_EQ(m->BoxLabel(1797), "Cm");
    // This box belongs to the missing second device. Its label still follows the caption style,
    // and only its enabled state depends on the device.
    EXPECT_EQ(m->BoxLabel(1813), "Cm");
    for (int id : {1787, 1788, 1789, 1794, 1795, 1796, 1797, 1798, 1799, 1800})
        EXPECT_TRUE(m->IsEnabled(id)) << id;
    // Boxes 1790 and 1791 are off together with their dashes, although the first device is
    // present. The boxes from 1810 on are off because the scene has no second device.
    for (int id : {1790, 1791, 1810, 1811, 1812, 1813, 1814, 1815, 1816})
        EXPECT_FALSE(m->IsEnabled(id)) << id;
}

TEST_F(StatisticWindowTest, LastWindowEndsTheTrends) {
    Scene(3, All());
    std::unique_ptr<Model> a = Window(0);
    std::unique_ptr<Model> b = Window(1);
    EXPECT_TRUE(context_->TrendsWanted);
    // Closing with true keeps the trends of both devices for the window that is still open.
    // Closing with false clears TrendsWanted and ends them for both.
    a->Closed(true);
    EXPECT_TRUE(context_->ActiveCalculations(1)->TrendsEnabled());
    EXPECT_TRUE(context_->ActiveCalculations(2)->TrendsEnabled());
    b->Closed(false);
    EXPECT_FALSE(context_->TrendsWanted);
    EXPECT_FALSE(context_->ActiveCalculations(1)->TrendsEnabled());
    EXPECT_FALSE(context_->ActiveCalculations(2)->TrendsEnabled());
    // Without the flag nothing is deleted.
    context_->ActiveCalculations(1)->CreateTrends(true);
    // TrendsWanted has been false since the second window closed, so this call leaves the newly
    // created trends in place.
    context_->EndStatisticTrends();
    EXPECT_TRUE(context_->ActiveCalculations(1)->TrendsEnabled());
}

}  // namespace
}  // namespace zem
