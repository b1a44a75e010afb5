/*
 * A canvas for tests that keeps two records of the drawing: a list of operations with the pen,
 * brush, font and colours in force, and an array of pixels. Drawing calls take the state through
 * Op, append the operation and then paint through PenDot and FillWith down to Put, which clips.
 * Texts and bitmap resources are recorded but leave the pixels alone. Copying from another
 * recording canvas takes over its pixels and keeps its operations nested, which Flattened unrolls.
 * Tests compare the operations, their Describe texts or the pixels.
 */
#include "tests/support/recording_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexo::test {

namespace {

const char* KindName(CanvasOpKind kind) {
    switch (kind) {
        case CanvasOpKind::Line:
            return "Line";
        case CanvasOpKind::Rectangle:
            return "Rectangle";
        case CanvasOpKind::Ellipse:
            return "Ellipse";
        case CanvasOpKind::FillRect:
            return "FillRect";
        case CanvasOpKind::FocusRect:
            return "FocusRect";
        case CanvasOpKind::Pixel:
            return "Pixel";
        case CanvasOpKind::Text:
            return "Text";
        case CanvasOpKind::Copy:
            return "Copy";
        case CanvasOpKind::Stretch:
            return "Stretch";
        case CanvasOpKind::Image:
            return "Image";
        case CanvasOpKind::Bitmap:
            return "Bitmap";
    }
    return "?";
}

std::string Hex(Colour c) {
    char buf[16];
    // Two upper case digits per channel: red 255, green 128 and blue 0 give "#FF8000".
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
    return buf;
}

std::string RectText(const Rect& r) {
    // Four ints of up to 11 characters, three commas, two braces and the closing null come to 50,
    // so the buffer cannot overflow.
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%d,%d,%d,%d}", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string PenText(const Pen& p) {
    if (p.style == PenStyle::Null) return "pen null";
    return std::string("pen ") + (p.style == PenStyle::Dot ? "dot " : "solid ") + std::to_string(p.width) +
           " " + Hex(p.colour);
}

std::string BrushText(const Brush& b) {
    switch (b.style) {
        case BrushStyle::Null:
            return "brush null";
        case BrushStyle::Pattern:
            return "brush pattern";
        default:
            return "brush " + Hex(b.colour);
    }
}

