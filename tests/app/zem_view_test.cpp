// The main view without a screen: serial events routed to the slot's link
// through the pumped dispatcher, the message slot, the chart window slots
// and what the display asks of them, the shutdown order, the double-click
// mapping of the statistic-curve strip, and, on a real SQLite project
// database, the transaction, the print logo and the reopened devices.
#include "zem/app/zem_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "platform/window_messages.h"
#include "tests/app/view_test_doubles.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/temp_dir.h"
#include "zem/app/app_frame.h"
#include "zem/app/dialog_host.h"
#include "zem/app/program_objects.h"
#include "zem/app/session_dialogs.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/visible_curves.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/ui/language_store.h"
#include "zem/ui/picture.h"

namespace zem {
namespace {

using Log = std::vector<std::string>;
using test::NullAppFrame;
using test::NullPlotWindow;

// The display's timers on a virtual clock; a stop can run a hook (an event
// that arrives while the display closes the project).
class HookTimerHost final : public vexo::ITimerHost {
public:
    // Starting only registers the callback with the virtual host. It does not run by itself: a
    // test advances clock and then calls timers.Fire(), so a tick happens at a known point on the
    // test's own thread.
    void StartTimer(int id, uint32_t periodMs, std::function<void()> fn) override {
        timers.StartTimer(id, periodMs, std::move(fn));
    }
    // The real stop comes first, so a hook that runs here already finds the timer stopped. The
    // hook is called in the middle of whatever the display was doing when it stopped the timer,
    // which is how a test gets code to run inside a project close.
    void StopTimer(int id) override {
        timers.StopTimer(id);
        if (onStop) onStop();
    }
    bool IsRunning(int id) const override { return timers.IsRunning(id); }
    vexo::VirtualClock clock;
    // Bound to clock by reference, so clock has to stay declared above it: members are built in
    // declaration order and destroyed in reverse.
    vexo::VirtualTimerHost timers{clock};
    std::function<void()> onStop;
};

// A device that has a slot number and, on request, a link. The other members return fixed neutral
// values or do nothing, so what a test sees of the routing comes from the slot it was registered
// in and from Link().
class FakeDevice final : public ILinkDevice {
public:
    FakeDevice(int32_t slot, bool withLink) : slot_(slot) {
        // Without a link, link_ stays null and Link() returns null: a device is registered but
        // there is nothing to read from. The link gets a pointer to clock_, so clock_ must stay
        // declared before link_ in order to outlive it.
        if (withLink) link_ = std::make_unique<CDeviceLink>(&clock_);
    }
    int32_t GetSlot() const override { return slot_; }
    int32_t GetDeviceType() const override { return 1; }
    LinkTransportFlags TransportFlags() const override { return {}; }
    CDataObject* DeviceRow() override { return nullptr; }
    CDeviceLink* Link() override { return link_.get(); }
    void MarkReply() override {}
    void SetNoFreePort(bool) override {}
    bool NoFreePort() const override { return false; }
    int32_t GetTaskState() const override { return 0; }
    void SetTaskState(int32_t) override {}
    CDeviceLink* FirstDeviceLink() override { return nullptr; }

private:
    vexo::VirtualClock clock_;
    int32_t slot_;
    std::unique_ptr<CDeviceLink> link_;
};

// Stands in for every kind of view window and turns calls into log lines that start with its name.
// The arguments of the session and curve calls are ignored, which lets tests pass null for them.
// Windows made with the default owner and slot must not be closed with CloseByUser, since that
// goes through owner_.
class RecordedWindow final : public IViewWindow {
public:
    RecordedWindow(Log& log, std::string name, IChartWindowOwner* owner = nullptr, int slot = -1)
        : log_(log), name_(std::move(name)), owner_(owner), slot_(slot) {}
    // The bare name in the log means destroyed, so the order of closing can be read straight from
    // the log. The window deletes itself: it has to be created with new, and nobody may touch the
    // pointer afterwards.
    void Destroy() override {
        log_.push_back(name_);
        delete this;
    }
    void Show() override { log_.push_back("show " + name_); }
    void Retranslate(int textId) override { log_.push_back(name_ + " " + std::to_string(textId)); }
    void SetSession(CDataObject*) override { log_.push_back(name_ + " session"); }
    void ShowCurves(CDataObject*, CDataObject*, CDataObject*, bool compareOnly) override {
        log_.push_back(name_ + (compareOnly ? " compare" : " curves"));
    }
    void Redraw() override { log_.push_back(name_ + " redraw"); }
    void Reload() override { log_.push_back(name_ + " reload"); }
    void OnNewData() override { log_.push_back(name_ + " new data"); }
    // The user's close: the slot's flag cleared, the window gone.
    void CloseByUser() {
        // The owner is told first because owner_ and slot_ are members and are gone after the
        // delete. Nothing is logged here, so a close by the user can be told apart from a Destroy
        // by the view.
        owner_->SetChartWindowOpen(slot_, false);
        delete this;
    }

private:
    Log& log_;
    std::string name_;
    IChartWindowOwner* owner_;
    int slot_;
};

// Makes recorded chart windows as the Qt layer makes its dialogs: marked
// open through the owner before the view holds them.
class RecordedWindowFactory final : public IViewWindowFactory {
public:
    explicit RecordedWindowFactory(Log& log) : log_(log) {}
    IViewWindow* MakeChartWindow(int command, IChartWindowOwner& owner, CDisplay&) override {
        const std::map<int, std::pair<int, std::string>> windows = {
            {32146, {kForceWindowSlot, "force"}},
            {32148, {kWayWindowSlot, "way"}},
            {32144, {kTorvaForceWindowSlot, "TORVA force"}},
            {32823, {kForceWayWindowSlot, "force/way"}},
            {32813, {kCorrelationWindowSlot, "correlation"}},
            {32173, {kNormalForce1WindowSlot, "normal force 1"}},
            {32174, {kNormalWay1WindowSlot, "normal way 1"}},
            {32175, {kNormalForce2WindowSlot, "normal force 2"}}};
        // A command outside the table makes at() throw, which fails the test. Adding a chart
        // window command to the view therefore needs an entry here as well, with the slot it
        // belongs to and the name the expected logs use.
        const auto& [slot, name] = windows.at(command);
        owner.SetChartWindowOpen(slot, true);
        auto* window = new RecordedWindow(log_, name, &owner, slot);
        // Remembers the newest window of the slot so that a test can close it as the user would.
        // The pointer is not owned and goes stale once the window deletes itself; opening the slot
        // again overwrites it.
        made[slot] = window;
        return window;
    }
    // The index counts from 0 while the names count from 1: index 1 marks slot
    // kStatisticWindowSlot1 + 1 as open and is logged as "statistic 2".
    IViewWindow* MakeStatisticWindow(int index, IChartWindowOwner& owner, CDisplay&) override {
        owner.SetChartWindowOpen(kStatisticWindowSlot1 + index, true);
        auto* window = new RecordedWindow(log_, "statistic " + std::to_string(index + 1), &owner,
                                          kStatisticWindowSlot1 + index);
        made[kStatisticWindowSlot1 + index] = window;
        return window;
    }
    std::map<int, RecordedWindow*> made;

private:
    Log& log_;
};

class RecordedSync final : public ISyncWindow {
public:
    explicit RecordedSync(Log& log) : log_(log) {}
    void Destroy() override {
        log_.push_back("sync");
        delete this;
    }
    void SetSource(int) override {}
    bool IsFinished() const override { return false; }
    void OnCloseButton() override {}

private:
    Log& log_;
};

// A message window that records what the view asks of it.
class RecordedMessage final : public IMessageWindow {
public:
    RecordedMessage(Log& log, std::function<void()> onOk) : log_(log), onOk_(std::move(onOk)) {}
    CMessageModel& Model() override { return model_; }
    // An update of a window already on screen and a first showing leave different words in the
    // log. That is how a test tells a replaced text from a new message window.
    void UpdateText() override { log_.push_back("update " + model_.GetText()); }
    void Show() override { log_.push_back("show " + model_.GetText()); }
    void Destroy() override {
        log_.push_back("message window");
        delete this;
    }
    void PressOk() {
        // The callback is copied to a local because the delete destroys onOk_ with the window. It
        // is called after the window is gone, so whatever it does cannot reach this object any
        // more, and neither may code added below the delete.
        auto onOk = onOk_;
        delete this;
        onOk();
    }

private:
    Log& log_;
    std::function<void()> onOk_;
    CMessageModel model_;
};

// The view with its link calls, messages and transaction recorded.
class RecordedView final : public CZEMView {
public:
    // The message factory captures this and uses log_ and windowsMade, which are initialised after
    // the base class. It may therefore be handed to the base constructor but must not be called
    // until construction has finished.
    RecordedView(vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, IPlotWindow* window, Log& log)
        : CZEMView(nullptr, timers, dispatcher, window,
                   [this](std::function<void()> onOk) {
                       ++windowsMade;
                       return new RecordedMessage(log_, std::move(onOk));
                   }),
          log_(log) {}
    // Logged and then passed on, so the view's own decision whether to save still runs.
    // ServiceDevices below is different: it is logged and goes no further, so no device code runs
    // behind it.
    void SaveSession(int mode) override {
        log_.push_back("SaveSession " + std::to_string(mode));
        CZEMView::SaveSession(mode);
    }
    void ServiceDevices(int32_t event, int32_t flag, int32_t mask) override {
        log_.push_back("ServiceDevices " + std::to_string(event) + " " + std::to_string(flag) + " " +
                       std::to_string(mask));
    }
    int windowsMade = 0;

protected:
    // These four replace the base versions completely. Reads and writes on a link become log
    // lines, and there is no database behind this view, so a transaction line shows that the view
    // asked for one and not that something was committed.
    void FinishTransmit(CDeviceLink& link) override { log_.push_back("FinishTransmit " + Name(link)); }
    void ReadSerial(CDeviceLink& link) override { log_.push_back("OnSerialEvent " + Name(link)); }
    void CommitTransaction() override { log_.push_back("CommitTransaction"); }
    void BeginTransaction() override { log_.push_back("BeginTransaction"); }

public:
    // Turns a link into the name used in the log. A test that registers devices replaces it,
    // usually by comparing addresses; the default "?" would show up in the log if an event reached
    // a link the test did not expect.
    std::function<std::string(CDeviceLink&)> Name = [](CDeviceLink&) { return std::string("?"); };

private:
    Log& log_;
};

class ViewTest : public ::testing::Test {
protected:
    // The size matters: the rectangles expected from the plotter further down are those of an 800
    // x 600 view.
    void SetUp() override { view_.OnCreate(800, 600); }

