// The canvas rules on both backends: QPainter on a QImage and the recording
// canvas of the tests draw the same table of primitives to the same pixels.
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <cmath>
#include <functional>

#include "platform/qt/qpainter_canvas.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

// Pixels are matched by exact equality, so a blended shade counts as none of these colours.
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);

struct Backend {
    const char* name;
    std::function<std::unique_ptr<ICanvas>(int, int)> make;
    // GoogleTest finds this friend by argument lookup and prints the name in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }
};

std::vector<Backend> Backends() {
    // The factory is a temporary that dies when the lambda returns, so a surface must not depend
    // on the factory that made it.
    return {{"qimage", [](int w, int h) { return qt::QImageSurfaceFactory().CreateSurface(w, h); }},
            {"recording", [](int w, int h) { return test::RecordingSurfaceFactory().CreateSurface(w, h); }}};
}

// The smallest rectangle holding every pixel of the colour; empty when none.
Rect Extent(const ICanvas& c, Colour colour) {
    // The bounds start inside out, so the first matching pixel replaces all four; this holds for
    // surfaces smaller than 1 << 20 on a side.
    Rect r{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.PixelAt(x, y) == colour) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                // Right and bottom are exclusive: a single pixel at (7, 3) gives {7, 3, 8, 4}.
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    // A match sets right to at least 1, so a negative value can only mean that no pixel matched.
    return r.right < 0 ? Rect{} : r;
}

int Count(const ICanvas& c, Colour colour) {
    int n = 0;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) n += c.PixelAt(x, y) == colour;
    return n;
}

class CanvasBackend : public ::testing::TestWithParam<Backend> {
protected:
    // Fresh surfaces are black, which would hide black drawing, so the tests start from white. The
    // brush goes straight to FillRect and is not selected, so tests set up their own pen and brush
    // afterwards.
    std::unique_ptr<ICanvas> White(int w = 20, int h = 20) {
        auto c = GetParam().make(w, h);
        c->FillRect({0, 0, w, h}, Brush::SolidBrush(kWhite));
        return c;
    }
};

TEST_P(CanvasBackend, FreshSurfaceIsBlackWithTheDefaultState) {
    auto c = GetParam().make(8, 6);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Width(), 8);
    EXPECT_EQ(c->Height(), 6);
    EXPECT_EQ(Count(*c, kBlack), 48);
    EXPECT_EQ(c->CurrentPen(), (Pen{PenStyle::Solid, 1, kBlack}));
    EXPECT_EQ(c->CurrentBrush(), Brush::SolidBrush(kWhite));
    EXPECT_EQ(c->TextColour(), kBlack);
    EXPECT_EQ(c->BackColour(), kWhite);
    EXPECT_EQ(c->GetBackMode(), BackMode::Opaque);
    // A surface without area is refused with a null pointer, not returned as an empty canvas.
    EXPECT_EQ(GetParam().make(0, 5), nullptr);
}

// One row of the table: draw runs on its own white 20 x 20 canvas, then the pixels of colour are
// compared with extent and count. A default Rect stands for nothing drawn.
struct GeometryCase {
    const char* what;
    std::function<void(ICanvas&)> draw;
    Colour colour;
    Rect extent;  // every pixel of the colour, exactly
    int count;    // pixels of the colour, -1 not checked
};

