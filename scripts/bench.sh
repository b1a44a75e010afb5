#!/usr/bin/env bash
# Builds the benchmarks (Release, Qt-free) and runs each; a benchmark exits
# non-zero when its ratio against the baseline of the same run is over its limit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_BENCH=ON -DVEXO_WITH_QT=OFF -DVEXO_TESTS=OFF
cmake --build build-bench -j "$(nproc)" --target bench_db_write bench_model_update bench_curve_store bench_telegram_frames bench_model_load bench_cal_parse bench_statistics bench_press_link bench_jpeg bench_sync_import bench_export bench_open bench_open_scale
for b in bench_db_write bench_model_update bench_curve_store bench_telegram_frames bench_model_load bench_cal_parse bench_statistics bench_press_link bench_jpeg bench_sync_import bench_export bench_open bench_open_scale; do
  # The database benchmarks leave dirty pages behind; their writeback must not
  # run into the next benchmark's timing.
  sync
  # A ratio over its limit is measured once more before it fails the run, so
  # that one disturbed measurement of a busy machine does not decide it.
  build-bench/bench/$b --benchmark_color=false ||
    { echo "bench: $b over its limit, measuring again"; sync; build-bench/bench/$b --benchmark_color=false; }
done
# Benchmarks of the Qt drawing layers, in a build with Qt.
cmake -S . -B build-bench-qt -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_BENCH=ON -DVEXO_WITH_QT=ON -DVEXO_TESTS=OFF
cmake --build build-bench-qt -j "$(nproc)" --target bench_canvas_lines
for b in bench_canvas_lines; do
  build-bench-qt/bench/$b --benchmark_color=false ||
    { echo "bench: $b over its limit, measuring again"; build-bench-qt/bench/$b --benchmark_color=false; }
done
