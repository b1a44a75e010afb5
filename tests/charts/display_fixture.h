// The display on a recording host: the view's window, dialog bar, state bar,
// title, command states and chart windows recorded one line a call; the
// display timers on a virtual timer host; the devices' view with a link host
// whose telegrams reach the display's service. Projects live in a real
// SQLite file (the context fixture).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "tests/control/context_fixture.h"
#include "tests/support/control/recording_device_view.h"
#include "tests/support/control/recording_link_host.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/temp_dir.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/display.h"
#include "zem/charts/display_host.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/ui/language_store.h"

namespace zem::test {

// A display that records the flags of every update asked for (also the dropped ones).
class RecordingDisplay final : public CDisplay {
public:
    // The flags are noted first, then the hook runs, and only then does the display act. A hook
    // therefore sees the state before the update, such as a context that is already gone when the
    // reset comes.
    void Update(int flags) override {
        updates.push_back(flags);
        if (onUpdate) onUpdate(flags);
        CDisplay::Update(flags);
    }
    std::vector<int> updates;
    std::function<void(int)> onUpdate;
};

// Counts each write, also one of the same text, so the count shows whether the display compared
// before it wrote.
class RecordingTextControl final : public ITextControl {
public:
    std::string GetText() const override { return text; }
    void SetText(const std::string& value) override {
        text = value;
        ++sets;
    }
    std::string text;
    int sets = 0;
};

class RecordingDialogBar final : public ITextControlHost {
public:
    // Creates the control on first use, so no id is unknown and the result is never null. The map
    // keeps its elements in place, so a pointer handed out stays valid while others are added.
    ITextControl* GetTextControl(int id) override { return &items[id]; }
    // Reading an id that was never written gives an empty text and adds the item.
    std::string Text(int id) { return items[id].text; }
    int Sets(int id) { return items[id].sets; }
    std::map<int, RecordingTextControl> items;
};

class RecordingPlotWindow final : public IPlotWindow {
public:
    void RepaintNow() override { ++repaints; }
    vexo::ICanvas* PaintSurface() override { return surface; }
    int repaints = 0;
    vexo::ICanvas* surface = nullptr;  // set while a paint runs
};

// The links' host: each telegram's service goes to the display, as the view sends it.
class DisplayLinkHost final : public RecordingLinkHost {
public:
    void ServiceDevices(int32_t event, int32_t flag, int32_t mask) override {
        // Recorded before the display gets it, so the list of services also holds requests that
        // the display puts off or ignores.
        RecordingLinkHost::ServiceDevices(event, flag, mask);
        if (display) display->ServiceDevices(event, static_cast<unsigned>(flag), mask);
    }
    // Without a display the answer is false.
    bool IsClosing() const override { return display && display->IsClosing(); }
    CDisplay* display = nullptr;
};

class RecordingDisplayHost final : public IDisplayHost {
public:
    // The view's links report to the link host below, which passes their service on to the
    // display. This closes the circle from a telegram to a redraw.
    explicit RecordingDisplayHost(vexo::IClock& clock) : timers(clock) { view.linkHost = &links; }

    IPlotWindow* ViewWindow() override { return &window; }
    IDeviceView* DeviceView() override { return &view; }
    vexo::ITimerHost* Timers() override { return &timers; }
    // The same dispatcher that the links use, so pumping it runs serial events and the display's
    // queued work in one common order.
    vexo::IUiDispatcher* Dispatcher() override { return &links.dispatcher; }
    // The view's tick: the devices' watchdogs and one step of each.
    void OnDisplayTimer(int id) override {
        Record("Timer " + std::to_string(id));
        // Every tick is recorded, but only the device timer drives the devices.
        if (id == CDisplay::kDeviceTimerId && display) display->KickDevices();
    }
    void UpdateCommandStates() override {
        Record("UpdateCommandStates");
        if (onCommandStates) onCommandStates();
    }
    ITextControlHost* DialogBar() override { return &bar; }
    // Keeps just the last value and adds no line to calls, as does the measured range.
    void SetCompareCurveRange(int count) override { compareRange = count; }
    void SetMeasuredCurveRange(int count) override { measuredRange = count; }
    void SetCurveScrollPos(int id, int position) override { scrollPos[id] = position; }
    void RestoreGauges() override { Record("RestoreGauges"); }
    void UpdateState(CSessionContext*) override { Record("UpdateState"); }
    void PresentGauges() override { Record("PresentGauges"); }
    void PaintGauges() override { Record("PaintGauges"); }
    void SetMainWindowTitle(const std::string& text) override {
        title = text;
        ++titleSets;
    }
    void SetCurveWindowsSession(CDataObject* session) override {
        Record("SetSession");
        curveWindowSession = session;
    }
    void ShowCurvesInCurveWindows(CDataObject*, CDataObject*, CDataObject*, bool compareOnly) override {
        // Only the compareOnly flag is recorded; a test cannot see from calls which curves were
        // passed.
        Record(compareOnly ? "ShowCurves compare only" : "ShowCurves");
    }
    void RedrawNormalWindows() override { Record("RedrawNormal"); }
    void RedrawCorrelationWindows() override { Record("RedrawCorrelation"); }
    void ReloadStatisticsWindows() override { Record("ReloadStatistics"); }
    void NewDataInStatisticsWindows() override { Record("NewDataStatistics"); }