TEST_P(CanvasBackend, GeometryTable) {
    const Pen red{PenStyle::Solid, 1, kRed};
    const std::vector<GeometryCase> cases = {
        {"line leaves its end point out",
         [&](ICanvas& c) {
             c.SelectPen(red);
             c.MoveTo({0, 0});
             c.LineTo({10, 0});
         },
         kRed,
         {0, 0, 10, 1},
         10},
        {"vertical line upwards",
         [&](ICanvas& c) {
             c.SelectPen(red);
             c.MoveTo({3, 12});
             // The end point is left out in this direction too: y runs from 12 down to 6, which
             // makes 7 pixels and an exclusive bottom of 13.
             c.LineTo({3, 5});
         },
         kRed,
         {3, 6, 4, 13},
         7},
        {"a pen of width 0 draws one pixel wide",
         [&](ICanvas& c) {
             c.SelectPen({PenStyle::Solid, 0, kRed});
             c.MoveTo({5, 14});
             // Rows 14 down to 3 are drawn, 12 pixels in a single column, so width 0 must neither
             // vanish nor grow.
             c.LineTo({5, 2});
         },
         kRed,
         {5, 3, 6, 15},
         12},
        {"line to its own start draws nothing",
         [&](ICanvas& c) {
             c.SelectPen(red);
             c.MoveTo({4, 4});
             // The only point on the line is also its excluded end, so no pixel is left.
             c.LineTo({4, 4});
         },
         kRed,
         {},
         0},
        {"polyline draws its joints, not its last point",
         [&](ICanvas& c) {
             c.SelectPen(red);
             // The first leg gives x = 1..5 and the second y = 1..4 at x = 6. The joint (6, 1) is
             // drawn once, as the start of the second leg, for 5 + 4 = 9 pixels.
             const Point pts[] = {{1, 1}, {6, 1}, {6, 5}};
             c.Polyline(pts);
         },
         kRed,
         {1, 1, 7, 5},
         9},
        {"rectangle outline covers 2..5 and 4..7",
         [&](ICanvas& c) {
             c.SelectPen(red);
             c.SelectBrush(Brush::SolidBrush(kBlue));
             // The outline lies within the rectangle: a 4 x 4 block less its 2 x 2 inside leaves
             // 12 pixels.
             c.Rectangle({2, 4, 6, 8});
         },
         kRed,
         {2, 4, 6, 8},
         12},
        {"rectangle inside in the brush",
         [&](ICanvas& c) {
             c.SelectPen(red);
             c.SelectBrush(Brush::SolidBrush(kBlue));
             // Same drawing as the row above, now counting the brush: only x = 3..4 and y = 5..6
             // remain inside the outline.
             c.Rectangle({2, 4, 6, 8});
         },
         kBlue,
         {3, 5, 5, 7},
         4},
        {"rectangle with a null pen is one pixel smaller",
         [&](ICanvas& c) {
             c.SelectPen({PenStyle::Null, 1, 0});
             c.SelectBrush(Brush::SolidBrush(kBlue));
             // Without a pen the last column and row stay unpainted instead of passing to the
             // brush, so 3 x 3 pixels are filled and not 4 x 4.
             c.Rectangle({2, 4, 6, 8});
         },
         kBlue,
         {2, 4, 5, 7},
         9},
        {"fill rect stays inside its right and bottom edge",
         [&](ICanvas& c) {
             // FillRect uses no pen and so does not shrink as Rectangle does: all 4 x 4 pixels are
             // filled.
             c.FillRect({2, 4, 6, 8}, Brush::SolidBrush(kBlue));
         },
         kBlue,
         {2, 4, 6, 8},
         16},
        {"fill rect of an upside-down rectangle",
         [&](ICanvas& c) {
             // The corners are put in order before filling, so this matches the row above exactly.
             c.FillRect({6, 8, 2, 4}, Brush::SolidBrush(kBlue));
         },
         kBlue,
         {2, 4, 6, 8},
         16},
        {"ellipse outline stays inside its right and bottom edge",
         [&](ICanvas& c) {
             c.SelectPen(red);
             c.SelectBrush(Brush::NullBrush());
             // The outline must touch all four sides of its box, while the number of pixels on the
             // curve is left open with -1.
             c.Ellipse({2, 4, 12, 14});
         },
         kRed,
         {2, 4, 12, 14},
         -1},
        {"pixel",
         [&](ICanvas& c) {
             c.SetPixel({7, 3}, kRed);
         },
         kRed,
         {7, 3, 8, 4},
         1},
    };
    for (const GeometryCase& k : cases) {
        SCOPED_TRACE(k.what);
        // A new canvas for each row keeps pens, brushes and pixels of one case out of the next.
        auto c = White();
        k.draw(*c);
        EXPECT_EQ(Extent(*c, k.colour), k.extent);
        if (k.count >= 0) {
            EXPECT_EQ(Count(*c, k.colour), k.count);
        }
    }
}

TEST_P(CanvasBackend, FilledEllipseStaysInsideWithAndWithoutPen) {
    for (bool pen : {true, false}) {
        auto c = White();
        // Pen and brush share one colour, so the extent measures outline and filling together.
        c->SelectPen(pen ? Pen{PenStyle::Solid, 1, kBlue} : Pen{PenStyle::Null, 1, 0});
        c->SelectBrush(Brush::SolidBrush(kBlue));
        c->Ellipse({2, 4, 12, 14});
        const Rect e = Extent(*c, kBlue);
        EXPECT_GE(e.left, 2);
        EXPECT_GE(e.top, 4);
        EXPECT_LE(e.right, 12);
        EXPECT_LE(e.bottom, 14);
        // A circle 10 pixels across covers about 78 pixels, and about 64 when the null pen takes
        // one off each side, so 50 leaves room for different edge rounding.
        EXPECT_GT(Count(*c, kBlue), 50);
        EXPECT_EQ(c->PixelAt(2, 4), kWhite);  // the corner is outside the ellipse
    }
}

