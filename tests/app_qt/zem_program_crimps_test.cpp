// The zem program as a process with a ZEM analyser on a pseudo-terminal: the
// project opened at the start (a preloaded hand answers the projects dialog
// and, when asked, the save dialog and the close box), the analyser teaches
// in and plays crimps, and the program is ended as a workstation ends it.
// Whatever the end, every measured crimp is in the file afterwards with its
// session's statistics, and no session without a measured curve remains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/app_qt/program_process_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/zem_simulator.h"
#include "zem/devices/control/device_type_table.h"

namespace zem {
namespace {

using namespace std::chrono_literals;
using program_test::IntegrityCheck;
using program_test::Peek;
using program_test::ProcessWait;
using program_test::Stored;
using vexo::test::Bytes;
using vexo::test::ZemFrame;

constexpr int kPoints = 20;
constexpr int kPeaks[] = {200, 201, 199, 202, 198};

int Force(int k, int i) {
    const int peak = k == 0 ? 200 : kPeaks[(k - 1) % 5];
    return peak * i / (kPoints - 1) - (i == kPoints / 2 ? k : 0);
}

std::string CurvePayload(int k) {
    std::string p;
    char point[16];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(point, sizeof point, "%03d\r%03d\r", Force(k, i), (5 * i + k) % 1000);
        p += point;
    }
    return p;
}

std::string StoredForceHex(int k) {
    std::vector<int32_t> forces;
    for (int i = 0; i < kPoints; ++i) forces.push_back(Force(k, i));
    return program_test::WordsHex(forces);
}

std::string ResultPayload(int peak) {
    char p[64];
    std::snprintf(p, sizeof p, "%03d\r045\r000\r000\r000\r000\r021\r%05d\r004\r", peak, 5000);
    return p;
}

const char kFullStatus[] = "0100\r10000\r1\r0100\r010\r000\r000\r000\r0000\r0000\r021\r000\r";

std::string ModeReply(const char* mode) { return std::string("420\r0000\r0025\r231\r") + mode + "\r"; }

enum class End { Sigterm, SigtermInSaveDialog, CancelInSaveDialog, OkInSaveDialog };

// A project on a ZEM analyser on "COM7", and the analyser.
class ZemProgramCrimps : public program_test::ProgramProcess {
protected:
    void SetUp() override {
        ProgramProcess::SetUp();
        WriteProject(1, [](CDataRecord& d) {
            d.SetIntValue("DeviceType", kDeviceZem7101, false);
            d.SetText("DeviceID", "a", false);
            d.SetText("Port", "COM7", false);
            d.SetIntValue("BaudRate", 9600, false);
            d.SetIntValue("ByteSize", 8, false);
        });
        if (HasFatalFailure()) return;
        ASSERT_EQ(sim_.PortName(), "COM7");
        sim_.Answer('V', ZemFrame('a', 'V', "110\r"));
        sim_.Answer('O', ZemFrame('a', 'O', std::string(10, '0') + "\r"));
        sim_.Answer('K', ZemFrame('a', 'K', std::string(25, '0') + "\r"));
        sim_.Answer('A', ZemFrame('a', 'A', ModeReply("000")));
    }
    void TearDown() override {
        ProgramProcess::TearDown();
        sim_.Stop();
    }

