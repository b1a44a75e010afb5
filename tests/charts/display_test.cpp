// The display's timers, curve steps, size and update dispatcher on a
// recording host, over projects in a real SQLite file.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/charts/display_fixture.h"
#include "zem/charts/visible_curves.h"

namespace zem::test {
namespace {

// ---- timers ----

TEST_F(DisplayTest, ControlTimerStartsPausesStopsAndResumes) {
    // ControlTimer works on the timer's own flags and on the host's timer of the same id. The test
    // keeps both in view, because a flag that says running while the host timer is stopped would
    // leave the device unpolled.
    DisplayTimer& t = display_.DeviceTimer();
    vexo::VirtualTimerHost& timers = viewHost_.timers;
    // Each row starts from the state the row before it left, so the order matters. Row 3 pauses a
    // running timer (1, 0), row 4 stops it and must leave (1, 0), and only after the resume in row
    // 6 does the stop in row 8 reach (0, 0). Op 9 is no known op and changes nothing.
    const struct {
        uint8_t op;
        int32_t active, running;
    } steps[] = {
        {kTimerStart, 1, 1}, {kTimerStart, 1, 1},                         // already running
        {kTimerPause, 1, 0}, {kTimerStop, 1, 0},                          // a paused timer is not stopped
        {kTimerPause, 1, 0}, {kTimerResume, 1, 1}, {kTimerResume, 1, 1},  // running: nothing
        {kTimerStop, 0, 0},  {kTimerResume, 0, 0},                        // inactive: nothing
        {9, 0, 0},           {kTimerStart, 1, 1},
    };
    // The running number of the step, printed on failure because several rows use the same op.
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
    // The stop is ignored while the timer is paused, so Active is still 1 here. The start must
    // therefore look at Running as well, or the timer would stay paused.
    display_.ControlTimer(&t, kTimerStop);
    display_.ControlTimer(&t, kTimerStart);
    EXPECT_EQ(t.Running, 1);

    // Suspended timers are not touched.
    display_.SetTimersSuspended(true);
    // The timer runs from the start above, so a stop that took effect would show in the host at
    // once.
    display_.ControlTimer(&t, kTimerStop);
    EXPECT_TRUE(timers.IsRunning(CDisplay::kDeviceTimerId));
}

// ---- curve steps and size ----

class CurveStepTest : public DisplayTest {
protected:
    // The project gets a session of two curves and then one of three. The last one added becomes
    // the newest session, so measured steps end at curve 3 and compare steps at curve 2.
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
    // Both selections are written before each call, so the rows do not depend on one another. Ops
    // 1 and 2 move the measured curve within 1 to 3, ops 4 and 5 the compare curve within 1 to 2.
    // Ops 7 and 8 store the value as given, even 17 or -4, which no session here has. Ops 3, 6 and
    // 99 leave both alone.
    const struct {
        unsigned op;
        int value;
        int32_t measuredBefore, compareBefore, measuredAfter, compareAfter;
    } cases[] = {
        {1, 0, 2, 1, 3, 1},                                              // next measured
        {1, 0, 3, 1, 3, 1},                                              // on the last curve: unchanged
        {2, 0, 3, 1, 2, 1},   {2, 0, 1, 1, 1, 1},                        // on curve 1: unchanged
        {4, 0, 1, 1, 1, 2},   {4, 0, 1, 2, 1, 2},                        // last compare curve
        {5, 0, 1, 2, 1, 1},   {5, 0, 1, 1, 1, 1},   {3, 0, 2, 2, 2, 2},  // Delete: only redraws
        {6, 0, 2, 2, 2, 2},   {7, 17, 2, 2, 2, 17},                      // any value
        {8, -4, 2, 2, -4, 2}, {99, 5, 2, 2, 2, 2},
    };
    for (const auto& c : cases) {
        Sel().MeasuredCurve = c.measuredBefore;
        Sel().CompareCurve = c.compareBefore;
        display_.updates.clear();
        display_.StepCurve(c.op, c.value);
        EXPECT_EQ(Sel().MeasuredCurve, c.measuredAfter) << c.op;
        EXPECT_EQ(Sel().CompareCurve, c.compareAfter) << c.op;
        // Exactly one update is expected, also when the step was refused at the end of a list.
        EXPECT_EQ(display_.updates, std::vector<int>{308}) << c.op;
    }
}

TEST_F(DisplayTest, ResizeSetsTheVisibleCurveCountAndRedrawsAll) {
    // The counts fit width / 7.5 - 36 with the fraction dropped: 1800 gives 240 - 36 = 204, 277
    // gives 36.9 - 36, so 0, and 255 gives 34 - 36 = -2. Narrow windows yield negative counts,
    // which are not raised to 0, so users of the count must cope with them.
    const struct { int width, visible; } cases[] = {{1800, 204}, {277, 0}, {270, 0}, {255, -2}, {0, -36}};
    for (const auto& c : cases) {
        display_.updates.clear();
        display_.Resize(c.width, 600);
        EXPECT_EQ(GetVisibleCurves(), c.visible) << c.width;
        EXPECT_EQ(display_.updates, std::vector<int>{128}) << c.width;
    }
    // One resize must reach the curve canvas, the logo canvas and the plotter's page alike.
    display_.Resize(1000, 700);
    EXPECT_EQ(display_.CurveCanvas().width, 1000);
    EXPECT_EQ(display_.LogoCanvas().height, 700);
    EXPECT_EQ(display_.Plotter().pageWidth, 1000u);
    // The count is read and set through free functions and not through the display, so it would
    // outlive this test. Restoring the default keeps later tests independent of the last width
    // used here.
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
    // The second update found the same texts and set none of them, while the command states above
    // and below are refreshed on each pass.
    EXPECT_EQ(viewHost_.bar.Sets(1199), 1);
    EXPECT_EQ(viewHost_.bar.Sets(1234), 1);
    EXPECT_EQ(viewHost_.Count("UpdateCommandStates"), 2);
}

TEST_F(DisplayTest, ANestedUpdateChangesNothing) {
    int nested = 0;
    // The hook runs in the middle of the outer Update, which makes the call inside it a nested
    // one. The counter lets only the first run go on, so the test cannot recurse without end if
    // the guard fails.
    viewHost_.onCommandStates = [&] {
        if (nested++) return;
        // Update(4096) writes "0/0" here when it is allowed to run, as the end of the test shows.
        // If "keep" survives, the nested call did nothing.
        viewHost_.bar.items[1199].text = "keep";
        display_.Update(4096);
        EXPECT_EQ(viewHost_.bar.Text(1199), "keep");
    };
    display_.Update(0);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(viewHost_.Count("UpdateCommandStates"), 1);
    // The recording display logs a request before the guard drops it, so both calls are listed
    // although only the outer one had an effect.
    EXPECT_EQ(display_.updates, (std::vector<int>{0, 4096}));
    // The guard is free again.
    display_.Update(4096);
    EXPECT_EQ(viewHost_.bar.Text(1199), "0/0");
    // The hook refers to this test's locals; tear-down's CloseProject must not call it.
    viewHost_.onCommandStates = nullptr;
}

// ---- the dispatcher on a shown project ----

class ShownProjectTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function. Without this check the
        // set-up would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        project_ = ProjectWith(kDeviceZem7101, 0);
        Put(project_, "Name", vexo::Variant("P1"));
        previous_ = AddSession(project_, 2);
        Put(previous_, "Description", vexo::Variant("S0"));
        newest_ = AddSession(project_, 3);
        Put(newest_, "Description", vexo::Variant("S1"));
        Show(project_);
        ASSERT_NE(display_.Context(), nullptr);
        ASSERT_EQ(display_.Context()->GetNewestSession(), newest_);
    }
    // The accessors ask the display again on each call, so they follow devices that were rebuilt.
    // They dereference the result and must not be used after CloseProject, when Context() is null.
    CSessionContext& Context() { return *display_.Context(); }
    SessionSelection& Sel() { return Context().Selection(); }
    CHardware& D1() { return *Context().GetFirstDevice(); }
    // Curves count from 1: number 2 of the two-curve session is the one shown as "2/2".
    CDataObject* Curve(CDataObject* session, int i) {
        return session->GetChildListByName("CURVES")->GetItem(i);
    }

