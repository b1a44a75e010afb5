// The sync dialog's connection against the CAL simulator on a
// pseudo-terminal: the ZEM7200 task machine on its device timer, the
// dialog's timers on the same virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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

// Runs the dialog model, the device's task machine and the simulator together. Step is the single
// source of progress: it moves the virtual clock, lets the machine talk to the simulator, feeds
// curve data and fires the dialog's timers. model_ is null whenever no dialog is open, which is
// how the tests recognise that one has closed.
class SyncConnectionTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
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
            {.Number = 2,
             .PressID = "P2",
             .Description = "Other",
             .Force = 31,
             .ForceTorva = 20,
             .Way = 50,
             .OptimumHeight = "12.346",
             .Offset = -12,
             .ShMode = 1},
            {.Number = 3, .PressID = "P4", .Description = "Line 4", .Measurements = {{"M0001", 12}}},
        };
        // The key is project number and measurement name, just as the host sends it in its S245I18
        // request; Stream looks it up by that text.
        model.Transfers["3;M0001"] = Measurement(3, 12);
        model.HoldAfter = 0;  // the curves come from Stream()
        // The fixture's own copy. Stream takes the curves from it, and tests edit it and hand it
        // to the simulator again to put the device back to a known state.
        deviceModel_ = model;
        sim_.UseModel(model);
        Project("P1", "Line 1");
        Project("P2", "Line 2");
        // The values are finer than the device line can carry, to show the conversion: 100.4, 50,
        // 20, 1.23456 and -12.5 are expected on the wire as 100;50;20;1.235;-12.
        p3_ = Project("P3", "Line 3", 1.23456, 100.4);
        CDataRecord* r = p3_->GetRecord();
        r->SetValue("SpecificationLimitForceTORVA", vexo::Variant(50.0), false);
        r->SetValue("SpecificationLimitWay", vexo::Variant(20.0), false);
        r->SetValue("SpecificationLimitWayOffset", vexo::Variant(-12.5), false);
        ASSERT_TRUE(p3_->Save(false, true));
        // The second device, whose id a project copied from the ZEM7200 is expected to hold in
        // HardwareDevice2.
        cfm_ = NewDevice(16);
        ConnectZem7200(sim_.PortName(), heartbeat_);
    }
    void TearDown() override {
        // The heartbeat stops before the model and its context are released and before the
        // simulator goes away. The base, set up first, is torn down last.
        heartbeat_.Stop();
        model_.reset();
        context_.reset();
        sim_.Stop();
        SyncTest::TearDown();
    }

    // 10 ms of the clock: the device timer when due, then the dialog's.
    void Step() {
        clock_.AdvanceMs(10);
        // The clock is virtual but the simulator answers over a real pseudo-terminal. When the
        // device timer was due, this waits in real time, at most 2 seconds, until the machine has
        // its answer; no virtual time passes meanwhile.
        if (heartbeat_.Fire() > 0)
            heartbeat_.PumpUntil([&] { return !D().Waiting; }, std::chrono::seconds(2));
        Stream();
        heartbeat_.dispatcher.Pump();
        // The view's flags are brought up to date before the timers fire, so that handlers run by
        // them see the dialog as it is now.
        view_.syncOpen = model_ != nullptr;
        view_.syncClosing = model_ && model_->IsClosing();
        timers_.Fire();
        dispatcher_.Pump();
        // Tested afresh, because the timers or the dispatcher may just have finished the dialog
        // and reset model_.
        if (model_) Note(model_->StatusText());
        // Records changes of state only, so a state held for many steps appears once.
        if (states_.empty() || states_.back() != D().TaskState) states_.push_back(D().TaskState);
    }
    // The device streams a measurement it was asked for (245/18) one line
    // per step after its header lines, the first streamCurves_ curves only
    // when that is 0 or more.
    void Stream() {
        const std::vector<CalHostLine> lines = sim_.ParsedHostLines();
        // asked_ lives on between calls, so each host line is looked at once and a request starts
        // one stream.
        for (; asked_ < lines.size(); ++asked_) {
            const CalHostLine& l = lines[asked_];
            // Only a measurement request counts. The length check makes sure there are two quotes
            // to cut off below: "3;M0001" in quotes becomes the key 3;M0001.
            if (l.Letter != 'S' || l.Command != 245 || l.Index != 18 || l.Value.size() < 2) continue;
            auto it = deviceModel_.Transfers.find(l.Value.substr(1, l.Value.size() - 2));
            if (it == deviceModel_.Transfers.end()) continue;
            // A new request drops whatever was left of the previous stream, for instance after a
            // cancelled transfer.
            stream_.clear();
            int curves = 0;
            bool body = false;
            for (const std::string& line : vexo::test::CalRecordTransferScript(it->second)) {
                const bool curve = line.rfind("P125", 0) == 0;
                // True from the first P125 line on. The lines before it are skipped, since the
                // simulator sends them itself as its answer.
                body = body || curve;
                if (!body) continue;
                // Stops at the start of the first curve too many. With streamCurves_ at 5, the
                // sixth P125 line finds the counter at 5 and ends the loop, so five curves go out
                // complete with the lines that follow each of them.
                if (curve && streamCurves_ >= 0 && curves++ == streamCurves_) break;
                stream_.push_back(line);
            }
        }
        if (stream_.empty()) return;
        // The header lines first (the device sends them as its answer).
        heartbeat_.PumpUntil(
            [&] {
                // Curve lines make sense to the session only once the header has set up its
                // TransferStates.
                const CCalSession* s = D().CalData()->CurrentSession;
                return s && !s->TransferStates.empty();
            },
            std::chrono::seconds(2));
        // Taken before the push: the wait below ends when the heartbeat has done one more service,
        // so a line is picked up before the next step sends another.
        const size_t seen = heartbeat_.services.size();
        ASSERT_TRUE(sim_.Push(stream_.front()));
        stream_.pop_front();
        heartbeat_.PumpUntil([&] { return heartbeat_.services.size() > seen; }, std::chrono::seconds(2));
    }
    // The limit counts virtual milliseconds: 30000 allows up to 3000 steps. The condition is
    // tested before each step, so nothing moves if it holds already, and once more at the end, so
    // success on the last step counts.
    bool StepUntil(const std::function<bool()>& done, int limitMs = 30000) {
        for (int t = 0; t < limitMs && !done(); t += 10) Step();
        return done();
    }
    // Empty texts and direct repeats are dropped, so shown_ holds the sequence of different
    // messages. Step calls this and so does the controls handler, which catches a message that is
    // replaced within one step.
    void Note(const std::string& status) {
        if (status.empty() || (!shown_.empty() && shown_.back() == status)) return;
        shown_.push_back(status);
    }

    // A measurement of the device with n curves, as its transfer sends it.
    static vexo::test::CalTransferSession Measurement(int number, int n) {
        vexo::test::CalTransferSession s;
        s.Number = number;
        s.PressDefinition = std::to_string(number) + ";P4;Line 4;100;50;20;1.235;-12;1";
        s.Description = "19-12-26.Line 4 run";
        vexo::test::PutLe16(s.Summary, 6, 200);
        vexo::test::PutLe16(s.Summary, 16, 450);
        for (int k = 0; k < n; ++k) {
            vexo::test::CalTransferCurve c;
            // Each curve gets its own value: 12 curves carry 2100 to 2111.
            vexo::test::PutLe16(c.Header, 26, static_cast<uint16_t>(2100 + k));
            s.Curves.push_back(c);
        }
        return s;
    }
    // The dialog open with the device in its sync mode and the lists shown.
    CSyncModel& OpenDialog() {
        // The device may be in its ordinary cycle (10) or already in sync mode (93).
        EXPECT_TRUE(StepUntil([&] { return D().TaskState == 10 || D().TaskState == 93; }));
        CSyncModel& m = Model();
        // The model is destroyed as soon as the dialog finishes, so the reference returned here
        // must not be used after model_ has become null. The handlers are set before OnInitDialog
        // in order to catch its first status text.
        m.SetFinishedHandler([&] { model_.reset(); });  // as the view deletes it
        m.SetControlsHandler([&] { Note(model_->StatusText()); });
        m.OnInitDialog();
        EXPECT_TRUE(StepUntil([&] { return m.StatusText() == "Connection established"; }));
        return m;
    }
    // Execute and the run to its end, which closes the dialog.
    bool RunToEnd(int limitMs = 60000) {
        // The same handler starts a run and cancels one, so this may be called only while nothing
        // is running. False means that the dialog was still open when the limit passed.
        model_->OnExecute();
        return StepUntil([&] { return model_ == nullptr; }, limitMs);
    }
    std::vector<std::string> LinesFrom(size_t from) {
        std::vector<std::string> lines = sim_.HostLines();
        // A start beyond the end is cut to the end and gives an empty result.
        return std::vector<std::string>(
            lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end());
    }
    // The host lines that are no polls of the machine.
    std::vector<std::string> SyncLines(size_t from) {
        std::vector<std::string> out;
        // Keeps the set commands apart from S100, S101 and S110. Queries, which start with G, drop
        // out as well, so what is left can be compared line by line.
        for (const std::string& l : LinesFrom(from))
            if (l[0] == 'S' && l.rfind("S100", 0) != 0 && l.rfind("S101", 0) != 0 && l.rfind("S110", 0) != 0)
                out.push_back(l);
        return out;
    }
    // The confirmation boxes of a run, each checked for its form.
    int Confirmations() const {
        int n = 0;
        // The prompt collects boxes over the whole test, so the count covers every dialog opened
        // in it so far, not just the last run.
        for (const auto& box : prompt_.shown()) {
            if (box.text.rfind("Attention!", 0) != 0) continue;
            EXPECT_EQ(box.flags, vexo::MB_OKCANCEL | vexo::MB_ICONWARNING);
            EXPECT_NE(box.text.find("Are You sure?"), std::string::npos);
            ++n;
        }
        return n;
    }
    // Finds a row by the name in column 1, for tests that cannot count on a fixed position; -1 if
    // there is none.
    static int RowOf(CListCtrlEx* list, const std::string& name) {
        for (int i = 0; i < list->GetItemCount(); ++i)
            if (list->GetItemText(i, 1) == name) return i;
        return -1;
    }
    int Completed() const {
        int n = 0;
        for (const auto& box : prompt_.shown()) n += box.text == "Process completed!";
        return n;
    }
    // The first value of the query as text, hence comparisons with "12" and not 12. It serves for
    // other single values too.
    std::string Count(const std::string& sql) { return file::One(path_, sql); }

    TaskHeartbeat heartbeat_{clock_};
    CalDeviceSimulator sim_{7};
    CalDeviceModel deviceModel_;
    // Curve lines still to be sent, one per step.
    std::deque<std::string> stream_;
    size_t asked_ = 0;
    // How many curves the device delivers before it falls silent; -1 delivers them all.
    int streamCurves_ = -1;
    CDataObject* p3_ = nullptr;
    CDataObject* cfm_ = nullptr;
    std::vector<std::string> shown_;
    std::vector<int32_t> states_;
};