    // Posts a serial event as a port's listener does and runs it on the UI thread.
    void Post(int slot, uintptr_t mask) {
        const uint32_t message =
            vexo::RegisterWindowMessage(slot == 1 ? "CSerialWnd_DefaultComMsg" : "CSerialWnd_DefaultComMsg2");
        // Posting and pumping in one go means the handler has finished when this helper returns,
        // so the log can be checked on the next line. The message and mask are captured by value
        // because the closure runs from the dispatcher's queue.
        dispatcher_.Post([this, message, mask] { view_.OnSerialMessage(message, mask, 0); });
        dispatcher_.Pump();
    }

    // The order of these members is the order they depend on each other. The surface factory is
    // installed before the view can draw, and view_ comes last so that it is destroyed while its
    // timers, dispatcher, window and log still exist.
    vexo::test::RecordingSurfaceFactory factory_;
    vexo::test::ScopedSurfaceFactory factoryScope_{&factory_};
    Log log_;
    HookTimerHost timers_;
    vexo::PumpedDispatcher dispatcher_;
    NullPlotWindow window_;
    RecordedView view_{&timers_, &dispatcher_, &window_, log_};
};

TEST_F(ViewTest, SerialEventsReachTheLinkOfTheirSlotTransmitEmptyFirst) {
    FakeDevice device1(1, true), device2(2, true);
    view_.Name = [&](CDeviceLink& link) { return std::string(&link == device1.Link() ? "1" : "2"); };
    view_.RegisterSerialDevice(1, &device1);
    view_.RegisterSerialDevice(2, &device2);

    // 0x5 holds two bits: 0x4 reports the transmitter empty and 0x1 received data. One event thus
    // gives two calls on the same link, the transmit first. The second event, 0x1 alone, gives
    // just the read on slot 2.
    Post(1, 0x5);
    Post(2, 0x1);
    EXPECT_EQ(log_, (Log{"FinishTransmit 1", "OnSerialEvent 1", "OnSerialEvent 2"}));

    // Errors in the high word leave the mask as it is.
    log_.clear();
    Post(2, 0x30004);
    EXPECT_EQ(log_, (Log{"FinishTransmit 2"}));
}

TEST_F(ViewTest, SerialEventsWithoutDeviceLinkOrDuringTheCloseCallNothing) {
    FakeDevice withoutLink(2, false);
    Post(1, 0x5);  // no device in slot 1
    view_.RegisterSerialDevice(2, &withoutLink);
    Post(2, 0x5);
    EXPECT_TRUE(log_.empty());

    FakeDevice device1(1, true);
    view_.RegisterSerialDevice(1, &device1);
    CDisplay& display = *view_.Display();
    // The close must have a running timer to stop, otherwise the hook below might not run and the
    // test would pass without having posted anything.
    display.ControlTimer(&display.DeviceTimer(), kTimerStart);
    bool closing = false;
    // The event arrives while the display is stopping its timers, with device 1 and its link still
    // registered. The flag collects whether one of those stops happened while IsClosing() was
    // true; checking it at the end proves that the event really fell into the close.
    timers_.onStop = [&] {
        closing = closing || view_.IsClosing();
        Post(1, 0x5);
    };
    view_.Display()->CloseProject();
    // The hook refers to locals of this test. It has to be removed before they go out of scope,
    // since the fixture's view is destroyed later and may stop timers then.
    timers_.onStop = nullptr;
    EXPECT_TRUE(closing);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ViewTest, OneMessageWindowReplacedUntilItsOk) {
    view_.ShowMessage(10110);
    view_.ShowMessageText("Service due");
    // Two messages in a row, one window: the second text replaced the first through the model and
    // an "update". After OK the window has deleted itself, so the next message needs a second one
    // and is logged as "show".
    EXPECT_EQ(view_.windowsMade, 1);
    ASSERT_TRUE(view_.MessageShown());
    EXPECT_EQ(log_.back(), "update Service due");
    static_cast<RecordedMessage*>(view_.MessageWindow())->PressOk();
    EXPECT_FALSE(view_.MessageShown());
    view_.ShowMessageText("again");
    EXPECT_EQ(view_.windowsMade, 2);
    EXPECT_EQ(log_.back(), "show again");
}

TEST_F(ViewTest, WindowSlotTakesOneWindowUntilItsOwnClose) {
    auto* first = new RecordedWindow(log_, "force");
    auto* second = new RecordedWindow(log_, "force 2");
    EXPECT_TRUE(view_.OpenSlot(kSlotForce, first));
    // A refused window is not taken over: the caller still owns it, which is why the same pointer
    // can be offered again once the slot is free.
    EXPECT_FALSE(view_.OpenSlot(kSlotForce, second));
    // The window's own close: its flag clears and it deletes itself.
    view_.OnSlotClosed(kSlotForce);
    delete first;
    EXPECT_TRUE(view_.OpenSlot(kSlotForce, second));
    EXPECT_TRUE(view_.Slot(kSlotForce).open);
}

TEST_F(ViewTest, ChartWindowsOpenOncePerSlotAndTakeTheDisplaysCallsOfTheirKind) {
    RecordedWindowFactory factory(log_);
    EXPECT_FALSE(view_.OpenChartWindow(32146));  // no window layer: nothing opens
    view_.SetWindowFactory(&factory);
    // The display's update after the showing already reaches the new window.
    EXPECT_TRUE(view_.OpenChartWindow(32146));
    EXPECT_EQ(log_, (Log{"show force", "force session", "force compare"}));
    // The commands open way, force/way, normal force 1 and correlation next to the force window
    // already open. The ones after them are refused for different reasons: the first because its
    // slot is taken, the second because it names no chart window.
    for (int command : {32148, 32823, 32173, 32813}) EXPECT_TRUE(view_.OpenChartWindow(command)) << command;
    EXPECT_FALSE(view_.OpenChartWindow(32146));
    EXPECT_FALSE(view_.OpenChartWindow(32810));  // not a chart window command
    // There are three statistic slots and no command number for them; each call takes a free one,
    // and the fourth finds none.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(view_.OpenStatisticWindow());
    EXPECT_FALSE(view_.OpenStatisticWindow());
    Log shown;
    for (const std::string& line : log_)
        if (line.rfind("show ", 0) == 0) shown.push_back(line);
    EXPECT_EQ(shown, (Log{"show force", "show way", "show force/way", "show normal force 1",
                          "show correlation", "show statistic 1", "show statistic 2", "show statistic 3"}));
    EXPECT_TRUE(view_.IsChartWindowOpen(kForceWindowSlot));
    EXPECT_FALSE(view_.IsChartWindowOpen(kTorvaForceWindowSlot));

    // Calls every forwarding method once on an empty log and returns a copy of what arrived.
    // Running it before and after the user closes windows shows which ones still receive calls.
    // The null sessions are harmless because the recorded windows do not look at them.
    auto forward = [&] {
        log_.clear();
        view_.SetCurveWindowsSession(nullptr);
        view_.ShowCurvesInCurveWindows(nullptr, nullptr, nullptr, true);
        view_.RedrawNormalWindows();
        view_.RedrawCorrelationWindows();
        view_.ReloadStatisticsWindows();
        view_.NewDataInStatisticsWindows();
        return log_;
    };
    // Sessions and curves go to the curve windows, the redraws to the normal and correlation
    // windows, and reload and new data to the statistics. Each call finishes its whole group
    // before the next begins, so the log is grouped by call and not by window.
    EXPECT_EQ(forward(),
              (Log{"force session", "way session", "force/way session", "force compare", "way compare",
                   "force/way compare", "normal force 1 redraw", "correlation redraw", "statistic 1 reload",
                   "statistic 2 reload", "statistic 3 reload", "statistic 1 new data", "statistic 2 new data",
                   "statistic 3 new data"}));

    // The user closes the way window and the second statistic window: their
    // slots take nothing more and are free again.
    factory.made[kWayWindowSlot]->CloseByUser();
    factory.made[kStatisticWindowSlot2]->CloseByUser();
    EXPECT_EQ(forward(), (Log{"force session", "force/way session", "force compare", "force/way compare",
                              "normal force 1 redraw", "correlation redraw", "statistic 1 reload",
                              "statistic 3 reload", "statistic 1 new data", "statistic 3 new data"}));
    log_.clear();
    EXPECT_TRUE(view_.OpenChartWindow(32148));
    EXPECT_EQ(log_.front(), "show way");
    log_.clear();
    // Slots 1 and 3 are still in use, so the new window has to fill the gap. A plain counter of
    // open windows would have chosen slot 3 and collided with the one there.
    EXPECT_TRUE(view_.OpenStatisticWindow());
    EXPECT_EQ(log_.front(), "show statistic 2");
}

TEST_F(ViewTest, RetranslateReachesEveryOpenWindowInOrderWithItsTextId) {
    RecordedWindowFactory factory(log_);
    view_.SetWindowFactory(&factory);
    ASSERT_TRUE(view_.OpenSlot(kSlotDebug, new RecordedWindow(log_, "debug")));
    // The windows are opened in a mixed order on purpose. The expected log has a different, fixed
    // order, so it follows from the slots and not from when a window was opened. The debug window
    // goes in through OpenSlot because the factory has no command for it.
    for (int command : {32175, 32144, 32813, 32148, 32146, 32823, 32173, 32174})
        view_.OpenChartWindow(command);
    view_.OpenStatisticWindow();
    view_.OpenStatisticWindow();
    log_.clear();
    view_.RetranslateOpenWindows();
    EXPECT_EQ(log_, (Log{"debug 102", "force 101", "force/way 101", "way 101", "TORVA force 101",
                         "normal force 1 101", "normal way 1 101", "normal force 2 101", "correlation 555",
                         "statistic 1 132", "statistic 2 132"}));
}

TEST_F(ViewTest, ShutdownClosesEveryWindowInOrderWithoutProjectNoSaveNoCommit) {
    // This is the expected closing order read backwards, from the force/way window that closes
    // last to statistic 1 that closes first. The sync window has no slot; it is set separately and
    // closes between the statistic and debug windows.
    const std::vector<std::pair<ViewWindowSlot, const char*>> windows = {
        {kSlotForceWay, "force/way"},
        {kSlotForce, "force"},
        {kSlotWay, "way"},
        {kSlotTorvaForce, "TORVA force"},
        {kSlotNormalForce1, "normal force 1"},
        {kSlotNormalWay1, "normal way 1"},
        {kSlotNormalForce2, "normal force 2"},
        {kSlotCorrelation, "correlation"},
        {kSlotDebug, "debug"},
        {kSlotStatistic2, "statistic 2"},
        {kSlotStatistic1, "statistic 1"}};
    for (const auto& [slot, name] : windows)
        ASSERT_TRUE(view_.OpenSlot(slot, new RecordedWindow(log_, name)));
    view_.SetSyncWindow(new RecordedSync(log_));
    view_.ShowMessage(10018);
    // Drops the line written when the message was shown, so that the log holds nothing but the
    // shutdown.
    log_.clear();

    FakeDevice device(1, true);
    view_.RegisterSerialDevice(1, &device);
    view_.RegisterRemoteDevice(&device);
    view_.Shutdown();

    // No project: the save finds no session context, and without a project
    // database there is no transaction to commit.
    EXPECT_EQ(log_, (Log{"statistic 1", "statistic 2", "sync", "debug", "correlation", "normal force 2",
                         "normal way 1", "normal force 1", "TORVA force", "way", "force", "force/way",
                         "message window", "SaveSession -1000"}));
    // The devices belong to the test, not to the view. Shutdown has to forget the pointers, both
    // the serial and the remote one, because the device may be gone before the view is.
    EXPECT_EQ(view_.SerialDevice(1), nullptr);
    EXPECT_EQ(view_.RemoteDevice(), nullptr);
    EXPECT_EQ(view_.SyncWindow(), nullptr);
    for (int slot = 0; slot < kViewWindowSlots; ++slot)
        EXPECT_FALSE(view_.Slot(static_cast<ViewWindowSlot>(slot)).open) << slot;
}

TEST_F(ViewTest, ShutdownOfAnExternalDatabaseOffersNoSaveAndCommitsNothing) {
    // Suspended timers are what mark the database as external for the view here. In that state
    // neither the shutdown nor a checkpoint may log anything: no save question, no commit and no
    // new transaction.
    view_.Display()->SetTimersSuspended(true);
    view_.Shutdown();
    EXPECT_TRUE(log_.empty());
    view_.CommitCheckpoint();
    EXPECT_TRUE(log_.empty());
}

TEST_F(ViewTest, OnlyTwelveByteBlocksOfThePressProgramServiceTheDevice) {
    FakeDevice device(2, true);
    view_.RegisterRemoteDevice(&device);
    std::mt19937 random(64);
    int records = 0;
    // Random blocks of 0 to 64 bytes with random contents, from a fixed seed so that a failure
    // repeats. Only the length decides whether a block counts, so the number of 12-byte blocks is
    // kept as the expected number of log lines.
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> block(random() % 65);
        for (uint8_t& b : block) b = static_cast<uint8_t>(random());
        if (block.size() == 12) ++records;
        view_.OnReceiveData(block.data(), block.size());
    }
    // One more block of exactly 12 bytes guarantees that at least one record is tested, whatever
    // lengths the random numbers gave.
    std::vector<uint8_t> record(12, 0);
    view_.OnReceiveData(record.data(), record.size());
    ++records;
    EXPECT_EQ(log_.size(), static_cast<size_t>(records));
    for (const std::string& line : log_) EXPECT_EQ(line, "ServiceDevices 0 1 2");
}

TEST_F(ViewTest, CurveViewsAreTheInfoBoxColumnAndTheRunChartsTheChartAreas) {
    const CPlotter& plotter = view_.Display()->Plotter();
    // Panel 0 (device 1 force) is the middle band.
    EXPECT_EQ(plotter.infoBoxes[0][0], (vexo::Rect{550, 199, 800, 298}));
    EXPECT_EQ(plotter.chartAreas[0][0], (vexo::Rect{0, 199, 549, 397}));
}

TEST(StripCurveAt, DoubleClickSelectsTheCurveOfTheBarUnderThePointer) {
    // The chart areas of an 800 x 600 view with 75 bar slots from x0 = 65 to
    // x1 = 544, 479 / 75.5 pixels a curve: the bar of curve i of last at
    // 544 - (last - i + 1) x 6.34.
    const std::array<vexo::Rect, 3> rects = {vexo::Rect{0, 199, 549, 397}, vexo::Rect{0, 0, 549, 198},
                                             vexo::Rect{0, 398, 549, 596}};
    struct Case {
        int x, y, n, c, expected;
    };
    // With 100 curves and none selected the strip shows 1 to 75. Curve 41 stands at 544 - (75 - 41
    // + 1) x 6.34 = 322, which is the first case. The point at x = 65 is on the left edge and
    // selects nothing, while 66 already hits curve 1. At y = 214 the pointer is still within the
    // first 15 pixels below the top at 199, so again nothing is selected.
    const Case cases[] = {
        {322, 250, 100, 0, 41},
        {66, 250, 100, 0, 1},
        {65, 250, 100, 0, 0},
        {322, 214, 100, 0, 0},
        {322, 50, 100, 0, 41},  // the top band's chart
        // Curve 60 selected: the chart runs 23..97.
        {538, 250, 100, 60, 97},
        {66, 250, 100, 60, 23},
        // Right of the newest curve: the newest, not one past it.
        {543, 250, 75, 0, 75},
        {322, 250, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripCurveAt(rects, c.x, c.y, c.n, c.c, 75), c.expected)
            << c.x << "," << c.y << " N " << c.n;
    // Anywhere on a drawn bar (6 pixels wide about its place) picks that bar's curve.
    for (int i = 1; i <= 75; ++i) {
        // Bar 1 lies at 544 - 475.83 = 68.17, so two pixels to its left is 66.17, cut to 66 and
        // still right of the edge at 65. Bar 75 lies at 537.66. Testing two pixels either side
        // catches a formula that rounds towards the neighbouring bar.
        const double at = 544 - (75 - i + 1) * (479 / 75.5);
        for (const double dx : {-2.0, 0.0, 2.0})
            EXPECT_EQ(StripCurveAt(rects, static_cast<int>(at + dx), 250, 75, 1, 75), i)
                << "bar " << i << " " << dx;
    }
}

// ---- the view over a real project database ----

// Accepts every file that starts with "LOGO" as a 2 x 1 picture.
class LogoDecoder final : public IPictureDecoder {
public:
    bool Decode(std::span<const uint8_t> bytes, DecodedPicture& out) override {
        // The length is tested before the first four bytes are read, so a shorter or empty file is
        // refused without running past its end.
        if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "LOGO") return false;
        out.image.width = 2;
        out.image.height = 1;
        // The pixel buffer must match the announced size, here 2 x 1 = 2 pixels.
        out.image.pixels.resize(2);
        return true;
    }
};

// The program's view over the application object with its project database
// in a temp program folder; the transaction calls are logged and passed on.
class DatabaseView final : public CZEMView {
public:
    DatabaseView(CZEMApp* app, vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, IPlotWindow* window,
                 Log& log)
        : CZEMView(app, timers, dispatcher, window,
                   [this](std::function<void()> onOk) { return new RecordedMessage(log_, std::move(onOk)); }),
          log_(log) {}
    void SaveSession(int mode) override {
        log_.push_back("SaveSession " + std::to_string(mode));
        CZEMView::SaveSession(mode);
    }

protected:
    void CommitTransaction() override {
        // The line is written before the base class commits and records the state at that moment:
        // no session context means the project is already closed, and an empty slot 1 then means
        // the devices were cleared too. That is how a test sees the order of a shutdown from a
        // single entry.
        std::string line = "CommitTransaction";
        if (!Display()->Context())
            line += SerialDevice(1) ? ", project closed" : ", project closed, devices cleared";
        log_.push_back(line);
        CZEMView::CommitTransaction();
    }
    void BeginTransaction() override {
        log_.push_back("BeginTransaction");
        CZEMView::BeginTransaction();
    }

private:
    Log& log_;
};

class ProjectViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order counts. The folder and the registry entry must be in place before the database
        // is opened, because passing nullptr leaves the choice of file to the settings. The view
        // comes last, since it is built over the application with its database open.
        vexo::OverrideProgramFolder(folder_.path());
        app_.m_programFolder = folder_.path() + "/";
        vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")
            ->SetString("database", path_);
        ASSERT_TRUE(app_.OpenProjectDatabase(nullptr, false));
        ASSERT_NE(app_.m_projects, nullptr);
        view_ = std::make_unique<DatabaseView>(&app_, &timers_, &dispatcher_, &window_, log_);
        view_->OnCreate(800, 600);
    }
    void TearDown() override {
        // The view goes first, while the application and the database it works on still exist.
        // Then the database is closed, and the program folder override is taken back so that it
        // does not leak into the next test.
        view_.reset();
        app_.CloseDatabase();
        vexo::OverrideProgramFolder("");
    }

    // A project without devices, with a session of `stored` curves written
    // to the database and `unsaved` curves held in memory only.
    CDataObject* ProjectWithSession(int stored, int unsaved) {
        // Nothing is shown yet, so no transaction is open and the rows written here are committed
        // at once. The value -1 stands for no device in both slots. The session is left in
        // session_ for the test to use.
        CDataObject* project = app_.m_projects->AddNew();
        CDataRecord* r = project->GetRecord();
        r->SetText("Name", "P", false);
        r->SetIntValue("HardwareDevice1", -1, false);
        r->SetIntValue("HardwareDevice2", -1, false);
        EXPECT_TRUE(project->Save(false, true));
        session_ = project->GetChildListByName("SESSIONS")->AddNew();
        DBChildren* curves = session_->GetChildListByName("CURVES");
        // AddNew writes a row to the database, whereas AddTempChild adds the curve in memory
        // alone. ProjectWithSession(5, 3) therefore has 8 curves in its list but 5 in the file.
        for (int k = 0; k < stored; ++k) EXPECT_NE(curves->AddNew(), nullptr);
        for (int k = 0; k < unsaved; ++k) EXPECT_NE(curves->AddTempChild(), nullptr);
        return project;
    }
    CSessionContext& Show(CDataObject* project) {
        // The returned context belongs to the display and lasts until the project is closed. A
        // test that shuts the view down and shows the project again has to fetch it anew.
        view_->ShowProject(project, nullptr, app_.m_rootRow);
        EXPECT_NE(view_->Display()->Context(), nullptr);
        return *view_->Display()->Context();
    }
    // Rows of the session another connection sees.
    int CommittedCurves() {
        // Once sessionId_ is set it is used instead of session_, because a cancelled save can
        // delete the session object and closing a project can replace its rows.
        return std::stoi(
            test::file::One(path_, "SELECT COUNT(*) FROM CURVES WHERE SESSIONS=" +
                                       std::to_string(sessionId_ ? sessionId_ : session_->GetID())));
    }
    int CommittedSessions() {
        return std::stoi(
            test::file::One(path_, "SELECT COUNT(*) FROM SESSIONS WHERE ID=" + std::to_string(sessionId_)));
    }
    bool InTransaction() { return app_.database && app_.database->InTransaction(); }
    static std::string ReadFile(const std::string& path) {
        // Read in binary so that files can be compared byte for byte. A file that does not exist
        // gives an empty string rather than an error.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    vexo::test::RecordingSurfaceFactory factory_;
    vexo::test::ScopedSurfaceFactory factoryScope_{&factory_};
    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir folder_;
    // Initialised from folder_, so it must stay declared after it.
    std::string path_ = folder_.File("projects.db");
    CZEMApp app_;
    Log log_;
    HookTimerHost timers_;
    vexo::PumpedDispatcher dispatcher_;
    NullPlotWindow window_;
    std::unique_ptr<DatabaseView> view_;
    CDataObject* session_ = nullptr;
    int32_t sessionId_ = 0;
};

