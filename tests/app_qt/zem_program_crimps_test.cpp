// The zem program as a process with a ZEM analyser on a pseudo-terminal: the
// project opened at the start (a preloaded hand answers the projects dialog
// and, when asked, the save dialog and the close box), the analyser teaches
// in and plays crimps, and the program is ended as a workstation ends it.
// Whatever the end, every measured crimp is in the file afterwards with its
// session's statistics, and no session without a measured curve remains.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_folder.h"
#include "platform/settings.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zem_simulator.h"
#include "zem/app/program_objects.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/data_object.h"

extern char** environ;

namespace zem {
namespace {

using namespace std::chrono_literals;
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
    std::string hex;
    char b[3];
    for (int i = 0; i < kPoints; ++i)
        for (int s = 0; s < 32; s += 8) {
            std::snprintf(b, sizeof b, "%02X", (static_cast<uint32_t>(Force(k, i)) >> s) & 0xFF);
            hex += b;
        }
    return hex;
}

std::string ResultPayload(int peak) {
    char p[64];
    std::snprintf(p, sizeof p, "%03d\r045\r000\r000\r000\r000\r021\r%05d\r004\r", peak, 5000);
    return p;
}

const char kFullStatus[] = "0100\r10000\r1\r0100\r010\r000\r000\r000\r0000\r0000\r021\r000\r";

std::string ModeReply(const char* mode) { return std::string("420\r0000\r0025\r231\r") + mode + "\r"; }

// A text column as stored, without the terminating NUL byte.
std::string Stored(const std::string& column) {
    const std::string bytes = "CAST(" + column + " AS BLOB)";
    return "CAST(substr(" + bytes + ", 1, length(" + bytes + ") - (substr(" + bytes + ", -1) = x'00')) AS TEXT)";
}

// One value read while the program may be writing; "" when the file is busy.
std::string Peek(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return value;
}

// The integrity check as the next opener runs it: read-write, so that the
// journal a kill leaves behind is rolled back first.
std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
            result = sqlite3_errmsg(db);
        else if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        else
            result = sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return result;
}

template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

enum class End { Sigterm, SigtermInSaveDialog, CancelInSaveDialog, OkInSaveDialog };