TEST_F(SyncConnectionTest, OpensInSyncModeShowsTheDevicesRecordsAndClosesTheConnection) {
    ASSERT_TRUE(StepUntil([&] { return D().TaskState == 10; }));
    CSyncModel& m = OpenDialog();
    // The full sequence, so an extra or missing message fails as well.
    EXPECT_EQ(shown_,
              (std::vector<std::string>{"Wait for connection…", "Loading data…", "Connection established"}));
    EXPECT_EQ(D().TaskState, 93);
    EXPECT_EQ(Rows(m.PcList()),
              (std::vector<std::string>{"1.|P1|identically", "2.|P2|different", "3.|P3|missing on ZEM7200"}));
    // The measurement has a row of its own below its project. That makes row 2 the project P4 and
    // row 3 the measurement, the positions the other tests select.
    EXPECT_EQ(Rows(m.DeviceList()),
              (std::vector<std::string>{"1.|P1|identically", "2.|P2|different", "3.|P4|missing on PC",
                                        "|-> Session: M0001 (12 Curves)|"}));
    const std::vector<std::string> lines = sim_.HostLines();
    // Looks for presence only; the order among the machine's other lines is left open.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "S100I0=6\r"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "G245I30\r"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "G245I17\r"), lines.end());

    // Both recorders start afresh, so that what follows is about closing alone.
    shown_.clear();
    states_.clear();
    m.OnCloseButton();
    ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
    EXPECT_EQ(shown_, (std::vector<std::string>{"Quit connection…", "Connection closed"}));
    EXPECT_NE(std::find(states_.begin(), states_.end(), 99), states_.end());
    // Back in its ordinary cycle, not in the sync mode again.
    ASSERT_TRUE(StepUntil([&] { return D().TaskState == 10; }, 10000)) << ::testing::PrintToString(states_);
    // One more second of virtual time. states_ has been filling since the close began, so a return
    // to 90 at any point since then would show.
    for (int i = 0; i < 100; ++i) Step();
    EXPECT_EQ(std::count(states_.begin(), states_.end(), 90), 0);
}

