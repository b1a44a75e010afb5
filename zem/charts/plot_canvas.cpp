/*
 * Keeps up to three off-screen layers of one size and moves pixels between them: Clear fills the
 * lowest, the Restore methods copy upwards, and PaintTo, StretchTo and ComposedBgrRows read the
 * composed one. The flags noBackground and middleLayer decide both which layers Resize creates and
 * which way the copies go, so a changed flag needs a Resize after it. On screen, Present asks the
 * window to repaint, and the window's paint comes back to PaintTo.
 */
#include "zem/charts/plot_canvas.h"

#include "zem/base/display_unit_settings.h"

namespace zem {

using vexo::Brush;
using vexo::ICanvas;

CPlotCanvas::CPlotCanvas() : useDefault_(true), factory_(nullptr) {}

CPlotCanvas::CPlotCanvas(vexo::ISurfaceFactory* factory) : useDefault_(false), factory_(factory) {}

CPlotCanvas::~CPlotCanvas() { Release(); }

void CPlotCanvas::Bind(IPlotWindow* win, ICanvas* targetCanvas, int w, int h, bool noBg, bool middle) {
    window = win;
    target = targetCanvas;
    noBackground = noBg;
    middleLayer = middle;
    Resize(w, h);
}

void CPlotCanvas::InitForWindow(IPlotWindow* win, int w, int h, bool noBg, bool middle) {
    Bind(win, nullptr, w, h, noBg, middle);
}

void CPlotCanvas::InitForTarget(ICanvas* targetCanvas, int w, int h, bool noBg, bool middle) {
    Bind(nullptr, targetCanvas, w, h, noBg, middle);
}

void CPlotCanvas::Resize(int w, int h) {
    width = w;
    height = h;
    // A failed surface leaves its layer missing; drawing on it does nothing.
    vexo::ISurfaceFactory* factory = Factory();
    auto make = [&]() -> std::unique_ptr<ICanvas> {
        return factory ? factory->CreateSurface(w, h) : nullptr;
    };
    composed_ = make();
    // Assigning null also drops a layer left over from earlier flags.
    background_ = noBackground ? nullptr : make();
    middle_ = (middleLayer && !noBackground) ? make() : nullptr;
    Clear(nullptr);
}

void CPlotCanvas::Clear(const Brush* brush) {
    if (brush) backgroundBrush = *brush;
    const Brush fill = backgroundBrush ? *backgroundBrush : Brush::SolidBrush(vexo::Rgb(0, 0, 0));
    // Without a background the composed layer is itself the lowest, so the fill needs no copy up.
    ICanvas& lowest = noBackground ? Composed() : Background();
    lowest.FillRect({0, 0, width, height}, fill);
    if (noBackground) return;
    // With three layers this fills the middle, which RestoreMiddle then copies to composed; the
    // order matters. With two it reaches composed directly.
    RestoreBackground();
    if (middleLayer) RestoreMiddle();
}

void CPlotCanvas::RestoreBackground() {
    ICanvas& to = middleLayer ? Middle() : Composed();
    to.CopyFrom(0, 0, width, height, Background(), 0, 0);
}

void CPlotCanvas::RestoreMiddle() {
    Composed().CopyFrom(0, 0, width, height, middleLayer ? Middle() : Background(), 0, 0);
}

void CPlotCanvas::PaintTo() {
    if (!window) return;
    if (ICanvas* screen = window->PaintSurface())
        screen->CopyFrom(paintOffsetX, paintOffsetY, width, height, Composed(), 0, 0);
}

void CPlotCanvas::Present() {
    if (window) window->RepaintNow();
}

bool CPlotCanvas::StretchTo(ICanvas& dc, int w, int h) {
    const double s = GetDisplayUnitSettings().printScale;
    // Cut to whole pixels: w = 105 at a scale of 1.5 gives 157.
    const vexo::Rect dest{0, 0, static_cast<int>(w * s), static_cast<int>(h * s)};
    return dc.StretchFrom(dest, Composed(), {0, 0, width, height}, vexo::StretchMode::Halftone);
}

void CPlotCanvas::Release() {
    composed_.reset();
    background_.reset();
    middle_.reset();
}

bool CPlotCanvas::ComposedBgrRows(std::vector<uint8_t>& rows, int& stride) const {
    vexo::CanvasImage image;
    // On failure rows and stride keep their old contents.
    if (!composed_ || !composed_->ReadPixels(image) || image.IsNull()) return false;
    // A width of 5 gives (15 + 3) & ~3 = 16: 15 pixel bytes and one of padding, left at 0 by
    // assign.
    stride = (image.width * 3 + 3) & ~3;
    rows.assign(size_t(stride) * size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        // Image row 0 is written last: of 3 rows, y = 0 lands in row 2.
        uint8_t* row = rows.data() + size_t(image.height - 1 - y) * size_t(stride);
        for (int x = 0; x < image.width; ++x) {
            const vexo::Colour c = image.At(x, y);
            row[3 * x] = static_cast<uint8_t>(vexo::BlueOf(c));
            row[3 * x + 1] = static_cast<uint8_t>(vexo::GreenOf(c));
            row[3 * x + 2] = static_cast<uint8_t>(vexo::RedOf(c));
        }
    }
    return true;
}

}  // namespace zem
