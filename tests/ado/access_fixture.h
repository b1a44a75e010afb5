// Shared pieces of the Access tests: the Monitor.mdb sample (a copy in a
// temp folder per test), running mdb-export, and its CSV output.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vexo::test {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs a program with an argument vector; its standard output, or nullopt
// when it cannot be started or exits with an error.
inline std::optional<std::string> RunProgram(const std::vector<std::string>& args) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    std::string out;
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    if (rc != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

struct CsvCell {
    std::string text;
    bool quoted = false;
};
using CsvRow = std::vector<CsvCell>;

// RFC 4180 style: "" inside quotes, fields may span lines.
inline std::vector<CsvRow> ParseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    CsvCell cell;
    bool inQuotes = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                cell.text += c;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = cell.quoted = any = true;
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell = CsvCell{};
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(cell));
            cell = CsvCell{};
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            cell.text += c;
            any = true;
        }
    }
    if (any) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

// An OLE date (days since 1899-12-30) as "YYYY-MM-DD hh:mm:ss", rounded to the second.
inline std::string OleDateText(double date) {
    double day = std::floor(date);
    double fraction = std::fabs(date - day);
    if (date < 0) {  // negative OLE dates keep the time of day as a positive fraction
        day = std::ceil(date);
        fraction = std::fabs(date - day);
    }
    long long seconds = std::llround(fraction * 86400.0);
    long long days = static_cast<long long>(day) + seconds / 86400;
    seconds %= 86400;
    // civil date from days since 1970-01-01 (H. Hinnant's algorithm)
    long long z = days - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp + (mp < 10 ? 3 : -9);
    if (m <= 2) ++y;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return buf;
}

// A private copy of Monitor.mdb (the build extracts it from mrtg-contrib).
class MonitorMdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string original = VEXO_MONITOR_MDB;
        struct stat st {};
        if (stat(original.c_str(), &st) != 0 || st.st_size == 0)
            GTEST_SKIP() << "Monitor.mdb is not available (the mrtg-contrib package could not be downloaded)";
        path_ = dir_.File("Monitor.mdb");
        WriteBytes(path_, ReadBytes(original));
    }
    const std::string& path() const { return path_; }
    TempDir dir_;
    std::string path_;
};

}  // namespace vexo::test
