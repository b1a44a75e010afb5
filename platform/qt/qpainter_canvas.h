// The canvas on QPainter: on an RGB32 QImage of its own (the off-screen
// surfaces, export pixels), or on a widget or printer being painted.
// Antialiasing stays off. QPainter draws a line's end point and a QRect
// outline one pixel wider and taller than a RECT; the canvas converts so
// that the drawing code keeps the device-context coordinates.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/canvas.h"

class QPalette;

namespace vexo::qt {

inline QColor ToQColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
inline Colour FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }
inline Colour FromQRgb(QRgb p) { return Rgb(qRed(p), qGreen(p), qBlue(p)); }

class QPainterCanvas final : public StatefulCanvas {
public:
    // A black RGB32 image of that size, owned; an empty size gives no image.
    QPainterCanvas(int width, int height);
    // Paints on a device (a widget inside its paint event, a printer) for the
    // canvas's lifetime; the device must outlive the canvas.
    explicit QPainterCanvas(QPaintDevice* device);
    // Paints through a painter that the caller began and ends.
    QPainterCanvas(QPainter& painter, int width, int height);
    ~QPainterCanvas() override;
    QPainterCanvas(const QPainterCanvas&) = delete;
    QPainterCanvas& operator=(const QPainterCanvas&) = delete;

    // The owned image; null for a device canvas.
    const QImage* Image() const { return image_.get(); }
    bool IsValid() const { return painter_ != nullptr; }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LineTo(Point p) override;
    void Polyline(std::span<const Point> points) override;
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
    bool DrawBitmapResource(int id, const Rect& dest) override;

    // The QFont a Font gives: pixel cell height, stretched to the width.
    static QFont MakeFont(const Font& font);
    // The Font of a widget's QFont: its face and cell height in pixels.
    static Font FontOf(const QFont& font);

private:
    void Begin();
    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();
    QBrush MakeBrush(const Brush& brush) const;
    void StrokeLine(Point a, Point b);
    const QImage* SourceImage(const ICanvas& source) const;

    std::unique_ptr<QImage> image_;
    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // What the painter has now, to set only what changed.
    std::optional<Pen> appliedPen_;
    std::optional<CanvasState> appliedBrushState_;
    std::optional<Font> appliedFont_;
    std::map<std::string, QFont> fonts_;
};

// Off-screen surfaces as RGB32 images.
class QImageSurfaceFactory final : public ISurfaceFactory {
public:
    std::unique_ptr<ICanvas> CreateSurface(int width, int height) override;
};

QImage ToQImage(const CanvasImage& image);
CanvasImage FromQImage(const QImage& image);
// Decodes a picture file's bytes (BMP, PNG, JPEG, ...); false when unreadable.
bool DecodeCanvasImage(std::span<const uint8_t> bytes, CanvasImage& image);

// Fills the system colour table from a palette.
void FillSysColoursFromPalette(const QPalette& palette);

}  // namespace vexo::qt