    size_t Asked(char command) {
        size_t n = 0;
        for (const Bytes& r : sim_.Requests()) n += r.size() > 2 && r[2] == command;
        return n;
    }
    void Send(char command, const std::string& payload) {
        ASSERT_TRUE(sim_.Send(ZemFrame('a', command, payload)));
    }
    std::string PeakOfCurve(int k) {
        return Peek(db_, "SELECT MaxForce FROM CURVES ORDER BY ID LIMIT 1 OFFSET " + std::to_string(k - 1));
    }
    // The analyser identifies and teaches in; the crimps follow.
    void TeachIn() override {
        ASSERT_TRUE(vexo::test::WaitUntil(
            "the analyser's first mode request", [&] { return Asked('A') > 0; }, ProcessWait(30000ms)))
            << "the analyser was never asked its mode";
        std::this_thread::sleep_for(500ms);
        Send('J', kFullStatus);
        std::this_thread::sleep_for(500ms);
        Send('C', CurvePayload(0));
        std::this_thread::sleep_for(200ms);
        Send('D', ResultPayload(200));
        std::this_thread::sleep_for(200ms);
        sim_.Answer('A', ZemFrame('a', 'A', ModeReply("100")));
        // Two mode requests after the change: the answer to the first has been read.
        const size_t asked = Asked('A');
        ASSERT_TRUE(vexo::test::WaitUntil(
            "two more mode requests", [&] { return Asked('A') > asked + 1; }, ProcessWait(30000ms)))
            << "no mode request after the teach-in";
        std::this_thread::sleep_for(500ms);
    }
    // The crimps, each in the file soon after its telegrams.
    void TeachInAndCrimp(int crimps) {
        TeachIn();
        if (HasFatalFailure()) return;
        for (int k = 1; k <= crimps; ++k) {
            Send('C', CurvePayload(k));
            if (k > 1)
                ASSERT_TRUE(vexo::test::WaitUntil(
                    "the crimp's committed row", [&] { return CommittedCurves() == k; },
                    ProcessWait(30000ms)))
                    << "row of crimp " << k;
            std::this_thread::sleep_for(100ms);
            Send('D', ResultPayload(kPeaks[k - 1]));
            ASSERT_TRUE(vexo::test::WaitUntil(
                "the crimp's peak", [&] { return PeakOfCurve(k) == std::to_string(kPeaks[k - 1]); },
                ProcessWait(30000ms)))
                << "crimp " << k << " not committed";
            std::this_thread::sleep_for(400ms);  // past the analyser's echo window
        }
    }

    void Run(int crimps, End end) {
        HandEnvironment();
        Start();
        TeachInAndCrimp(crimps);
        if (HasFatalFailure()) return;
        if (end == End::Sigterm) {
            ASSERT_EQ(::kill(pid_, SIGTERM), 0);
        } else {
            if (end == End::CancelInSaveDialog) Touch("save", "cancel\n");
            if (end == End::OkInSaveDialog) Touch("save", "ok\nMorning\nTester\n");
            Touch("close");
            if (end == End::SigtermInSaveDialog) {
                ASSERT_TRUE(vexo::test::WaitUntil(
                    "the save dialog", [&] { return Modal() == "122"; }, ProcessWait(30000ms)))
                    << "no save dialog";
                ASSERT_EQ(::kill(pid_, SIGTERM), 0);
            }
        }
        ExpectEnded();
    }

