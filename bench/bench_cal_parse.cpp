// Reading CAL live-curve lines: 10,000 lines "S155I0=0b" with 3,000 radix-64
// digits and a CRC group are parsed into requests; the baseline of the same
// run does the least any correct reader does: memchr for each CR, a class
// check of every byte through a 256-entry table and the CRC-32 of the value.
// Prints the ratio; exits non-zero above 3.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench/bench_ratio.h"
#include "zem/base/crc32.h"
#include "zem/devices/comm/cal/cal_line.h"

namespace {

// The benchmarks compare their count of good lines with kLines, and the baseline takes the CRC
// over exactly kDigits bytes, so both constants must match what Stream() writes.
constexpr int kLines = 10'000;
constexpr int kDigits = 3'000;
constexpr size_t kPrefix = 9;  // "S155I0=0b"
constexpr double kLimit = 3.0;

// Built once on the first call and shared by both benchmarks. The fixed seed gives the same bytes
// on every run. A line has 9 + 3,000 + 10 + 1 = 3,020 bytes, about 30 MB in all.
const std::string& Stream() {
    static const std::string stream = [] {
        static constexpr char kRadix64[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&";
        std::mt19937 rng(155);
        std::string s;
        for (int n = 0; n < kLines; ++n) {
            std::string digits;
            // The alphabet has 64 characters, and the array also holds a terminator, so the index
            // is taken modulo 64 and not modulo sizeof.
            for (int i = 0; i < kDigits; ++i) digits += kRadix64[rng() % 64];
            char crc[16];
            // The CRC covers the digits alone, without the "0b" mark or the brackets. The group
            // takes 10 characters and a terminator, which fits the 16 bytes.
            std::snprintf(crc, sizeof crc, "[%08x]", zem::UpdateCrc32(0, digits.data(), digits.size()));
            s += "S155I0=0b" + digits + crc + "\r";
        }
        return s;
    }();
    return stream;
}

void BM_ParseCalLines(benchmark::State& state) {
    const std::string& stream = Stream();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    for (auto _ : state) {
        int good = 0;
        size_t at = 0;
        while (at < bytes.size()) {
            const void* cr = std::memchr(bytes.data() + at, '\r', bytes.size() - at);
            if (!cr) break;
            // One past the CR, so the range handed to the parser includes it and the next line
            // starts there: the first CR is at 3,019, which makes end 3,020.
            const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(cr) - bytes.data()) + 1;
            const auto request = zem::ParseCalLine(bytes, at, end);
            // A line counts only when it comes back whole, so a parser that gains time by dropping
            // or shortening values fails the check below.
            if (request && request->Value->Type == zem::kCalRadix64 && !request->Value->CrcMismatch &&
                request->Value->Text.size() == kDigits)
                ++good;
            benchmark::DoNotOptimize(request);
            at = end;
        }
        if (good != kLines) state.SkipWithError("lines lost or rejected");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_MemchrClassCrc(benchmark::State& state) {
    static const std::array<uint8_t, 256> kClass = [] {
        std::array<uint8_t, 256> t{};
        // The loop stops at the terminator, so a zero byte stays outside the class. CR is in the
        // table because the checked range includes it.
        for (const char* p = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&[]=\r"; *p; ++p)
            t[static_cast<uint8_t>(*p)] = 1;
        return t;
    }();
    const std::string& stream = Stream();
    const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
    for (auto _ : state) {
        int good = 0;
        size_t at = 0;
        while (at < stream.size()) {
            const void* cr = std::memchr(data + at, '\r', stream.size() - at);
            if (!cr) break;
            const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(cr) - data) + 1;
            int bad = 0;
            // The XOR turns class 1 into 0 and class 0 into 1, so the sum counts foreign bytes
            // without a branch or an early exit.
            for (size_t i = at; i < end; ++i) bad += kClass[data[i]] ^ 1;
            // The CRC is computed but not compared; DoNotOptimize keeps the compiler from removing
            // the work.
            const uint32_t crc = zem::UpdateCrc32(0, data + at + kPrefix, kDigits);
            benchmark::DoNotOptimize(crc);
            if (bad == 0) ++good;
            at = end;
        }
        if (good != kLines) state.SkipWithError("lines lost");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_ParseCalLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrClassCrc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    const zem::bench::RatioRun run{
        "/tmp/zem-bench-cal-XXXXXX",    {},    "BM_ParseCalLines", "BM_MemchrClassCrc",
        "CAL lines / memchr+class+crc", kLimit};
    return zem::bench::RunRatioBenchmarks(argc, argv, run, &folder);
}
