// The calibration dialog of a ZEM analyser: device 1 a ZEM7101 on a
// pseudo-terminal played by the ZEM simulator, device 2 a ZEM7103, the
// project in a temp SQLite file; the waits on a virtual clock.
#include "zem/app/calibration_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "tests/control/context_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/zem_simulator.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/ui/language_store.h"

namespace zem::test {
namespace {

// A calibration record: light barrier 123, way 456 / 789, deflection 12.5,
// unit deflection 3.3, temperature 21.5, force 100 x unit 2.
const std::string kRecord = "X,123,456,789,00125,033,0,215,0,100,00002\r";

// A clock whose sleeps move it on and tell the test, so that the state
// after each step of a sequence can be read at its pause.
class SteppingClock final : public vexo::IClock {
public:
    uint64_t NowUs() override { return nowUs; }
    void SleepUs(uint64_t us) override {
        nowUs += us;
        sleeps.push_back(us / 1000);
        if (onSleep) onSleep();
    }
    uint64_t nowUs = 1'000'000;
    std::vector<uint64_t> sleeps;
    std::function<void()> onSleep;
};

class CalibrationTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(g_languageStore.Load(languages_.path().c_str()));
        g_languageStore.SetLanguage(1);
        CDataObject* first = ZemRow(kDeviceZem7101, "a", sim_.PortName());
        first->GetRecord()->SetValue("Enable", vexo::Variant::Bool(true), false);
        first->GetRecord()->SetText("SerialNumber", "SN-1", false);
        ASSERT_TRUE(first->Save(false, true));
        project_ = ProjectWithIds(first->GetID(), ZemRow(kDeviceZem7103Lsa, "b")->GetID());
        AddSession(project_, 0);
        ASSERT_TRUE(project_->Save(true, true));
        Open(project_);
        ASSERT_NE(context_->GetFirstDevice(), nullptr);
        ASSERT_NE(context_->GetSecondDevice(), nullptr);
        CDeviceLink* link = D1().GetLink();
        ASSERT_NE(link, nullptr);
        link->RequestConnect(0);
        ASSERT_TRUE(PumpUntil(host_, [&] { return link->ConnectDone(); }));
        ASSERT_TRUE(link->Connected());
    }
    void TearDown() override {
        dialog_.reset();
        context_.reset();
        sim_.Stop();
        g_languageStore.Unload();
        ContextTest::TearDown();
    }
    CHardware& D1() { return *context_->GetFirstDevice(); }
    CHardware& D2() { return *context_->GetSecondDevice(); }

    CCalibration& Dialog(CHardware& device) {
        dialog_ = std::make_unique<CCalibration>();
        dialog_->SetSource(context_.get(), &device);
        dialog_->SetServices(&timers_, &prompt_, &clock_);
        return *dialog_;
    }
    // The frames the device read, in order: the command character, and for
    // a mode request "I" the mode it asks for (1 spring, 2 free, 5 end).
    std::string Sent() {
        std::string commands;
        for (const vexo::test::Bytes& r : sim_.Requests()) {
            commands += r.size() > 2 ? static_cast<char>(r[2]) : '?';
            if (r.size() > 8 && r[2] == 'I') commands += static_cast<char>(r[8]);
        }
        return commands;
    }
    // Waits until the device read n frames.
    bool SentCount(size_t n) { return sim_.WaitForRequests(n) && sim_.Requests().size() == n; }
    void Fire(uint64_t ms) {
        clock_.nowUs += ms * 1000;
        timers_.Fire();
    }
    // A calibration record line as the device sends it in its calibration
    // mode, read and processed on device 1's link.
    void ReceiveRecord(const std::string& line = kRecord) {
        D1().LastCommand = 0;
        ASSERT_TRUE(sim_.SendChunked(vexo::test::ToBytes(line), {}));
        ASSERT_TRUE(
            PumpUntil(host_, [&] { return D1().LastCommand == '(' && D1().GetLink()->RxLength() == 0; }));
    }
    int StoredCalibrations() {
        return std::stoi(file::One(
            path_, "SELECT COUNT(*) FROM CALIBRATIONS WHERE PROJECTS=" + std::to_string(project_->GetID())));
    }

    vexo::test::ZemSimulator sim_{7};
    vexo::test::TempDir languages_;
    SteppingClock clock_;
    vexo::VirtualTimerHost timers_{clock_};
    vexo::test::ScriptedPrompt prompt_;
    CDataObject* project_ = nullptr;
    std::unique_ptr<CCalibration> dialog_;
};