// Puts the smaller coordinate first, since the painting loops run upwards and would draw nothing
// for a rectangle given from right to left.
Rect Normal(const Rect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Pixels of a line from a towards b, b left out (Bresenham).
template <typename F>
void LinePixels(Point a, Point b, bool withEnd, F&& f) {
    int x = a.x, y = a.y;
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // dy is held negative, so err weighs both directions in one number. From (0,0) to (3,1) dx is
    // 3, dy is -1 and err starts at 2; the pixels are (0,0), (1,0) and (2,1), with (3,1) left out.
    int err = dx + dy;
    int index = 0;
    while (true) {
        const bool atEnd = x == b.x && y == b.y;
        // When both ends are the same point, this gives no pixel without the end and exactly one
        // with it.
        if (atEnd && !withEnd) break;
        f(x, y, index++);
        if (atEnd) break;
        // Both tests below must use the error from before this step; one pass may move in x and in
        // y, which makes the diagonal step.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace

// Gives one line of text per operation, with just the fields that matter to its kind. A Line, for
// example, shows its pen but no brush, though Op stored both. Tests may compare these strings, so
// a change of wording here can break them.
std::string Describe(const CanvasOp& op) {
    std::string s = KindName(op.kind);
    switch (op.kind) {
        case CanvasOpKind::Line:
            s += " (" + std::to_string(op.from.x) + "," + std::to_string(op.from.y) + ")-(" +
                 std::to_string(op.to.x) + "," + std::to_string(op.to.y) + ") " + PenText(op.pen);
            break;
        case CanvasOpKind::Rectangle:
        case CanvasOpKind::Ellipse:
            s += " " + RectText(op.rect) + " " + PenText(op.pen) + " " + BrushText(op.brush);
            break;
        case CanvasOpKind::FillRect:
            s += " " + RectText(op.rect) + " " + BrushText(op.brush);
            break;
        case CanvasOpKind::FocusRect:
            s += " " + RectText(op.rect);
            break;
        case CanvasOpKind::Pixel:
            s += " (" + std::to_string(op.from.x) + "," + std::to_string(op.from.y) + ") " + Hex(op.colour);
            break;
        case CanvasOpKind::Text:
            s += " \"" + op.text + "\" " + RectText(op.rect) + " format " + std::to_string(op.format) +
                 " font " + op.font.face + " " + std::to_string(op.font.height) + "x" +
                 std::to_string(op.font.width) + (op.font.weight >= 700 ? " bold" : "") +
                 (op.font.underline ? " underline" : "") + " " + Hex(op.textColour) +
                 (op.backMode == BackMode::Opaque ? " on " + Hex(op.backColour) : " transparent");
            break;
        case CanvasOpKind::Copy:
            // Shows how many operations the source held at the copy; copies nested within them
            // count as one each.
            s += " " + RectText(op.rect) + " from (" + std::to_string(op.from.x) + "," +
                 std::to_string(op.from.y) + ")" +
                 (op.copied ? " ops " + std::to_string(op.copied->size()) : "");
            break;
        case CanvasOpKind::Stretch:
            s += " " + RectText(op.rect) + " from " + RectText(op.source) +
                 (op.stretchMode == StretchMode::Halftone ? " halftone" : "");
            break;
        case CanvasOpKind::Image:
            s += " " + RectText(op.rect);
            break;
        case CanvasOpKind::Bitmap:
            s += " " + std::to_string(op.resourceId) + " " + RectText(op.rect);
            break;
    }
    return s;
}

// Negative sizes are clamped before the multiplication, as a negative int turned into size_t would
// ask for a huge array. A canvas without area is valid: Put ignores all points on it. Pixels start
// as colour 0.
RecordingCanvas::RecordingCanvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(size_t(width_) * size_t(height_), 0) {}

// Takes the drawing state as it is now; the caller adds the geometry. Later changes of pen or font
// do not reach operations already recorded.
CanvasOp RecordingCanvas::Op(CanvasOpKind kind) const {
    CanvasOp op;
    op.kind = kind;
    op.pen = state().pen;
    op.brush = state().brush;
    op.font = state().font;
    op.textColour = state().textColour;
    op.backColour = state().backColour;
    op.backMode = state().backMode;
    op.brushOrigin = state().brushOrigin;
    return op;
}

void RecordingCanvas::Put(int x, int y, Colour c) {
    // Clipping happens here, so callers may pass points off the canvas. The mask keeps the three
    // colour bytes, which makes stored pixels comparable by colour alone.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[size_t(y) * size_t(width_) + size_t(x)] = c & 0x00FFFFFF;
}

// One step of the pen at a pixel of its path.
void RecordingCanvas::PenDot(int x, int y, int index) {
    const Pen& pen = state().pen;
    if (pen.style == PenStyle::Null) return;
    if (pen.width <= 1) {
        // A thin dotted pen draws the even steps of the path and skips the odd ones, so the
        // caller's index decides where the dots fall.
        if (pen.style == PenStyle::Dot && index % 2) return;
        Put(x, y, pen.colour);
        return;
    }
    // A wide pen stamps a square at each step: width 3 at x 10 covers 9 to 11, width 2 covers 9
    // and 10, so even widths lean to the left and top.
    const int half = pen.width / 2;
    for (int j = 0; j < pen.width; ++j)
        for (int i = 0; i < pen.width; ++i) Put(x - half + i, y - half + j, pen.colour);
}

void RecordingCanvas::FillWith(const Rect& r, const Brush& brush) {
    if (brush.style == BrushStyle::Null) return;
    // The loops are cut to the canvas first, so a huge rectangle costs no more than the visible
    // part. Right and bottom are exclusive.
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, height_); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, width_); ++x)
            Put(x, y,
                brush.style == BrushStyle::Pattern
                    ? PatternColourAt(brush, state().brushOrigin, state().textColour, state().backColour, x,
                                      y)
                    : brush.colour);
}

