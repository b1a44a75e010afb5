// Recording canvas: the drawing fixture of the tests. It logs every primitive
// with the pen, brush, font and colours it was drawn with, and keeps a raster
// of its own, painted by the device-context rules (end point of a line left
// out, right and bottom edge outside), so that tests can ask for pixels
// without a screen. Text goes into the log only. A copy from another
// recording canvas takes that canvas's pixels and a snapshot of its log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace vexo::test {

enum class CanvasOpKind {
    Line,
    Rectangle,
    Ellipse,
    FillRect,
    FocusRect,
    Pixel,
    Text,
    Copy,
    Stretch,
    Image,
    Bitmap,
};

struct CanvasOp {
    CanvasOpKind kind = CanvasOpKind::Line;
    Point from;   // Line: start; Copy: source origin
    Point to;     // Line: end (not drawn)
    Rect rect;    // shapes, fills, text, copy/stretch destination, image
    Rect source;  // Stretch: source rectangle
    // The state the primitive was drawn with (FillRect: brush is the given one).
    Pen pen;
    Brush brush;
    Font font;
    Colour textColour = 0;
    Colour backColour = 0;
    BackMode backMode = BackMode::Opaque;
    Point brushOrigin;
    Colour colour = 0;  // Pixel
    std::string text;
    unsigned format = 0;
    int resourceId = 0;  // Bitmap
    StretchMode stretchMode = StretchMode::ColorOnColor;
    // Copy and Stretch from a recording canvas: its log at the time.
    std::shared_ptr<const std::vector<CanvasOp>> copied;
};

// One line of text per operation, e.g. "Line (0,0)-(10,0) pen solid 1 #000000".
std::string Describe(const CanvasOp& op);

class RecordingCanvas final : public StatefulCanvas {
public:
    RecordingCanvas(int width, int height);

    const std::vector<CanvasOp>& Ops() const { return ops_; }
    // The log with every copy replaced by the operations it copied.
    std::vector<CanvasOp> Flattened() const;
    std::vector<std::string> Describe() const;
    void ClearLog() { ops_.clear(); }
    // Operations of one kind.
    std::vector<CanvasOp> OpsOf(CanvasOpKind kind) const;
    // Texts drawn, in order.
    std::vector<std::string> Texts() const;
    // Pixel equality of two canvases of the same size.
    bool SamePixels(const RecordingCanvas& other) const;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LineTo(Point p) override;
    void Rectangle(const Rect& r) override;
    void Ellipse(const Rect& r) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void DrawFocusRect(const Rect& r) override;
    void SetPixel(Point p, Colour colour) override;
    int DrawText(std::string_view text, Rect& r, unsigned format) override;
    using ICanvas::DrawText;
    Size TextExtent(std::string_view text) override;
    Colour PixelAt(int x, int y) const override;
    bool ReadPixels(CanvasImage& image) const override;
    void CopyFrom(int x, int y, int w, int h, const ICanvas& source, int sx, int sy) override;
    bool StretchFrom(const Rect& dest, const ICanvas& source, const Rect& src, StretchMode mode) override;
    void DrawImage(const Rect& dest, const CanvasImage& image) override;
    // Logs the id and rectangle; the bitmap is not decoded.
    bool DrawBitmapResource(int id, const Rect& dest) override;

private:
    CanvasOp Op(CanvasOpKind kind) const;
    void Put(int x, int y, Colour c);
    void PenDot(int x, int y, int index);
    void FillWith(const Rect& r, const Brush& brush);

    int width_;
    int height_;
    std::vector<Colour> pixels_;
    std::vector<CanvasOp> ops_;
};

// Surfaces for layered pictures in tests; counts what it made.
class RecordingSurfaceFactory final : public ISurfaceFactory {
public:
    std::unique_ptr<ICanvas> CreateSurface(int width, int height) override;
    int created = 0;
    // When set, every CreateSurface fails (a failed bitmap).
    bool fail = false;
};

// Installs a factory as the default one for the scope.
class ScopedSurfaceFactory {
public:
    explicit ScopedSurfaceFactory(ISurfaceFactory* factory) : old_(DefaultSurfaceFactory()) {
        SetDefaultSurfaceFactory(factory);
    }
    ~ScopedSurfaceFactory() { SetDefaultSurfaceFactory(old_); }

private:
    ISurfaceFactory* old_;
};

}  // namespace vexo::test