    CDataObject* project_ = nullptr;
    CDataObject* previous_ = nullptr;
    CDataObject* newest_ = nullptr;
};

TEST_F(ShownProjectTest, TheTitleNamesProjectPressIdSessionAndTheLoadedSession) {
    display_.Update(64);
    // The press id has its place between name and arrow. Without an id that place is empty, which
    // leaves the two spaces; with id 7 the text becomes "P1 [ID: 7] -> S1".
    EXPECT_EQ(viewHost_.title, "P1  -> S1");
    EXPECT_EQ(display_.Title(), "P1  -> S1");
    const int sets = viewHost_.titleSets;
    display_.Update(64);
    EXPECT_EQ(viewHost_.titleSets, sets);  // unchanged: not set again

    Put(project_, "PressID", vexo::Variant("7"));
    display_.LoadCompareSession(previous_);
    display_.Update(64);
    EXPECT_EQ(viewHost_.title, "P1 [ID: 7] -> S1  (Loaded: S0)");

    // A finished session names the title while nothing records.
    Context().SetFinishedSession(previous_);
    // S1 is still the newest session, but the finished one, S0, goes first. The loaded session is
    // named separately, so S0 appears twice.
    display_.Update(64);
    EXPECT_EQ(viewHost_.title, "P1 [ID: 7] -> S0  (Loaded: S0)");
}