    // Compares whole lines: counting "ShowCurves" leaves out "ShowCurves compare only".
    int Count(const std::string& line) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), line));
    }
    void Record(std::string line) { calls.push_back(std::move(line)); }

    vexo::VirtualTimerHost timers;
    RecordingDeviceView view;
    DisplayLinkHost links;
    RecordingDialogBar bar;
    RecordingPlotWindow window;
    CDisplay* display = nullptr;
    std::function<void()> onCommandStates;
    std::vector<std::string> calls;
    std::string title;
    int titleSets = 0;
    // -1 means that no range was set yet, which keeps it apart from a range of 0.
    int compareRange = -1;
    int measuredRange = -1;
    std::map<int, int> scrollPos;
    CDataObject* curveWindowSession = nullptr;
};

class DisplayTest : public ContextTest {
protected:
    static constexpr int kWidth = 1800;
    static constexpr int kHeight = 1200;

    void SetUp() override {
        ContextTest::SetUp();
        // A failed ASSERT in the base leaves only the base's SetUp, so this one has to stop by
        // itself.
        if (HasFatalFailure()) return;
        // The unit settings are global to the process; they are saved here and put back in
        // TearDown so that no test hands its units to the next.
        savedUnits_ = GetDisplayUnitSettings();
        ASSERT_TRUE(g_languageStore.Load(langDir_.path().c_str()));  // the built-in table
        g_languageStore.SetLanguage(1);
        captions_.Load(false, false);
        // The back pointers and captions are set before Init, so that a timer tick or a service
        // arriving from then on finds the display.
        viewHost_.display = &display_;
        viewHost_.links.display = &display_;
        display_.Plotter().captions = &captions_;
        display_.Init(&viewHost_, kWidth, kHeight);
        display_.ResetCanvasesAndTimers();
    }
    void TearDown() override {
        // Must come first: closing the project asks for an update, and a hook still set would run
        // with references to locals of a test that has ended. A derived fixture may have done both
        // steps already, so each has to bear a second call.
        DropHooks();
        // Comes before the base's TearDown, while the project rows that the display works on still
        // exist.
        display_.CloseProject();
        GetDisplayUnitSettings() = savedUnits_;
        ContextTest::TearDown();
    }
    // The tests' hooks hold references to their locals.
    void DropHooks() {
        display_.onUpdate = nullptr;
        viewHost_.onCommandStates = nullptr;
        viewHost_.view.onMessage = nullptr;
    }
    // Shows the project as the view does: a new context, project open 1.
    void Show(CDataObject* project) {
        display_.OpenProject(project, RootRow());
        display_.SetProjectOpen(1);
    }
    static void Put(CDataObject* row, const char* field, const vexo::Variant& value) {
        // Catches a misspelt field by name before anything is stored. The failure ends this
        // helper, not the test that called it.
        ASSERT_TRUE(row->GetRecord()->HasField(field)) << field;
        row->GetRecord()->SetValue(field, value, false);
        ASSERT_TRUE(row->Save(false, true)) << field;
    }
    // Empties only the two logs. Counters such as titleSets, the ranges and the dialog items keep
    // their values.
    void Clear() {
        display_.updates.clear();
        viewHost_.calls.clear();
    }

    vexo::test::RecordingSurfaceFactory factory_;
    // Declared ahead of the display, so the recording factory is in place before the display is
    // built and is removed only after it is gone.
    vexo::test::ScopedSurfaceFactory factoryScope_{&factory_};
    vexo::test::TempDir langDir_;
    DisplayUnitSettings savedUnits_;
    CPlotCaptions captions_;
    vexo::VirtualClock timerClock_;
    RecordingDisplayHost viewHost_{timerClock_};
    // Last member, hence destroyed first, while the host, the captions and the clock that it
    // points to are still alive.
    RecordingDisplay display_;
};

}  // namespace zem::test
