// A device-2 monitor's task machine on a real link over a pseudo-terminal,
// played by the family's simulator: the station of a temp SQLite project
// with one session, ticks from the heartbeat on a virtual clock, the
// machine's pauses on a virtual system clock. Optionally a ZEM analyser as
// device 1 on a ZEM simulator, connected but left inactive, whose relay
// the monitor's machine stops and starts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "tests/control/context_fixture.h"
#include "tests/control/monitor_link_fixture.h"
#include "tests/support/control/quiet_line.h"
#include "tests/support/control/task_heartbeat.h"
#include "tests/support/zem_simulator.h"

namespace zem::test {

// A clock that records each sleep (in ms) and advances by it.
class PauseClock final : public vexo::IClock {
public:
    uint64_t NowUs() override { return clock_.NowUs(); }
    void SleepUs(uint64_t us) override {
        sleeps.push_back(us / 1000);
        clock_.AdvanceUs(us);
    }
    uint64_t SleptMs() const {
        uint64_t total = 0;
        for (uint64_t ms : sleeps) total += ms;
        return total;
    }
    std::vector<uint64_t> sleeps;

private:
    vexo::VirtualClock clock_{false};
};

class MonitorTaskFixture : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        view_.linkHost = &heartbeat_;
    }
    void TearDown() override {
        vexo::SetSystemClock(nullptr);
        heartbeat_.Stop();
        context_.reset();
        if (zem_) zem_->Stop();
        ContextTest::TearDown();
    }

    // The monitor of the kind on the simulator's port as device 2, with a
    // ZEM analyser as device 1 when withPartner is set; the monitor's
    // machine in state 0.
    void Start(int32_t kind, vexo::test::PtyDevice& sim, const char* machineId, bool withPartner = false) {
        row_ = PortRow(kind, sim.PortName(), machineId);
        int32_t first = -1;
        if (withPartner) {
            zem_ = std::make_unique<vexo::test::ZemSimulator>(31);
            first = PortRow(1, zem_->PortName(), nullptr)->GetID();
        }
        project_ = ProjectWithIds(first, row_->GetID());
        session_ = AddSession(project_, 0);
        Open(project_);
        device_ = context_->GetSecondDevice();
        ASSERT_NE(device_, nullptr);
        partner_ = context_->GetFirstDevice();
        if (withPartner) {
            ASSERT_NE(partner_, nullptr);
            CDeviceLink* link = partner_->GetLink();
            link->RequestConnect(0);
            ASSERT_TRUE(heartbeat_.PumpUntil([&] { return link->ConnectDone(); }));
            ASSERT_TRUE(link->Connected());
            link->Thread().ClearConnectDone();
        }
        // The links keep the real clock they were made with; the machine's
        // pauses run on the recording one.
        vexo::SetSystemClock(&pauses_);
        heartbeat_.Start(context_.get());
        device_->TaskState = 0;
        monitorLine_ = QuietLine(device_, &sim);
        partnerLine_ = QuietLine(partner_, zem_.get());
    }
    CDataObject* PortRow(int32_t kind, const std::string& port, const char* machineId) {
        CDataObject* row = ZemRow(kind, kind == 1 ? "a" : "", port);
        CDataRecord* r = row->GetRecord();
        if (machineId) r->SetText("MachineID", machineId, false);
        r->SetValue("Enable", vexo::Variant::Bool(true), false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }

    // One timer tick; then the serial events it draws, until a reply of the
    // monitor was processed (what the reply's own step asks is answered in
    // the next tick), or both lines are quiet and nothing is posted (no reply
    // comes), however slow the machine.
    void Tick() {
        heartbeat_.Beat(timerClock_, [&] {
            NoteState();
            const bool monitor = monitorLine_.Quiet(), partner = partnerLine_.Quiet();
            return device_->ReplySeen != 0 || (monitor && partner && heartbeat_.dispatcher.Pending() == 0);
        });
        NoteState();
    }
    // A tick on which the monitor answers nothing.
    void QuietTick() { Tick(); }
    bool TickUntil(const std::function<bool()>& done, int limit = 40) {
        for (int i = 0; i < limit && !done(); ++i) Tick();
        return done();
    }
    bool PumpUntil(const std::function<bool()>& done) {
        const bool ok = heartbeat_.PumpUntil([&] {
            NoteState();
            return done();
        });
        NoteState();
        return ok;
    }
    void NoteState() {
        if (device_ && (states_.empty() || states_.back() != device_->TaskState))
            states_.push_back(device_->TaskState);
    }
    // Relay writes ("G") the ZEM partner received.
    int RelayWrites() {
        int n = 0;
        for (const auto& r : zem_->Requests())
            if (r.size() > 2 && r[2] == 'G') ++n;
        return n;
    }

    vexo::VirtualClock timerClock_;
    TaskHeartbeat heartbeat_{timerClock_};
    PauseClock pauses_;
    std::unique_ptr<vexo::test::ZemSimulator> zem_;
    QuietLine monitorLine_, partnerLine_;
    CDataObject* row_ = nullptr;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    CHardware* device_ = nullptr;
    CHardware* partner_ = nullptr;
    std::vector<int32_t> states_;
};

}  // namespace zem::test