// A program folder with zem, its module and a project database of one
// project on a ZEM analyser on "COM7", and the analyser.
class ZemProgramCrimps : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(ZEM_PROGRAM, program_);
        std::filesystem::copy_file(NEXOLINK_LIBRARY, folder_.File("libnexolink.so"));
        std::filesystem::create_directory(hand_);
        vexo::OverrideProgramFolder(folder_.path());
        {
            CZEMApp app;
            app.m_programFolder = folder_.path() + "/";
            ASSERT_TRUE(app.OpenProjectDatabase(nullptr, false));
            CDataObject* device = app.m_devices->AddNew();
            CDataRecord* d = device->GetRecord();
            d->SetIntValue("DeviceType", kDeviceZem7101, false);
            d->SetText("DeviceID", "a", false);
            d->SetText("Port", "COM7", false);
            d->SetIntValue("BaudRate", 9600, false);
            d->SetIntValue("ByteSize", 8, false);
            d->SetValue("Enable", vexo::Variant::Bool(true), false);
            ASSERT_TRUE(device->Save(false, true));
            CDataObject* project = app.m_projects->AddNew();
            CDataRecord* p = project->GetRecord();
            p->SetText("Name", "Shift", false);
            p->SetIntValue("HardwareDevice1", device->GetID(), false);
            p->SetIntValue("HardwareDevice2", -1, false);
            p->SetValue("SpecificationLimitForce", vexo::Variant(3.0), false);
            ASSERT_TRUE(project->Save(false, true));
            app.m_rootRow->GetRecord()->SetIntValue("LastProjectID", project->GetID(), false);
            ASSERT_TRUE(app.m_rootRow->Save(false, true));
            app.CloseDatabase();
        }
        vexo::OverrideProgramFolder("");
        vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")->SetString("database", db_);
        ASSERT_EQ(sim_.PortName(), "COM7");
        sim_.Answer('V', ZemFrame('a', 'V', "110\r"));
        sim_.Answer('O', ZemFrame('a', 'O', std::string(10, '0') + "\r"));
        sim_.Answer('K', ZemFrame('a', 'K', std::string(25, '0') + "\r"));
        sim_.Answer('A', ZemFrame('a', 'A', ModeReply("000")));
    }
    // On a failure, the end of the program's output and what the hand did.
    void TearDown() override {
        if (HasFailure()) {
            const std::string text = ReadAll(hand_ + "/zem.log");
            std::printf("zem's output:\n%s\n", text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
            std::printf("the hand:\n%s\n", ReadAll(hand_ + "/hand.log").c_str());
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        sim_.Stop();
    }

    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The program's output goes to zem.log in the hand's folder.
    void Start() {
        char* argv[] = {const_cast<char*>(program_.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = hand_ + "/zem.log";
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        const int rc = ::posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
    }
    // Ends within 15 s with exit code 0.
    void ExpectEnded() {
        int status = -1;
        const bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 15000ms);
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        ASSERT_TRUE(ended) << "zem did not end within 15 s";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    size_t Asked(char command) {
        size_t n = 0;
        for (const Bytes& r : sim_.Requests()) n += r.size() > 2 && r[2] == command;
        return n;
    }
    void Send(char command, const std::string& payload) { ASSERT_TRUE(sim_.Send(ZemFrame('a', command, payload))); }
    int CommittedCurves() {
        const std::string n = Peek(db_, "SELECT COUNT(*) FROM CURVES");
        return n.empty() ? -1 : std::stoi(n);
    }
    std::string PeakOfCurve(int k) {
        return Peek(db_, "SELECT MaxForce FROM CURVES ORDER BY ID LIMIT 1 OFFSET " + std::to_string(k - 1));
    }
    std::string Modal() {
        std::ifstream in(hand_ + "/modal");
        std::string id;
        in >> id;
        return id;
    }
    void Touch(const char* name, const std::string& text = "") {
        std::ofstream(hand_ + "/" + name + ".part") << text;
        std::filesystem::rename(hand_ + "/" + name + ".part", hand_ + "/" + name);
    }

    // The analyser identifies and teaches in; the crimps follow.
    void TeachIn() {
        ASSERT_TRUE(WaitFor([&] { return Asked('A') > 0; }, 30000ms)) << "the analyser was never asked its mode";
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
        ASSERT_TRUE(WaitFor([&] { return Asked('A') > asked + 1; }, 10000ms)) << "no mode request after the teach-in";
        std::this_thread::sleep_for(500ms);
    }
    // The crimps, each in the file soon after its telegrams.
    void TeachInAndCrimp(int crimps) {
        TeachIn();
        if (HasFatalFailure()) return;
        for (int k = 1; k <= crimps; ++k) {
            Send('C', CurvePayload(k));
            if (k > 1) ASSERT_TRUE(WaitFor([&] { return CommittedCurves() == k; }, 5000ms)) << "row of crimp " << k;
            std::this_thread::sleep_for(100ms);
            Send('D', ResultPayload(kPeaks[k - 1]));
            ASSERT_TRUE(WaitFor([&] { return PeakOfCurve(k) == std::to_string(kPeaks[k - 1]); }, 5000ms))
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
                ASSERT_TRUE(WaitFor([&] { return Modal() == "122"; }, 10000ms)) << "no save dialog";
                ASSERT_EQ(::kill(pid_, SIGTERM), 0);
            }
        }
        ExpectEnded();
    }

    // No session without a measured curve, and the file sound.
    void ExpectNoEmptySession() {
        EXPECT_EQ(test::file::One(db_, "SELECT COUNT(*) FROM SESSIONS WHERE ID NOT IN (SELECT SESSIONS FROM CURVES "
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
        const std::vector<std::string> sessions = test::file::Query(
            db_, "SELECT ForceAverageMax, CMForce, CMKForce, length(" + Stored("Description") + ") FROM SESSIONS");
        ASSERT_EQ(sessions.size(), 1u);
        double mean = 0, cm = 0, cmk = 0;
        int described = 0;
        ASSERT_EQ(std::sscanf(sessions[0].c_str(), "%lf|%lf|%lf|%d", &mean, &cm, &cmk, &described), 4) << sessions[0];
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

    // The hand's environment for the program started by Start().
    void HandEnvironment() {
        env_.clear();
        env_.push_back(std::make_unique<vexo::test::ScopedEnv>("QT_QPA_PLATFORM", "offscreen"));
        env_.push_back(std::make_unique<vexo::test::ScopedEnv>("LD_PRELOAD", HAND_LIBRARY));
        env_.push_back(std::make_unique<vexo::test::ScopedEnv>("ZEM_HAND_DIR", hand_));
    }

    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir folder_;
    std::vector<std::unique_ptr<vexo::test::ScopedEnv>> env_;
    const std::string program_ = folder_.File("zem");
    const std::string db_ = folder_.File("projects.db");
    const std::string hand_ = folder_.File("hand");
    vexo::test::ZemSimulator sim_{7};
    pid_t pid_ = -1;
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
// for the crimps of the killed run. Ok keeps every crimp whose result had
// been sent more than the bound before the kill, byte for byte; Cancel
// leaves no curve of that run.
class ZemProgramKills : public ZemProgramCrimps, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ZemProgramKills, EveryCrimpBeforeTheBoundIsOfferedAndKeptAfterAKill) {
    // The program stores, commits and syncs a crimp when it has handled its
    // telegram; the bound leaves a loaded machine time to read and handle it.
    constexpr auto kBound = 2000ms;
    constexpr int kCrimps = 20;
    constexpr int kKills = 10;
    std::mt19937 random(GetParam());
    HandEnvironment();
    int keptCurves = 0;  // curves of the sessions saved so far
    int complete = 0, begun = 0;
    bool answerOk = false;
    for (int kill = 0; kill <= kKills && !HasFatalFailure(); ++kill) {
        SCOPED_TRACE("start " + std::to_string(kill));
        sim_.ClearRecord();
        sim_.Answer('A', ZemFrame('a', 'A', ModeReply("000")));
        const bool offered = begun > 0;
        if (offered) Touch("save", answerOk ? "ok\nKilled\nTester\n" : "cancel\n");
        std::string record;
        {
            std::ifstream in(db_ + ".unsaved");
            std::getline(in, record, '\0');
        }
        Start();
        int status = 0;
        ASSERT_TRUE(WaitFor([&] { return Asked('A') > 0; }, 30000ms))
            << "no start; status " << (::waitpid(pid_, &status, WNOHANG) == pid_ ? status : -1) << ", modal " << Modal() << ", requests " << sim_.Requests().size() << ", answer left " << std::filesystem::exists(hand_ + "/save") << ", record " << record;
        if (offered) {
            // The dialog came and was answered before the devices started; it
            // may not come when the kill was before any crimp was handled.
            const bool answered = !std::filesystem::exists(hand_ + "/save");
            if (complete > 0) EXPECT_TRUE(answered) << "no save dialog after the kill";
            std::filesystem::remove(hand_ + "/save");
            const std::vector<std::string> rows = test::file::Query(
                db_, "SELECT hex(ForceValues) FROM CURVES WHERE SESSIONS = (SELECT MAX(SESSIONS) FROM CURVES) "
                     "ORDER BY ID");
            const int total = std::stoi(test::file::One(db_, "SELECT COUNT(*) FROM CURVES"));
            if (answered && answerOk) {
                EXPECT_GE(static_cast<int>(rows.size()), complete);
                EXPECT_LE(static_cast<int>(rows.size()), begun);
                for (size_t k = 1; k <= rows.size(); ++k) EXPECT_EQ(rows[k - 1], StoredForceHex(k)) << "crimp " << k;
                keptCurves += static_cast<int>(rows.size());
            }
            EXPECT_EQ(total, keptCurves) << (answerOk ? "Ok" : "Cancel");
        }
        if (kill == kKills) break;
        // The run: the teach-in, then crimps until the kill.
        TeachIn();
        ASSERT_FALSE(HasFatalFailure());
        const int last = 1 + static_cast<int>(random() % kCrimps);
        const auto after = std::chrono::milliseconds(random() % 400);
        std::vector<std::chrono::steady_clock::time_point> results;
        begun = 0;
        for (int k = 1; k <= last; ++k) {
            Send('C', CurvePayload(k));
            begun = k;
            std::this_thread::sleep_for(50ms);
            Send('D', ResultPayload(kPeaks[(k - 1) % 5]));
            results.push_back(std::chrono::steady_clock::now());
            if (k < last) std::this_thread::sleep_for(k == 1 ? 400ms : 100ms);
        }
        std::this_thread::sleep_for(after);
        const auto killedAt = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid_, SIGKILL), 0);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        complete = 0;
        for (const auto& at : results) complete += killedAt - at > kBound;
        EXPECT_EQ(IntegrityCheck(db_), "ok");
        answerOk = random() % 2 == 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ZemProgramKills, ::testing::Values(84u, 85u, 86u));

}  // namespace
}  // namespace zem
