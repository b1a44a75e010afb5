// A 1800 x 1200 report page encoded at quality 95 by CJpegEncoder against
// libjpeg's compressor on the same bitmap (BGR input, 4:2:0, fast integer
// DCT) with the library's SIMD code off; limit 2.5.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "tests/charts/jpeg_reference.h"
#include "zem/charts/jpeg_encoder.h"

namespace {

constexpr double kLimit = 2.5;

// Made on the first call and then shared, so both encoders get identical pixels. Each benchmark
// fetches it before its loop, which keeps the drawing of the page out of the timing.
const zem::test::BgrImage& Page() {
    static const zem::test::BgrImage page = zem::test::MakeReportPage(1800, 1200);
    return page;
}

void BM_CJpegEncoder(benchmark::State& state) {
    const zem::test::BgrImage& page = Page();
    // Allocated once ahead of the loop, so the measured time holds no allocation of the output
    // buffer.
    std::vector<uint8_t> out(zem::CJpegEncoder::MaxEncodedSize(page.width, page.height));
    size_t length = 0;
    for (auto _ : state) {
        // A new encoder for every page, so its set-up for quality 95 counts as part of the
        // encoding.
        zem::CJpegEncoder encoder(95);
        if (!encoder.Encode(page.pixels.data(), out.data(), out.size(), page.width, page.height, &length)) {
            state.SkipWithError("encoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Size of the last encoded page, reported on both sides to show whether the two outputs are of
    // similar length.
    state.counters["bytes"] = double(length);
}
BENCHMARK(BM_CJpegEncoder)->Unit(benchmark::kMillisecond);

void BM_Libjpeg(benchmark::State& state) {
    const zem::test::BgrImage& page = Page();
    zem::test::ReferenceEncoder reference;
    for (auto _ : state) {
        // The quality must stay equal to the one given to CJpegEncoder, or the two would do
        // different amounts of work.
        if (!reference.Encode(page, 95)) {
            state.SkipWithError("libjpeg failed");
            break;
        }
        benchmark::DoNotOptimize(reference.data());
    }
    state.counters["bytes"] = double(reference.size);
}
BENCHMARK(BM_Libjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // libjpeg-turbo reads this once, at its first call.
    setenv("JSIMD_FORCENONE", "1", 1);
    // The measured benchmark is named before its baseline, as in the label; swapped, the ratio
    // would be inverted and the limit meaningless.
    const zem::bench::RatioRun run{"/tmp/bench_jpeg-XXXXXX",
                                   {},
                                   "BM_CJpegEncoder",
                                   "BM_Libjpeg",
                                   "CJpegEncoder / libjpeg without SIMD",
                                   kLimit};
    std::string folder;
    return zem::bench::RunRatioBenchmarks(argc, argv, run, &folder);
}
