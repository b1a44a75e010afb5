// Damaged copies of Monitor.mdb: cut short, pages copied over others, zeroed
// pages, extreme numbers at page heads. Each copy is opened and converted in
// a child process of its own with a time and memory bound: a damaged file is
// refused with a clear text, never hangs or crashes, and a conversion that
// reports success holds the rows of the original.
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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/mdb_database.h"
#include "platform/ado/provider.h"
#include "platform/variant.h"
#include "tests/ado/access_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/database.h"
#include "zem/db/database_convert.h"
#include "zem/db/database_factory.h"
#include "zem/sql/engine_conversion.h"

namespace zem {
namespace {

using vexo::test::ReadBytes;
using vexo::test::WriteBytes;

constexpr size_t kPage = 4096;  // Jet 4
constexpr auto kTimeLimit = std::chrono::seconds(5);
constexpr long kMemoryLimitBytes = 500L * 1024 * 1024;

// What a child found; the exit code of the child.
enum Found : int {
    kRefusedAsDamaged = 10,  // open and conversion refused, the text says "damaged"
    kRefused = 11,           // refused with another text
    kOpenedNotConverted = 12,
    kConvertedSameRows = 13,
    kConvertedOtherRows = 14,  // reported success with rows that differ: a fault
    kTargetLeftBehind = 15,    // failed and left a target: a fault
};

// Every table of a SQLite file with its rows, as text.
std::string Dump(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name", -1,
        &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string& table : tables) {
        out += "[" + table + "]\n";
        sqlite3_prepare_v2(db, ("SELECT * FROM [" + table + "] ORDER BY rowid").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* text = sqlite3_column_text(st, c);
                out += text ? reinterpret_cast<const char*>(text) : "~";
                out += "|";
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Opens and converts the file; the finding.
int Examine(const std::string& folder, const std::string& bytes, const std::string& expected) {
    const std::string path = folder + "/Monitor.mdb";
    const std::string target = folder + "/Monitor.db";
    WriteBytes(path, bytes);
    vexo::test::ScriptedPrompt prompt({}, vexo::IDNO);
    vexo::test::ScopedPrompt scope(prompt);
    InstallEngineConversion();
    const bool opened = OpenDatabase(path, DBEngineAccess, true, nullptr, true, false, false, false,
                                     LookupLangText) != nullptr;
    std::unique_ptr<CDBDatabase> converted = ConvertDatabaseFile(path, DBEngineSqlite, LookupLangText);
    if (converted) {
        converted.reset();
        return Dump(target) == expected ? kConvertedSameRows : kConvertedOtherRows;
    }
    if (std::filesystem::exists(target)) return kTargetLeftBehind;
    if (opened) return kOpenedNotConverted;
    // The user is told the file is broken; the Access layer says what is damaged.
    bool told = false;
    for (const auto& shown : prompt.shown())
        told = told || shown.text.find("broken") != std::string::npos ||
               shown.text.find("damaged") != std::string::npos;
    std::string description;
    try {
        vexo::ado::MdbDatabase::Open(path, true, vexo::ado::kAceProviderName);
    } catch (const vexo::ComError& e) {
        description = e.Description();
    }
    if (told && description.find("is damaged: ") != std::string::npos) return kRefusedAsDamaged;
    return kRefused;
}

struct Outcome {
    int found = 0;   // exit code of the child, 0 when it did not exit
    int signal = 0;  // signal that ended it
    bool timedOut = false;
    bool tooLarge = false;
    std::string Describe() const {
        if (timedOut) return "still running after 5 s";
        if (tooLarge) return "over 500 MB resident";
        if (signal) return "ended by signal " + std::to_string(signal);
        return "finding " + std::to_string(found);
    }
};

long ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Runs every variant through Examine, each in a child process of its own,
// several at once; a child over the time or memory bound is killed.
std::vector<Outcome> RunBounded(const std::string& root, const std::vector<std::string>& variants,
                                const std::string& expected) {
    std::vector<Outcome> outcomes(variants.size());
    struct Running {
        pid_t pid;
        size_t index;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Running> running;
    const size_t parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    size_t next = 0;
    while (next < variants.size() || !running.empty()) {
        while (next < variants.size() && running.size() < parallel) {
            const std::string folder = root + "/v" + std::to_string(next);
            std::filesystem::create_directory(folder);
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) _exit(Examine(folder, variants[next], expected));
            if (pid < 0) {
                ADD_FAILURE() << "fork failed";
                return outcomes;
            }
            running.push_back({pid, next++, std::chrono::steady_clock::now()});
        }
        for (auto it = running.begin(); it != running.end();) {
            Outcome& outcome = outcomes[it->index];
            int status = 0;
            const pid_t done = waitpid(it->pid, &status, WNOHANG);
            if (done == it->pid) {
                if (WIFEXITED(status)) outcome.found = WEXITSTATUS(status);
                if (WIFSIGNALED(status) && !outcome.timedOut && !outcome.tooLarge)
                    outcome.signal = WTERMSIG(status);
                std::filesystem::remove_all(root + "/v" + std::to_string(it->index));
                it = running.erase(it);
                continue;
            }
            if (!outcome.timedOut && !outcome.tooLarge) {
                if (std::chrono::steady_clock::now() - it->start > kTimeLimit)
                    outcome.timedOut = true;
                else if (ResidentBytes(it->pid) > kMemoryLimitBytes)
                    outcome.tooLarge = true;
                if (outcome.timedOut || outcome.tooLarge) kill(it->pid, SIGKILL);
            }
            ++it;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2));  // the harness's own poll, no time-out under test
    }
    return outcomes;
}

class AccessDamageTest : public vexo::test::MonitorMdbTest {
protected:
    void SetUp() override {
        MonitorMdbTest::SetUp();
        if (IsSkipped()) return;
        original_ = ReadBytes(path());
        ASSERT_EQ(original_.size() % kPage, 0u);
        // The rows of the sound file, converted in a child as the variants are.
        const std::string folder = dir_.path() + "/sound";
        std::filesystem::create_directory(folder);
        const pid_t pid = fork();
        if (pid == 0) {
            Examine(folder, original_, "");
            _exit(0);
        }
        waitpid(pid, nullptr, 0);
        expected_ = Dump(folder + "/Monitor.db");
        ASSERT_NE(expected_.find("Monitor_Authenticate"), std::string::npos) << expected_;
    }
    std::string original_;
    std::string expected_;
};

std::string Cut(const std::string& bytes, size_t size) {
    return bytes.substr(0, std::min(size, bytes.size()));
}

TEST_F(AccessDamageTest, KnownDamagedFilesAreRefusedWithinBounds) {
    std::vector<std::string> variants;
    std::vector<std::string> names;
    for (size_t size : {109239u, 108800u, 109056u, 109312u}) {
        variants.push_back(Cut(original_, size));
        names.push_back("cut to " + std::to_string(size) + " bytes");
    }
    std::string patched = original_;
    patched[81959] = '\xFE';
    patched[81960] = '\xFF';
    patched[94252] = '\xFF';
    patched[94253] = '\xFF';
    variants.push_back(Cut(patched, 108587));
    names.push_back("patched, cut to 108587 bytes");
    // The same filled up to whole pages with zeros: libmdb would read them
    // for ever; the walk's time and memory bound stops it.
    for (size_t i = 0, n = variants.size(); i < n; ++i) {
        variants.push_back(variants[i] + std::string(original_.size() - variants[i].size(), '\0'));
        names.push_back(names[i] + ", filled up with zeros");
    }
    variants.push_back("");  // cut to nothing: not an empty database of another engine
    names.push_back("cut to 0 bytes");
    for (size_t pages : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 16u, 17u}) {
        variants.push_back(Cut(original_, pages * kPage));
        names.push_back("cut to " + std::to_string(pages) + " pages");
    }
    const std::vector<Outcome> outcomes = RunBounded(dir_.path(), variants, expected_);
    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_EQ(outcomes[i].found, kRefusedAsDamaged) << names[i] << ": " << outcomes[i].Describe();
}

// Page truncations, page copies, zeroed pages and 16- and 32-bit extremes at
// page heads, from a fixed seed.
std::vector<std::string> Mutations(const std::string& original, size_t count) {
    std::mt19937 random(20261219);
    const size_t pages = original.size() / kPage;
    std::vector<std::string> variants;
    const uint32_t extremes[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu, 0x7FFFu, 0x8000u, 1u};
    while (variants.size() < count) {
        std::string v = original;
        const size_t page = random() % pages;
        switch (random() % 4) {
            case 0:  // cut to whole pages
                v.resize((1 + random() % (pages - 1)) * kPage);
                break;
            case 1: {  // one page copied over another
                const size_t from = random() % pages;
                v.replace(page * kPage, kPage, original, from * kPage, kPage);
                break;
            }
            case 2:  // a page zeroed
                std::fill_n(v.begin() + static_cast<std::ptrdiff_t>(page * kPage), kPage, '\0');
                break;
            default: {  // an extreme number in the first 64 bytes of a page
                const uint32_t value = extremes[random() % std::size(extremes)];
                const size_t width = random() % 2 ? 4 : 2;
                const size_t at = page * kPage + (random() % (64 - width + 1));
                for (size_t b = 0; b < width; ++b) v[at + b] = static_cast<char>(value >> (8 * b));
                break;
            }
        }
        variants.push_back(std::move(v));
    }
    return variants;
}

TEST_F(AccessDamageTest, RandomDamageNeverHangsCrashesOrConvertsWrongRows) {
    const std::vector<std::string> variants = Mutations(original_, 1200);
    const std::vector<Outcome> outcomes = RunBounded(dir_.path(), variants, expected_);
    int faults = 0;
    for (size_t i = 0; i < variants.size() && faults < 20; ++i) {
        const Outcome& o = outcomes[i];
        const bool sound = o.found == kRefusedAsDamaged || o.found == kRefused ||
                           o.found == kOpenedNotConverted || o.found == kConvertedSameRows;
        if (!sound) {
            ++faults;
            ADD_FAILURE() << "variant " << i << ": " << o.Describe();
        }
    }
}

}  // namespace
}  // namespace zem