TEST_F(ProjectViewTest, ShownProjectHoldsATransactionThatEachCheckpointCommits) {
    CDataObject* project = ProjectWithSession(2, 0);
    EXPECT_FALSE(InTransaction());
    Show(project);
    EXPECT_TRUE(InTransaction());
    EXPECT_EQ(log_, (Log{"BeginTransaction"}));
    // AddNew writes the row straight away, but now a transaction is open on this connection. The
    // count through the other connection stays at 2 until the checkpoint commits, then becomes 3,
    // and a new transaction is open right after.
    session_->GetChildListByName("CURVES")->AddNew();
    EXPECT_EQ(CommittedCurves(), 2);  // written inside the open transaction only
    view_->CommitCheckpoint();
    EXPECT_EQ(CommittedCurves(), 3);
    EXPECT_TRUE(InTransaction());
}

TEST_F(ProjectViewTest, ProjectOfAnExternalDatabaseIsShownAndClosedWithoutTransactionOrSave) {
    ProjectWithSession(3, 0);
    // Closed before the copy so that the external file is a complete database, and so that its
    // bytes can be taken as the state to compare with at the end.
    app_.CloseDatabase();
    const std::string external = folder_.File("external.db");
    std::filesystem::copy_file(path_, external);
    const std::string before = ReadFile(external);
    // An explicit path instead of nullptr is what makes this an external database.
    ASSERT_TRUE(app_.OpenProjectDatabase(external.c_str(), false));
    ASSERT_TRUE(app_.m_externalDatabase);
    CSessionContext& context = Show(app_.m_projects->GetItem(1));
    EXPECT_TRUE(view_->Display()->TimersSuspended());
    // Five curves waiting would lead to a save question for a project of the normal database. With
    // this value set, an empty log shows that the external database is the reason nothing was
    // asked, and not a lack of curves.
    context.Selection().NewSessionCurves = 5;  // as if curves waited for a save
    view_->CommitCheckpoint();
    view_->Shutdown();
    EXPECT_TRUE(log_.empty()) << log_.front();
    EXPECT_FALSE(InTransaction());
    // The connection is closed before the file is read again, so that anything it might still have
    // written would show up in the comparison.
    app_.CloseDatabase();
    EXPECT_EQ(ReadFile(external), before);
}

