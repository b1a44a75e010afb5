// The sync dialog's connection against the CAL simulator on a
// pseudo-terminal: the ZEM7200 task machine on its device timer, the
// dialog's timers on the same virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/service/sync_fixture.h"
#include "tests/support/cal_device_sim.h"
#include "tests/support/control/task_heartbeat.h"

namespace zem::test {
namespace {

using vexo::test::CalDeviceModel;
using vexo::test::CalDeviceSimulator;
using vexo::test::CalProjectRecord;

class SyncConnectionTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        view_.linkHost = &heartbeat_;
        CalDeviceModel model;
        model.Projects = {
            {.Number = 0, .PressID = "R0"},
            {.Number = 1,
             .PressID = "P1",
             .Description = "Line 1",
             .Force = 31,
             .ForceTorva = 20,
             .Way = 50,
             .OptimumHeight = "12.346",
             .Offset = -12,
             .ShMode = 1},
            {.Number = 3, .PressID = "P4", .Description = "Line 4", .Measurements = {{"M0001", 12}}},
        };
        sim_.UseModel(model);
        Project("P1", "Line 1");
        Project("P3", "Line 3");
        CDataObject* row = ZemRow(kDeviceZem7200, "", sim_.PortName());
        row->GetRecord()->SetIntValue("Enable", 1, false);
        ASSERT_TRUE(row->Save(false, true));
        context_ = std::make_unique<CSessionContext>();
        context_->OpenDeviceByType(kDeviceZem7200, List("DEVICES"), &view_);
        ASSERT_NE(context_->GetFirstDevice(), nullptr);
        CDeviceLink* link = D().GetLink();
        link->RequestConnect(0);
        ASSERT_TRUE(heartbeat_.PumpUntil([&] { return link->ConnectDone(); }));
        ASSERT_EQ(link->ConnectResult(), 1);
        heartbeat_.Start(context_.get());
        D().TaskState = 0;
    }
    void TearDown() override {
        heartbeat_.Stop();
        model_.reset();
        context_.reset();
        sim_.Stop();
        SyncTest::TearDown();
    }

    // 10 ms of the clock: the device timer when due, then the dialog's.
    void Step() {
        clock_.AdvanceMs(10);
        if (heartbeat_.Fire() > 0)
            heartbeat_.PumpUntil([&] { return !D().Waiting; }, std::chrono::seconds(2));
        view_.syncOpen = model_ != nullptr;
        view_.syncClosing = model_ && model_->IsClosing();
        timers_.Fire();
        dispatcher_.Pump();
        if (model_) Note(model_->StatusText());
        if (states_.empty() || states_.back() != D().TaskState) states_.push_back(D().TaskState);
    }
    bool StepUntil(const std::function<bool()>& done, int limitMs = 30000) {
        for (int t = 0; t < limitMs && !done(); t += 10) Step();
        return done();
    }
    void Note(const std::string& status) {
        if (status.empty() || (!shown_.empty() && shown_.back() == status)) return;
        shown_.push_back(status);
    }

    TaskHeartbeat heartbeat_{clock_};
    CalDeviceSimulator sim_{7};
    std::vector<std::string> shown_;
    std::vector<int32_t> states_;
};

TEST_F(SyncConnectionTest, OpensInSyncModeShowsTheDevicesRecordsAndClosesTheConnection) {
    ASSERT_TRUE(StepUntil([&] { return D().TaskState == 10; }));
    CSyncModel& m = Model();
    m.SetFinishedHandler([&] { model_.reset(); });  // as the view deletes it
    m.SetControlsHandler([&] { Note(m.StatusText()); });
    m.OnInitDialog();
    ASSERT_TRUE(StepUntil([&] { return m.StatusText() == "Connection established"; }));
    EXPECT_EQ(shown_,
              (std::vector<std::string>{"Wait for connection…", "Loading data…", "Connection established"}));
    EXPECT_EQ(D().TaskState, 93);
    EXPECT_EQ(Rows(m.PcList()), (std::vector<std::string>{"1.|P1|identically", "2.|P3|missing on ZEM7200"}));
    EXPECT_EQ(Rows(m.DeviceList()), (std::vector<std::string>{"1.|P1|identically", "2.|P4|missing on PC",
                                                              "|-> Session: M0001 (12 Curves)|"}));
    const std::vector<std::string> lines = sim_.HostLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "S100I0=6\r"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "G245I30\r"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "G245I17\r"), lines.end());

    shown_.clear();
    states_.clear();
    m.OnCloseButton();
    ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
    EXPECT_EQ(shown_, (std::vector<std::string>{"Quit connection…", "Connection closed"}));
    EXPECT_NE(std::find(states_.begin(), states_.end(), 99), states_.end());
    // Back in its ordinary cycle, not in the sync mode again.
    ASSERT_TRUE(StepUntil([&] { return D().TaskState == 10; }, 10000)) << ::testing::PrintToString(states_);
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_EQ(std::count(states_.begin(), states_.end(), 90), 0);
}

}  // namespace
}  // namespace zem::test