TEST_P(CanvasBackend, DottedPenLeavesGaps) {
    auto c = White();
    c->SelectPen({PenStyle::Dot, 1, kRed});
    c->MoveTo({0, 2});
    c->LineTo({16, 2});
    // A solid line would give 16 pixels here. The exact dot spacing is not fixed, only that there
    // are both dots and gaps.
    const int n = Count(*c, kRed);
    EXPECT_GT(n, 3);
    EXPECT_LT(n, 16);
    EXPECT_EQ(Extent(*c, kRed).right <= 16, true);
}

TEST_P(CanvasBackend, PatternBrushFollowsTheBrushOriginAndColours) {
    auto c = White(16, 8);
    c->SetTextColour(kRed);   // 0 bits
    c->SetBackColour(kBlue);  // 1 bits
    // Pixel x now reads pattern column x - 1. Without the shift, red and blue would change places
    // in this checkerboard.
    c->SetBrushOrigin({1, 0});
    c->FillRect({0, 0, 16, 8}, Brush::PatternBrush(kCheckerPattern));
    // Row 0 is 0x55 from x = 1: the origin pixel is a 0 bit.
    EXPECT_EQ(c->PixelAt(1, 0), kRed);
    EXPECT_EQ(c->PixelAt(2, 0), kBlue);
    EXPECT_EQ(c->PixelAt(1, 1), kBlue);
    // Eight pixels to the right of the origin the pattern starts again, so this pixel equals the
    // one at x = 1.
    EXPECT_EQ(c->PixelAt(9, 0), kRed);
    // Half of the 16 x 8 = 128 pixels are 0 bits.
    EXPECT_EQ(Count(*c, kRed), 64);
    // The selected brush draws the same through Ellipse and Rectangle.
    auto d = White(16, 8);
    d->SetTextColour(kRed);
    d->SetBackColour(kBlue);
    d->SelectPen({PenStyle::Null, 1, 0});
    d->SelectBrush(Brush::PatternBrush(kCheckerPattern));
    // The null pen drops the last row and column, so a 9 x 9 rectangle fills exactly 8 x 8 pixels.
    // The brush origin is untouched here, so the pattern starts at (0, 0).
    d->Rectangle({0, 0, 9, 9});
    EXPECT_EQ(d->PixelAt(0, 0), kRed);
    EXPECT_EQ(d->PixelAt(1, 0), kBlue);
    EXPECT_EQ(d->PixelAt(8, 0), kWhite);  // null pen: one pixel smaller
}

TEST_P(CanvasBackend, FocusRectIsDottedAndGoesAwayWhenDrawnTwice) {
    auto c = White();
    c->DrawFocusRect({2, 2, 10, 8});
    const int dots = Count(*c, kBlack);
    // The full border of this 8 x 6 rectangle has 2 * (8 + 6) - 4 = 24 pixels; a dotted one must
    // have clearly fewer.
    EXPECT_GT(dots, 8);
    EXPECT_LT(dots, 24);
    EXPECT_EQ(c->PixelAt(2, 2), kBlack);
    EXPECT_EQ(c->PixelAt(3, 2), kWhite);
    EXPECT_EQ(c->PixelAt(5, 5), kWhite);
    const Rect e = Extent(*c, kBlack);
    EXPECT_LE(e.right, 10);
    EXPECT_LE(e.bottom, 8);
    // Drawing toggles the pixels, so a second call with the same rectangle restores what was
    // there. Callers must pass the identical rectangle to erase it.
    c->DrawFocusRect({2, 2, 10, 8});
    EXPECT_EQ(Count(*c, kBlack), 0);
}