// The run chart of peak values is drawn in the chart areas, the curve view
// in the info boxes: a double click on a bar selects that curve, one on a
// curve view opens the panel's curve window, anywhere else does nothing.
TEST_F(ProjectViewTest, DoubleClickOnABarSelectsItsCurveAndOnACurveViewOpensItsWindow) {
    RecordedWindowFactory factory(log_);
    view_->SetWindowFactory(&factory);
    view_->OnLButtonDblClk(200, 250);  // no project: nothing
    EXPECT_TRUE(factory.made.empty());
    // The older session of 100 curves is shown as compare session; curve 2 is
    // selected before each click, so that the chart shows curves 1..70.
    CDataObject* project = ProjectWithSession(100, 0);
    // A newer, empty session is needed so that the older one with 100 curves becomes the compare
    // session, whose curve the clicks select.
    ASSERT_NE(project->GetChildListByName("SESSIONS")->AddNew(), nullptr);
    CSessionContext& context = Show(project);
    ASSERT_EQ(context.CompareSession(), session_);
    // 800 pixels wide: (800 - 270) / 7.5 = 70 bars, not the 75 of the default.
    view_->Resize(800, 600);
    // The bar positions in the table below are worked out for 70 bars. If the resize gave another
    // number, the x values would hit other curves, so the test stops here instead of failing case
    // by case.
    ASSERT_EQ(GetVisibleCurves(), 70);
    const CPlotter& plotter = view_->Display()->Plotter();
    const vexo::Rect chart = plotter.chartAreas[0][0];  // {0, 199, 549, 397}
    const vexo::Rect top = plotter.chartAreas[0][1];
    const vexo::Rect value = plotter.valueBoxes[0][0];
    auto centre = [](const vexo::Rect& r) {
        return std::pair{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const int mid = centre(chart).second;

    struct Case {
        const char* where;
        int x, y;
        int window;  // the slot that opens, -1 none
        int curve;   // the compare curve afterwards
    };
    // Bars 1..70 stand right to left from x = 544 at 479 / 70.5 pixels: the
    // bar of curve 41 at 340, of curve 1 at 68, of curve 70 at 537.
    const Case cases[] = {
        {"bar of curve 41", 340, mid, -1, 41},
        {"bar of curve 1", 68, mid, -1, 1},
        {"bar of curve 70", 537, mid, -1, 70},
        {"bar of curve 41 in the top band", 340, centre(top).second, -1, 41},
        {"force curve view", centre(plotter.infoBoxes[0][0]).first, centre(plotter.infoBoxes[0][0]).second,
         kForceWindowSlot, 2},
        {"way curve view", centre(plotter.infoBoxes[0][1]).first, centre(plotter.infoBoxes[0][1]).second,
         kWayWindowSlot, 2},
        {"TORVA curve view", centre(plotter.infoBoxes[0][2]).first, centre(plotter.infoBoxes[0][2]).second,
         kTorvaForceWindowSlot, 2},
        {"value box", centre(value).first, centre(value).second, -1, 2},
        {"the chart's scale labels", 30, mid, -1, 2},
        {"the chart's first 15 pixels", 340, chart.top + 10, -1, 2},
        {"the chart's last 15 pixels", 340, chart.bottom - 10, -1, 2},
    };
    int opened = 0;
    // The selection is put back to curve 2 before each click for two reasons: the strip then shows
    // the same curves 1 to 70 each time, and a click that should do nothing can be recognised by
    // the 2 still being there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        context.Selection().CompareCurve = 2;
        view_->OnLButtonDblClk(c.x, c.y);
        if (c.window >= 0) {
            EXPECT_TRUE(view_->IsChartWindowOpen(c.window));
            ++opened;
        }
        // Windows stay open from case to case, so the total has to match the number of clicks that
        // should have opened one. A window opened by a click on a bar or on a label would make it
        // too high.
        EXPECT_EQ(factory.made.size(), size_t(opened));
        EXPECT_EQ(context.Selection().CompareCurve, c.curve);
    }
    // The number of visible curves is not part of the fixture and survives it. Without this line
    // later tests would draw and hit-test with 70 bars.
    SetVisibleCurves(kDefaultVisibleCurves);
}

TEST_F(ProjectViewTest, PrintLogoIsReadRelativeToTheProgramFolderWithStoredBackslashes) {
    LogoDecoder decoder;
    // Installed as a plain pointer to a local object, so it must be taken out again before the
    // test ends.
    SetPictureDecoder(&decoder);
    std::filesystem::create_directories(folder_.File("Pictures"));
    std::ofstream(folder_.File("Pictures/PrintLogo.ptm"), std::ios::binary) << "LOGO";
    std::ofstream(folder_.File("Pictures/Broken.ptm"), std::ios::binary) << "JUNK";
    const struct {
        const char* stored;
        bool loaded;
    } cases[] = {
        {"Pictures\\PrintLogo.ptm", true},
        {"Pictures/PrintLogo.ptm", true},
        {"Pictures\\Missing.ptm", false},
        {"Pictures\\Broken.ptm", false},
        {"", false},
    };
    // The order of the cases matters. The view is the same throughout, so the missing file follows
    // a successful load: its logo must be gone afterwards and not left over from the case before.
    // Both kinds of slash have to reach the same file.
    for (const auto& c : cases) {
        app_.m_rootRow->GetRecord()->SetText("PrintLogo", c.stored, false);
        view_->LoadPrintLogo();
        EXPECT_EQ(view_->PrintLogo() != nullptr, c.loaded) << c.stored;
    }
    SetPictureDecoder(nullptr);
}

TEST_F(ProjectViewTest, ReopenedDevicesKeepTheMeasuredCurvesAndTheCompareIndex) {
    // Five curves in the database and three in memory make the 8 set as NewSessionCurves below.
    // The three are the ones at risk, because reading the session again from the database would
    // lose them.
    CDataObject* project = ProjectWithSession(5, 3);
    CDataObject* compare = project->GetChildListByName("SESSIONS")->AddNew();
    compare->GetChildListByName("CURVES")->AddNew();
    compare->GetChildListByName("CURVES")->AddNew();
    CSessionContext& context = Show(project);
    view_->Display()->LoadCompareSession(compare);
    context.Selection().Measuring = 1;
    context.Selection().NewSessionCurves = 8;
    context.Selection().CompareCurve = 2;
    context.SetNewestSession(session_, true);
    view_->ReopenProjectDevices();
    // Compared by address: reopening the devices must keep the existing context, with its
    // selection and measuring state, and not build a new one that merely looks alike.
    ASSERT_EQ(view_->Display()->Context(), &context);
    EXPECT_EQ(context.Selection().CompareCurve, 2);
    EXPECT_EQ(context.Selection().Measuring, 1);
    EXPECT_EQ(session_->GetChildListByName("CURVES")->GetCount(), 8);
    EXPECT_TRUE(InTransaction());
}

TEST_F(ProjectViewTest, DeviceWithoutProjectBeginsTheTransactionAndRecalculationCommits) {
    // No project is shown, yet the view sets up a session context and begins a transaction, so a
    // device can be used on its own. ProjectOpen() stays 0 to mark the difference.
    view_->OpenDeviceWithoutProject(1);
    EXPECT_EQ(log_.front(), "BeginTransaction");
    EXPECT_TRUE(InTransaction());
    EXPECT_EQ(view_->Display()->ProjectOpen(), 0);
    ASSERT_NE(view_->Display()->Context(), nullptr);
    CDataObject* project = app_.m_projects->AddNew();
    project->GetRecord()->SetText("Name", "written meanwhile", false);
    // Saved inside the transaction begun above, so the other connection still counts 0 projects.
    // Recalculating the statistics ends with a commit, which makes the count 1, and then leaves a
    // new transaction open.
    ASSERT_TRUE(project->Save(false, true));
    const std::string count = "SELECT COUNT(*) FROM PROJECTS";
    EXPECT_EQ(test::file::One(path_, count), "0");
    view_->RecalculateStatistics(true);
    EXPECT_EQ(test::file::One(path_, count), "1");
    EXPECT_TRUE(InTransaction());
}

class MenuFrame final : public NullAppFrame {
public:
    explicit MenuFrame(Log& log) : log_(log) {}
    // Records text 500 as it reads at the moment the menu is told to retranslate. If the view
    // notified the frame before changing the placeholders, the old captions would end up in the
    // log.
    void RetranslateMenuEntries() override {
        log_.push_back("menu " + std::string(g_languageStore.GetText(500)));
    }

private:
    Log& log_;
};

TEST_F(ProjectViewTest, DeviceCaptionsNameTheShownDevicesOrTheirDefaults) {
    // Text 500 contains the four placeholders, so one string shows both captions of both devices
    // at once. Texts 10112 and 10121 supply the names used while no project is shown.
    ASSERT_TRUE(g_languageStore.LoadRows({DefaultLanguageRow()}, {{500,
                                                                   {"$DEVICE1$ $ACTIVEDEVICE1$ / $DEVICE2$ "
                                                                    "$ACTIVEDEVICE2$"}},
                                                                  {10112, {"ext. Device"}},
                                                                  {10121, {"ZEM Device"}}}));
    g_languageStore.ClearPlaceholders();
    app_.m_placeholderDevice1 = g_languageStore.AddPlaceholder("$DEVICE1$", "");
    app_.m_placeholderActiveDevice1 = g_languageStore.AddPlaceholder("$ACTIVEDEVICE1$", "");
    app_.m_placeholderDevice2 = g_languageStore.AddPlaceholder("$DEVICE2$", "");
    app_.m_placeholderActiveDevice2 = g_languageStore.AddPlaceholder("$ACTIVEDEVICE2$", "");
    MenuFrame frame(log_);
    app_.m_frame = &frame;

    auto device = [&](int type) {
        CDataObject* row = app_.m_devices->AddNew();
        row->GetRecord()->SetIntValue("DeviceType", type, false);
        row->GetRecord()->SetValue("Enable", vexo::Variant::Bool(false), false);
        EXPECT_TRUE(row->Save(false, true));
        return row->GetID();
    };
    CDataObject* project = ProjectWithSession(0, 0);
    project->GetRecord()->SetIntValue("HardwareDevice1", device(1), false);
    project->GetRecord()->SetIntValue("HardwareDevice2", device(2), false);
    ASSERT_TRUE(project->Save(false, true));

    // The project exists but is not shown, so the defaults appear. Showing it switches to the
    // names of device types 1 and 2, ZEM7101 and TORVA, and the shutdown has to go back to the
    // defaults.
    view_->RefreshDeviceCaptions();
    EXPECT_EQ(log_.back(), "menu ZEM Device ZEM Device / ext. Device ext. Device");
    Show(project);
    EXPECT_STREQ(g_languageStore.GetText(500), "ZEM7101 ZEM7101 / TORVA TORVA");
    EXPECT_EQ(log_.back(), "menu ZEM7101 ZEM7101 / TORVA TORVA");
    view_->Shutdown();
    EXPECT_STREQ(g_languageStore.GetText(500), "ZEM Device ZEM Device / ext. Device ext. Device");

    // The frame is a local and the language store is global. The pointer is cleared before the
    // frame goes away, and the texts and placeholders are removed so that later tests do not see
    // them.
    app_.m_frame = nullptr;
    g_languageStore.ClearPlaceholders();
    g_languageStore.ClearLanguages();
}

// ---- saving a session ----

// Runs each dialog through its script entry; without one it cancels, as the
// host does for a dialog that has no view.
class ScriptedDialogs final : public IDialogHost {
public:
    explicit ScriptedDialogs(Log& log) : log_(log) {}
    // The dialog is logged before the script is looked at, so one that nobody expected still
    // leaves a trace and is then cancelled.
    int DoModal(CDialogModel& dialog) override {
        log_.push_back("dialog " + std::to_string(dialog.TemplateId()));
        if (script.empty()) return vexo::IDCANCEL;
        // The step is moved out and removed before it runs. A dialog opened from within it then
        // gets the next entry, and a step that adds entries to the script does not disturb the one
        // being executed.
        auto step = std::move(script.front());
        script.erase(script.begin());
        return step(dialog);
    }
    std::vector<std::function<int(CDialogModel&)>> script;

private:
    Log& log_;
};

// What the view gave the save dialog.
struct SaveAsked {
    CDataObject* session;
    int savedCurves;
    // The tests expect 1 when a measurement ended or a kept session is offered, and 0 when the
    // user saves from the menu. The difference decides what Cancel does: with 1 the unsaved curves
    // are deleted, with 0 nothing changes.
    int stopped;
};

class SaveSessionTest : public ProjectViewTest {
protected:
    void SetUp() override {
        ProjectViewTest::SetUp();
        // Installed after the base fixture has built the view and removed before that fixture is
        // taken down. The host is a member of this class, so a pointer left behind would outlive
        // it.
        SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        SetDialogHost(nullptr);
        ProjectViewTest::TearDown();
    }
    // The project shown with a session of `curves` rows in the database, of
    // which `saved` count as saved, as a measurement leaves it.
    CSessionContext& Measured(int curves, int saved) {
        CSessionContext& context = Show(ProjectWithSession(curves, 0));
        view_->CommitCheckpoint();
        // Kept as a number because a cancelled save may delete the session, and the tests still
        // have to ask the database about it afterwards.
        sessionId_ = session_->GetID();
        context.SetNewestSession(session_, true);
        context.Selection().Measuring = 1;
        // Together with the saved count this sets how much is at stake: Measured(8, 5) leaves 3
        // unsaved curves, although all 8 have rows in the database. Clearing the log afterwards
        // keeps the lines from showing the project out of the expected ones.
        context.Selection().NewSessionCurves = curves;
        context.SavedCurveCount = saved;
        log_.clear();
        return context;
    }
    // Cancel, or the name and operator entered and OK, as the user answers.
    void Answer(bool save) {
        // Nothing happens yet: the answer is queued and runs when the view opens the dialog, so it
        // has to be given before the call that leads there. The choice is captured by value for
        // the same reason.
        dialogs_.script.push_back([this, save](CDialogModel& model) {
            auto& dialog = dynamic_cast<CSaveSession&>(model);
            // Taken before the dialog is initialised, so these are the values the view passed in,
            // without anything the dialog may do to them.
            asked_.push_back({dialog.m_session, dialog.m_savedCurves, dialog.m_measurementStopped});
            dialog.OnInitDialog();
            if (!save) {
                dialog.OnCancel();
                return vexo::IDCANCEL;
            }
            // Filled in after OnInitDialog, as a user types into a dialog that is already open, so
            // these entries are what OK stores.
            dialog.m_name = "Run 1";
            dialog.m_operator = "Tester";
            EXPECT_TRUE(dialog.OnOK());
            // Counted after OK but before the dialog returns to the view. A count without the new
            // curves shows that the dialog writes inside the open transaction and that the commit
            // is left to the view's checkpoint.
            committedDuringSave_ = CommittedCurves();
            return vexo::IDOK;
        });
    }

    ScriptedDialogs dialogs_{log_};
    std::vector<SaveAsked> asked_;
    int committedDuringSave_ = -1;
};

TEST_F(SaveSessionTest, CancelAtTheEndOfAMeasurementDeletesTheUnsavedCurvesFromTheNewest) {
    CSessionContext& context = Measured(8, 5);
    DBChildren* curves = session_->GetChildListByName("CURVES");
    // The ids are noted while all 8 curves exist. Afterwards the largest id left must be ids[4],
    // the fifth curve, which proves that the three newest were deleted and not just any three.
    std::vector<int32_t> ids;
    for (int i = 1; i <= 8; ++i) ids.push_back(curves->GetItem(i)->GetID());
    Answer(false);
    view_->SaveSession(0);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].session, session_);
    EXPECT_EQ(asked_[0].savedCurves, 5);
    EXPECT_EQ(asked_[0].stopped, 1);
    EXPECT_EQ(curves->GetCount(), 5);
    EXPECT_EQ(CommittedCurves(), 5);
    EXPECT_EQ(
        test::file::One(path_, "SELECT MAX(ID) FROM CURVES WHERE SESSIONS=" + std::to_string(sessionId_)),
        std::to_string(ids[4]));
    EXPECT_EQ(context.SavedCurveCount, 0);
    EXPECT_EQ(context.Selection().MeasuredCurve, 1);
    EXPECT_EQ(context.FinishedSession(), nullptr);
    // Recalculated and committed, and a new transaction open for what follows.
    EXPECT_EQ(log_, (Log{"SaveSession 0", "dialog 122", "CommitTransaction", "BeginTransaction",
                         "CommitTransaction", "BeginTransaction"}));
    EXPECT_TRUE(InTransaction());
}