TEST_F(ShownProjectTest, CompareOnlyShowsNoMeasuredCurveAndTheCompareCurvesTemperature) {
    display_.LoadCompareSession(previous_);
    Sel().CompareCurve = 2;
    // Temperatures are stored as whole numbers and UnitTemp is the divisor: 235 / 10 gives 23.5.
    Put(previous_, "UnitTemp", vexo::Variant(int32_t{10}));
    Put(Curve(previous_, 2), "Temperature", vexo::Variant(int32_t{235}));
    viewHost_.calls.clear();
    display_.Update(0x20);
    // The newest session has three curves, yet none is counted, as no device is recording and no
    // session is marked finished. The measured range is 0 for the same reason.
    EXPECT_EQ(viewHost_.bar.Text(1199), "0/0");
    EXPECT_EQ(viewHost_.bar.Text(1193), "2/2");
    EXPECT_EQ(viewHost_.bar.Text(1317), "(23.5'C)");
    EXPECT_EQ(viewHost_.Count("ShowCurves compare only"), 1);
    EXPECT_EQ(viewHost_.compareRange, 2);
    EXPECT_EQ(viewHost_.scrollPos[IDisplayHost::kCompareScrollBar], 2);
    EXPECT_EQ(viewHost_.measuredRange, 0);

    // A divisor of 0 must give the dashes and not a division.
    Put(previous_, "UnitTemp", vexo::Variant(int32_t{0}));
    display_.Update(0x20);
    EXPECT_EQ(viewHost_.bar.Text(1317), "(-----)");

    // A finished session: its curve is shown and counted.
    Context().SetFinishedSession(newest_);
    Sel().MeasuredCurve = 3;
    Put(newest_, "UnitTemp", vexo::Variant(int32_t{10}));
    // A value below zero keeps its sign through the division: -12 / 10 gives -1.2. The temperature
    // now comes from the finished session's curve 3 and no longer from the compare curve.
    Put(Curve(newest_, 3), "Temperature", vexo::Variant(int32_t{-12}));
    auto& panels = dynamic_cast<vexo::test::RecordingCanvas&>(display_.CurveCanvas().Composed());
    // Earlier updates have drawn on this canvas too. Without clearing the log the counts of
    // exactly 1 below could include their texts.
    panels.ClearLog();
    display_.Update(0x20);
    // The value panels of device 1's force and height (no device 2: no third).
    const std::vector<std::string> texts = panels.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SD: 0.000kN"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SD: 0.0000mm"), 1);
    EXPECT_EQ(viewHost_.bar.Text(1199), "3/3");
    EXPECT_EQ(viewHost_.bar.Text(1317), "(-1.2'C)");
    EXPECT_EQ(viewHost_.measuredRange, 3);
    EXPECT_EQ(viewHost_.scrollPos[IDisplayHost::kMeasuredScrollBar], 3);
}