TEST_F(SyncConnectionTest, RunCopiesAProjectToTheDeviceAndMovesAMeasurementToThePc) {
    CSyncModel& m = OpenDialog();
    m.PcList()->SetSelection(2, true);  // P3
    m.OnCopyToDevice();
    m.DeviceList()->SetSelection(3, true);  // M0001 of P4
    m.OnCopyToPc();
    // Taken after the copies are queued and before Execute, which leaves only the run's own lines
    // to compare.
    const size_t from = sim_.HostLines().size();
    ASSERT_TRUE(RunToEnd());
    // The copy to the device comes first, its definition line framed by S114 and S115. Then the
    // measurement is requested and, once it is on the PC, deleted on the device.
    EXPECT_EQ(SyncLines(from),
              (std::vector<std::string>{"S114I0=1\r", "S136I5=\"5;P3;Line 3;100;50;20;1.235;-12;1;2\"\r",
                                        "S115I0=1\r", "S245I18=\"3;M0001\"\r", "S128I0=\"3;M0001\"\r"}));
    // Two confirmations, then the end.
    ASSERT_EQ(Confirmations(), 2);
    EXPECT_EQ(Completed(), 1);
    // P4 was unknown to the PC, so a row found here was created by the run.
    const std::string p4 = Count("SELECT ID FROM PROJECTS WHERE PressID LIKE 'P4%'");
    ASSERT_FALSE(p4.empty());
    EXPECT_EQ(Count("SELECT HardwareDevice1 FROM PROJECTS WHERE ID=" + p4),
              std::to_string(device_ ? device_->GetID() : D().DeviceRow()->GetID()));
    EXPECT_EQ(Count("SELECT HardwareDevice2 FROM PROJECTS WHERE ID=" + p4), std::to_string(cfm_->GetID()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SESSIONS WHERE PROJECTS=" + p4), "1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CURVES WHERE SESSIONS=(SELECT ID FROM SESSIONS WHERE PROJECTS=" +
                    p4 + ")"),
              "12");
    // The device took the project and dropped the measurement.
    const CalDeviceModel device = sim_.Model();
    // The four original projects plus P3. P4 itself stays at index 3; only its measurement has
    // been moved away.
    ASSERT_EQ(device.Projects.size(), 5u);
    EXPECT_EQ(device.Projects[4].PressID, "P3");
    EXPECT_TRUE(device.Projects[3].Measurements.empty());
}

TEST_F(SyncConnectionTest, PressDefinitionLinesByFirmwareBuild) {
    // The line grows with the build: S113 has no Description, S135 adds it, and S136 adds one more
    // field before the last. Builds 59 and 60 lie on either side of the step to S136.
    const struct {
        int32_t build;
        const char* line;
    } cases[] = {
        {1, "S113I5=\"5;P3;100;50;20;1.235;-12;2\"\r"},
        {59, "S135I5=\"5;P3;Line 3;100;50;20;1.235;-12;2\"\r"},
        {60, "S136I5=\"5;P3;Line 3;100;50;20;1.235;-12;1;2\"\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build);
        sim_.UseModel(deviceModel_);  // the device without the project again
        CSyncModel& m = OpenDialog();
        D().FirmwareBuild = c.build;
        m.PcList()->SetSelection(2, true);
        m.OnCopyToDevice();
        const size_t from = sim_.HostLines().size();
        ASSERT_TRUE(RunToEnd());
        const std::vector<std::string> lines = SyncLines(from);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], c.line);
        EXPECT_EQ(Confirmations(), 0);
    }
    // A limit beyond 16 bits goes out as the field's largest value; a known record is overwritten (4).
    p3_->GetRecord()->SetValue("SpecificationLimitForce", vexo::Variant(70000.0), false);
    ASSERT_TRUE(p3_->Save(false, true));
    CSyncModel& m = OpenDialog();
    // The device still has P3 from the last round with a limit of 100, so the changed limit turns
    // it from missing into different.
    ASSERT_EQ(m.Entry(5)->State, kSyncDifferent);
    m.PcList()->SetSelection(2, true);
    m.OnCopyToDevice();
    const size_t from = sim_.HostLines().size();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(SyncLines(from)[1], "S136I5=\"5;P3;Line 3;65535;50;20;1.235;-12;1;4\"\r");
}

