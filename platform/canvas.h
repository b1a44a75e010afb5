// Drawing surface of every picture the programs draw themselves, with the
// device-context rules the drawing code is written against:
// - a line's end point is not drawn (MoveTo/LineTo, Polyline);
// - Rectangle, Ellipse and FillRect cover left..right-1 and top..bottom-1;
// - a selected pen, brush or font stays until it is changed; SaveState and
//   RestoreState keep and bring back the whole drawing state;
// - a fresh canvas has a 1-px black solid pen, a white brush, the "System"
//   font, black text on white, opaque text background and brush origin (0, 0);
// - DrawText takes the DT_ flags (format 0 = left, top, word breaks off);
// - colours are COLORREF values 0x00BBGGRR.
// Backends: QPainter on QImage or a paint device (platform/qt) and the
// recording canvas of the tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

using Colour = uint32_t;  // COLORREF: 0x00BBGGRR
constexpr Colour Rgb(int r, int g, int b) {
    return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr Colour kInvalidColour = 0xFFFFFFFF;  // CLR_INVALID

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// RECT: right and bottom lie outside.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PenStyle : int { Solid = 0, Dot = 2, Null = 5 };  // PS_SOLID, PS_DOT, PS_NULL

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    Colour colour = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : int { Solid = 0, Null = 1, Pattern = 3 };  // BS_SOLID, BS_NULL, BS_PATTERN

// A pattern brush is an 8 x 8 monochrome bitmap, row by row, bit 7 the left
// pixel: a 0 bit is drawn in the text colour, a 1 bit in the background
// colour, aligned to the brush origin.
struct Brush {
    BrushStyle style = BrushStyle::Solid;
    Colour colour = 0;
    std::array<uint8_t, 8> pattern{};
    static Brush SolidBrush(Colour c) { return {BrushStyle::Solid, c, {}}; }
    static Brush NullBrush() { return {BrushStyle::Null, 0, {}}; }
    static Brush PatternBrush(const std::array<uint8_t, 8>& bits) { return {BrushStyle::Pattern, 0, bits}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// One-pixel checkerboard: rows alternate 0x55 and 0xAA.
constexpr std::array<uint8_t, 8> kCheckerPattern = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

// The colour a pattern brush gives at a device pixel.
Colour PatternColourAt(const Brush& brush, Point origin, Colour textColour, Colour backColour, int x, int y);

// Visits the pixels of a focus rectangle's dotted frame: every other pixel
// of the one-pixel frame just inside r (those with x + y even).
template <typename F>
void ForEachFocusDot(const Rect& r, F&& visit) {
    auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) visit(x, y);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
}

// A font by pixel height (the cell height) and average character width
// (0: the face's own width at that height); weight 400 normal, 700 bold.
struct Font {
    std::string face = "System";
    int height = 16;
    int width = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class BackMode : int { Transparent = 1, Opaque = 2 };

// DrawText formats.
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;  // with DT_SINGLELINE only
constexpr unsigned DT_BOTTOM = 0x0008;   // with DT_SINGLELINE only
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_EXPANDTABS = 0x0040;
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr unsigned DT_NOPREFIX = 0x0800;  // else "&x" underlines x and "&&" is "&"
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Stretch modes of StretchFrom.
enum class StretchMode : int { ColorOnColor = 3, Halftone = 4 };

// An image in memory: top-down rows of COLORREF pixels.
struct CanvasImage {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;
    bool IsNull() const {
        return width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height);
    }
    Colour At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The drawing state that a canvas keeps and SaveState stacks.
struct CanvasState {
    Pen pen;
    Brush brush = Brush::SolidBrush(Rgb(255, 255, 255));
    Font font;
    Colour textColour = 0;
    Colour backColour = Rgb(255, 255, 255);
    BackMode backMode = BackMode::Opaque;
    Point brushOrigin;
    Point position;
};

class ICanvas {
public:
    virtual ~ICanvas() = default;

    // Size of the surface; 0 x 0 for a canvas that draws on nothing.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // ---- drawing state ----
    virtual void SelectPen(const Pen& pen) = 0;
    virtual void SelectBrush(const Brush& brush) = 0;
    virtual void SelectFont(const Font& font) = 0;
    virtual Pen CurrentPen() const = 0;
    virtual Brush CurrentBrush() const = 0;
    virtual Font CurrentFont() const = 0;
    // Each returns the previous value.
    virtual Colour SetTextColour(Colour colour) = 0;
    virtual Colour SetBackColour(Colour colour) = 0;
    virtual BackMode SetBackMode(BackMode mode) = 0;
    virtual Point SetBrushOrigin(Point origin) = 0;
    virtual Colour TextColour() const = 0;
    virtual Colour BackColour() const = 0;
    virtual BackMode GetBackMode() const = 0;
    virtual Point BrushOrigin() const = 0;
    // Stacked; a RestoreState without SaveState does nothing.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;

    // ---- lines and shapes ----
    virtual void MoveTo(Point p) = 0;
    // Line from the current position to p (p itself not drawn); p becomes current.
    virtual void LineTo(Point p) = 0;
    virtual Point CurrentPosition() const = 0;
    // MoveTo the first point, LineTo each further one.
    virtual void Polyline(std::span<const Point> points);
    // Outline with the pen, inside with the brush.
    virtual void Rectangle(const Rect& r) = 0;
    virtual void Ellipse(const Rect& r) = 0;
    // Fills with the given brush; pen and selected brush untouched.
    virtual void FillRect(const Rect& r, const Brush& brush) = 0;
    // Dotted frame (every other pixel inverted) just inside r; drawn twice it is gone.
    virtual void DrawFocusRect(const Rect& r) = 0;
    virtual void SetPixel(Point p, Colour colour) = 0;

    // ---- text (UTF-8) ----
    // Draws into r with the font, text colour and background mode; returns the
    // height of the text. DT_CALCRECT only measures: r gets the text's extent.
    virtual int DrawText(std::string_view text, Rect& r, unsigned format) = 0;
    int DrawText(std::string_view text, const Rect& r, unsigned format) {
        Rect copy = r;
        return DrawText(text, copy, format & ~DT_CALCRECT);
    }
    // Width and height of one line of text in the current font.
    virtual Size TextExtent(std::string_view text) = 0;

    // ---- blocks ----
    // Colour of a pixel; kInvalidColour outside the surface or where a backend keeps none.
    virtual Colour PixelAt(int x, int y) const = 0;
    // The whole surface, top-down rows; false when the backend keeps no pixels.
    virtual bool ReadPixels(CanvasImage& image) const = 0;
    // Copy of w x h pixels of source at (sx, sy) to (x, y) (SRCCOPY). A
    // backend copies from a surface of its own kind; others are ignored.
    virtual void CopyFrom(int x, int y, int w, int h, const ICanvas& source, int sx, int sy) = 0;
    // Stretch of a source block into the destination rectangle; Halftone is a
    // smooth transformation. False when nothing could be copied.
    virtual bool StretchFrom(const Rect& dest, const ICanvas& source, const Rect& src, StretchMode mode) = 0;
    virtual void DrawImage(const Rect& dest, const CanvasImage& image) = 0;
    // The embedded bitmap resource (type "BITMAP") with its top-left corner
    // at dest's, unscaled and clipped to dest (SRCCOPY). False when the
    // resource is missing or the backend cannot decode it (the default).
    virtual bool DrawBitmapResource(int id, const Rect& dest);
};

// The state half of a canvas, shared by the backends: they read state() when
// they draw.
class StatefulCanvas : public ICanvas {
public:
    void SelectPen(const Pen& pen) override { state_.pen = pen; }
    void SelectBrush(const Brush& brush) override { state_.brush = brush; }
    void SelectFont(const Font& font) override { state_.font = font; }
    Pen CurrentPen() const override { return state_.pen; }
    Brush CurrentBrush() const override { return state_.brush; }
    Font CurrentFont() const override { return state_.font; }
    Colour SetTextColour(Colour colour) override { return Swap(state_.textColour, colour); }
    Colour SetBackColour(Colour colour) override { return Swap(state_.backColour, colour); }
    BackMode SetBackMode(BackMode mode) override { return Swap(state_.backMode, mode); }
    Point SetBrushOrigin(Point origin) override { return Swap(state_.brushOrigin, origin); }
    Colour TextColour() const override { return state_.textColour; }
    Colour BackColour() const override { return state_.backColour; }
    BackMode GetBackMode() const override { return state_.backMode; }
    Point BrushOrigin() const override { return state_.brushOrigin; }
    void SaveState() override { saved_.push_back(state_); }
    void RestoreState() override {
        if (saved_.empty()) return;
        state_ = saved_.back();
        saved_.pop_back();
    }
    void MoveTo(Point p) override { state_.position = p; }
    Point CurrentPosition() const override { return state_.position; }

protected:
    const CanvasState& state() const { return state_; }
    // Back to the fresh state, nothing saved.
    void ResetState() {
        state_ = CanvasState{};
        saved_.clear();
    }
    void SetPosition(Point p) { state_.position = p; }

private:
    template <typename T>
    static T Swap(T& slot, T value) {
        T old = slot;
        slot = value;
        return old;
    }
    CanvasState state_;
    std::vector<CanvasState> saved_;
};

// Makes off-screen surfaces (the memory bitmaps of layered pictures). A new
// surface is black and has the fresh drawing state.
class ISurfaceFactory {
public:
    virtual ~ISurfaceFactory() = default;
    // Null when no surface can be made (for instance an empty size).
    virtual std::unique_ptr<ICanvas> CreateSurface(int width, int height) = 0;
};

// The factory of the program (installed by the Qt start-up, by tests their
// own); without one no surface is made. Not owned.
void SetDefaultSurfaceFactory(ISurfaceFactory* factory);
ISurfaceFactory* DefaultSurfaceFactory();

// A canvas that draws on nothing: what a missing surface gives.
ICanvas& NullCanvas();

// ---- system colours ----
enum SysColour : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
};
constexpr int kSysColourCount = 31;

// The program's one table, read when resources are made; starts with fixed
// defaults that the tests rely on, the program fills it from its palette.
Colour GetSysColour(int index);  // black for an index outside the table
void SetSysColour(int index, Colour colour);
void ResetSysColours();

}  // namespace vexo
