// The main view without a screen: serial events routed to the slot's link
// through the pumped dispatcher, the message slot, the shutdown order and
// the double-click mapping of the statistic-curve strip.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/window_messages.h"
#include "tests/support/recording_canvas.h"
#include "zem/app/zem_view.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"

namespace zem {
namespace {

using Log = std::vector<std::string>;

class NullPlotWindow final : public IPlotWindow {
public:
    void RepaintNow() override {}
    vexo::ICanvas* PaintSurface() override { return nullptr; }
};

// The display's timers on a virtual clock; a stop can run a hook (an event
// that arrives while the display closes the project).
class HookTimerHost final : public vexo::ITimerHost {
public:
    void StartTimer(int id, uint32_t periodMs, std::function<void()> fn) override {
        timers.StartTimer(id, periodMs, std::move(fn));
    }
    void StopTimer(int id) override {
        timers.StopTimer(id);
        if (onStop) onStop();
    }
    bool IsRunning(int id) const override { return timers.IsRunning(id); }
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers{clock};
    std::function<void()> onStop;
};

class FakeDevice final : public ILinkDevice {
public:
    FakeDevice(int32_t slot, bool withLink) : slot_(slot) {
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

class RecordedWindow final : public IViewWindow {
public:
    RecordedWindow(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Destroy() override {
        log_.push_back(name_);
        delete this;
    }

private:
    Log& log_;
    std::string name_;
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
    void UpdateText() override { log_.push_back("update " + model_.GetText()); }
    void Show() override { log_.push_back("show " + model_.GetText()); }
    void Destroy() override {
        log_.push_back("message window");
        delete this;
    }
    void PressOk() {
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
    RecordedView(vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, IPlotWindow* window, Log& log)
        : CZEMView(nullptr, timers, dispatcher, window,
                   [this](std::function<void()> onOk) {
                       ++windowsMade;
                       return new RecordedMessage(log_, std::move(onOk));
                   }),
          log_(log) {}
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
    void FinishTransmit(CDeviceLink& link) override { log_.push_back("FinishTransmit " + Name(link)); }
    void ReadSerial(CDeviceLink& link) override { log_.push_back("OnSerialEvent " + Name(link)); }
    void CommitTransaction() override { log_.push_back("CommitTransaction"); }
    void BeginTransaction() override { log_.push_back("BeginTransaction"); }

public:
    std::function<std::string(CDeviceLink&)> Name = [](CDeviceLink&) { return std::string("?"); };

private:
    Log& log_;
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { view_.OnCreate(800, 600); }

    // Posts a serial event as a port's listener does and runs it on the UI thread.
    void Post(int slot, uintptr_t mask) {
        const uint32_t message =
            vexo::RegisterWindowMessage(slot == 1 ? "CSerialWnd_DefaultComMsg" : "CSerialWnd_DefaultComMsg2");
        dispatcher_.Post([this, message, mask] { view_.OnSerialMessage(message, mask, 0); });
        dispatcher_.Pump();
    }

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
    display.ControlTimer(&display.DeviceTimer(), kTimerStart);
    bool closing = false;
    timers_.onStop = [&] {
        closing = closing || view_.IsClosing();
        Post(1, 0x5);
    };
    view_.Display()->CloseProject();
    timers_.onStop = nullptr;
    EXPECT_TRUE(closing);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ViewTest, OneMessageWindowReplacedUntilItsOk) {
    view_.ShowMessage(10110);
    view_.ShowMessageText("Service due");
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
    EXPECT_FALSE(view_.OpenSlot(kSlotForce, second));
    // The window's own close: its flag clears and it deletes itself.
    view_.OnSlotClosed(kSlotForce);
    delete first;
    EXPECT_TRUE(view_.OpenSlot(kSlotForce, second));
    EXPECT_TRUE(view_.Slot(kSlotForce).open);
}

TEST_F(ViewTest, ShutdownClosesEveryWindowInOrderWithoutProjectNoSaveNoCommit) {
    const std::vector<std::pair<ViewWindowSlot, const char*>> windows = {
        {kSlotForceWay, "force/way"},   {kSlotForce, "force"},
        {kSlotWay, "way"},              {kSlotTorvaForce, "TORVA force"},
        {kSlotNormalForce1, "normal force 1"}, {kSlotNormalWay1, "normal way 1"},
        {kSlotNormalForce2, "normal force 2"}, {kSlotCorrelation, "correlation"},
        {kSlotDebug, "debug"},          {kSlotStatistic2, "statistic 2"},
        {kSlotStatistic1, "statistic 1"}};
    for (const auto& [slot, name] : windows) ASSERT_TRUE(view_.OpenSlot(slot, new RecordedWindow(log_, name)));
    view_.SetSyncWindow(new RecordedSync(log_));
    view_.ShowMessage(10018);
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
    EXPECT_EQ(view_.SerialDevice(1), nullptr);
    EXPECT_EQ(view_.RemoteDevice(), nullptr);
    EXPECT_EQ(view_.SyncWindow(), nullptr);
    for (int slot = 0; slot < kViewWindowSlots; ++slot)
        EXPECT_FALSE(view_.Slot(static_cast<ViewWindowSlot>(slot)).open) << slot;
}

TEST_F(ViewTest, ShutdownOfAnExternalDatabaseOffersNoSaveAndCommitsNothing) {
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
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> block(random() % 65);
        for (uint8_t& b : block) b = static_cast<uint8_t>(random());
        if (block.size() == 12) ++records;
        view_.OnReceiveData(block.data(), block.size());
    }
    std::vector<uint8_t> record(12, 0);
    view_.OnReceiveData(record.data(), record.size());
    ++records;
    EXPECT_EQ(log_.size(), static_cast<size_t>(records));
    for (const std::string& line : log_) EXPECT_EQ(line, "ServiceDevices 0 1 2");
}

TEST_F(ViewTest, StripOfTheScreenLayoutIsTheInfoBoxColumn) {
    const CPlotter& plotter = view_.Display()->Plotter();
    // Panel 0 (device 1 force) is the middle band.
    const vexo::Rect& middle = plotter.infoBoxes[0][0];
    EXPECT_EQ(middle.left, 550);
    EXPECT_EQ(middle.right, 800);
    EXPECT_EQ(middle.top, 199);
    EXPECT_EQ(middle.bottom, 298);
}

TEST(StripCurveAt, DoubleClickSelectsTheCurveUnderThePointer) {
    const std::array<vexo::Rect, 3> rects = {vexo::Rect{550, 199, 800, 298}, vexo::Rect{550, 0, 800, 99},
                                             vexo::Rect{550, 398, 800, 497}};
    struct Case {
        int x, y, n, c, expected;
    };
    const Case cases[] = {
        {710, 250, 100, 0, 41}, {611, 250, 100, 0, 1}, {610, 250, 100, 0, 0}, {710, 214, 100, 0, 0},
        // Curve 60 selected: the strip runs 23..97.
        {792, 250, 100, 60, 97}, {611, 250, 100, 60, 23},
        // Right of the newest curve: the newest, not one past it.
        {794, 250, 75, 0, 75},
        {710, 250, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripCurveAt(rects, c.x, c.y, c.n, c.c, 75), c.expected) << c.x << "," << c.y << " N " << c.n;
}

}  // namespace
}  // namespace zem
