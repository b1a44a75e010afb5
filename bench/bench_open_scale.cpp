// Opening a session of a year's production: project files of 10,000,
// 100,000 and 1,000,000 crimps (one session, 150-sample force curves) are
// written by raw sqlite3 inserts, and each is opened by a fresh process as
// the program opens a project: the database, the tree, the newest session
// read as the compare session and evaluated with its trends, its first and last curve drawn; then the
// curves are scrolled through (the newest stepped back one by one, the whole
// session at a stride). Prints the session's open time (after the database's
// own open, whose check and compaction are timed and printed beside it) and
// the peak resident memory of each, after the open and after the scrolling;
// exits non-zero when the largest takes 2 s or more or 500 MB or more, when
// its scrolling grows the peak resident by 8 MB or more, when the time
// grows faster than the crimps (by more than half again over a tenfold
// step), or when closing the largest takes longer than opening it.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "zem/stats/calculations.h"

namespace {

constexpr int kSamples = 150;
constexpr double kLargestSeconds = 2.0;
constexpr double kLargestMegabytes = 500.0;
constexpr double kGrowthSlack = 1.5;
constexpr int kRuns = 3;
constexpr double kShortestSeconds = 0.03;
// Scrolling: the newest curves stepped back, then the session at a stride of
// about this many steps; the peak resident may grow by less than the limit.
constexpr int kScrolledBack = 10'000;
constexpr int kScrolledThrough = 10'000;
constexpr double kScrollGrowthMegabytes = 8.0;
// The middle sample of every generated curve.
constexpr double kMiddleSample = (kSamples - kSamples / 2) * 26000.0;

class SlotOne : public zem::IEvaluatedDevice {
public:
    int GetDeviceKind() const override { return 1; }
    bool IsAreaUnitKind() const override { return false; }
    bool HasFeature(int feature) const override {
        return feature == zem::kFeatureHeightSeries || feature == zem::kFeatureTemperatureSeries;
    }
    const zem::IEvaluatedDevice* GetPartner() const override { return nullptr; }
    const zem::EvaluatedFieldNames& GetFieldNames() const override { return zem::DeviceOneFieldNames(); }
    double GetUnitFactor() const override { return 1e-6; }
    int GetForceDecimals() const override { return 2; }
    int GetWayDecimals() const override { return 3; }
    zem::CDataObject* GetDeviceRow() const override { return nullptr; }
    bool GetTempCompensation() const override { return false; }
};

// The project file with one session of n crimps.
bool MakeFile(const std::string& path, int n) {
    const int session = zem::bench::NewSessionFile(path);
    if (session < 1) return false;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_exec(raw, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO [CURVES] ([CreateDate],[MaxForce],[MaxWay],[Temperature],[AbsoluteWay],"
        "[bZEMCurve],[ForceValues],[SESSIONS]) VALUES ('19-12-2026 10:00:00',?,?,?,1000,1,?,?)",
        -1, &st, nullptr);
    std::vector<uint8_t> curve(4 * kSamples);
    for (int k = 0; k < kSamples; ++k) {
        const uint32_t f = static_cast<uint32_t>(k < 75 ? k * 26000 : (150 - k) * 26000);
        for (int b = 0; b < 4; ++b)
            curve[static_cast<size_t>(4 * k + b)] = static_cast<uint8_t>(f >> (8 * b));
    }
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        sqlite3_bind_int(st, 1, 1900000 + (i * 7919) % 200000);
        sqlite3_bind_int(st, 2, (i * 104729) % 400 - 200);
        sqlite3_bind_int(st, 3, 200 + i % 200);
        sqlite3_bind_blob(st, 4, curve.data(), static_cast<int>(curve.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 5, session);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = sqlite3_exec(raw, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(raw);
    return ok;
}

// In the measuring process: the open, then "database-seconds
// session-seconds peak-kilobytes crimps".
int OpenAndReport(const char* path) {
    auto start = std::chrono::steady_clock::now();
    auto db = zem::OpenDatabase(path, zem::DBEngineUnknown, false, nullptr, true, false, false, false,
                                zem::LookupLangText, false, true);
    if (!db || !db->IsOpen()) return 1;
    const double databaseSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    auto root = std::make_unique<zem::CRootTable>();
    root->SetDatabase(db.release(), false);
    std::string log;
    if (!zem::CreateRecordTypeTables(root->GetDatabase(), root.get(), &log)) return 1;
    if (!root->Load(true, 0, false, false) || root->GetCount() < 1) return 1;
    zem::CDataObject* rootRow = root->GetItem(root->GetCount());
    zem::DBChildren* projects = rootRow ? rootRow->GetChildListByName("PROJECTS") : nullptr;
    zem::CDataObject* project =
        projects && projects->GetCount() > 0 ? projects->GetItem(projects->GetCount()) : nullptr;
    zem::DBChildren* sessions = project ? project->GetChildListByName("SESSIONS") : nullptr;
    if (sessions) sessions->Load(true, 0, true, false);
    zem::CDataObject* session =
        sessions && sessions->GetCount() > 0 ? sessions->GetItem(sessions->GetCount()) : nullptr;
    if (!session) return 1;
    // The compare session (the newest with curves): the row read again with its lists.
    if (!session->Load(true, 0, true, false)) return 1;
    SlotOne device;
    zem::CCalculations calc(&device);
    calc.CreateTrends(true);
    calc.CalculateSession(session);
    calc.UpdateTrends();
    zem::DBChildren* curves = session->GetChildListByName("CURVES");
    const int count = curves ? curves->GetCount() : 0;
    double drawn = 0;
    for (int i : {1, count}) {
        const std::vector<double> samples =
            zem::ReadCurveSamples(curves->GetItem(i), "ForceValues", kSamples);
        drawn += samples.empty() ? 0.0 : samples[kSamples / 2];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (calc.GetValueCount() != count || drawn <= 0) return 1;

    // Scrolling through the session: the newest curves stepped back one by
    // one, then the whole session at a stride, each curve's samples read as
    // a drawing reads them.
    start = std::chrono::steady_clock::now();
    int scrolled = 0;
    int wrong = 0;
    const auto draw = [&](int i) {
        const std::vector<double> samples =
            zem::ReadCurveSamples(curves->GetItem(i), "ForceValues", kSamples);
        wrong += samples.size() == kSamples && samples[kSamples / 2] == kMiddleSample ? 0 : 1;
        ++scrolled;
    };
    for (int i = count; i >= 1 && i > count - kScrolledBack; --i) draw(i);
    for (int i = 1; i <= count; i += std::max(1, count / kScrolledThrough)) draw(i);
    const double scrollSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage scrolledUsage{};
    getrusage(RUSAGE_SELF, &scrolledUsage);
    if (wrong != 0) return 1;
    // The close: the tree freed and the database closed.
    start = std::chrono::steady_clock::now();
    root.reset();
    const double closeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %.6f %.6f %ld %d %.6f %ld %d\n", databaseSeconds, seconds, closeSeconds,
                usage.ru_maxrss, count, scrollSeconds, scrolledUsage.ru_maxrss, scrolled);
    return 0;
}

struct Figure {
    double databaseSeconds = 0;  // the database's own open (check and compaction)
    double seconds = 0;          // the session's open after it
    double closeSeconds = 0;     // freeing the tree and closing the database
    double megabytes = 0;
    double scrollSeconds = 0;      // the scrolling after the open
    double scrolledMegabytes = 0;  // peak resident after it
    int scrolled = 0;              // curves drawn while scrolling
};

// One open in a process of its own; false when it failed.
bool MeasureOpen(const std::string& path, int n, Figure* figure) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench_open_scale", "--open", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    double databaseSeconds = 0, seconds = 0, closeSeconds = 0, scrollSeconds = 0;
    long kilobytes = 0, scrolledKilobytes = 0;
    int count = 0, scrolled = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf %lf %ld %d %lf %ld %d", &databaseSeconds, &seconds, &closeSeconds,
                    &kilobytes, &count, &scrollSeconds, &scrolledKilobytes, &scrolled) != 8 ||
        count != n)
        return false;
    figure->databaseSeconds = databaseSeconds;
    figure->seconds = seconds;
    figure->closeSeconds = closeSeconds;
    figure->megabytes = kilobytes / 1024.0;
    figure->scrollSeconds = scrollSeconds;
    figure->scrolledMegabytes = scrolledKilobytes / 1024.0;
    figure->scrolled = scrolled;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return OpenAndReport(argv[2]);
    // A file to look at by hand: --make path crimps.
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0)
        return MakeFile(argv[2], std::atoi(argv[3])) ? 0 : 1;
    char folder[] = "/tmp/bench-open-scale-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    const int sizes[] = {10'000, 100'000, 1'000'000};
    std::vector<Figure> figures;
    int result = 0;
    for (int n : sizes) {
        const std::string path = std::string(folder) + "/crimps-" + std::to_string(n) + ".db";
        if (!MakeFile(path, n)) {
            std::printf("open of %d crimps: no file\n", n);
            result = 1;
            break;
        }
        // The fastest of the runs, the largest memory: one disturbed run does not decide.
        Figure best{1e9, 1e9, 1e9, 0, 1e9, 0, 0};
        bool measured = true;
        for (int run = 0; run < kRuns && measured; ++run) {
            Figure one;
            measured = MeasureOpen(path, n, &one);
            best.databaseSeconds = std::min(best.databaseSeconds, one.databaseSeconds);
            best.seconds = std::min(best.seconds, one.seconds);
            best.closeSeconds = std::min(best.closeSeconds, one.closeSeconds);
            best.megabytes = std::max(best.megabytes, one.megabytes);
            best.scrollSeconds = std::min(best.scrollSeconds, one.scrollSeconds);
            best.scrolledMegabytes = std::max(best.scrolledMegabytes, one.scrolledMegabytes);
            best.scrolled = one.scrolled;
        }
        std::remove(path.c_str());
        std::remove((path + "-journal").c_str());
        if (!measured) {
            std::printf("open of %d crimps: failed\n", n);
            result = 1;
            break;
        }
        std::printf(
            "open of %d crimps: session %.3f s, peak resident %.1f MB (database open before it %.3f s); "
            "close %.3f s\n",
            n, best.seconds, best.megabytes, best.databaseSeconds, best.closeSeconds);
        std::printf("scroll through %d curves of %d: %.3f s, peak resident after it %.1f MB (%+.1f MB)\n",
                    best.scrolled, n, best.scrollSeconds, best.scrolledMegabytes,
                    best.scrolledMegabytes - best.megabytes);
        std::fflush(stdout);
        figures.push_back(best);
    }
    rmdir(folder);
    if (result != 0) return result;
    const Figure& largest = figures.back();
    std::printf("open of 1000000 crimps: session %.3f s (limit %.1f), %.1f MB (limit %.0f)\n",
                largest.seconds, kLargestSeconds, largest.megabytes, kLargestMegabytes);
    if (largest.seconds >= kLargestSeconds || largest.megabytes >= kLargestMegabytes) result = 1;
    const double grown = largest.scrolledMegabytes - largest.megabytes;
    std::printf(
        "scroll through 1000000 crimps: peak resident grown by %.1f MB (limit %.0f), %.1f MB (limit %.0f)\n",
        grown, kScrollGrowthMegabytes, largest.scrolledMegabytes, kLargestMegabytes);
    if (grown >= kScrollGrowthMegabytes || largest.scrolledMegabytes >= kLargestMegabytes) result = 1;
    const double opened = largest.databaseSeconds + largest.seconds;
    std::printf("ratio close / open of 1000000 crimps: %.3f (limit 1.0)\n", largest.closeSeconds / opened);
    if (largest.closeSeconds > opened) result = 1;
    for (size_t k = 1; k < figures.size(); ++k) {
        // Below a few hundredths of a second a run measures the machine more
        // than the open: the smaller size counts as at least that long.
        const double growth = figures[k].seconds / std::max(figures[k - 1].seconds, kShortestSeconds);
        const double crimps = static_cast<double>(sizes[k]) / sizes[k - 1];
        std::printf("ratio session open time %d / %d crimps: %.2f (limit %.1f)\n", sizes[k], sizes[k - 1],
                    growth, crimps * kGrowthSlack);
        if (growth > crimps * kGrowthSlack) result = 1;
    }
    return result;
}