    // No session without a measured curve, and the file sound.
    void ExpectNoEmptySession() {
        EXPECT_EQ(
            test::file::One(db_,
                            "SELECT COUNT(*) FROM SESSIONS WHERE ID NOT IN (SELECT SESSIONS FROM CURVES "
                            "WHERE MaxForce <> 0)"),
            "0");
        EXPECT_EQ(IntegrityCheck(db_), "ok");
        EXPECT_FALSE(std::filesystem::exists(db_ + ".unsaved"));
    }
    // One session holding the crimps with their forces and the session's statistics.
    void ExpectSavedSession(int crimps) {
        const std::vector<std::string> rows =
            test::file::Query(db_, "SELECT hex(ForceValues), MaxForce FROM CURVES ORDER BY ID");
        ASSERT_EQ(rows.size(), static_cast<size_t>(crimps));
        for (int k = 1; k <= crimps; ++k)
            EXPECT_EQ(rows[k - 1], StoredForceHex(k) + "|" + std::to_string(kPeaks[k - 1])) << "crimp " << k;
        const std::vector<std::string> sessions =
            test::file::Query(db_, "SELECT ForceAverageMax, CMForce, CMKForce, length(" +
                                       Stored("Description") + ") FROM SESSIONS");
        ASSERT_EQ(sessions.size(), 1u);
        double mean = 0, cm = 0, cmk = 0;
        int described = 0;
        ASSERT_EQ(std::sscanf(sessions[0].c_str(), "%lf|%lf|%lf|%d", &mean, &cm, &cmk, &described), 4)
            << sessions[0];
        // The evaluation of the crimps: mean, s, and Cm = Cmk at 3 % around the
        // mean (the limits follow the mean over the first crimps).
        double sum = 0, squares = 0;
        for (int k = 0; k < crimps; ++k) sum += kPeaks[k] / 100.0;
        const double m = sum / crimps;
        for (int k = 0; k < crimps; ++k) squares += (kPeaks[k] / 100.0 - m) * (kPeaks[k] / 100.0 - m);
        const double s = std::sqrt(squares / (crimps - 1));
        EXPECT_NEAR(mean, m, 1e-9) << sessions[0];
        EXPECT_NEAR(cm, 2 * 0.03 * m / (6 * s), 1e-6) << sessions[0];
        EXPECT_NEAR(cmk, 0.03 * m / (3 * s), 1e-6) << sessions[0];
        EXPECT_GT(described, 0);
    }

    // The kill run's view of the analyser.
    void ResetDevice() override {
        sim_.ClearRecord();
        sim_.Answer('A', ZemFrame('a', 'A', ModeReply("000")));
    }
    bool DeviceAsked() override { return Asked('A') > 0; }
    void Crimp(int k) override {
        Send('C', CurvePayload(k));
        std::this_thread::sleep_for(50ms);
        Send('D', ResultPayload(kPeaks[(k - 1) % 5]));
    }
    std::string CurveColumn() const override { return "ForceValues"; }
    std::string StoredCurveHex(int k) const override { return StoredForceHex(k); }

    vexo::test::ZemSimulator sim_{7};
};

TEST_F(ZemProgramCrimps, OkOfTheCloseBoxSaveDialogSavesThem) {
    Run(5, End::OkInSaveDialog);
    ExpectSavedSession(5);
    ExpectNoEmptySession();
}

TEST_F(ZemProgramCrimps, SigtermAfterFiveCrimpsSavesThemAsOkWould) {
    Run(5, End::Sigterm);
    ExpectSavedSession(5);
    ExpectNoEmptySession();
}

TEST_F(ZemProgramCrimps, SigtermWhileTheCloseBoxSaveDialogIsOpenSavesThem) {
    Run(3, End::SigtermInSaveDialog);
    ExpectSavedSession(3);
    ExpectNoEmptySession();
}

TEST_F(ZemProgramCrimps, SigtermAfterTwoCrimpsSavesThem) {
    Run(2, End::Sigterm);
    ExpectSavedSession(2);
    ExpectNoEmptySession();
}

TEST_F(ZemProgramCrimps, CancelOfTheCloseBoxSaveDialogLeavesNoSession) {
    Run(2, End::CancelInSaveDialog);
    EXPECT_EQ(test::file::One(db_, "SELECT COUNT(*) FROM CURVES"), "0");
    EXPECT_EQ(test::file::One(db_, "SELECT COUNT(*) FROM SESSIONS"), "0");
    ExpectNoEmptySession();
}

// SIGKILL at seeded moments while crimps arrive, ten kills a seed: after
// every kill the file is sound, and the next start offers the save dialog
// for the crimps of the killed run. Ok keeps every crimp seen committed
// before the kill, byte for byte; Cancel leaves no curve of that run.
class ZemProgramKills : public ZemProgramCrimps, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ZemProgramKills, EveryCommittedCrimpIsOfferedAndKeptAfterAKill) { RunKills(GetParam(), 10, 20); }

INSTANTIATE_TEST_SUITE_P(Seeds, ZemProgramKills, ::testing::Values(84u, 85u, 86u));

}  // namespace
}  // namespace zem