void RecordingCanvas::LineTo(Point p) {
    CanvasOp op = Op(CanvasOpKind::Line);
    op.from = CurrentPosition();
    op.to = p;
    ops_.push_back(op);
    // A wide pen also stamps the end point, a thin one leaves it out, so that the next line can
    // start there without drawing it twice. The index starts at 0 again for each call.
    LinePixels(op.from, p, state().pen.width > 1, [&](int x, int y, int i) { PenDot(x, y, i); });
    // The position moves even when the pen is null and nothing was painted, so chained calls go on
    // from here.
    SetPosition(p);
}

void RecordingCanvas::Rectangle(const Rect& given) {
    CanvasOp op = Op(CanvasOpKind::Rectangle);
    op.rect = given;
    ops_.push_back(op);
    // The operation above keeps the rectangle as it was given; only the painting uses the ordered
    // one.
    const Rect r = Normal(given);
    if (r.IsEmpty()) return;
    if (state().pen.style == PenStyle::Null) {
        // Without a pen the fill stops one pixel earlier at the right and bottom: {0,0,10,10}
        // fills 0 to 8. With a pen the frame lies on 0 and 9 and the fill on 1 to 8.
        FillWith({r.left, r.top, r.right - 1, r.bottom - 1}, state().brush);
        return;
    }
    FillWith({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, state().brush);
    // The frame clockwise from the top left corner, one path.
    int index = 0;
    const Point corners[] = {
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    // Each side leaves out its last corner, which the next side draws first. So each corner comes
    // once, and the shared index carries the dots round the corners without a break.
    for (int k = 0; k < 4; ++k)
        LinePixels(corners[k], corners[(k + 1) % 4], false,
                   [&](int x, int y, int) { PenDot(x, y, index++); });
    // In a rectangle of 1 by 1 each side starts where it ends and gives no pixel; this draws the
    // single one.
    if (r.Width() == 1 || r.Height() == 1) PenDot(r.right - 1, r.bottom - 1, 0);
}

void RecordingCanvas::Ellipse(const Rect& given) {
    CanvasOp op = Op(CanvasOpKind::Ellipse);
    op.rect = given;
    ops_.push_back(op);
    Rect r = Normal(given);
    const bool pen = state().pen.style != PenStyle::Null;
    if (!pen) r = {r.left, r.top, r.right - 1, r.bottom - 1};
    // Must come before the radii are used, as an empty rectangle would make them 0 and inside()
    // would divide by them.
    if (r.IsEmpty()) return;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = r.Width() / 2.0, ry = r.Height() / 2.0;
    auto inside = [&](int x, int y) {
        // Tests the centre of the pixel. In a 4 by 4 rectangle at the origin, pixel (0,0) gives
        // 0.5625 + 0.5625 = 1.125 and is outside; (1,0) gives 0.0625 + 0.5625 = 0.625 and is
        // inside.
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        return u * u + v * v <= 1.0;
    };
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (!inside(x, y)) continue;
            // A pixel is on the outline when a neighbour to the left, right, above or below is
            // outside. Without a pen, such pixels go to the brush.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            if (edge && pen)
                Put(x, y, state().pen.colour);
            else if (state().brush.style != BrushStyle::Null)
                FillWith({x, y, x + 1, y + 1}, state().brush);
        }
}

void RecordingCanvas::FillRect(const Rect& r, const Brush& brush) {
    CanvasOp op = Op(CanvasOpKind::FillRect);
    op.rect = r;
    // The brush passed in replaces the one Op took from the state; the pen plays no part in the
    // painting.
    op.brush = brush;
    ops_.push_back(op);
    FillWith(Normal(r), brush);
}

void RecordingCanvas::DrawFocusRect(const Rect& r) {
    CanvasOp op = Op(CanvasOpKind::FocusRect);
    op.rect = r;
    ops_.push_back(op);
    if (r.IsEmpty()) return;
    ForEachFocusDot(Normal(r), [&](int x, int y) {
        // Inverting the colour means that drawing the same focus rectangle twice restores the
        // pixels. Dots off the canvas have no colour to invert and are skipped.
        const Colour c = PixelAt(x, y);
        if (c != kInvalidColour) Put(x, y, c ^ 0x00FFFFFF);
    });
}

void RecordingCanvas::SetPixel(Point p, Colour colour) {
    CanvasOp op = Op(CanvasOpKind::Pixel);
    op.from = p;
    op.colour = colour;
    ops_.push_back(op);
    Put(p.x, p.y, colour);
}

// Fixed metrics: every character is the font's width wide (half its height
// without a width), a line is the font's height high.
Size RecordingCanvas::TextExtent(std::string_view text) {
    const Font& f = state().font;
    int chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    // Bytes that continue a UTF-8 character were not counted, so a two-byte letter is one
    // character. "abc" in a font of height 12 without a width is 3 * 6 = 18 wide and 12 high.
    return {chars * (f.width > 0 ? f.width : std::max(f.height / 2, 1)), f.height};
}

int RecordingCanvas::DrawText(std::string_view text, Rect& r, unsigned format) {
    std::vector<std::string_view> lines;
    if (format & DT_SINGLELINE) {
        lines.push_back(text);
    } else {
        size_t start = 0;
        // Runs one past the end so that the last line is closed too: "a\nb" gives two lines, and
        // an empty text gives one empty line with a full line's height.
        for (size_t k = 0; k <= text.size(); ++k)
            if (k == text.size() || text[k] == '\n') {
                lines.push_back(text.substr(start, k - start));
                start = k + 1;
            }
    }
    int widest = 0;
    for (auto line : lines) widest = std::max(widest, TextExtent(line).cx);
    const int height = int(lines.size()) * state().font.height;
    // Measuring only: the rectangle is resized from its left top corner and nothing is recorded,
    // so layout passes do not show up among the operations.
    if (format & DT_CALCRECT) {
        r.right = r.left + widest;
        r.bottom = r.top + height;
        return height;
    }
    CanvasOp op = Op(CanvasOpKind::Text);
    op.rect = r;
    op.text = std::string(text);
    op.format = format;
    ops_.push_back(op);
    return height;
}

Colour RecordingCanvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColour;
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

// Hands out a copy of the pixels, so later drawing does not change an image already read.
bool RecordingCanvas::ReadPixels(CanvasImage& image) const {
    image.width = width_;
    image.height = height_;
    image.pixels = pixels_;
    return true;
}

void RecordingCanvas::CopyFrom(int x, int y, int w, int h, const ICanvas& source, int sx, int sy) {
    const auto* src = dynamic_cast<const RecordingCanvas*>(&source);
    // A canvas of another class has no operations or pixels to take, so the call leaves no trace
    // here.
    if (!src) return;
    CanvasOp op = Op(CanvasOpKind::Copy);
    op.rect = {x, y, x + w, y + h};
    op.from = {sx, sy};
    // Keeps the source's operations as they are now. When the source is this canvas, the list is
    // copied before the new operation is appended, so it does not contain itself.
    op.copied = std::make_shared<const std::vector<CanvasOp>>(src->ops_);
    const std::vector<Colour> snapshot = src->pixels_;  // the source may be this canvas
    ops_.push_back(std::move(op));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = sx + i, py = sy + j;
            // Where the source has no pixel, the destination keeps its old one.
            if (px < 0 || py < 0 || px >= src->width_ || py >= src->height_) continue;
            Put(x + i, y + j, snapshot[size_t(py) * size_t(src->width_) + size_t(px)]);
        }
}