TEST_F(CalibrationTest, OpensOnDeviceOneAndSendsItsCodesThere) {
    D2().SetTaskState(5);
    CCalibration& c = Dialog(D1());
    c.OnInitDialog();
    EXPECT_EQ(D2().GetTaskState(), -1);  // the partner is deactivated
    EXPECT_EQ(D1().GetTaskState(), 20);
    EXPECT_TRUE(D1().CalibrationMode());
    EXPECT_EQ(c.ProjectText(), "Project ID: " + std::to_string(RecordInt(project_->GetRecord(), "ID")));
    EXPECT_EQ(c.EditText(CCalibration::kSerialEdit), "SN-1");
    EXPECT_FALSE(c.Enabled());
    EXPECT_TRUE(c.Waiting());
    EXPECT_FALSE(c.GetFromDeviceEnabled());
    EXPECT_EQ(c.List().GetColumnCount(), 9);
    EXPECT_EQ(c.List().Columns()[1].caption, "Light B.");

    c.OnButton(CCalibration::kStartSpringButton);
    c.OnButton(CCalibration::kStartFreeButton);
    c.SetEditText(CCalibration::kUnitWayEdit, "12");
    c.SetEditText(CCalibration::kServiceCyclesEdit, "65535");
    c.OnButton(CCalibration::kUpdateDeviceButton);
    c.SetEditText(CCalibration::kSerialEdit, "SN-2");
    c.OnButton(CCalibration::kUpdateSerialButton);
    ASSERT_TRUE(SentCount(4));
    EXPECT_EQ(Sent(), "I1I2KO");
    EXPECT_TRUE(c.Started());
    const std::string k = vexo::test::ToText(sim_.Requests()[2]);
    EXPECT_NE(k.find("65535"), std::string::npos) << k;
    EXPECT_EQ(
        file::One(path_, "SELECT UnitWay || '/' || SupportCycles FROM CALIBRATIONSETUP WHERE PROJECTS=" +
                             std::to_string(project_->GetID())),
        "12/65535");
    EXPECT_EQ(D1().GetDeviceRow()->GetRecord()->GetString("SerialNumber"), "SN-2");
    EXPECT_EQ(sim_.Requests().size(), 4u);  // nothing reached device 2's line
}