TEST_P(CanvasBackend, SelectedStateStaysUntilChangedOrRestored) {
    auto c = White();
    c->SelectPen({PenStyle::Solid, 1, kRed});
    c->SaveState();
    c->SelectPen({PenStyle::Solid, 1, kBlue});
    c->SetTextColour(kBlue);
    c->MoveTo({0, 0});
    c->LineTo({5, 0});
    c->LineTo({5, 5});  // the same pen for every line
    // Restoring brings back the pen, the text colour and the current position, which the lines had
    // moved to (5, 5). Pixels already drawn stay.
    c->RestoreState();
    EXPECT_EQ(c->CurrentPen().colour, kRed);
    EXPECT_EQ(c->TextColour(), kBlack);
    EXPECT_EQ(c->CurrentPosition(), (Point{0, 0}));
    c->RestoreState();  // nothing saved: no change
    EXPECT_EQ(c->CurrentPen().colour, kRed);
    c->MoveTo({0, 10});
    c->LineTo({4, 10});
    // Each blue line leaves out its end point: 5 pixels across plus 5 down, with (5, 0) belonging
    // to the second line.
    EXPECT_EQ(Count(*c, kBlue), 10);
    EXPECT_EQ(Count(*c, kRed), 4);
}

TEST_P(CanvasBackend, CopyAndStretchBetweenSurfaces) {
    auto src = White(4, 4);
    src->FillRect({1, 1, 3, 3}, Brush::SolidBrush(kRed));
    auto dst = White();
    // Source (1, 1) lands on (5, 6). The 3 x 3 block takes in the 2 x 2 red pixels plus one white
    // column and row, so (7, 8) comes from source (3, 3).
    dst->CopyFrom(5, 6, 3, 3, *src, 1, 1);
    EXPECT_EQ(Extent(*dst, kRed), (Rect{5, 6, 7, 8}));
    EXPECT_EQ(dst->PixelAt(7, 8), kWhite);
    auto big = White();
    // Every source pixel becomes a 4 x 4 block, so the red range 1..3 turns into 4..12 on both
    // axes.
    EXPECT_TRUE(big->StretchFrom({0, 0, 16, 16}, *src, {0, 0, 4, 4}, StretchMode::ColorOnColor));
    EXPECT_EQ(Extent(*big, kRed), (Rect{4, 4, 12, 12}));
    // A copy inside one surface.
    dst->CopyFrom(0, 0, 3, 3, *dst, 5, 6);
    // Source and target are the same surface: (5, 6) was red and moves to (0, 0), while the white
    // (7, 8) moves to (2, 2).
    EXPECT_EQ(dst->PixelAt(0, 0), kRed);
    EXPECT_EQ(dst->PixelAt(2, 2), kWhite);
}

TEST_P(CanvasBackend, ImagesAreDrawnScaledIntoTheirRectangle) {
    CanvasImage img{2, 1, {kRed, kBlue}};
    auto c = White();
    // Two pixels by one spread over 4 x 2, so each becomes a 2 x 2 block: red at x = 0..1, blue at
    // x = 2..3.
    c->DrawImage({0, 0, 4, 2}, img);
    EXPECT_EQ(c->PixelAt(0, 0), kRed);
    EXPECT_EQ(c->PixelAt(1, 1), kRed);
    EXPECT_EQ(c->PixelAt(3, 1), kBlue);
    EXPECT_EQ(c->PixelAt(4, 0), kWhite);
    CanvasImage all;
    ASSERT_TRUE(c->ReadPixels(all));
    EXPECT_EQ(all.width, 20);
    EXPECT_EQ(all.At(3, 0), kBlue);
}