TEST_F(ShownProjectTest, StateUpdatesSetTheRelayAndDeviceTemperatureOnlyWhenTheyChange) {
    // Showing the project may already have set this text, so the test counts from here. Two equal
    // updates may add one set at most.
    const int before = viewHost_.bar.Sets(1234);
    display_.Update(576);
    display_.Update(576);
    EXPECT_EQ(viewHost_.bar.Text(1234), "not active");
    EXPECT_EQ(viewHost_.bar.Sets(1234), before + 1);
    EXPECT_EQ(viewHost_.bar.Text(1278), "-----");  // device not identified

    // The relay text shows the cycles still to go: 100 - 30 = 70.
    Put(project_, "RelayCycles", vexo::Variant(int32_t{100}));
    Sel().RelayOn = 1;
    Sel().RelayCyclesDone = 30;
    D1().Identified = true;
    Put(newest_, "UnitTemp", vexo::Variant(int32_t{10}));
    // This is the session's own temperature, not a curve's, but it uses the same divisor: 245 / 10
    // gives 24.5. It appears only once the device is identified, as the dashes above show.
    Put(newest_, "Temperature", vexo::Variant(int32_t{245}));
    display_.Update(576);
    EXPECT_EQ(viewHost_.bar.Text(1234), "70");
    EXPECT_EQ(viewHost_.bar.Text(1278), "24.5'C");
    // Gauges are presented on each of the three updates, unlike the texts, which are set only on a
    // change.
    EXPECT_EQ(viewHost_.Count("PresentGauges"), 3);
    EXPECT_EQ(viewHost_.window.repaints, 0);  // 576 presents no curve page
}

TEST_F(ShownProjectTest, TheFirstCurveOfANewSessionBringsItsWholePageWhileRecording) {
    // A measuring device makes the context count as active, which is what the dispatcher takes for
    // recording.
    D1().Measuring = 1;
    ASSERT_TRUE(Context().IsAnyDeviceActive());
    // The background canvas holds the curve page. An empty log after an update means that the page
    // was not drawn again and only the panels changed.
    auto& page = dynamic_cast<vexo::test::RecordingCanvas&>(display_.CurveCanvas().Background());
    page.ClearLog();
    viewHost_.calls.clear();
    display_.Update(8500);
    EXPECT_TRUE(page.Ops().empty());
    EXPECT_EQ(viewHost_.Count("SetSession"), 0);  // three curves: panels only
    EXPECT_EQ(viewHost_.Count("ShowCurves"), 1);
    EXPECT_EQ(viewHost_.window.repaints, 1);

    // A new newest session with its first curve selected is the case that needs the full page: the
    // page still shows the old session, and panels alone would leave it there.
    CDataObject* fresh = AddSession(project_, 1);
    Context().SetNewestSession(fresh, true);
    Sel().MeasuredCurve = 1;
    viewHost_.calls.clear();
    display_.Update(8500);
    EXPECT_FALSE(page.Ops().empty());  // the curve page was drawn
    EXPECT_EQ(viewHost_.Count("SetSession"), 1);
    EXPECT_EQ(viewHost_.curveWindowSession, fresh);
    EXPECT_EQ(viewHost_.Count("ReloadStatistics"), 1);
    EXPECT_EQ(viewHost_.bar.Text(1199), "1/1");
}

TEST_F(ShownProjectTest, ClosingThenTheCloseCommandsFlagsShowTheLogoPageWithNoTitle) {
    display_.Update(64);
    // The title must be there first, or the empty title below would prove nothing.
    ASSERT_FALSE(viewHost_.title.empty());
    display_.CloseProject();
    vexo::test::RecordingCanvas screen(kWidth, kHeight);
    viewHost_.window.surface = &screen;
    // Showing and closing the project can cause repaints of their own, so the count starts anew.
    viewHost_.window.repaints = 0;
    display_.Update(7752);
    EXPECT_EQ(viewHost_.title, "");
    EXPECT_EQ(display_.Title(), "");
    EXPECT_EQ(viewHost_.bar.Text(1234), "not active");
    EXPECT_EQ(viewHost_.bar.Text(1199), "0/0");
    EXPECT_EQ(viewHost_.window.repaints, 1);                             // the logo canvas presented
    EXPECT_EQ(screen.OpsOf(vexo::test::CanvasOpKind::Copy).size(), 1u);  // and painted
    // The logo page: bitmap 612 at the bottom centre of the white logo canvas.
    auto& logo = dynamic_cast<vexo::test::RecordingCanvas&>(display_.LogoCanvas().Composed());
    const auto bitmaps = logo.OpsOf(vexo::test::CanvasOpKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].resourceId, 612);
    EXPECT_EQ(logo.PixelAt(5, 5), vexo::Rgb(255, 255, 255));
    EXPECT_EQ(viewHost_.Count("PaintGauges"), 1);
}