TEST_F(CalibrationTest, ServiceCyclesAboveTheDeviceLimitAreRefused) {
    CCalibration& c = Dialog(D1());
    c.OnInitDialog();
    c.SetEditText(CCalibration::kServiceCyclesEdit, "70000");  // inside the edit's range
    c.OnButton(CCalibration::kUpdateDeviceButton);
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Wert für Zyklen überschreitet Limit!");
    c.SetEditText(CCalibration::kServiceCyclesEdit, "100000");  // outside it
    c.OnButton(CCalibration::kUpdateDeviceButton);
    c.SetEditText(CCalibration::kServiceCyclesEdit, "12x");
    c.OnButton(CCalibration::kUpdateDeviceButton);
    EXPECT_EQ(prompt_.count(), 3u);
    EXPECT_NE(prompt_.last().text.find("99999"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a frame would have arrived by now
    EXPECT_TRUE(sim_.Requests().empty());
    EXPECT_EQ(file::One(path_, "SELECT COUNT(*) FROM CALIBRATIONSETUP WHERE SupportCycles=70000"), "0");
}

TEST_F(CalibrationTest, WaitsTenSecondsForTheCalibrationStepThenSetsIt) {
    CCalibration& c = Dialog(D1());
    c.OnInitDialog();
    for (int i = 0; i < 100; ++i) Fire(100);  // 10000 ms: not yet past the deadline
    EXPECT_TRUE(c.Waiting());
    EXPECT_EQ(D1().GetTaskState(), 20);
    Fire(100);
    EXPECT_FALSE(c.Waiting());
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(D1().GetTaskState(), 21);
    EXPECT_FALSE(timers_.IsRunning(CCalibration::kWaitTimer));

    // A device that reaches its step in time only ends the wait.
    dialog_.reset();
    CCalibration& again = Dialog(D1());
    again.OnInitDialog();
    Fire(100);
    D1().SetTaskState(21);
    Fire(100);
    EXPECT_FALSE(again.Waiting());
    EXPECT_EQ(D1().GetTaskState(), 21);
}

TEST_F(CalibrationTest, RowsFromRecordsAndFromLiveValues) {
    // Two stored rows: numbered 1 and 2, newest first.
    D1().StartCalibration(true);
    ReceiveRecord("X,001,456,789,00125,033,0,215,0,100,00002\r");
    ReceiveRecord("X,123,456,789,00125,033,0,215,0,999,99999\r");
    ASSERT_EQ(StoredCalibrations(), 2);
    CCalibration& c = Dialog(D1());
    c.OnInitDialog();
    const CListRows& list = c.List();
    ASSERT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.Cell(0, 0), "2");
    EXPECT_EQ(list.Cell(1, 0), "1");
    EXPECT_EQ(list.Cell(0, 1), "123");
    EXPECT_EQ(list.Cell(1, 1), "1");
    EXPECT_EQ(list.Cell(0, 2), "456");
    EXPECT_EQ(list.Cell(0, 3), "789");
    EXPECT_EQ(list.Cell(0, 5), "  3.3");
    EXPECT_EQ(list.Cell(0, 7), "99.90");  // 999 x 99999 x the unit factor 1e-6
    EXPECT_EQ(list.Cell(0, 4), " 12.5");
    EXPECT_EQ(list.Cell(0, 6), " 21.5");

    // A new record shows its row.
    ReceiveRecord("X,321,456,789,00125,033,0,215,0,100,00002\r");
    ZemTaskOf(D1())->Exchange.Readout = {7, 8, 9, 1.25, 2.5};
    c.AddMeasurementRow();
    EXPECT_EQ(list.Cell(0, 0), "3");
    EXPECT_EQ(list.Cell(0, 1), "321");
    EXPECT_FALSE(list.Cell(0, 8).empty());
    // A ")" readout, and a "(" without a new row (as on slot 2): the live values.
    for (int32_t command : {int32_t{')'}, int32_t{'('}}) {
        D1().LastCommand = command;
        c.AddMeasurementRow();
        EXPECT_EQ(list.Cell(0, 1), "7") << command;
        EXPECT_EQ(list.Cell(0, 3), "9");
        EXPECT_EQ(list.Cell(0, 4), "  1.2");
        EXPECT_EQ(list.Cell(0, 5), "  2.5");
        EXPECT_EQ(list.Cell(0, 6), "");
        EXPECT_EQ(list.GetSelectionMark(), 0);
    }
    EXPECT_EQ(list.GetRowCount(), 5);

    c.OnButton(CCalibration::kClearDisplayButton);
    EXPECT_EQ(list.GetRowCount(), 0);
    c.AddMeasurementRow();
    EXPECT_EQ(list.Cell(0, 0), "1");
    c.OnButton(CCalibration::kDeleteDataButton);
    EXPECT_EQ(StoredCalibrations(), 0);
    // An empty list and a last command of 40: the live values, nothing read past the list.
    D1().LastCommand = '(';
    c.AddMeasurementRow();
    EXPECT_EQ(list.Cell(0, 0), "1");
    EXPECT_EQ(list.Cell(0, 1), "7");
}

TEST_F(CalibrationTest, ClosingEndsTheMeasurementSavesAndBringsTheDevicesBack) {
    D1().StartCalibration(true);
    ReceiveRecord();
    CCalibration& c = Dialog(D1());
    c.OnInitDialog();
    c.OnButton(CCalibration::kStartFreeButton);
    ASSERT_TRUE(SentCount(1));
    // A change of the list that only the closing save writes.
    ASSERT_EQ(c.List().GetRowCount(), 1);
    ASSERT_EQ(c.Calibrations()->GetCount(), 1);
    CDataObject* row = c.Calibrations()->GetItem(1);
    ASSERT_NE(row, nullptr);
    row->GetRecord()->SetIntValue("ForceValue", 555, false);
    const auto storedForce = [&] {
        return file::One(
            path_, "SELECT ForceValue FROM CALIBRATIONS WHERE PROJECTS=" + std::to_string(project_->GetID()));
    };
    struct Pause {
        std::string sent, force;
        bool calibrationMode;
        int32_t state;
    };
    std::vector<Pause> pauses;
    clock_.sleeps.clear();
    clock_.onSleep = [&] {
        sim_.WaitForRequests(2);
        pauses.push_back({Sent(), storedForce(), D1().CalibrationMode(), D1().GetTaskState()});
    };
    c.OnButton(CCalibration::kCloseButton);
    EXPECT_TRUE(c.Ended());
    dialog_.reset();  // the view deletes the dialog: the closing runs
    clock_.onSleep = nullptr;
    EXPECT_EQ(clock_.sleeps, (std::vector<uint64_t>{250, 250, 250, 250, 250}));
    ASSERT_EQ(pauses.size(), 5u);
    EXPECT_EQ(pauses[0].sent, "I2I5");  // 37 ends the started measurement
    EXPECT_EQ(pauses[0].force, "100");
    EXPECT_EQ(pauses[1].force, "555");  // the list saved
    EXPECT_TRUE(pauses[1].calibrationMode);
    EXPECT_FALSE(pauses[2].calibrationMode);  // calibration mode left
    EXPECT_EQ(pauses[2].state, 0);
    EXPECT_EQ(pauses[3].state, -1);  // deactivated
    EXPECT_GE(pauses[4].state, 0);   // enabled: active again
}

TEST_F(CalibrationTest, OpensForDeviceTwoAndDeactivatesDeviceOne) {
    D1().SetTaskState(5);
    CCalibration& c = Dialog(D2());
    c.OnInitDialog();
    EXPECT_EQ(D1().GetTaskState(), -1);
    EXPECT_TRUE(D2().CalibrationMode());
}

}  // namespace
}  // namespace zem::test
