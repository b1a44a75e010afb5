// 100,000 line segments of a curve drawn through the QImage canvas (with its
// end-point rule) against plain QPainter::drawLine on the same image size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_ratio.h"
#include "platform/qt/qpainter_canvas.h"

namespace {

constexpr double kLimit = 1.3;
constexpr int kSegments = 100000;
constexpr int kWidth = 1800;
constexpr int kHeight = 1200;

// A curve-like walk over the page: short steps right, random steps up and down.
const std::vector<vexo::Point>& Points() {
    // One point more than there are segments, since each segment joins two neighbours. Both
    // benchmarks draw this same list.
    static const std::vector<vexo::Point> points = [] {
        std::vector<vexo::Point> p;
        p.reserve(kSegments + 1);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> dy(-25, 25);
        int x = 0, y = kHeight / 2;
        for (int i = 0; i <= kSegments; ++i) {
            p.push_back({x, y});
            // Steps of 1, 2 and 3 pixels in turn. Past the right edge x wraps, for example 1799 +
            // 3 gives 2, so about every 900 segments one long line runs back across the page.
            x = (x + 1 + i % 3) % kWidth;
            // The clamp keeps y within 0 to 1199, so no end point falls outside the image.
            y = std::clamp(y + dy(rng), 0, kHeight - 1);
        }
        return p;
    }();
    return points;
}

void BM_CanvasLineTo(benchmark::State& state) {
    const auto& points = Points();
    vexo::qt::QPainterCanvas canvas(kWidth, kHeight);
    canvas.SelectPen({vexo::PenStyle::Solid, 1, vexo::Rgb(255, 255, 0)});
    for (auto _ : state) {
        // LineTo carries on from the current point, so every iteration must first go back to the
        // start; otherwise it would add a line from the last point.
        canvas.MoveTo(points[0]);
        for (size_t i = 1; i < points.size(); ++i) canvas.LineTo(points[i]);
    }
    benchmark::DoNotOptimize(canvas.PixelAt(0, 0));
}

void BM_QPainterDrawLine(benchmark::State& state) {
    const auto& points = Points();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled with opaque black first.
    image.fill(0xFF000000u);
    QPainter painter(&image);
    // Smoothed edges would be a different and slower job than the plain one-pixel line wanted
    // here.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(255, 255, 0), 1));
    for (auto _ : state) {
        for (size_t i = 1; i < points.size(); ++i)
            painter.drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    }
    // Ends the drawing before the image is read.
    painter.end();
    benchmark::DoNotOptimize(image.pixel(0, 0));
}

BENCHMARK(BM_CanvasLineTo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterDrawLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin when constructed. The last
    // argument 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    std::string folder;
    const zem::bench::RatioRun run{
        "/tmp/zem-bench-canvas-XXXXXX",       {},    "BM_CanvasLineTo", "BM_QPainterDrawLine",
        "canvas LineTo / QPainter::drawLine", kLimit};
    return zem::bench::RunRatioBenchmarks(argc, argv, run, &folder);
}