TEST_F(SyncConnectionTest, CopiesToThePcAloneNeedNoConfirmationAndNoDeviceCommands) {
    CSyncModel& m = OpenDialog();
    // The project's row, not the measurement's below it. With nothing to delete on the device, the
    // run has nothing to ask about.
    m.DeviceList()->SetSelection(2, true);  // P4
    m.OnCopyToPc();
    const size_t from = sim_.HostLines().size();
    ASSERT_TRUE(RunToEnd());
    // The machine's polls go on during the run and are filtered out; no other set command may
    // appear.
    EXPECT_TRUE(SyncLines(from).empty());
    EXPECT_EQ(Confirmations(), 0);
    EXPECT_EQ(Completed(), 1);
    EXPECT_EQ(Count("SELECT Description FROM PROJECTS WHERE PressID LIKE 'P4%'").substr(0, 6), "Line 4");
}

TEST_F(SyncConnectionTest, MeasurementNamesTravelAsTheDeviceSentThem) {
    // The byte FC is not valid UTF-8 on its own, so the name would change on any careless
    // conversion. The literal is split because the f that follows would otherwise be read as part
    // of the hex escape.
    deviceModel_.Projects[3].Measurements = {
        {"Pr\xFC"
         "f1",
         2}};
    deviceModel_.Transfers
        ["3;Pr\xFC"
         "f1"] = Measurement(3, 2);
    sim_.UseModel(deviceModel_);
    CSyncModel& m = OpenDialog();
    m.DeviceList()->SetSelection(3, true);
    m.OnCopyToPc();
    const size_t from = sim_.HostLines().size();
    ASSERT_TRUE(RunToEnd());
    const std::vector<std::string> lines = SyncLines(from);
    ASSERT_EQ(lines.size(), 2u);
    // The request and the delete command must both carry the raw byte, or the device could not
    // find the measurement under its name.
    EXPECT_EQ(lines[0],
              "S245I18=\"3;Pr\xFC"
              "f1\"\r");
    EXPECT_EQ(lines[1],
              "S128I0=\"3;Pr\xFC"
              "f1\"\r");
}

