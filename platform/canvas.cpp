/*
 * Holds the parts of the drawing layer that need no backend: a canvas that ignores all drawing,
 * the pattern brush lookup, the default surface factory and the table of system colours. The
 * factory is an atomic pointer, while the colour table is guarded by a mutex and filled from the
 * defaults on first use.
 */
#include "platform/canvas.h"

#include <atomic>
#include <mutex>

namespace vexo {

bool ICanvas::DrawBitmapResource(int, const Rect&) { return false; }

namespace {

// Remainder that is never negative, unlike % in C++: -1 gives 7, so a pattern repeats evenly to
// the left of and above its origin.
int Mod8(int v) { return ((v % 8) + 8) % 8; }

// Setters drop their value and getters give fixed answers, so nothing selected here can be read
// back. DrawText leaves the rectangle as it was, even with DT_CALCRECT.
class NullCanvasImpl final : public ICanvas {
public:
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void SelectPen(const Pen&) override {}
    void SelectBrush(const Brush&) override {}
    void SelectFont(const Font&) override {}
    Pen CurrentPen() const override { return {}; }
    Brush CurrentBrush() const override { return Brush::SolidBrush(Rgb(255, 255, 255)); }
    Font CurrentFont() const override { return {}; }
    Colour SetTextColour(Colour) override { return 0; }
    Colour SetBackColour(Colour) override { return Rgb(255, 255, 255); }
    BackMode SetBackMode(BackMode) override { return BackMode::Opaque; }
    Point SetBrushOrigin(Point) override { return {}; }
    Colour TextColour() const override { return 0; }
    Colour BackColour() const override { return Rgb(255, 255, 255); }
    BackMode GetBackMode() const override { return BackMode::Opaque; }
    Point BrushOrigin() const override { return {}; }
    void SaveState() override {}
    void RestoreState() override {}
    void MoveTo(Point) override {}
    void LineTo(Point) override {}
    Point CurrentPosition() const override { return {}; }
    void Rectangle(const Rect&) override {}
    void Ellipse(const Rect&) override {}
    void FillRect(const Rect&, const Brush&) override {}
    void DrawFocusRect(const Rect&) override {}
    void SetPixel(Point, Colour) override {}
    int DrawText(std::string_view, Rect&, unsigned) override { return 0; }
    Size TextExtent(std::string_view) override { return {}; }
    Colour PixelAt(int, int) const override { return kInvalidColour; }
    bool ReadPixels(CanvasImage&) const override { return false; }
    void CopyFrom(int, int, int, int, const ICanvas&, int, int) override {}
    bool StretchFrom(const Rect&, const ICanvas&, const Rect&, StretchMode) override { return false; }
    void DrawImage(const Rect&, const CanvasImage&) override {}
};

// Not owned: whoever installs a factory must keep it alive while it is set here. Null means that
// none is installed.
std::atomic<ISurfaceFactory*> g_factory{nullptr};

// Classic desktop colours; the program replaces them from its palette.
constexpr Colour kDefaultSysColours[kSysColourCount] = {
    Rgb(200, 200, 200),  // 0 scroll bar
    Rgb(0, 0, 0),        // 1 desktop
    Rgb(153, 180, 209),  // 2 active caption
    Rgb(191, 205, 219),  // 3 inactive caption
    Rgb(240, 240, 240),  // 4 menu
    Rgb(255, 255, 255),  // 5 window
    Rgb(100, 100, 100),  // 6 window frame
    Rgb(0, 0, 0),        // 7 menu text
    Rgb(0, 0, 0),        // 8 window text
    Rgb(0, 0, 0),        // 9 caption text
    Rgb(180, 180, 180),  // 10 active border
    Rgb(244, 247, 252),  // 11 inactive border
    Rgb(171, 171, 171),  // 12 application workspace
    Rgb(51, 153, 255),   // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(240, 240, 240),  // 15 button face
    Rgb(160, 160, 160),  // 16 button shadow
    Rgb(109, 109, 109),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(0, 0, 0),        // 19 inactive caption text
    Rgb(255, 255, 255),  // 20 button highlight
    Rgb(105, 105, 105),  // 21 3D dark shadow
    Rgb(227, 227, 227),  // 22 3D light
    Rgb(0, 0, 0),        // 23 tooltip text
    Rgb(255, 255, 225),  // 24 tooltip background
    Rgb(0, 0, 0),        // 25 (unused)
    Rgb(0, 102, 204),    // 26 hot-track
    Rgb(185, 209, 234),  // 27 active caption gradient
    Rgb(215, 228, 242),  // 28 inactive caption gradient
    Rgb(51, 153, 255),   // 29 menu highlight
    Rgb(240, 240, 240),  // 30 menu bar
};

// Guards the colour table and its flag together.
std::mutex g_sysMutex;
Colour g_sysColours[kSysColourCount] = {};
bool g_sysInit = false;

// The caller must hold g_sysMutex; this function doesn't lock, as a second lock of the same mutex
// by one thread is not allowed.
void EnsureSysColours() {
    if (g_sysInit) return;
    for (int i = 0; i < kSysColourCount; ++i) g_sysColours[i] = kDefaultSysColours[i];
    g_sysInit = true;
}

}  // namespace

Colour PatternColourAt(const Brush& brush, Point origin, Colour textColour, Colour backColour, int x, int y) {
    const uint8_t row = brush.pattern[size_t(Mod8(y - origin.y))];
    // Bit 7 is the left pixel, hence the shift by 7 minus the column. For row 0x55 and origin 0, x
    // = 0 reads bit 7, a 0, and gives the text colour; x = 1 reads bit 6, a 1, and gives the
    // background colour.
    const bool set = (row >> (7 - Mod8(x - origin.x))) & 1;
    return set ? backColour : textColour;
}

void ICanvas::Polyline(std::span<const Point> points) {
    // The first point is read without a further check, so an empty list has to leave here; the
    // current position then stays as it was.
    if (points.empty()) return;
    MoveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i) LineTo(points[i]);
}

void SetDefaultSurfaceFactory(ISurfaceFactory* factory) { g_factory.store(factory); }
ISurfaceFactory* DefaultSurfaceFactory() { return g_factory.load(); }

ICanvas& NullCanvas() {
    // One object can serve all callers because it holds no state.
    static NullCanvasImpl canvas;
    return canvas;
}

Colour GetSysColour(int index) {
    std::lock_guard lock(g_sysMutex);
    EnsureSysColours();
    return index >= 0 && index < kSysColourCount ? g_sysColours[index] : 0;
}

void SetSysColour(int index, Colour colour) {
    std::lock_guard lock(g_sysMutex);
    EnsureSysColours();
    // The mask keeps the table to 0x00BBGGRR, so kInvalidColour would be stored as white,
    // 0x00FFFFFF. An index outside the table is ignored.
    if (index >= 0 && index < kSysColourCount) g_sysColours[index] = colour & 0x00FFFFFF;
}

void ResetSysColours() {
    std::lock_guard lock(g_sysMutex);
    // Clearing the flag makes the next call copy the defaults again. Both happen under one lock,
    // so no reader sees a half-filled table.
    g_sysInit = false;
    EnsureSysColours();
}

}  // namespace vexo