TEST_P(CanvasBackend, TextMeasuresAndStaysInItsRectangle) {
    auto c = White(200, 40);
    c->SelectFont({"Arial", 20, 8, 400});
    const Size one = c->TextExtent("Cmk");
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(one.cy, 0);
    // The rectangle starts without area, so any size found afterwards comes from DT_CALCRECT,
    // which writes the measured size back into it.
    Rect calc{10, 5, 10, 5};
    const int h = c->DrawText("Cmk", calc, DT_CALCRECT);
    EXPECT_EQ(calc.Width(), one.cx);
    EXPECT_EQ(calc.Height(), h);
    EXPECT_EQ(Count(*c, kWhite), 200 * 40);  // measuring draws nothing
    c->SetTextColour(kRed);
    c->SetBackMode(BackMode::Transparent);
    EXPECT_GT(c->DrawText("Actual", Rect{20, 10, 120, 30}, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    EXPECT_EQ(c->CurrentPen().colour, kBlack);  // text does not change the pen
}

INSTANTIATE_TEST_SUITE_P(Both, CanvasBackend, ::testing::ValuesIn(Backends()),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // The name becomes the last part of the test name, as in
                             // Both/CanvasBackend.GeometryTable/qimage, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// ---- QPainter only: text pixels, paint devices, the bench path ----

TEST(QPainterCanvas, TextPixelsInTheTextColourStayInsideTheClipRectangle) {
    qt::QPainterCanvas c(200, 40);
    c.FillRect({0, 0, 200, 40}, Brush::SolidBrush(kWhite));
    c.SelectFont({"Arial", 20, 8, 700});
    c.SetTextColour(kRed);
    c.SetBackMode(BackMode::Transparent);
    // Seven letters at a font width of 8 need roughly 56 pixels but the rectangle is 40 wide, so
    // the right limit below depends on clipping. Flags of 0 leave DT_NOCLIP out.
    c.DrawText("Average", Rect{20, 10, 60, 30}, 0);
    EXPECT_GT(Count(c, kRed), 10);
    const Rect e = Extent(c, kRed);
    EXPECT_GE(e.left, 20);
    EXPECT_GE(e.top, 10);
    EXPECT_LE(e.right, 60);
    EXPECT_LE(e.bottom, 30);
    // Opaque text fills its background.
    qt::QPainterCanvas o(200, 40);
    o.FillRect({0, 0, 200, 40}, Brush::SolidBrush(kWhite));
    o.SetBackColour(kBlue);
    o.SelectFont({"Arial", 20, 8, 400});
    // No back mode is set because Opaque is the default; the blue therefore comes from the text
    // background alone.
    o.DrawText("Cm", Rect{0, 0, 200, 40}, 0);
    EXPECT_GT(Count(o, kBlue), 20);
}

TEST(QPainterCanvas, FontWidthStretchesTheFace) {
    qt::QPainterCanvas c(400, 40);
    c.SelectFont({"Arial", 20, 6, 400});
    const int narrow = c.TextExtent("MMMMMMMMMM").cx;
    c.SelectFont({"Arial", 20, 16, 400});
    const int wide = c.TextExtent("MMMMMMMMMM").cx;
    // The width grows from 6 to 16, a factor of about 2.7. Asking for more than 1.5 tolerates
    // differences between installed faces.
    EXPECT_GT(wide, narrow * 3 / 2);
    const QFont f = qt::QPainterCanvas::MakeFont({"Arial", 20, 0, 400});
    // The height of 20 means the whole line from ascent to descent, not the em size, with one
    // pixel allowed for rounding.
    EXPECT_LE(QFontMetrics(f).height(), 21);
}

// Whatever face the machine gives for the name, faces advance by fractions
// of a pixel (stretched ones always) and a last glyph may reach past its
// advance: the extent holds the set font's whole advance and that overhang,
// and a one-line DT_CALCRECT measures the same width.
TEST(QPainterCanvas, TextExtentIsTheWholeAdvanceOfTheSetFontAsCalcRectMeasuresIt) {
    qt::QPainterCanvas c(400, 40);
    for (const Font& font : {Font{"Arial", 20, 8, 400}, Font{"Arial", 17, 5, 700}, Font{"Tahoma", 13, 0, 400},
                             Font{"Courier New", 15, 9, 400}, Font{"Arial", 11, 3, 400}}) {
        for (const char* text : {"Cmk", "Actual", "Cpk 1.33", "W", "f"}) {
            SCOPED_TRACE(font.face + " " + std::to_string(font.height) + "/" + std::to_string(font.width) +
                         " " + text);
            c.SelectFont(font);
            const Size extent = c.TextExtent(text);
            const QFont set = qt::QPainterCanvas::MakeFont(font);
            const QFontMetricsF metrics(set);
            const QString s = QString::fromLatin1(text);
            // A negative right bearing means the glyph reaches past its advance. A positive one is
            // clamped to 0, so it never shortens the extent.
            const double overhang = std::max(0.0, -metrics.rightBearing(s.back()));
            // Advance and overhang are added before rounding up: 30.2 + 0.5 gives 31, where
            // rounding each part first would give 32.
            EXPECT_EQ(extent.cx, int(std::ceil(metrics.horizontalAdvance(s) + overhang)));
            EXPECT_EQ(extent.cy, QFontMetrics(set).height());
            Rect calc{10, 5, 10, 5};
            c.DrawText(text, calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            EXPECT_EQ(calc.Width(), extent.cx);
        }
    }
}

TEST(QPainterCanvas, PaintsOnADeviceThroughItsPainter) {
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The inner scope ends the canvas and its painter before the image is read. Qt allows one
        // active painter per device, so the QPainter further down also depends on this.
        qt::QPainterCanvas c(&target);
        EXPECT_EQ(c.Width(), 10);
        EXPECT_EQ(c.PixelAt(0, 0), kInvalidColour);  // a device canvas keeps no pixels
        c.SelectPen({PenStyle::Solid, 1, kRed});
        c.MoveTo({0, 0});
        c.LineTo({10, 0});
        // A copy from an image surface reaches the device.
        qt::QPainterCanvas src(2, 2);
        // The source is fresh and therefore black, which sets the copied block apart from the
        // white target.
        c.CopyFrom(0, 5, 2, 2, src, 0, 0);
    }
    EXPECT_EQ(qt::FromQRgb(target.pixel(9, 0)), kRed);
    EXPECT_EQ(qt::FromQRgb(target.pixel(0, 5)), kBlack);
    QPainter p(&target);
    // This canvas draws through a painter owned by the caller, who passes the size and ends the
    // painter.
    qt::QPainterCanvas borrowed(p, 10, 10);
    borrowed.FillRect({0, 0, 1, 1}, Brush::SolidBrush(kBlue));
    p.end();
    EXPECT_EQ(qt::FromQRgb(target.pixel(0, 0)), kBlue);
}

TEST(QPainterCanvas, ImagesConvertAndDecode) {
    QImage q(3, 2, QImage::Format_ARGB32);
    q.fill(QColor(10, 20, 30));
    // The odd pixel sits in the last column of the last row and has three different channels, so
    // swapped axes or swapped red and blue would show.
    q.setPixel(2, 1, qRgb(200, 100, 50));
    const CanvasImage img = qt::FromQImage(q);
    ASSERT_EQ(img.width, 3);
    EXPECT_EQ(img.At(0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(img.At(2, 1), Rgb(200, 100, 50));
    EXPECT_EQ(qt::ToQImage(img).pixel(2, 1), qRgb(200, 100, 50));
    CanvasImage decoded;
    const uint8_t junk[] = {1, 2, 3};
    // Bytes in no known image format must be reported by the return value.
    EXPECT_FALSE(qt::DecodeCanvasImage(junk, decoded));
}

TEST(QPainterCanvas, PaintsOnAPrinter) {
    test::TempDir dir;
    const std::string file = dir.File("page.pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    {
        qt::QPainterCanvas c(&printer);
        ASSERT_TRUE(c.IsValid());
        EXPECT_GT(c.Width(), 100);
        c.SelectFont({"Arial", 30, 12, 400});
        c.DrawText("ZEM Report", Rect{0, 0, 600, 100}, DT_CENTER);
        qt::QPainterCanvas page(180, 120);
        page.FillRect({0, 0, 180, 120}, Brush::SolidBrush(kBlue));
        // The page is doubled on both axes, from 180 x 120 to 360 x 240, and starts below the text
        // rectangle.
        EXPECT_TRUE(c.StretchFrom({0, 100, 360, 340}, page, {0, 0, 180, 120}, StretchMode::Halftone));
    }
    // The PDF is complete only once painting on the printer has ended, which is why the canvas
    // lives in the scope above.
    QFile pdf(QString::fromStdString(file));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
}

TEST(QtSurfaces, TheApplicationInstallsImageSurfacesAndPaletteColoursFillTheTable) {
    auto* factory = dynamic_cast<qt::QImageSurfaceFactory*>(DefaultSurfaceFactory());
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(dynamic_cast<qt::QPainterCanvas*>(factory->CreateSurface(4, 4).get()), nullptr);
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    palette.setColor(QPalette::ButtonText, QColor(1, 2, 3));
    // This writes to a table shared by the whole process, so the reset below is needed to keep
    // later tests from seeing these colours.
    qt::FillSysColoursFromPalette(palette);
    EXPECT_EQ(GetSysColour(COLOR_BTNFACE), Rgb(10, 20, 30));
    EXPECT_EQ(GetSysColour(COLOR_BTNTEXT), Rgb(1, 2, 3));
    ResetSysColours();
    EXPECT_EQ(GetSysColour(COLOR_BTNFACE), Rgb(240, 240, 240));
}

}  // namespace
}  // namespace vexo
