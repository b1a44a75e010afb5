// Measured curves under SIGKILL: the view in a driver process of its own
// over a real SQLite project database, a ZEM analyser on a pseudo-terminal
// entered as "COM7", crimps played by the simulator, a save every few
// curves. Each trial kills the driver at a seeded random time; the file then
// holds every curve whose telegram had been handled, byte for byte, and the
// record beside it names the session with the curves the user had saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/whole_file.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tied_child.h"
#include "tests/support/zem_simulator.h"
#include "zem/app/program_objects.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/data_object.h"

namespace zem {
namespace {

using vexo::test::Bytes;
using vexo::test::ZemFrame;

constexpr int kCurvesPerSave = 3;
constexpr int kPoints = 100;

// Force value i of crimp k as the analyser reports it.
int Force(int k, int i) { return (37 * k + 11 * i) % 1000; }

std::string CurvePayload(int k) {
    std::string p;
    char point[16];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(point, sizeof point, "%03d\r%03d\r", Force(k, i), (3 * i + k) % 1000);
        p += point;
    }
    return p;
}

// "ForceValues" as stored: the values as 32-bit little-endian words.
std::string StoredForce(int k) {
    std::string bytes;
    for (int i = 0; i < kPoints; ++i)
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>((static_cast<uint32_t>(Force(k, i)) >> (8 * b)) & 0xFF);
    return bytes;
}

std::string Digest(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The driver with its stdout read line by line, within a deadline.
class Driver {
public:
    Driver(const std::string& folder, int seconds) {
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        pid_ = vexo::test::StartTiedChild(
            VIEW_DRIVER, {VIEW_DRIVER, folder, std::to_string(kCurvesPerSave), std::to_string(seconds)},
            {vexo::test::ChildIo::Dup(out[1], 1)});
        EXPECT_GT(pid_, 0);
        ::close(out[1]);
        fd_ = out[0];
    }
    ~Driver() {
        Kill();
        if (fd_ >= 0) ::close(fd_);
    }
    // The next line; empty when none comes before the deadline or the pipe ends.
    std::string ReadLine(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const size_t eol = buffer_.find('\n');
            if (eol != std::string::npos) {
                std::string line = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

class ViewKillTest : public ::testing::Test {
protected:
    // The project database every trial starts from: a ZEM analyser on
    // "COM7" and a project with one empty session.
    static void SetUpTestSuite() {
        templateDir_ = new vexo::test::TempDir;
        vexo::test::ScopedRegistry registry;
        vexo::OverrideProgramFolder(templateDir_->path());
        {
            CZEMApp app;
            app.m_programFolder = templateDir_->path() + "/";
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
            p->SetText("Name", "Kill", false);
            p->SetIntValue("HardwareDevice1", device->GetID(), false);
            p->SetIntValue("HardwareDevice2", -1, false);
            ASSERT_TRUE(project->Save(false, true));
            ASSERT_NE(project->GetChildListByName("SESSIONS")->AddNew(), nullptr);
            app.CloseDatabase();
        }
        vexo::OverrideProgramFolder("");
    }
    static void TearDownTestSuite() {
        delete templateDir_;
        templateDir_ = nullptr;
    }

    void Trials(uint32_t seed);
    // One trial: crimps played until the kill, then the file checked.
    void Trial(std::mt19937& random) {
        vexo::test::TempDir folder;
        vexo::test::ScopedRegistry registry;
        std::filesystem::copy_file(templateDir_->File("projects.db"), folder.File("projects.db"));
        vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")
            ->SetString("database", folder.File("projects.db"));
        vexo::test::ZemSimulator sim(7);
        ASSERT_EQ(sim.PortName(), "COM7");

        Driver driver(folder.path(), 20);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(driver.ReadLine(start + std::chrono::seconds(10)), "ready");
        const auto kill = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 500);

        int sent = 0, reported = 0, completed = 0;
        std::vector<std::string> digests;
        auto crimp = [&] {
            ++sent;
            ASSERT_TRUE(sim.Send(ZemFrame('a', 'C', CurvePayload(sent))));
        };
        crimp();
        for (;;) {
            const std::string line = driver.ReadLine(kill);
            if (line.empty()) break;
            std::istringstream in(line);
            std::string word;
            int n = 0;
            in >> word >> n;
            if (word == "row") {
                ASSERT_EQ(n, sent);
                ASSERT_TRUE(sim.Send(ZemFrame('a', 'D', "123\r045\r000\r000\r000\r000\r321\r00042\r004\r")));
            } else if (word == "curve") {
                ASSERT_EQ(n, sent);
                completed = n;
                crimp();
            } else if (word == "commit") {
                reported = n;
                digests.clear();
                while (in >> word) digests.push_back(word);
                ASSERT_EQ(digests.size(), static_cast<size_t>(n));
            }
        }
        driver.Kill();
        sim.Stop();

        // The file as the next start finds it (a hot journal rolled back).
        const std::vector<std::string> stored = StoredCurves(folder.File("projects.db"));
        const int rows = static_cast<int>(stored.size());
        // Every curve handled before the kill, and at most the one on its way.
        EXPECT_GE(rows, completed) << "sent " << sent;
        EXPECT_LE(rows, sent);
        for (int k = 1; k <= rows; ++k) {
            EXPECT_EQ(stored[k - 1], StoredForce(k)) << "curve " << k;
            if (k <= reported) EXPECT_EQ(Digest(stored[k - 1]), digests[k - 1]) << "curve " << k;
        }
        // The record names the session while it holds curves the user has not saved.
        std::string record;
        vexo::ReadWholeFile(folder.File("projects.db.unsaved"), record, 4096);
        // A kill right after a save's commit finds it done before its report.
        const int next = reported + kCurvesPerSave;
        if (record.empty()) {
            EXPECT_TRUE(rows == reported || (rows == next && next <= sent))
                << rows << " rows, reported " << reported << ", sent " << sent;
        } else {
            int session = 0, saved = -1;
            EXPECT_EQ(std::sscanf(record.c_str(), "%d %d", &session, &saved), 2) << record;
            // Written before the commit that stores the curves: a kill between
            // the two leaves it naming a session without them.
            if (rows > 0) EXPECT_EQ(session, SessionOfCurves(folder.File("projects.db")));
            EXPECT_TRUE(saved == reported || saved == next) << record << ", reported " << reported;
            if (rows > saved) ++unsavedKept_;
        }
        if (reported > 0) ++afterACommit_;
    }

    // The session of the stored curves.
    static int SessionOfCurves(const std::string& path) {
        return std::atoi(test::file::One(path, "SELECT MIN(SESSIONS) FROM CURVES").c_str());
    }

    // "ForceValues" of every stored curve in key order, after the integrity check.
    static std::vector<std::string> StoredCurves(const std::string& path) {
        std::vector<std::string> curves;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ForceValues FROM CURVES ORDER BY ID", -1, &st, nullptr),
                  SQLITE_OK);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, 0));
            curves.emplace_back(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        }
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        return curves;
    }

    static vexo::test::TempDir* templateDir_;
    int unsavedKept_ = 0;   // trials whose kill left curves that were never saved
    int afterACommit_ = 0;  // trials killed after a reported checkpoint
};

vexo::test::TempDir* ViewKillTest::templateDir_ = nullptr;

// Ten trials a seed; the two seeds run side by side.
void ViewKillTest::Trials(uint32_t seed) {
    std::mt19937 random(seed);
    for (int trial = 0; trial < 10 && !HasFatalFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Trial(random);
    }
    // The kills came after saves, and between them.
    EXPECT_GT(afterACommit_, 0);
    EXPECT_GT(unsavedKept_, 0);
}

TEST_F(ViewKillTest, EveryHandledCurveIsStoredAfterAKill) { Trials(64); }

TEST_F(ViewKillTest, EveryHandledCurveIsStoredAfterAKillOtherSeed) { Trials(65); }

}  // namespace
}  // namespace zem
