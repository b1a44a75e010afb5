// Moving a measurement from a ZEM7200 to the PC: the sync dialog's import
// task of 2,000 curves (its session and curve rows made, the device's CAL
// transfer lines fed from memory through the answer processing, the session
// saved and committed), against raw sqlite3 inserts of the same session
// and curve rows with their blobs in one transaction, in the same run.
// Prints the ratio; exits non-zero above 4.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "bench/bench_ratio.h"
#include "platform/clock.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"
#include "zem/devices/comm/cal/cal_line.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_type_tables.h"
#include "zem/model/record_types.h"
#include "zem/service/sync_model.h"

namespace {

// The same number of curves is stored once through the sync model and once by bare SQL inserts,
// each time in a project file made anew by FreshProject. For the import, TransferLines prepares
// the device's answers as text, Feed passes them one by one through the device's processing, and
// RunTaskStep moves the task on between them. The order is fixed: the device must know the
// measurement before the model lists it, and the transfer lines come only after the task has been
// stepped towards its transferring state.
constexpr int kCurves = 2'000;
constexpr int kPoints = 450;   // per curve: force and way words
constexpr int kWords = 1'350;  // per curve line
constexpr double kLimit = 4.0;

std::string g_folder;

// Answers each message box with OK at once, so that a prompt raised during the import cannot halt
// the run.
class OkPrompt final : public vexo::IUserPrompt {
public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return vexo::IDOK; }
};

// The line layout of the device: letter, three digits, "I", index, "=", value, CR.
std::string Line(int command, int index, const std::string& value) {
    // Only the head is formatted into the buffer: with two full-length ints it takes at most 26
    // bytes, and the value is appended outside it at any length. Line(124, 3, "2000") gives
    // P124I3=2000 and a CR.
    char head[32];
    std::snprintf(head, sizeof head, "P%03dI%d=", command, index);
    return head + value + "\r";
}
std::string Radix64(int v) {
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&";
    // The mask keeps both digit indexes within 0 to 63; larger values wrap at 4096. 200 is 3 * 64
    // + 8 and gives "38", the high digit first.
    v &= 4095;
    return {digits[v / 64], digits[v % 64]};
}
// Two lowercase digits per byte, the high half first: a single byte 200 gives 0xc8. An empty
// vector gives just the prefix.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text = "0x";
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The transfer package of measurement M0001 of project 3.
std::vector<std::string> TransferLines() {
    std::vector<std::string> inner;
    inner.push_back(Line(122, 3, "\"3;19-12-26.Line 4 run\""));
    inner.push_back(Line(123, 3, Hex(std::vector<uint8_t>(28))));
    std::vector<uint8_t> summary(248);
    summary[6] = 200;  // sample period
    // The point count is split with the low byte first: 450 is 1 * 256 + 194, so the bytes are 194
    // and 1.
    summary[16] = kPoints & 0xFF;
    summary[17] = kPoints >> 8;
    inner.push_back(Line(126, 3, Hex(summary)));
    inner.push_back(Line(124, 3, std::to_string(kCurves)));
    for (int c = 0; c < kCurves; ++c) {
        std::string value = "0b";
        // Each of the 32 leading bytes takes two characters. All are zero but number 26, which
        // holds the low byte of 2000 + c: 208 for curve 0, and 0 again for curve 48. The newline
        // separates them from the 1,350 words, whose values shift with c so that neighbouring
        // curves differ.
        for (int b = 0; b < 32; ++b) value += Radix64(b == 26 ? (2000 + c) & 0xFF : 0);
        value += "\n";
        for (int w = 0; w < kWords; ++w) value += Radix64((w * 7 + c) % 4096);
        inner.push_back(Line(125, c, value));
    }
    inner.push_back(Line(127, 3, "1"));
    std::vector<std::string> lines{Line(246, 0, "1")};
    lines.insert(lines.end(), inner.begin(), inner.end());
    // The closing line carries one more than the number of inner lines: 4 before the curves, 2,000
    // curves and 1 after them make 2,005, so it says 2006.
    lines.push_back(Line(245, 18, std::to_string(inner.size() + 1)));
    return lines;
}