TEST_F(SyncConnectionTest, CancelDuringTheTransferKeepsNothingAndDuringTheDeleteKeepsTheSession) {
    streamCurves_ = 5;  // curves 6 to 12 never come
    CSyncModel& m = OpenDialog();
    m.DeviceList()->SetSelection(3, true);
    m.OnCopyToPc();
    m.OnExecute();
    // Waits for exactly five curves marked as received, which puts the cancel in the middle of the
    // transfer.
    ASSERT_TRUE(StepUntil([&] {
        CCalSession* s = D().CalData()->CurrentSession;
        return s && std::count(s->TransferStates.begin(), s->TransferStates.end(), 1) == 5;
    }));
    // Another 100 ms without data: the run has to wait here, neither finishing nor failing by
    // itself.
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(m.Control(CSyncModel::kExecute).text, "Cancel");
    // During a run the Execute button reads "Cancel", and the same handler then aborts. The dialog
    // stays open and returns to its connected state.
    m.OnExecute();  // Cancel
    EXPECT_EQ(m.StatusText(), "Abort actions");
    ASSERT_TRUE(StepUntil([&] { return m.StatusText() == "Connection established"; }));
    m.OnCloseButton();
    ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
    // The five curves that did arrive must not remain in the file either.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SESSIONS"), "0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CURVES"), "0");
    EXPECT_EQ(Completed(), 0);

    // Stored, then cancelled while the device is asked to delete its copy.
    streamCurves_ = -1;
    // Without an answer to command 128 the delete task cannot complete, which holds the run in
    // that state long enough to cancel it.
    sim_.Silence(128);
    CSyncModel& again = OpenDialog();
    again.DeviceList()->SetSelection(3, true);
    again.OnCopyToPc();
    again.OnExecute();
    // Tasks are numbered from 1, so Task(TaskCount()) is the last one; the count is tested first
    // because the list may still be empty.
    ASSERT_TRUE(StepUntil(
        [&] { return again.TaskCount() > 0 && again.Task(again.TaskCount())->State == kTaskDeleting; }));
    again.OnExecute();  // Cancel
    ASSERT_TRUE(StepUntil([&] { return again.StatusText() == "Connection established"; }));
    again.OnCloseButton();
    ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
    // The session was stored before the delete was sent, and the cancel does not take it back.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SESSIONS"), "1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CURVES"), "12");
}