bool RecordingCanvas::StretchFrom(const Rect& dest, const ICanvas& source, const Rect& srcRect,
                                  StretchMode mode) {
    const auto* src = dynamic_cast<const RecordingCanvas*>(&source);
    if (!src || dest.IsEmpty() || srcRect.IsEmpty()) return false;
    CanvasOp op = Op(CanvasOpKind::Stretch);
    op.rect = dest;
    op.source = srcRect;
    op.stretchMode = mode;
    op.copied = std::make_shared<const std::vector<CanvasOp>>(src->ops_);
    const std::vector<Colour> snapshot = src->pixels_;
    ops_.push_back(std::move(op));
    for (int y = dest.top; y < dest.bottom; ++y)
        for (int x = dest.left; x < dest.right; ++x) {
            // Takes the nearest source pixel, rounded down: 2 source columns over 4 destination
            // columns read 0, 0, 1, 1. The stretch mode is recorded but does not change this.
            const int px = srcRect.left + (x - dest.left) * srcRect.Width() / dest.Width();
            const int py = srcRect.top + (y - dest.top) * srcRect.Height() / dest.Height();
            if (px < 0 || py < 0 || px >= src->width_ || py >= src->height_) continue;
            Put(x, y, snapshot[size_t(py) * size_t(src->width_) + size_t(px)]);
        }
    return true;
}