TEST_F(SaveSessionTest, CancelOfASessionWithNothingSavedDeletesItWhole) {
    CSessionContext& context = Measured(8, 0);
    // Sets up the state after a new session has taken over: this one is finished, holds 8 curves
    // and waits for its save. Since none of them was saved, Cancel removes the session row as well
    // as its curves, and the context must drop its pointers to it.
    context.SetFinishedSession(session_);
    context.SavePending = 1;
    context.FinishedCurveCount = 8;
    Answer(false);
    view_->SaveSession(0);
    EXPECT_EQ(CommittedCurves(), 0);
    EXPECT_EQ(CommittedSessions(), 0);
    EXPECT_EQ(context.FinishedSession(), nullptr);
    EXPECT_EQ(context.SavePending, 0);
    EXPECT_NE(context.GetNewestSession(), session_);
    EXPECT_TRUE(InTransaction());
}

// A signal ends the program while the save dialog of a finished measurement
// is open, with part (5 of 8) or none of its curves saved.
class SignalSaveTest : public SaveSessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalSaveTest, TheDialogEndedBySignalSavesAsOkWouldAndTheEndCommits) {
    CSessionContext& context = Measured(8, GetParam());
    app_.m_lastAuthor = "Night shift";
    dialogs_.script.push_back([this](CDialogModel& model) {
        auto& dialog = dynamic_cast<CSaveSession&>(model);
        // The view has to know about the signal before the dialog is rejected. The dialog still
        // returns a cancel, and without the mark the view would treat it as the user's own and
        // delete the unsaved curves, as the cancel tests above show.
        view_->EndBySignal();
        dialog.OnCancel();  // the signal rejects the open dialog
        return vexo::IDCANCEL;
    });
    view_->SaveSession(0);
    // The full 8 whether 5 or none had been saved before. A cancel by the user would have left 5
    // or removed the session.
    EXPECT_EQ(session_->GetChildListByName("CURVES")->GetCount(), 8);
    EXPECT_EQ(context.GetNewestSession(), session_);
    // Saved with the proposed name and the last operator, and committed.
    EXPECT_EQ(log_, (Log{"SaveSession 0", "dialog 122", "CommitTransaction", "BeginTransaction"}));
    // The proposed name: the session caption, "_" and the time.
    const std::string proposed = CDataObject::GetDescriptionText(session_);
    EXPECT_NE(proposed.find('_'), std::string::npos) << proposed;
    EXPECT_EQ(test::file::One(
                  path_, "SELECT Description, Author FROM SESSIONS WHERE ID=" + std::to_string(sessionId_)),
              proposed + "|Night shift");
    // The end of the program asks nothing more and commits what is stored.
    log_.clear();
    view_->Shutdown();
    // There is no dialog line: the save was called but asked nothing. The final commit is not
    // followed by a new transaction, since the project is closed and the program ends.
    EXPECT_EQ(log_, (Log{"SaveSession -1000", "CommitTransaction, project closed, devices cleared"}));
    EXPECT_EQ(CommittedCurves(), 8);
    EXPECT_EQ(CommittedSessions(), 1);
}