TEST_F(ShownProjectTest, OpeningWithoutArgumentsRebuildsTheDevicesOfTheSameContext) {
    CSessionContext* context = display_.Context();
    // The value 77 marks the old device object. Reading 0 after OpenProject shows that the device
    // was replaced, while the context pointer, the compare session and its selected curve must
    // survive.
    D1().TeachCurveCount = 77;
    display_.LoadCompareSession(previous_);
    Sel().CompareCurve = 2;
    display_.OpenProject();
    ASSERT_EQ(display_.Context(), context);
    ASSERT_NE(context->GetFirstDevice(), nullptr);
    EXPECT_EQ(D1().TeachCurveCount, 0);  // built anew
    EXPECT_EQ(Context().CompareSession(), previous_);
    EXPECT_EQ(Sel().CompareCurve, 2);

    // Without a context: nothing.
    display_.CloseProject();
    // There is no project to reopen, so no context may appear and the device timer must stay
    // stopped.
    display_.OpenProject();
    EXPECT_EQ(display_.Context(), nullptr);
    EXPECT_FALSE(viewHost_.timers.IsRunning(CDisplay::kDeviceTimerId));
}

TEST_F(DisplayTest, AnAreaProjectDrawsForcesWithoutAUnitFactor) {
    // The imperial factor is set before the project is shown, so the 1.0 below can only come from
    // opening an area project.
    GetDisplayUnitSettings().forceFactor1 = kImperialForceFactor;
    CDataObject* project = ProjectWith(kDeviceZem7101, 0);
    Put(project, "CalcAreas", vexo::Variant::Bool(true));
    // The project's value sets both the context's poll period and the host timer's period, which
    // the first test sees at 250.
    Put(project, "ComTimeOut", vexo::Variant(int32_t{400}));
    Show(project);
    EXPECT_EQ(GetDisplayUnitSettings().forceFactor1, 1.0);
    EXPECT_EQ(viewHost_.timers.Period(CDisplay::kDeviceTimerId), 400u);
    EXPECT_EQ(display_.Context()->PollPeriodMs, 400);
}

TEST_F(DisplayTest, ACalibrationRowReachesTheOpenDialogOfItsDeviceKind) {
    // The device kind chooses the call: the first two kinds add a row, kDeviceZem7200 refreshes
    // the page values instead. The last row has the dialog closed and expects neither call.
    const struct {
        int32_t kind;
        bool open;
        const char* call;
    } cases[] = {
        {kDeviceZem7101, true, "AddCalibrationRow"},
        {kDeviceZem710x, true, "AddCalibrationRow"},
        {kDeviceZem7200, true, "RefreshCalibrationPageValues"},
        {kDeviceZem7101, false, nullptr},
    };
    for (const auto& c : cases) {
        Show(ProjectWith(c.kind, 0));
        CHardware* d1 = display_.Context()->GetFirstDevice();
        ASSERT_NE(d1, nullptr) << c.kind;
        viewHost_.view.calibrationOpen = c.open;
        viewHost_.view.calls.clear();
        d1->TaskState = 99;  // a state no machine serves
        d1->CalibrationRow = true;
        display_.ServiceDevices(0, 1, 2);
        // The request is used up even with the dialog closed, so a row is not held back until the
        // dialog opens later.
        EXPECT_FALSE(d1->CalibrationRow);
        // Adding both counters also catches the other kind's call: a device that made both would
        // give 2.
        const int rows =
            viewHost_.view.Count("AddCalibrationRow") + viewHost_.view.Count("RefreshCalibrationPageValues");
        EXPECT_EQ(rows, c.call ? 1 : 0) << c.kind;
        if (c.call) EXPECT_EQ(viewHost_.view.Count(c.call), 1) << c.kind;
        // Each kind needs its own project and device, so the display is closed before the next
        // round shows another.
        display_.CloseProject();
    }
}

}  // namespace
}  // namespace zem::test