struct Project {
    std::unique_ptr<zem::CRootTable> root;
    zem::CDataObject* rootRow = nullptr;
    zem::CDataObject* project = nullptr;
};

// Returns early when a step fails and leaves project null, which is what both callers test. Device
// and project are saved at once, so that their rows are in the file and not just in the tree.
Project FreshProject(const char* name) {
    const std::string path = g_folder + "/" + name;
    zem::bench::NewSqliteFile(path);
    Project p;
    p.root = zem::bench::OpenProjectTree(path, true);
    if (!p.root) return p;
    p.rootRow = p.root->AddNew();
    if (!p.rootRow) return p;
    zem::CDataObject* device = p.rootRow->GetChildListByName("DEVICES")->AddNew();
    if (!device) return p;
    // BM_SyncImport passes the same type 14 to OpenDeviceByType together with this device list.
    device->GetRecord()->SetIntValue("DeviceType", 14, false);
    device->Save(false, true);
    p.project = p.rootRow->GetChildListByName("PROJECTS")->AddNew();
    if (p.project) {
        p.project->GetRecord()->SetString("PressID", "P4", false);
        p.project->Save(false, true);
    }
    return p;
}

// One answer line through the device's CAL processing.
void Feed(zem::CHardware& device, const std::string& line) {
    auto exchange = zem::MakeDeviceExchange(device, device.DeviceType, zem::ExchangeArgs{.Sending = false});
    auto request =
        zem::ParseCalLine({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, 0, line.size());
    // A line that does not parse is dropped without a message; the benchmark notices it only
    // through the state and row count checked at the end.
    if (!exchange || !request) return;
    // Copied out first, because the request is moved into the exchange and can no longer be read
    // when the answer is marked.
    const int32_t command = request->Command, index = request->Index;
    exchange->SetCalRequest(std::move(request));
    exchange->ProcessReceived();
    // As the link marks an answer.
    if (!exchange->CalAsksAgain() && device.GetLink())
        device.GetLink()->ResponseFlags().MarkReceived(command, index);
}

void BM_SyncImport(benchmark::State& state) {
    const std::vector<std::string> transfer = TransferLines();
    OkPrompt prompt;
    vexo::SetUserPrompt(&prompt);
    for (auto _ : state) {
        state.PauseTiming();
        Project p = FreshProject("sync.db");
        if (!p.project) {
            state.SkipWithError("no project");
            break;
        }
        zem::CSessionContext context;
        context.OpenDeviceByType(14, p.rootRow->GetChildListByName("DEVICES"), nullptr);
        zem::CHardware* d = context.GetFirstDevice();
        if (!d) {
            state.SkipWithError("no device");
            break;
        }
        d->Identified = true;
        d->Operating = true;
        d->FirmwareBuild = 60;
        // These answers tell the device about the project and about M0001 with its 2,000 curves.
        // They must be fed before OnInitDialog, after which exactly one measurement is expected.
        for (const std::string& line : {Line(112, 0, "2"), Line(136, 0, "\"0;R0;;0;0;0;0;0;0;1\""),
                                        Line(136, 1, "\"3;P4;;0;0;0;0;0;0;1\""),
                                        Line(121, 3, "\"1;M0001;" + std::to_string(kCurves) + "\"")})
            Feed(*d, line);
        // Clock, timers and dispatcher are declared before the model that uses them, so they
        // outlive it. Nothing here advances the clock; the task moves on through the direct
        // RunTaskStep calls.
        vexo::VirtualClock clock;
        vexo::VirtualTimerHost timers(clock);
        vexo::PumpedDispatcher dispatcher;
        auto model = std::make_unique<zem::CSyncModel>(&timers, &dispatcher);
        model->SetSource(p.rootRow->GetChildListByName("PROJECTS"), d);
        model->OnInitDialog();
        if (model->MeasurementCount() != 1) {
            state.SkipWithError("no measurement");
            break;
        }
        // The action has to be chosen before BuildTasks, which is then expected to make exactly
        // one task.
        model->Measurement(1)->Action = zem::kSyncCopyToPc;
        model->BuildTasks();
        zem::CSyncTask* task = model->TaskCount() == 1 ? model->Task(1) : nullptr;
        if (!task) {
            state.SkipWithError("no task");
            break;
        }
        state.ResumeTiming();

        // The limit of 4 steps keeps a task that does not advance from looping forever; it then
        // fails the check after the import. The comparison relies on the task states being
        // numbered in the order they are passed through.
        for (int i = 0; i < 4 && task->State < zem::kTaskTransferring; ++i) model->RunTaskStep();
        for (const std::string& line : transfer) Feed(*d, line);
        for (int i = 0; i < 4 && task->State < zem::kTaskDeleting; ++i) model->RunTaskStep();
        // Fed only after the steps towards the deleting state; the single step that follows has to
        // bring the task to finished.
        Feed(*d, Line(128, 0, "\"3;M0001\""));
        model->RunTaskStep();

        state.PauseTiming();
        // The rows are counted by a query on the database, so curves that exist only in the tree
        // do not pass as imported.
        if (task->State != zem::kTaskFinished ||
            p.root->GetDatabase()->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM CURVES", nullptr) !=
                kCurves)
            state.SkipWithError("import incomplete");
        model.reset();
        state.ResumeTiming();
    }
    // The prompt is a local object, so it is unregistered before it goes out of scope.
    vexo::SetUserPrompt(nullptr);
    state.SetItemsProcessed(state.iterations() * kCurves);
}

void BM_RawSqliteInsert(benchmark::State& state) {
    // 450 points of 4 bytes make 1,800 bytes per blob. They are bound as SQLITE_STATIC, which
    // makes no copy, so both vectors must live until the last insert has run.
    const std::vector<uint8_t> force(kPoints * 4, 7), way(kPoints * 4, 9);
    for (auto _ : state) {
        state.PauseTiming();
        Project p = FreshProject("raw.db");
        if (!p.project) {
            state.SkipWithError("no project");
            break;
        }
        // The key is read while the tree still owns the row; the tree is then freed, so that its
        // connection does not compete with the raw one.
        const int project = p.project->GetID();
        p.root.reset();
        sqlite3* db = nullptr;
        sqlite3_open_v2((g_folder + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO [SESSIONS] ([Description],[CreateDate],[PROJECTS]) VALUES (?,?,?)",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "19-12-26.Line 4 run", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "19-12-26 08:15:00", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 3, project);
        sqlite3_step(st);
        sqlite3_finalize(st);
        // Read before the curve inserts, each of which would replace the last row id with its own.
        const int64_t session = sqlite3_last_insert_rowid(db);
        sqlite3_prepare_v2(db,
                           "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[Temperature],[bZEMCurve],"
                           "[ForceValues],[WayValues],[SESSIONS]) VALUES (?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        for (int c = 0; c < kCurves; ++c) {
            sqlite3_bind_text(st, 1, "19-12-26 08:15:00", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, 2000 + c);
            sqlite3_bind_int(st, 3, 1500);
            sqlite3_bind_int(st, 4, 25);
            sqlite3_bind_int(st, 5, 1);
            sqlite3_bind_blob(st, 6, force.data(), static_cast<int>(force.size()), SQLITE_STATIC);
            sqlite3_bind_blob(st, 7, way.data(), static_cast<int>(way.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 8, session);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The commit stays inside the timing, since the import is also timed up to its committed
        // rows.
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}

BENCHMARK(BM_SyncImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    // The journal files are listed too, because one left behind would keep the folder from being
    // removed; removing a name that does not exist does no harm.
    return zem::bench::RunRatioBenchmarks(argc, argv,
                                          {"/tmp/bench_sync_import-XXXXXX",
                                           {"sync.db", "sync.db-journal", "raw.db", "raw.db-journal"},
                                           "BM_SyncImport",
                                           "BM_RawSqliteInsert",
                                           "sync import / raw sqlite3",
                                           kLimit},
                                          &g_folder);
}
