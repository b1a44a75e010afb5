// The zem program as a process on a device simulator: a program folder
// with zem, its module and a project database of one project on one device,
// temp settings, offscreen, and a preloaded hand (tests/support/qt/
// user_hand.cpp) that answers the projects dialog and, when a file asks, the
// close box and the save dialog. The kill run below serves every device
// family: a fixture says how its device starts, teaches in and crimps, and
// where and how a crimp's curve is stored.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_folder.h"
#include "platform/settings.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tied_child.h"
#include "tests/support/wait.h"
#include "zem/app/program_objects.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem::program_test {

using namespace std::chrono_literals;

// A text column as stored, without the terminating NUL byte.
inline std::string Stored(const std::string& column) {
    const std::string bytes = "CAST(" + column + " AS BLOB)";
    return "CAST(substr(" + bytes + ", 1, length(" + bytes + ") - (substr(" + bytes +
           ", -1) = x'00')) AS TEXT)";
}

// One value read while the program may be writing; "" when the file is busy.
inline std::string Peek(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return value;
}

// The integrity check as the next opener runs it: read-write, so that the
// journal a kill leaves behind is rolled back first.
inline std::string IntegrityCheck(const std::string& path) {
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

// A wait on the program process: looked at every 20 ms, at most `limit`.
inline vexo::test::WaitOptions ProcessWait(std::chrono::milliseconds limit) {
    return {.limit = limit, .pause = 20ms};
}

// Little-endian 32-bit words as upper-case hex, as a curve column stores them.
inline std::string WordsHex(const std::vector<int32_t>& words) {
    std::string hex;
    char b[3];
    for (int32_t w : words)
        for (int s = 0; s < 32; s += 8) {
            std::snprintf(b, sizeof b, "%02X", (static_cast<uint32_t>(w) >> s) & 0xFF);
            hex += b;
        }
    return hex;
}

class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(ZEM_PROGRAM, program_);
        std::filesystem::copy_file(NEXOLINK_LIBRARY, folder_.File("libnexolink.so"));
        std::filesystem::create_directory(hand_);
    }
    // On a failure, the end of the program's output and what the hand did.
    void TearDown() override {
        if (HasFailure()) {
            const std::string text = ReadAll(hand_ + "/zem.log");
            std::printf("zem's output:\n%s\n",
                        text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
            std::printf("the hand:\n%s\n", ReadAll(hand_ + "/hand.log").c_str());
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The database of one project "Shift" on one device, the device's row
    // described by the fixture, in the slot of the project given (1 or 2),
    // and the settings naming it.
    void WriteProject(int slot, const std::function<void(CDataRecord&)>& describe) {
        vexo::OverrideProgramFolder(folder_.path());
        {
            CZEMApp app;
            app.m_programFolder = folder_.path() + "/";
            ASSERT_TRUE(app.OpenProjectDatabase(nullptr, false));
            CDataObject* device = app.m_devices->AddNew();
            describe(*device->GetRecord());
            device->GetRecord()->SetValue("Enable", vexo::Variant::Bool(true), false);
            ASSERT_TRUE(device->Save(false, true));
            CDataObject* project = app.m_projects->AddNew();
            CDataRecord* p = project->GetRecord();
            p->SetText("Name", "Shift", false);
            p->SetIntValue("HardwareDevice1", slot == 1 ? device->GetID() : -1, false);
            p->SetIntValue("HardwareDevice2", slot == 2 ? device->GetID() : -1, false);
            p->SetValue("SpecificationLimitForce", vexo::Variant(3.0), false);
            ASSERT_TRUE(project->Save(false, true));
            app.m_rootRow->GetRecord()->SetIntValue("LastProjectID", project->GetID(), false);
            ASSERT_TRUE(app.m_rootRow->Save(false, true));
            app.CloseDatabase();
        }
        vexo::OverrideProgramFolder("");
        vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")
            ->SetString("database", db_);
    }

    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The program's output goes to zem.log in the hand's folder.
    void Start() {
        using vexo::test::ChildIo;
        pid_ = vexo::test::StartTiedChild(program_, {program_},
                                          {ChildIo::Append(hand_ + "/zem.log", 2), ChildIo::Dup(2, 1)});
        ASSERT_GT(pid_, 0);
    }
    // Ends within 15 s with exit code 0.
    void ExpectEnded() {
        int status = -1;
        const bool ended = vexo::test::WaitUntil(
            "the program's end", [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
            ProcessWait(15000ms));
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        ASSERT_TRUE(ended) << "zem did not end within 15 s";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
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
    // The hand's environment for the program started by Start().
    void HandEnvironment() {
        env_.clear();
        env_.push_back(std::make_unique<vexo::test::ScopedEnv>("QT_QPA_PLATFORM", "offscreen"));
        env_.push_back(std::make_unique<vexo::test::ScopedEnv>("LD_PRELOAD", HAND_LIBRARY));
        env_.push_back(std::make_unique<vexo::test::ScopedEnv>("ZEM_HAND_DIR", hand_));
    }

    // ---- what the kill run asks of the device's fixture ----
    // The simulator's record cleared and the device as it is when switched on.
    virtual void ResetDevice() = 0;
    // The program has begun to talk to the device (after the start's dialogs).
    virtual bool DeviceAsked() = 0;
    // The device brought to where its crimps are stored.
    virtual void TeachIn() = 0;
    // The telegrams of crimp k (from 1) sent; the crimp is complete on return.
    virtual void Crimp(int k) = 0;
    // The column of the CURVES row a crimp fills, and crimp k's bytes there as hex.
    virtual std::string CurveColumn() const = 0;
    virtual std::string StoredCurveHex(int k) const = 0;

    // The crimps in the file as another connection sees them committed; a
    // busy file counts none.
    int CommittedCurves() const {
        const std::string n = Peek(db_, "SELECT COUNT(*) FROM CURVES");
        return n.empty() ? 0 : std::stoi(n);
    }

    // SIGKILL at seeded moments while crimps arrive: right after a crimp's
    // telegrams (before or while the program stores it), once every crimp
    // sent is committed, or a seeded pause after the last. After every kill
    // the file is sound, and the next start offers the save dialog for the
    // crimps of the killed run. Ok keeps every crimp seen committed before
    // the kill, byte for byte, and none more than were sent; Cancel leaves
    // no curve of that run.
    void RunKills(uint32_t seed, int kills, int crimps) {
        std::mt19937 random(seed);
        HandEnvironment();
        int keptCurves = 0;  // curves of the sessions saved so far
        int complete = 0, begun = 0;
        bool answerOk = false;
        for (int kill = 0; kill <= kills && !HasFatalFailure(); ++kill) {
            SCOPED_TRACE("start " + std::to_string(kill));
            ResetDevice();
            const bool offered = begun > 0;
            if (offered) Touch("save", answerOk ? "ok\nKilled\nTester\n" : "cancel\n");
            Start();
            ASSERT_TRUE(vexo::test::WaitUntil(
                "the first request to the device", [&] { return DeviceAsked(); }, ProcessWait(30000ms)))
                << "the device was never asked";
            if (offered) {
                // The dialog came and was answered before the devices started; it
                // may not come when the kill was before any crimp was handled.
                const bool answered = !std::filesystem::exists(hand_ + "/save");
                if (complete > 0) {
                    EXPECT_TRUE(answered) << "no save dialog after the kill";
                }
                std::filesystem::remove(hand_ + "/save");
                const std::vector<std::string> rows = test::file::Query(
                    db_, "SELECT hex(" + CurveColumn() +
                             ") FROM CURVES WHERE SESSIONS = (SELECT MAX(SESSIONS) FROM CURVES) ORDER BY ID");
                const int total = std::stoi(test::file::One(db_, "SELECT COUNT(*) FROM CURVES"));
                if (answered && answerOk) {
                    EXPECT_GE(static_cast<int>(rows.size()), complete);
                    EXPECT_LE(static_cast<int>(rows.size()), begun);
                    for (size_t k = 1; k <= rows.size(); ++k) {
                        EXPECT_EQ(rows[k - 1], StoredCurveHex(static_cast<int>(k))) << "crimp " << k;
                    }
                    keptCurves += static_cast<int>(rows.size());
                }
                EXPECT_EQ(total, keptCurves) << (answerOk ? "Ok" : "Cancel");
            }
            if (kill == kills) break;
            // The run: the teach-in, then crimps until the kill.
            TeachIn();
            ASSERT_FALSE(HasFatalFailure());
            const int last = 1 + static_cast<int>(random() % crimps);
            const int moment = static_cast<int>(random() % 3);
            const auto after = std::chrono::milliseconds(random() % 400);
            begun = 0;
            for (int k = 1; k <= last; ++k) {
                begun = k;
                Crimp(k);
                if (k < last) std::this_thread::sleep_for(k == 1 ? 400ms : 100ms);
            }
            if (moment == 1) {
                ASSERT_TRUE(vexo::test::WaitUntil(
                    "every crimp committed", [&] { return CommittedCurves() - keptCurves >= last; },
                    ProcessWait(30000ms)))
                    << CommittedCurves() - keptCurves << " of " << last << " crimps committed";
            } else if (moment == 2) {
                std::this_thread::sleep_for(after);
            }
            complete = std::max(0, CommittedCurves() - keptCurves);
            ASSERT_EQ(::kill(pid_, SIGKILL), 0);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            EXPECT_LE(complete, begun) << "more crimps committed than were sent";
            EXPECT_EQ(IntegrityCheck(db_), "ok");
            answerOk = random() % 2 == 0;
        }
    }

    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir folder_;
    std::vector<std::unique_ptr<vexo::test::ScopedEnv>> env_;
    const std::string program_ = folder_.File("zem");
    const std::string db_ = folder_.File("projects.db");
    const std::string hand_ = folder_.File("hand");
    pid_t pid_ = -1;
};

}  // namespace zem::program_test
