// Reading ZEM frames: 100,000 frames ("A", "D", "C" in turn) arriving in
// 5,000-byte chunks are located, their headers read and checked, and each is
// made into its telegram with the payload copied in; the baseline of the
// same run finds each frame's end with memchr and copies its payload with
// memcpy. Prints the ratio; exits non-zero above 5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "zem/devices/comm/zem/zem_codec.h"
#include "zem/devices/comm/zem/zem_frame_reader.h"

namespace {

constexpr int kFrames = 100'000;
constexpr size_t kChunk = 5'000;
constexpr double kLimit = 5.0;

class ByteExchange : public zem::ZemPackagesBase {
public:
    using ZemPackagesBase::ZemPackagesBase;
    void FillRequest() override {}
    void ProcessReceived() override {}
};

std::string Frame(char command, int n) {
    std::string payload;
    char field[32];
    if (command == 'A') {
        std::snprintf(field, sizeof field, "%03d\r0000\r0020\r025\r305\r", 400 + n % 100);
        payload = field;
    } else if (command == 'D') {
        std::snprintf(field, sizeof field, "%03d\r045\r000\r000\r000\r000\r024\r", n % 1000);
        payload = field;
        std::snprintf(field, sizeof field, "%05d\r007\r", n % 100000);
        payload += field;
    } else {
        for (int i = 0; i < zem::kZemCurvePoints; ++i) {
            std::snprintf(field, sizeof field, "%03d\r%03d\r", (i * 7 + n) % 1000, i);
            payload += field;
        }
    }
    std::snprintf(field, sizeof field, "$a%c%04zu\r", command, payload.size());
    return field + payload + "\r\n";
}

const std::string& Stream() {
    static const std::string stream = [] {
        std::string s;
        const char commands[] = {'A', 'D', 'C'};
        for (int n = 0; n < kFrames; ++n) s += Frame(commands[n % 3], n);
        return s;
    }();
    return stream;
}

// The link's way of collecting chunks: append, take whole frames from the
// front, keep the rest. frameFn(buffer, length) returns the bytes it used,
// 0 when no whole frame is left.
template <typename FrameFn>
int64_t Feed(const std::string& stream, FrameFn frameFn) {
    static std::vector<uint8_t> buffer(zem::kRxBufferSize);
    size_t length = 0;
    int64_t frames = 0;
    for (size_t at = 0; at < stream.size(); at += kChunk) {
        const size_t n = std::min(kChunk, stream.size() - at);
        std::memcpy(buffer.data() + length, stream.data() + at, n);
        length += n;
        size_t offset = 0;
        while (size_t used = frameFn(buffer.data() + offset, length - offset)) {
            offset += used;
            ++frames;
        }
        std::memmove(buffer.data(), buffer.data() + offset, length - offset);
        length -= offset;
    }
    return frames;
}

void BM_LocateReadTelegrams(benchmark::State& state) {
    const std::string& stream = Stream();
    for (auto _ : state) {
        int64_t bad = 0;
        const int64_t frames = Feed(stream, [&](const uint8_t* data, size_t length) -> size_t {
            const std::span<const uint8_t> buffer(data, length);
            const zem::FrameLocation at = zem::LocateZemFrame(buffer, false);
            if (!at.Start || !at.End) return 0;
            ByteExchange exchange('a');
            if (zem::ReadZemFrame(buffer, at, exchange) != zem::FrameRead::Ok) ++bad;
            benchmark::DoNotOptimize(exchange.Telegram()->GetData());
            return at.E;
        });
        if (frames != kFrames || bad) state.SkipWithError("frames lost or rejected");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_MemchrMemcpy(benchmark::State& state) {
    const std::string& stream = Stream();
    static uint8_t payload[zem::kRxBufferSize];
    for (auto _ : state) {
        const int64_t frames = Feed(stream, [&](const uint8_t* data, size_t length) -> size_t {
            const void* lf = std::memchr(data, '\n', length);
            if (!lf) return 0;
            const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1;
            std::memcpy(payload, data + 8, end - 10);
            benchmark::DoNotOptimize(payload);
            return end;
        });
        if (frames != kFrames) state.SkipWithError("frames lost");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_LocateReadTelegrams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    const zem::bench::RatioRun run{"/tmp/zem-bench-frames-XXXXXX",    {},
                                   "BM_LocateReadTelegrams",          "BM_MemchrMemcpy",
                                   "telegram frames / memchr+memcpy", kLimit};
    return zem::bench::RunRatioBenchmarks(argc, argv, run, &folder);
}
