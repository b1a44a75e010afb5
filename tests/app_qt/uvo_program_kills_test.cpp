// The zem program as a process with a UVO monitor on a pseudo-terminal as
// the project's device, killed at seeded moments while the monitor sends
// crimps: what the kill run of the program fixture asks of every family.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/app_qt/program_process_fixture.h"
#include "tests/support/uvo_simulator.h"
#include "zem/devices/control/device_type_table.h"

namespace zem {
namespace {

using namespace std::chrono_literals;
using program_test::ProcessWait;
using vexo::test::Bytes;

constexpr uint8_t kAddress = 21;  // "MachineID" 1
constexpr int kBlocks = 150;      // of four equal samples: 600, the last one not zero

// Sample value of block i of crimp k: 4 to 123 (above the frame's STX and
// ETX), never 85 (a multiple of 255 / gcd(255, 999), whose scaled value is
// whole).
int Sample(int k, int i) {
    const int b = 4 + (3 * i + 7 * k) % 120;
    return b == 85 ? 86 : b;
}

Bytes Samples(int k) {
    Bytes s;
    for (int i = 0; i < kBlocks; ++i) s.insert(s.end(), 4, static_cast<uint8_t>(Sample(k, i)));
    return s;
}

// The monitor's 600 samples are kept as 150 values 0 to 999: the mean of
// each four, a sample byte b standing for b * 999 / 255.
std::string StoredTorvaHex(int k) {
    std::vector<int32_t> values;
    for (int i = 0; i < kBlocks; ++i) values.push_back(Sample(k, i) * 999 / 255);
    return program_test::WordsHex(values);
}

class UvoProgramKills : public program_test::ProgramProcess {
protected:
    void SetUp() override {
        ProgramProcess::SetUp();
        ASSERT_EQ(sim_.PortName(), "COM8");
        // A monitor has the project's second device slot.
        WriteProject(2, [](CDataRecord& d) {
            d.SetIntValue("DeviceType", kDeviceUvo, false);
            d.SetText("Port", "COM8", false);
            d.SetIntValue("BaudRate", 9600, false);
            d.SetIntValue("ByteSize", 8, false);
            d.SetIntValue("Parity", 0, false);
            d.SetIntValue("StopBits", 0, false);
            d.SetText("MachineID", "1", false);
        });
    }
    void TearDown() override {
        ProgramProcess::TearDown();
        sim_.Stop();
    }
    int Sent(uint8_t command) {
        int n = 0;
        for (const Bytes& r : sim_.Requests()) n += r.size() >= 2 && r[1] == command;
        return n;
    }

    void ResetDevice() override {
        sim_.ClearRecord();
        sim_.SetWorkMode(218);
    }
    bool DeviceAsked() override { return Sent(148) > 0; }
    // Into teach mode as the program sets it, the first transmission asked;
    // then the monitor is switched to measure mode and its first crimp
    // starts the measuring.
    void TeachIn() override {
        ASSERT_TRUE(vexo::test::WaitUntil(
            "the teach-in requests", [&] { return Sent(212) >= 2; }, ProcessWait(30000ms)))
            << "the monitor was not taught in";
        sim_.SetWorkMode(219);
        // Two work-mode requests after the change: the answer to the first has been read.
        int asked = Sent(238);
        ASSERT_TRUE(vexo::test::WaitUntil(
            "two more work-mode requests", [&] { return Sent(238) > asked + 1; }, ProcessWait(30000ms)))
            << "no work-mode request";
        ASSERT_TRUE(sim_.SendOperation("   2000", Samples(0)));
        asked = Sent(238);
        ASSERT_TRUE(vexo::test::WaitUntil(
            "two more work-mode requests", [&] { return Sent(238) > asked + 1; }, ProcessWait(30000ms)))
            << "no work-mode request";
        std::this_thread::sleep_for(300ms);
    }
    void Crimp(int k) override {
        ASSERT_TRUE(sim_.SendOperation("   20" + std::to_string(10 + k % 90), Samples(k)));
    }
    std::string CurveColumn() const override { return "TORVAValues"; }
    std::string StoredCurveHex(int k) const override { return StoredTorvaHex(k); }

    vexo::test::UvoSimulator sim_{8, kAddress};
};

TEST_F(UvoProgramKills, EveryCommittedCrimpIsOfferedAndKeptAfterAKill) { RunKills(86u, 6, 10); }

}  // namespace
}  // namespace zem