INSTANTIATE_TEST_SUITE_P(SavedCurves, SignalSaveTest, ::testing::Values(5, 0));

// Sessions that hold no measured curve (none, or only the row prepared for
// the first crimp) are never compared with, whether the projects dialog
// names one or not.
TEST_F(ProjectViewTest, TheCompareSessionIsTheNewestWithAMeasuredCurve) {
    CDataObject* project = ProjectWithSession(3, 0);
    // Kept as an id because the objects are read again when the project is closed and shown once
    // more, so a pointer from the first round could not be compared in the second.
    const int32_t measured = session_->GetID();
    CDataObject* prepared = project->GetChildListByName("SESSIONS")->AddNew();
    ASSERT_NE(prepared->GetChildListByName("CURVES")->AddNew(), nullptr);
    ASSERT_NE(project->GetChildListByName("SESSIONS")->AddNew(), nullptr);
    // First no session is named and the view has to find one. Then the second is named, the one
    // with nothing but a prepared curve row. Both rounds must end at the first session, the only
    // one with measured curves, so a named session is checked as well.
    for (bool named : {false, true}) {
        // The rows are read again after each close.
        CDataObject* given = named ? project->GetChildListByName("SESSIONS")->GetItem(2) : nullptr;
        view_->ShowProject(project, given, app_.m_rootRow);
        ASSERT_NE(view_->Display()->Context(), nullptr);
        CDataObject* compare = view_->Display()->Context()->CompareSession();
        ASSERT_NE(compare, nullptr) << named;
        EXPECT_EQ(compare->GetID(), measured) << named;
        view_->Shutdown();
    }
}