// Closing the dialog while 5 of 12 curves have arrived, by the close box or
// Escape (OnClose) and by its Close button or the "Sync Device" command
// (OnCloseButton): the import ends as Cancel ends it, the file as before.
TEST_F(SyncConnectionTest, CloseDuringTheTransferKeepsNothingOfTheImport) {
    // Both ways to close run through the same steps, called through a pointer to the member
    // function.
    const std::vector<std::pair<const char*, void (CSyncModel::*)()>> closes = {
        {"close box, Escape", &CSyncModel::OnClose}, {"Close, Sync Device", &CSyncModel::OnCloseButton}};
    for (const auto& [way, close] : closes) {
        SCOPED_TRACE(way);
        streamCurves_ = 5;  // curves 6 to 12 are slow to come
        CSyncModel& m = OpenDialog();
        m.DeviceList()->SetSelection(3, true);
        m.OnCopyToPc();
        m.OnExecute();
        ASSERT_TRUE(StepUntil([&] {
            CCalSession* s = D().CalData()->CurrentSession;
            return s && std::count(s->TransferStates.begin(), s->TransferStates.end(), 1) == 5;
        }));
        (m.*close)();
        // Checked without a step in between: closing itself has to end the run. The model is still
        // there at this point and goes in a later step.
        EXPECT_FALSE(m.IsRunning());
        ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SESSIONS"), "0");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM CURVES"), "0");
        EXPECT_EQ(Completed(), 0);
    }
}

