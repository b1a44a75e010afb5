/*
 * Draws canvas calls through a QPainter that is either owned, on an image or a device, or borrowed
 * from the caller. The drawing state lives in the base class; shape and text methods bring it to
 * the painter through ApplyPen, ApplyBrush and ApplyFont, which skip the work when the last
 * applied copy still matches. Code that sets the painter's pen directly must therefore reset
 * appliedPen_ or wrap itself in save and restore. Pixel reads and copies between canvases need the
 * owned image. The free functions convert images and colours between the Qt and canvas forms.
 */
#include "platform/qt/qpainter_canvas.h"

#include <QFontMetrics>
#include <QPalette>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/resources.h"

namespace vexo::qt {

namespace {

// Puts swapped edges in order, so {10, 5, 2, 8} becomes {2, 5, 10, 8} and the emptiness tests that
// follow see a positive size.
Rect Normal(const Rect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Key into fonts_. The separators keep neighbouring numbers apart: without them, height 1 with
// width 12 and height 11 with width 2 would give the same digits.
std::string FontKey(const Font& f) {
    return f.face + '\x1f' + std::to_string(f.height) + '\x1f' + std::to_string(f.width) + '\x1f' +
           std::to_string(f.weight) + '\x1f' + char('0' + f.italic) + char('0' + f.underline) +
           char('0' + f.strikeOut);
}

// Maps DT_ bits to Qt flags. DT_CENTER wins over DT_RIGHT, and DT_VCENTER over DT_BOTTOM, when
// both are given.
int TextFlags(unsigned format) {
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical placement other than the top needs a single line.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    // This bit has the opposite sense: without DT_NOPREFIX an ampersand marks a mnemonic, so
    // "&File" shows as File with the F underlined.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    return flags;
}

}  // namespace

QPainterCanvas::QPainterCanvas(int width, int height) {
    if (width <= 0 || height <= 0) return;
    image_ = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    if (image_->isNull()) {
        image_.reset();
        return;
    }
    image_->fill(0xFF000000u);
    // The size is set only once the image exists, so a canvas whose allocation failed reports 0 by
    // 0.
    width_ = width;
    height_ = height;
    ownPainter_ = std::make_unique<QPainter>(image_.get());
    painter_ = ownPainter_.get();
    Begin();
}

QPainterCanvas::QPainterCanvas(QPaintDevice* device) {
    if (!device) return;
    ownPainter_ = std::make_unique<QPainter>();
    // On failure painter_ stays null, which makes IsValid false and keeps the drawing methods from
    // painting.
    if (!ownPainter_->begin(device)) {
        ownPainter_.reset();
        return;
    }
    painter_ = ownPainter_.get();
    width_ = device->width();
    height_ = device->height();
    Begin();
}

QPainterCanvas::QPainterCanvas(QPainter& painter, int width, int height)
    : painter_(painter.isActive() ? &painter : nullptr), width_(width), height_(height) {
    if (painter_) Begin();
}

QPainterCanvas::~QPainterCanvas() {
    // Ends painting while the image or device still exists; a borrowed painter is left active for
    // its caller.
    if (ownPainter_) ownPainter_->end();
}

void QPainterCanvas::Begin() {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QFont QPainterCanvas::MakeFont(const Font& f) {
    QFont font(QString::fromStdString(f.face));
    font.setStyleStrategy(QFont::NoAntialias);
    const int cell = std::max(f.height, 1);
    font.setPixelSize(cell);
    // A font's height is its cell height: shrink the em when the face's
    // ascent and descent need more than that.
    const int natural = QFontMetrics(font).height();
    // With a cell of 16 and a natural height of 19, the em becomes 16 * 16 / 19, rounded to 13.
    if (natural > cell) font.setPixelSize(std::max(1, int(std::lround(double(cell) * cell / natural))));
    // A weight of 0 or less means normal, 400; others are held to 1..1000, the range QFont
    // accepts.
    font.setWeight(QFont::Weight(std::clamp(f.weight > 0 ? f.weight : 400, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    if (f.width > 0) {
        // Measured after weight and slant are set, since both can change the average. The stretch
        // is a percentage: a wanted width of 6 against an average of 8 gives 75.
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0) font.setStretch(std::clamp(int(std::lround(100.0 * f.width / average)), 1, 4000));
    }
    return font;
}

Font QPainterCanvas::FontOf(const QFont& q) {
    Font f;
    f.face = q.family().toStdString();
    // The cell height rather than the pixel size, because MakeFont takes height as a cell height
    // and shrinks the em to fit.
    f.height = QFontMetrics(q).height();
    f.weight = q.weight();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeOut = q.strikeOut();
    return f;
}

void QPainterCanvas::ApplyPen() {
    const Pen& pen = state().pen;
    if (appliedPen_ && *appliedPen_ == pen) return;
    if (pen.style == PenStyle::Null) {
        painter_->setPen(Qt::NoPen);
    } else {
        QPen q(ToQColor(pen.colour));
        q.setStyle(pen.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
        // A width of 0 or less also gives a one-pixel pen, the case that StrokeLine shortens by
        // one step.
        if (pen.width <= 1) {
            // Square caps draw both ends; StrokeLine stops short of the end.
            q.setWidth(1);
            q.setCapStyle(Qt::SquareCap);
            q.setJoinStyle(Qt::MiterJoin);
        } else {
            q.setWidth(pen.width);
            q.setCapStyle(Qt::RoundCap);
            q.setJoinStyle(Qt::RoundJoin);
        }
        painter_->setPen(q);
    }
    appliedPen_ = pen;
}

QBrush QPainterCanvas::MakeBrush(const Brush& brush) const {
    switch (brush.style) {
        case BrushStyle::Null:
            return Qt::NoBrush;
        case BrushStyle::Pattern: {
            // The tile is computed with origin {0, 0} because the painter's brush origin shifts it
            // later; using the real origin here too would shift it twice. The text and back
            // colours are baked into the tile.
            QImage tile(8, 8, QImage::Format_RGB32);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    tile.setPixel(
                        x, y,
                        ToQColor(PatternColourAt(brush, {0, 0}, state().textColour, state().backColour, x, y))
                            .rgb());
            return QBrush(tile);
        }
        default:
            return QBrush(ToQColor(brush.colour));
    }
}

void QPainterCanvas::ApplyBrush() {
    const CanvasState& s = state();
    if (appliedBrushState_) {
        const CanvasState& a = *appliedBrushState_;
        // Text and back colour matter only to a pattern brush, so changing them does not cause a
        // solid brush to be set again.
        const bool same = a.brush == s.brush && a.brushOrigin == s.brushOrigin &&
                          (s.brush.style != BrushStyle::Pattern ||
                           (a.textColour == s.textColour && a.backColour == s.backColour));
        if (same) return;
    }
    painter_->setBrush(MakeBrush(s.brush));
    painter_->setBrushOrigin(s.brushOrigin.x, s.brushOrigin.y);
    appliedBrushState_ = s;
}

void QPainterCanvas::ApplyFont() {
    const Font& f = state().font;
    if (appliedFont_ && *appliedFont_ == f) return;
    const std::string key = FontKey(f);
    auto it = fonts_.find(key);
    // Building a font takes measuring, so each distinct description is built once and kept for the
    // canvas's lifetime.
    if (it == fonts_.end()) it = fonts_.emplace(key, MakeFont(f)).first;
    painter_->setFont(it->second);
    appliedFont_ = f;
}

void QPainterCanvas::StrokeLine(Point a, Point b) {
    if (state().pen.width > 1) {
        painter_->drawLine(a.x, a.y, b.x, b.y);
        return;
    }
    // One-pixel lines: QPainter draws both ends (square cap), so the line
    // ends one step before b along its major axis.
    const int dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) return;
    Point end;
    // From (0, 0) to (5, 2) x is the major axis, so the end is x = 4 and y = 4 * 2 / 5 = 1.6,
    // rounded to 2. A tie goes to x. The major delta cannot be 0 after the test above, so the
    // division is defined.
    if (std::abs(dx) >= std::abs(dy)) {
        end.x = b.x - (dx > 0 ? 1 : -1);
        end.y = a.y + int(std::lround(double(end.x - a.x) * dy / dx));
    } else {
        end.y = b.y - (dy > 0 ? 1 : -1);
        end.x = a.x + int(std::lround(double(end.y - a.y) * dx / dy));
    }
    // A step of one pixel, such as (0, 0) to (1, 0), shrinks to its start and is drawn as a point.
    if (end == a)
        painter_->drawPoint(a.x, a.y);
    else
        painter_->drawLine(a.x, a.y, end.x, end.y);
}

void QPainterCanvas::LineTo(Point p) {
    const Point from = CurrentPosition();
    // The position moves even when nothing is drawn, so the next LineTo starts at the right place
    // after a null pen too.
    SetPosition(p);
    if (!painter_ || state().pen.style == PenStyle::Null) return;
    ApplyPen();
    StrokeLine(from, p);
}

void QPainterCanvas::Polyline(std::span<const Point> points) {
    if (points.empty()) return;
    SetPosition(points.back());
    if (!painter_ || state().pen.style == PenStyle::Null) return;
    ApplyPen();
    // With a one-pixel pen each segment leaves out its end and the next one starts there, so
    // joints are drawn once and the last segment's end is left out.
    for (size_t i = 1; i < points.size(); ++i) StrokeLine(points[i - 1], points[i]);
}

// For {0, 0, 10, 10} Qt gets a 9 by 9 rectangle, whose one-pixel outline covers 0 to 9 in both
// directions.
void QPainterCanvas::Rectangle(const Rect& given) {
    if (!painter_) return;
    const Rect r = Normal(given);
    if (r.IsEmpty()) return;
    ApplyPen();
    ApplyBrush();
    // QRect(l, t, w - 1, h - 1): outlined, it covers l..r-1; filled without a
    // pen it covers one less, as a null-pen rectangle does.
    painter_->drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void QPainterCanvas::Ellipse(const Rect& given) {
    if (!painter_) return;
    const Rect r = Normal(given);
    if (r.IsEmpty()) return;
    ApplyPen();
    ApplyBrush();
    // Reduced by one for the same reason as in Rectangle: the outline adds a pixel on the right
    // and bottom.
    painter_->drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void QPainterCanvas::FillRect(const Rect& given, const Brush& brush) {
    if (!painter_ || brush.style == BrushStyle::Null) return;
    const Rect r = Normal(given);
    if (r.IsEmpty()) return;
    if (brush.style == BrushStyle::Solid) {
        // No pen takes part here, so the full width and height are passed, without Rectangle's
        // reduction.
        painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(brush.colour));
        return;
    }
    painter_->setBrushOrigin(state().brushOrigin.x, state().brushOrigin.y);
    painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), MakeBrush(brush));
}

void QPainterCanvas::DrawFocusRect(const Rect& given) {
    if (!painter_) return;
    const Rect r = Normal(given);
    if (r.IsEmpty()) return;
    QPolygon dots;
    ForEachFocusDot(r, [&](int x, int y) { dots << QPoint(x, y); });
    // Restoring brings back the earlier pen and mode, so appliedPen_ still matches the painter and
    // needs no reset.
    painter_->save();
    // XOR with white inverts a colour, 0x123456 to 0xEDCBA9, and a second XOR at the same pixel
    // brings it back.
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    painter_->setPen(pen);
    painter_->drawPoints(dots);
    painter_->restore();
}

void QPainterCanvas::SetPixel(Point p, Colour colour) {
    if (!painter_) return;
    QPen pen(ToQColor(colour));
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    painter_->setPen(pen);
    painter_->drawPoint(p.x, p.y);
    // The painter now holds this pixel's pen; forgetting the cached one forces the next ApplyPen
    // to set the state's pen again.
    appliedPen_.reset();
}

int QPainterCanvas::DrawText(std::string_view text, Rect& r, unsigned format) {
    if (!painter_) return 0;
    ApplyFont();
    QString s = ToQString(text);
    const QRect box(r.left, r.top, r.Width(), r.Height());
    const int flags = TextFlags(format);
    const QFontMetrics metrics(painter_->font());
    // Shortened before the DT_CALCRECT branch, so measuring sees the same text that drawing would
    // show.
    if ((format & DT_END_ELLIPSIS) && (format & DT_SINGLELINE))
        s = metrics.elidedText(s, Qt::ElideRight, std::max(box.width(), 0), flags);
    if (format & DT_CALCRECT) {
        // 1 << 20 serves as an unlimited width; with DT_WORDBREAK the text wraps at the box width,
        // at least 1.
        const int width = (format & DT_WORDBREAK) ? std::max(box.width(), 1) : 1 << 20;
        const QRect need =
            metrics.boundingRect(QRect(r.left, r.top, width, 1 << 20), flags & ~Qt::TextDontClip, s);
        // Wrapped text keeps the given width unless it needs more: in a box 100 wide, a need of 80
        // leaves r.right alone and 130 moves it to r.left + 130.
        if (!(format & DT_WORDBREAK) || need.width() > r.Width()) r.right = r.left + need.width();
        r.bottom = r.top + need.height();
        return need.height();
    }
    // drawText takes its colour from the pen, so the cached pen no longer matches and is dropped.
    painter_->setPen(ToQColor(state().textColour));
    appliedPen_.reset();
    if (state().backMode == BackMode::Opaque) {
        painter_->setBackgroundMode(Qt::OpaqueMode);
        painter_->setBackground(QBrush(ToQColor(state().backColour)));
    } else {
        painter_->setBackgroundMode(Qt::TransparentMode);
    }
    QRect used;
    painter_->drawText(box, flags, s, &used);
    // Left on, opaque mode would also fill the gaps of dotted lines drawn later.
    painter_->setBackgroundMode(Qt::TransparentMode);
    return used.height();
}

Size QPainterCanvas::TextExtent(std::string_view text) {
    if (!painter_) return {};
    ApplyFont();
    // Measured as a one-line DT_CALCRECT measures: faces advance by fractions
    // of a pixel and a last glyph may reach past its advance, and the extent
    // holds both.
    const QFontMetrics metrics(painter_->font());
    const QRect need = metrics.boundingRect(
        QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(text));
    // The height is that of the font, so it does not depend on which letters the text holds.
    return {need.width(), metrics.height()};
}

Colour QPainterCanvas::PixelAt(int x, int y) const {
    // A device canvas has no image to read, so it answers kInvalidColour just as a point outside
    // does.
    if (!image_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColour;
    return FromQRgb(image_->pixel(x, y));
}

bool QPainterCanvas::ReadPixels(CanvasImage& out) const {
    if (!image_) return false;
    out = FromQImage(*image_);
    return true;
}

// Null for another canvas class and for a canvas without its own image; CopyFrom then does nothing
// and StretchFrom returns false.
const QImage* QPainterCanvas::SourceImage(const ICanvas& source) const {
    const auto* canvas = dynamic_cast<const QPainterCanvas*>(&source);
    return canvas ? canvas->image_.get() : nullptr;
}

void QPainterCanvas::CopyFrom(int x, int y, int w, int h, const ICanvas& source, int sx, int sy) {
    const QImage* src = SourceImage(source);
    if (!painter_ || !src || w <= 0 || h <= 0) return;
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    // Copying within one image goes through a temporary, because the two areas may overlap and
    // freshly painted pixels would be read as source.
    if (src == image_.get())
        painter_->drawImage(QPoint(x, y), src->copy(sx, sy, w, h));
    else
        painter_->drawImage(QRect(x, y, w, h), *src, QRect(sx, sy, w, h));
    painter_->restore();
}

bool QPainterCanvas::StretchFrom(const Rect& dest, const ICanvas& source, const Rect& srcRect,
                                 StretchMode mode) {
    const QImage* src = SourceImage(source);
    if (!painter_ || !src || dest.IsEmpty() || srcRect.IsEmpty()) return false;
    painter_->save();
    // Smoothing is on for Halftone only, and restore turns it off again for later drawing.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, mode == StretchMode::Halftone);
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    const QRect from(srcRect.left, srcRect.top, srcRect.Width(), srcRect.Height());
    const QRect to(dest.left, dest.top, dest.Width(), dest.Height());
    if (src == image_.get())
        painter_->drawImage(to, src->copy(from));
    else
        painter_->drawImage(to, *src, from);
    painter_->restore();
    return true;
}

void QPainterCanvas::DrawImage(const Rect& dest, const CanvasImage& image) {
    if (!painter_ || image.IsNull() || dest.IsEmpty()) return;
    painter_->drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), ToQImage(image));
}

bool QPainterCanvas::DrawBitmapResource(int id, const Rect& dest) {
    if (!painter_ || dest.IsEmpty()) return false;
    QImage bitmap;
    const std::span<const uint8_t> bytes = FindResource("BITMAP", id);
    if (bytes.empty() || !bitmap.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return false;
    // Nothing is scaled; the bitmap is cut to the smaller size in each direction. A 48 by 16
    // bitmap in a 32 by 32 dest draws 32 by 16 pixels at the top left.
    painter_->drawImage(
        QPoint(dest.left, dest.top), bitmap,
        QRect(0, 0, std::min(dest.Width(), bitmap.width()), std::min(dest.Height(), bitmap.height())));
    return true;
}

std::unique_ptr<ICanvas> QImageSurfaceFactory::CreateSurface(int width, int height) {
    auto canvas = std::make_unique<QPainterCanvas>(width, height);
    // An invalid canvas becomes null, so a caller needs only one test for failure.
    if (!canvas->IsValid()) return nullptr;
    return canvas;
}

QImage ToQImage(const CanvasImage& image) {
    if (image.IsNull()) return {};
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        // The cast relies on the RGB32 format chosen above, which holds one 32-bit QRgb per pixel.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) line[x] = ToQColor(image.At(x, y)).rgb();
    }
    return out;
}

CanvasImage FromQImage(const QImage& source) {
    CanvasImage out;
    if (source.isNull()) return out;
    // Other formats are converted first, since the loop reads 32-bit pixels and an indexed or
    // 24-bit row is laid out differently.
    const QImage rgb =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    out.width = rgb.width();
    out.height = rgb.height();
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Rows are stored one after another: in an image 10 wide, pixel (3, 2) is entry 23.
        for (int x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = FromQRgb(line[x]);
    }
    return out;
}

bool DecodeCanvasImage(std::span<const uint8_t> bytes, CanvasImage& image) {
    QImage decoded;
    // When decoding fails, image keeps its former content.
    if (bytes.empty() || !decoded.loadFromData(bytes.data(), int(bytes.size()))) return false;
    image = FromQImage(decoded);
    return !image.IsNull();
}

void FillSysColoursFromPalette(const QPalette& p) {
    // The palette has no scroll bar role, so the button colour is darkened; 120 divides the
    // brightness by 1.2, turning a gray of 240 into 200.
    SetSysColour(COLOR_SCROLLBAR, FromQColor(p.color(QPalette::Button).darker(120)));
    SetSysColour(COLOR_WINDOW, FromQColor(p.color(QPalette::Base)));
    SetSysColour(COLOR_WINDOWTEXT, FromQColor(p.color(QPalette::Text)));
    SetSysColour(COLOR_HIGHLIGHT, FromQColor(p.color(QPalette::Highlight)));
    SetSysColour(COLOR_HIGHLIGHTTEXT, FromQColor(p.color(QPalette::HighlightedText)));
    SetSysColour(COLOR_BTNFACE, FromQColor(p.color(QPalette::Button)));
    SetSysColour(COLOR_BTNSHADOW, FromQColor(p.color(QPalette::Dark)));
    // Taken from the disabled group, while the other entries use the palette's current group.
    SetSysColour(COLOR_GRAYTEXT, FromQColor(p.color(QPalette::Disabled, QPalette::Text)));
    SetSysColour(COLOR_BTNTEXT, FromQColor(p.color(QPalette::ButtonText)));
    SetSysColour(COLOR_BTNHIGHLIGHT, FromQColor(p.color(QPalette::Light)));
    SetSysColour(COLOR_3DDKSHADOW, FromQColor(p.color(QPalette::Shadow)));
    SetSysColour(COLOR_3DLIGHT, FromQColor(p.color(QPalette::Midlight)));
    SetSysColour(COLOR_INFOTEXT, FromQColor(p.color(QPalette::ToolTipText)));
    SetSysColour(COLOR_INFOBK, FromQColor(p.color(QPalette::ToolTipBase)));
}

}  // namespace vexo::qt