// The record beside the database names a session whose curves a run that
// ended without a save kept (8 curves, of which `saved` were saved): showing
// the project offers them, Ok saves them, Cancel deletes the unsaved ones.
struct KeptCase {
    int saved;
    bool ok;
    int curvesAfter;
    int sessionsAfter;
};

class KeptSessionTest : public SaveSessionTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptSessionTest, ShowingTheProjectOffersTheKeptCurves) {
    const KeptCase c = GetParam();
    CDataObject* project = ProjectWithSession(8, 0);
    // Needed for the record file written next. It gets two entries: this session with its saved
    // count, and 999, which belongs to no session of the project and must be left alone.
    sessionId_ = session_->GetID();
    { std::ofstream(path_ + ".unsaved") << sessionId_ << " " << c.saved << "\n" << 999 << " 2\n"; }
    // Queued before the project is shown, because showing it is what opens the dialog.
    Answer(c.ok);
    Show(project);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].savedCurves, c.saved);
    EXPECT_EQ(asked_[0].stopped, 1);
    EXPECT_EQ(CommittedCurves(), c.curvesAfter);
    EXPECT_EQ(CommittedSessions(), c.sessionsAfter);
    // The entry of a session of another project stays.
    EXPECT_EQ(ReadFile(path_ + ".unsaved"), "999 2\n");
    if (c.ok)
        EXPECT_EQ(test::file::One(path_, "SELECT Description, Author FROM SESSIONS WHERE ID=" +
                                             std::to_string(sessionId_)),
                  "Run 1|Tester");
    // Shown again, nothing is offered.
    view_->Shutdown();
    // The entry was used up the first time, whether it was saved or deleted, so the number of
    // questions stays at one. A second question would find no scripted answer and be cancelled.
    Show(project);
    EXPECT_EQ(asked_.size(), 1u);
}

// With nothing saved, Cancel removes the whole session: 0 curves, 0 sessions. With 5 of 8 saved it
// keeps those 5 and the session. OK keeps all 8 in both cases.
INSTANTIATE_TEST_SUITE_P(Ends, KeptSessionTest,
                         ::testing::Values(KeptCase{0, true, 8, 1}, KeptCase{0, false, 0, 0},
                                           KeptCase{5, false, 5, 1}, KeptCase{5, true, 8, 1}));

TEST_F(SaveSessionTest, CancelOfTheMenusSaveChangesNothing) {
    CSessionContext& context = Measured(8, 5);
    Answer(false);
    // This mode is the save from the menu while the measurement goes on. Cancel must leave the 3
    // unsaved curves and the saved count alone, and the log shows that it does not even commit.
    view_->SaveSession(CSessionContext::kUnsavedForSave);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].stopped, 0);
    EXPECT_EQ(session_->GetChildListByName("CURVES")->GetCount(), 8);
    EXPECT_EQ(CommittedCurves(), 8);
    EXPECT_EQ(context.SavedCurveCount, 5);
    EXPECT_EQ(log_, (Log{"SaveSession -2000", "dialog 122"}));
}