TEST_F(SyncConnectionTest, FailuresEndTheTaskAndSendNothingMore) {
    // The state of the last task. Callers make sure first that there is at least one.
    const auto lastState = [&](CSyncModel& m) { return m.Task(m.TaskCount())->State; };
    // The database refuses to store the session.
    file::Exec(path_,
               "CREATE TRIGGER refuse BEFORE UPDATE ON SESSIONS BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    {
        CSyncModel& m = OpenDialog();
        m.DeviceList()->SetSelection(3, true);
        m.OnCopyToPc();
        const size_t from = sim_.HostLines().size();
        m.OnExecute();
        // Waits for any end state, those from kTaskFinished upwards; the next line then tells
        // failure from success.
        ASSERT_TRUE(StepUntil([&] { return m.TaskCount() > 0 && lastState(m) >= kTaskFinished; }));
        EXPECT_EQ(lastState(m), kTaskFailed);
        // As the PC could not store the session, the device must not be told to delete the only
        // copy.
        for (const std::string& l : SyncLines(from)) EXPECT_EQ(l.rfind("S128", 0), std::string::npos) << l;
        ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
        // The trigger refuses updates but not inserts, so a row may already exist when the error
        // comes. It has to be gone again.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SESSIONS"), "0");
    }
    // Removed so that the next failures come from the curve counts alone.
    file::Exec(path_, "DROP TRIGGER refuse;");
    // Curve counts the import cannot take.
    for (int count : {-1, 2147483647}) {
        SCOPED_TRACE(count);
        deviceModel_.Projects[3].Measurements = {{"M0001", count}};
        sim_.UseModel(deviceModel_);
        CSyncModel& m = OpenDialog();
        m.DeviceList()->SetSelection(3, true);
        m.OnCopyToPc();
        m.OnExecute();
        ASSERT_TRUE(StepUntil([&] { return m.TaskCount() > 0 && lastState(m) >= kTaskFinished; }));
        EXPECT_EQ(lastState(m), kTaskFailed);
        ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM CURVES"), "0");
    }
    // A Description that does not fit the device's line.
    p3_->GetRecord()->SetString("Description", "Line;3", false);
    ASSERT_TRUE(p3_->Save(false, true));
    CSyncModel& m = OpenDialog();
    // Looked up by name, so the test does not depend on where P3 stands in the list.
    m.PcList()->SetSelection(RowOf(m.PcList(), "P3"), true);
    m.OnCopyToDevice();
    const size_t from = sim_.HostLines().size();
    m.OnExecute();
    ASSERT_EQ(m.TaskCount(), 3);
    ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
    // No line may mention P3 at all, which covers every form of the definition command.
    for (const std::string& l : SyncLines(from)) EXPECT_EQ(l.find("P3"), std::string::npos) << l;
}

TEST_F(SyncConnectionTest, DeviceLostDuringTheTransferAbortsTheRun) {
    streamCurves_ = 5;
    CSyncModel& m = OpenDialog();
    m.DeviceList()->SetSelection(3, true);
    m.OnCopyToPc();
    m.OnExecute();
    ASSERT_TRUE(StepUntil([&] {
        CCalSession* s = D().CalData()->CurrentSession;
        return s && std::count(s->TransferStates.begin(), s->TransferStates.end(), 1) == 5;
    }));
    // Set by hand in place of a real hang-up: the simulator stays connected, and only the flag
    // tells the dialog that the device is gone.
    D().Identified = false;  // the device machine noticed the hang-up
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_FALSE(m.IsRunning());
    // The tasks are discarded, not just halted. The dialog itself stays open until it is closed
    // below.
    EXPECT_EQ(m.TaskCount(), 0);
    m.OnCloseButton();
    ASSERT_TRUE(StepUntil([&] { return model_ == nullptr; }));
    // An aborted run must neither report completion nor leave a part of the session behind.
    EXPECT_EQ(Completed(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SESSIONS"), "0");
}

}  // namespace
}  // namespace zem::test
