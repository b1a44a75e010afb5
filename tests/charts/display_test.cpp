// The display's timers, curve steps, size and update dispatcher on a
// recording host, over projects in a real SQLite file.
#include <gtest/gtest.h>

#include "tests/charts/display_fixture.h"
#include "zem/charts/visible_curves.h"

namespace zem::test {
namespace {

// ---- timers ----

TEST_F(DisplayTest, ControlTimerStartsPausesStopsAndResumes) {
    DisplayTimer& t = display_.DeviceTimer();
    vexo::VirtualTimerHost& timers = viewHost_.timers;
    const struct {
        uint8_t op;
        int32_t active, running;
    } steps[] = {
        {kTimerStart, 1, 1},
        {kTimerStart, 1, 1},   // already running
        {kTimerPause, 1, 0},
        {kTimerStop, 1, 0},    // a paused timer is not stopped
        {kTimerPause, 1, 0},
        {kTimerResume, 1, 1},
        {kTimerResume, 1, 1},  // running: nothing
        {kTimerStop, 0, 0},
        {kTimerResume, 0, 0},  // inactive: nothing
        {9, 0, 0},
        {kTimerStart, 1, 1},
    };
    int i = 0;
    for (const auto& s : steps) {
        display_.ControlTimer(&t, s.op);
        EXPECT_EQ(t.Active, s.active) << i;
        EXPECT_EQ(t.Running, s.running) << i;
        EXPECT_EQ(timers.IsRunning(CDisplay::kDeviceTimerId), s.running != 0) << i;
        ++i;
    }
    EXPECT_EQ(timers.Period(CDisplay::kDeviceTimerId), 250u);

    // A paused timer and a later start: running again.
    display_.ControlTimer(&t, kTimerPause);
    display_.ControlTimer(&t, kTimerStop);
    display_.ControlTimer(&t, kTimerStart);
    EXPECT_EQ(t.Running, 1);

    // Suspended timers are not touched.
    display_.SetTimersSuspended(true);
    display_.ControlTimer(&t, kTimerStop);
    EXPECT_TRUE(timers.IsRunning(CDisplay::kDeviceTimerId));
}

// ---- curve steps and size ----

class CurveStepTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        project_ = ProjectWith(kDeviceZem7101, 0);
        compare_ = AddSession(project_, 2);
        newest_ = AddSession(project_, 3);
        Show(project_);
        display_.LoadCompareSession(compare_);
        ASSERT_EQ(display_.Context()->GetNewestSession(), newest_);
    }
    SessionSelection& Sel() { return display_.Context()->Selection(); }
    CDataObject* project_ = nullptr;
    CDataObject* compare_ = nullptr;
    CDataObject* newest_ = nullptr;
};

TEST_F(CurveStepTest, StepsStayInsideTheListsAndEveryOpRedrawsWith308) {
    const struct {
        unsigned op;
        int value;
        int32_t measuredBefore, compareBefore, measuredAfter, compareAfter;
    } cases[] = {
        {1, 0, 2, 1, 3, 1},     // next measured
        {1, 0, 3, 1, 3, 1},     // on the last curve: unchanged
        {2, 0, 3, 1, 2, 1},
        {2, 0, 1, 1, 1, 1},     // on curve 1: unchanged
        {4, 0, 1, 1, 1, 2},
        {4, 0, 1, 2, 1, 2},     // last compare curve
        {5, 0, 1, 2, 1, 1},
        {5, 0, 1, 1, 1, 1},
        {3, 0, 2, 2, 2, 2},     // Delete: only redraws
        {6, 0, 2, 2, 2, 2},
        {7, 17, 2, 2, 2, 17},   // any value
        {8, -4, 2, 2, -4, 2},
        {99, 5, 2, 2, 2, 2},
    };
    for (const auto& c : cases) {
        Sel().MeasuredCurve = c.measuredBefore;
        Sel().CompareCurve = c.compareBefore;
        display_.updates.clear();
        display_.StepCurve(c.op, c.value);
        EXPECT_EQ(Sel().MeasuredCurve, c.measuredAfter) << c.op;
        EXPECT_EQ(Sel().CompareCurve, c.compareAfter) << c.op;
        EXPECT_EQ(display_.updates, std::vector<int>{308}) << c.op;
    }
}

TEST_F(DisplayTest, ResizeSetsTheVisibleCurveCountAndRedrawsAll) {
    const struct {
        int width, visible;
    } cases[] = {{1800, 204}, {277, 0}, {270, 0}, {255, -2}, {0, -36}};
    for (const auto& c : cases) {
        display_.updates.clear();
        display_.Resize(c.width, 600);
        EXPECT_EQ(GetVisibleCurves(), c.visible) << c.width;
        EXPECT_EQ(display_.updates, std::vector<int>{128}) << c.width;
    }
    display_.Resize(1000, 700);
    EXPECT_EQ(display_.CurveCanvas().width, 1000);
    EXPECT_EQ(display_.LogoCanvas().height, 700);
    EXPECT_EQ(display_.Plotter().pageWidth, 1000u);
    SetVisibleCurves(kDefaultVisibleCurves);
}

// ---- dispatcher ----

TEST_F(DisplayTest, AnUpdateWithoutAProjectResetsTheTextsAndTheCommandStates) {
    display_.Update(0);
    EXPECT_EQ(viewHost_.bar.Text(1199), "0/0");
    EXPECT_EQ(viewHost_.bar.Text(1193), "0/0");
    EXPECT_EQ(viewHost_.bar.Text(1317), "(-----)");
    EXPECT_EQ(viewHost_.bar.Text(1278), "-----");
    EXPECT_EQ(viewHost_.bar.Text(1234), "not active");
    EXPECT_EQ(viewHost_.Count("UpdateCommandStates"), 1);
    EXPECT_EQ(viewHost_.compareRange, 0);
    EXPECT_EQ(viewHost_.measuredRange, 0);

    // Texts are set only when they differ.
    display_.Update(0);
    EXPECT_EQ(viewHost_.bar.Sets(1199), 1);
    EXPECT_EQ(viewHost_.bar.Sets(1234), 1);
    EXPECT_EQ(viewHost_.Count("UpdateCommandStates"), 2);
}

TEST_F(DisplayTest, ANestedUpdateChangesNothing) {
    int nested = 0;
    viewHost_.onCommandStates = [&] {
        if (nested++) return;
        viewHost_.bar.items[1199].text = "keep";
        display_.Update(4096);
        EXPECT_EQ(viewHost_.bar.Text(1199), "keep");
    };
    display_.Update(0);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(viewHost_.Count("UpdateCommandStates"), 1);
    EXPECT_EQ(display_.updates, (std::vector<int>{0, 4096}));
    // The guard is free again.
    display_.Update(4096);
    EXPECT_EQ(viewHost_.bar.Text(1199), "0/0");
}

}  // namespace
}  // namespace zem::test