TEST_F(SaveSessionTest, SavedCurvesAreCommittedAtTheCheckpointAndVisibleToAnotherConnection) {
    CSessionContext& context = Measured(5, 5);
    DBChildren* curves = session_->GetChildListByName("CURVES");
    // These three exist in memory alone, so the other connection counts 5 before the save and 8
    // after it.
    for (int k = 0; k < 3; ++k) ASSERT_NE(curves->AddTempChild(), nullptr);
    context.Selection().NewSessionCurves = 8;
    Answer(true);
    view_->SaveSession(CSessionContext::kUnsavedForSave);
    // Written inside the open transaction: nobody sees the rows before the checkpoint.
    EXPECT_EQ(committedDuringSave_, 5);
    EXPECT_EQ(CommittedCurves(), 8);
    EXPECT_EQ(test::file::One(
                  path_, "SELECT Description, Author FROM SESSIONS WHERE ID=" + std::to_string(sessionId_)),
              "Run 1|Tester");
    EXPECT_EQ(context.SavedCurveCount, 8);
    EXPECT_TRUE(InTransaction());

    // At shutdown the count and the curve target go back to 0.
    for (int k = 0; k < 2; ++k) ASSERT_NE(curves->AddTempChild(), nullptr);
    context.Selection().NewSessionCurves = 10;
    // Two more curves bring the session to 10, and the dialog is told that 8 are already saved,
    // the count left by the first save. After a save at shutdown that count starts again at 0,
    // whereas the save from the menu left it at 8.
    Answer(true);
    view_->SaveSession(CSessionContext::kUnsavedAtShutdown);
    EXPECT_EQ(asked_.back().savedCurves, 8);
    EXPECT_EQ(CommittedCurves(), 10);
    EXPECT_EQ(context.SavedCurveCount, 0);
}

// Crimps measured while the finished session's save dialog is open go into
// the new session; after the dialog the view stays on them, and they are
// kept on disk with the finished session's record entry gone.
TEST_F(SaveSessionTest, CrimpsMeasuredWhileTheDialogIsOpenStayShown) {
    CSessionContext& context = Measured(0, 0);
    CDataObject* finished = session_;
    for (int k = 0; k < 4; ++k) ASSERT_NE(finished->GetChildListByName("CURVES")->AddTempChild(), nullptr);
    // The new session is added to the same list as the finished one, so both are sessions of the
    // shown project. The context then points to both: the finished one waits for its save with 4
    // curves, and the new one is being measured.
    CDataObject* fresh = finished->GetOwningList()->AddNew();
    context.SetFinishedSession(finished);
    context.SetNewestSession(fresh, true);
    context.FinishedCurveCount = 4;
    context.SavePending = 1;
    context.Selection().NewSessionCurves = 0;
    context.Selection().MeasuredCurve = 3;
    dialogs_.script.push_back([&](CDialogModel& model) {
        auto& dialog = dynamic_cast<CSaveSession&>(model);
        // Two crimps arrive meanwhile.
        for (int k = 0; k < 2; ++k) EXPECT_NE(fresh->GetChildListByName("CURVES")->AddTempChild(), nullptr);
        context.Selection().NewSessionCurves = 2;
        context.Selection().MeasuredCurve = 2;
        // The dialog is modal but devices go on being serviced behind it. This call stands for
        // that, in the middle of the dialog, after the selection has moved to the two new curves.
        view_->ServiceDevices(0, 1, 1);
        dialog.OnInitDialog();
        dialog.m_name = "Run 1";
        dialog.m_operator = "Tester";
        EXPECT_TRUE(dialog.OnOK());
        return vexo::IDOK;
    });
    // Advancing the clock does nothing until Fire runs the timers that are due. The bookkeeping
    // then finds the pending save and opens the dialog, so the scripted step runs inside this
    // Fire.
    timers_.clock.AdvanceMs(1000);
    timers_.timers.Fire();
    EXPECT_EQ(context.CompareSession(), finished);
    EXPECT_EQ(context.FinishedSession(), nullptr);
    EXPECT_EQ(context.GetSelectedSession(), fresh);
    // The selection stays at the second new crimp. In the test below, where none arrives during
    // the dialog, the measured curve goes back to 0 and its old value 3 becomes the compare curve.
    EXPECT_EQ(context.Selection().MeasuredCurve, 2);
    EXPECT_EQ(context.Selection().CompareCurve, 1);
    // On disk at the next tick at the latest.
    timers_.clock.AdvanceMs(250);
    timers_.timers.Fire();
    EXPECT_EQ(test::file::One(path_,
                              "SELECT COUNT(*) FROM CURVES WHERE SESSIONS=" + std::to_string(fresh->GetID())),
              "2");
    // One entry is left: the new session, with 0 of its curves saved by the user. The two curves
    // are in the database all the same, so they could be offered again if the program ended now.
    EXPECT_EQ(ReadFile(path_ + ".unsaved"), std::to_string(fresh->GetID()) + " 0\n");
}

TEST_F(SaveSessionTest, BookkeepingTimerSavesTheFinishedSessionAndMakesItTheCompareSession) {
    CSessionContext& context = Measured(0, 0);
    DBChildren* curves = session_->GetChildListByName("CURVES");
    for (int k = 0; k < 4; ++k) ASSERT_NE(curves->AddTempChild(), nullptr);
    // A new session was begun while this one held unsaved curves.
    context.SetFinishedSession(session_);
    context.FinishedCurveCount = 4;
    context.SavePending = 1;
    context.Selection().MeasuredCurve = 3;
    Answer(true);
    // One virtual second is enough for the bookkeeping to notice SavePending. The test does not
    // call SaveSession itself; the question comes from the timer alone.
    timers_.clock.AdvanceMs(1000);
    timers_.timers.Fire();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].session, session_);
    EXPECT_EQ(asked_[0].stopped, 1);
    EXPECT_EQ(CommittedCurves(), 4);
    EXPECT_EQ(context.SavePending, 0);
    EXPECT_EQ(context.FinishedCurveCount, 0);
    EXPECT_EQ(context.FinishedSession(), nullptr);
    EXPECT_EQ(context.CompareSession(), session_);
    // The finished session becomes the compare session and takes its selection along: curve 3,
    // selected as measured curve before, is now the compare curve, and nothing is selected on the
    // measured side.
    EXPECT_EQ(context.Selection().CompareCurve, 3);
    EXPECT_EQ(context.Selection().MeasuredCurve, 0);
}

TEST_F(SaveSessionTest, ShutdownOfAShownProjectSavesClosesClearsAndCommitsInOrder) {
    Measured(5, 5);
    // One curve in memory on top of the 5 saved ones gives the save at shutdown something to ask
    // about. It must be in the file at the end, which makes the count 6.
    session_->GetChildListByName("CURVES")->AddTempChild();
    view_->Display()->Context()->Selection().NewSessionCurves = 6;
    const std::vector<std::pair<ViewWindowSlot, const char*>> windows = {
        {kSlotForceWay, "force/way"},
        {kSlotForce, "force"},
        {kSlotWay, "way"},
        {kSlotTorvaForce, "TORVA force"},
        {kSlotNormalForce1, "normal force 1"},
        {kSlotNormalWay1, "normal way 1"},
        {kSlotNormalForce2, "normal force 2"},
        {kSlotCorrelation, "correlation"},
        {kSlotDebug, "debug"},
        {kSlotStatistic1, "statistic 1"}};
    for (const auto& [slot, name] : windows)
        ASSERT_TRUE(view_->OpenSlot(slot, new RecordedWindow(log_, name)));
    view_->SetSyncWindow(new RecordedSync(log_));
    FakeDevice device(1, true);
    view_->RegisterSerialDevice(1, &device);
    Answer(true);
    view_->Shutdown();
    // The windows close first, so none is left to show data that is about to change. The save
    // follows and commits, with a new transaction after it. The last commit comes once the project
    // is closed and the devices are cleared, and no transaction is begun after that.
    EXPECT_EQ(log_, (Log{"statistic 1", "sync", "debug", "correlation", "normal force 2", "normal way 1",
                         "normal force 1", "TORVA force", "way", "force", "force/way", "SaveSession -1000",
                         "dialog 122", "CommitTransaction", "BeginTransaction",
                         "CommitTransaction, project closed, devices cleared"}));
    EXPECT_EQ(CommittedCurves(), 6);
    EXPECT_FALSE(InTransaction());
}

}  // namespace
}  // namespace zem