// Reports success for any id, without looking up a resource; a test can check the id and the
// rectangle in the operation.
bool RecordingCanvas::DrawBitmapResource(int id, const Rect& dest) {
    CanvasOp op = Op(CanvasOpKind::Bitmap);
    op.rect = dest;
    op.resourceId = id;
    ops_.push_back(op);
    return true;
}

void RecordingCanvas::DrawImage(const Rect& dest, const CanvasImage& image) {
    CanvasOp op = Op(CanvasOpKind::Image);
    op.rect = dest;
    ops_.push_back(op);
    // An empty destination would lead to a division by 0 in the scaling below. The operation has
    // been recorded by then, so a test still sees the call.
    if (image.IsNull() || dest.IsEmpty()) return;
    for (int y = dest.top; y < dest.bottom; ++y)
        for (int x = dest.left; x < dest.right; ++x)
            Put(x, y,
                image.At((x - dest.left) * image.width / dest.Width(),
                         (y - dest.top) * image.height / dest.Height()));
}

std::vector<CanvasOp> RecordingCanvas::Flattened() const {
    std::vector<CanvasOp> out;
    // A lambda cannot name itself, so it is passed to itself to recurse. A copy is replaced by the
    // operations it holds, in order and still in the source's coordinates; a stretch stays a
    // single operation.
    auto walk = [&](const std::vector<CanvasOp>& ops, auto&& self) -> void {
        for (const CanvasOp& op : ops) {
            if (op.kind == CanvasOpKind::Copy && op.copied)
                self(*op.copied, self);
            else
                out.push_back(op);
        }
    };
    walk(ops_, walk);
    return out;
}

std::vector<std::string> RecordingCanvas::Describe() const {
    std::vector<std::string> out;
    // The namespace is needed: inside the class, the member of the same name hides the free
    // function.
    for (const CanvasOp& op : ops_) out.push_back(test::Describe(op));
    return out;
}

std::vector<CanvasOp> RecordingCanvas::OpsOf(CanvasOpKind kind) const {
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : ops_)
        if (op.kind == kind) out.push_back(op);
    return out;
}

// Looks at this canvas's own operations only. Texts that came in through a copied surface are
// found in Flattened.
std::vector<std::string> RecordingCanvas::Texts() const {
    std::vector<std::string> out;
    for (const CanvasOp& op : ops_)
        if (op.kind == CanvasOpKind::Text) out.push_back(op.text);
    return out;
}

bool RecordingCanvas::SamePixels(const RecordingCanvas& other) const {
    // The sizes are compared too, as canvases of 2 by 3 and 3 by 2 hold equally many pixels.
    return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
}

std::unique_ptr<ICanvas> RecordingSurfaceFactory::CreateSurface(int width, int height) {
    // Setting fail lets a test see how the caller copes without a surface. Refused requests do not
    // add to created.
    if (fail || width <= 0 || height <= 0) return nullptr;
    ++created;
    return std::make_unique<RecordingCanvas>(width, height);
}

}  // namespace vexo::test
