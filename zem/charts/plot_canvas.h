// The off-screen picture of every drawing the program makes itself: up to
// three layers of one size (background, middle, composed) from a surface
// factory. Static parts go into a lower layer once; a refresh copies it up
// and draws only the changing parts over it; the composed layer is what is
// shown, printed or saved.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/canvas.h"

namespace zem {

// The window a canvas is shown in: a Qt widget in the programs (view, chart
// windows, dialogs), a fake in tests.
class IPlotWindow {
public:
    virtual ~IPlotWindow() = default;
    // Repaints the window at once; its paint calls CPlotCanvas::PaintTo.
    virtual void RepaintNow() = 0;
    // The surface of the paint in progress; null outside the window's paint.
    virtual vexo::ICanvas* PaintSurface() = 0;
};

class CPlotCanvas {
public:
    // Layers come from the program's default surface factory at each Resize.
    CPlotCanvas();
    explicit CPlotCanvas(vexo::ISurfaceFactory* factory);
    ~CPlotCanvas();
    CPlotCanvas(const CPlotCanvas&) = delete;
    CPlotCanvas& operator=(const CPlotCanvas&) = delete;

    // ---- binding: set these, then Resize ----
    int width = 0;
    int height = 0;
    IPlotWindow* window = nullptr;    // shown in; null for a target binding
    vexo::ICanvas* target = nullptr;  // reports and printing; not owned
    int paintOffsetX = 0;             // where the composed layer goes in the window
    int paintOffsetY = 0;
    bool noBackground = false;                   // only the composed layer
    bool middleLayer = false;                    // background, middle and composed
    std::optional<vexo::Brush> backgroundBrush;  // what Clear fills with; none: black

    void InitForWindow(IPlotWindow* win, int w, int h, bool noBg, bool middle);
    void InitForTarget(vexo::ICanvas* targetCanvas, int w, int h, bool noBg, bool middle);

    // (Re)creates the layers for the size and clears them with the kept brush.
    void Resize(int w, int h);
    // Fills the lowest layer (a given brush is kept for later clears) and copies it up.
    void Clear(const vexo::Brush* brush = nullptr);
    // Background to middle (three layers) or to composed.
    void RestoreBackground();
    // Middle (three layers) or background to composed.
    void RestoreMiddle();
    // Inside the window's paint: the composed layer at the paint offset.
    void PaintTo();
    // Outside a paint: shows the composed layer at once.
    void Present();
    // Printing: the whole composed layer stretched smoothly to
    // (0, 0, w x s, h x s) on dc, s the print scale.
    bool StretchTo(vexo::ICanvas& dc, int w, int h);
    // Drops every layer.
    void Release();

    // The layers; a missing layer is the null canvas, on which drawing does nothing.
    vexo::ICanvas& Composed() { return Layer(composed_); }
    vexo::ICanvas& Background() { return Layer(background_); }
    vexo::ICanvas& Middle() { return Layer(middle_); }
    bool HasComposed() const { return composed_ != nullptr; }
    bool HasBackground() const { return background_ != nullptr; }
    bool HasMiddle() const { return middle_ != nullptr; }
    vexo::ISurfaceFactory* Factory() const { return useDefault_ ? vexo::DefaultSurfaceFactory() : factory_; }

    // The composed layer as 24-bit bottom-up rows of B, G, R bytes, each row
    // padded to a multiple of 4 bytes (the JPEG encoder's input). False
    // without a composed layer or when its backend keeps no pixels.
    bool ComposedBgrRows(std::vector<uint8_t>& rows, int& stride) const;

private:
    void Bind(IPlotWindow* win, vexo::ICanvas* targetCanvas, int w, int h, bool noBg, bool middle);
    static vexo::ICanvas& Layer(const std::unique_ptr<vexo::ICanvas>& layer) {
        return layer ? *layer : vexo::NullCanvas();
    }
    bool useDefault_;
    vexo::ISurfaceFactory* factory_;
    std::unique_ptr<vexo::ICanvas> composed_;
    std::unique_ptr<vexo::ICanvas> background_;
    std::unique_ptr<vexo::ICanvas> middle_;
};

}  // namespace zem
