// Pictures decoded by the program's Qt decoder and drawn on the QImage
// backend: natural size from the file's resolution, the factor and
// rectangle forms, upright drawing, and the loads that fail.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/qpainter_canvas.h"
#include "tests/support/temp_dir.h"
#include "zem/ui/picture.h"
#include "zem/ui/qt/picture_decoder.h"

namespace zem::qt {
namespace {

using vexo::Colour;
using vexo::Rgb;
using vexo::qt::QPainterCanvas;

// Finding this colour above the other one is how the tests see that a picture is drawn upright.
constexpr Colour kTop = Rgb(255, 0, 0);
constexpr Colour kBottom = Rgb(0, 0, 255);

// A picture file: the upper half red, the lower half blue, at dpi (0: none stored).
QByteArray PictureFile(int w, int h, const char* format, int dpi) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w, h / 2, QColor(255, 0, 0));
    // The lower part takes the odd row: a height of 5 gives 2 red rows and 3 blue ones.
    p.fillRect(0, h / 2, w, h - h / 2, QColor(0, 0, 255));
    // The painter has to let go of the image before the image is changed and saved.
    p.end();
    if (dpi > 0) {
        // Image files store dots per metre, so the value is converted and rounded: 96 / 0.0254 is
        // 3779.5 and becomes 3780.
        image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

bool Load(CPicture& picture, const QByteArray& bytes) {
    return picture.LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The extent of the pixels that are not black.
vexo::Rect Painted(const QPainterCanvas& canvas) {
    // Starts inside out, so the first painted pixel sets all four sides. A blank canvas keeps the
    // start value, for 40 x 40 {40, 40, 0, 0}, which the failed loads are checked against.
    vexo::Rect r{canvas.Width(), canvas.Height(), 0, 0};
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.PixelAt(x, y) != 0) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                // Right and bottom lie one past the last painted pixel, so right minus left is the
                // width.
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

class PictureQtTest : public ::testing::Test {
protected:
    // The decoder is set for the whole program, so each test installs it and TearDown takes it out
    // again for whatever runs next.
    void SetUp() override { InstallPictureDecoder(); }
    void TearDown() override { SetPictureDecoder(nullptr); }
};

TEST_F(PictureQtTest, A96DpiBitmapDrawsAtItsPixelSizeAndScalesByTheFactor) {
    CPicture picture;
    ASSERT_TRUE(Load(picture, PictureFile(200, 100, "BMP", 96)));
    // In hundredths of a millimetre: 200 pixels at 96 dpi are 200 * 2540 / 96 = 5291.7, rounded to
    // 5292, and 100 pixels give 2646.
    EXPECT_EQ(picture.GetHimetricSize(), (vexo::Size{5292, 2646}));
    QPainterCanvas canvas(600, 300);
    EXPECT_EQ(picture.GetSize(canvas), (vexo::Size{200, 100}));

    ASSERT_TRUE(picture.Draw(canvas, 10, 20));
    EXPECT_EQ(Painted(canvas), (vexo::Rect{10, 20, 210, 120}));
    // Upright: red on top.
    EXPECT_EQ(canvas.PixelAt(110, 21), kTop);
    // The picture covers rows 20 to 119, so this is the last row but one, and the check above read
    // the second.
    EXPECT_EQ(canvas.PixelAt(110, 118), kBottom);

    // A new canvas for each form, because Painted would return the extent of all drawings
    // together.
    QPainterCanvas twice(600, 300);
    ASSERT_TRUE(picture.Draw(twice, 2.0));
    EXPECT_EQ(Painted(twice), (vexo::Rect{0, 0, 400, 200}));
    EXPECT_EQ(twice.PixelAt(5, 5), kTop);
    EXPECT_EQ(twice.PixelAt(5, 195), kBottom);

    QPainterCanvas half(600, 300);
    ASSERT_TRUE(picture.Draw(half, 3, 4, 0.55));  // 110 x 55, truncated
    // 3 + 110 and 4 + 55 give the right and bottom sides.
    EXPECT_EQ(Painted(half), (vexo::Rect{3, 4, 113, 59}));
}

TEST_F(PictureQtTest, TheRectangleFormStretchesWithoutKeepingTheAspect) {
    CPicture picture;
    ASSERT_TRUE(Load(picture, PictureFile(200, 100, "PNG", 96)));
    QPainterCanvas canvas(400, 400);
    ASSERT_TRUE(picture.Draw(canvas, 50, 0, 100, 300));
    EXPECT_EQ(Painted(canvas), (vexo::Rect{50, 0, 150, 300}));
    // Stretched to 300 rows, the halves meet at row 150; the two probes lie 10 rows above and
    // below it.
    EXPECT_EQ(canvas.PixelAt(100, 140), kTop);
    EXPECT_EQ(canvas.PixelAt(100, 160), kBottom);
    // A width of 0 is refused through the return value.
    EXPECT_FALSE(picture.Draw(canvas, 0, 0, 0, 10));
}

TEST_F(PictureQtTest, TheFilesResolutionSetsTheNaturalSize) {
    struct Case {
        const char* format;
        int dpi;
        vexo::Size natural;
    };
    // 192 dpi: half the pixels; none stored: 96.
    for (const Case& c :
         {Case{"BMP", 192, {100, 50}}, Case{"PNG", 48, {400, 200}}, Case{"JPEG", 96, {200, 100}},
          Case{"BMP", 0, {200, 100}}, Case{"ICO", 0, {200, 100}}}) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.dpi));
        const QByteArray bytes = PictureFile(200, 100, c.format, c.dpi);
        CPicture picture;
        ASSERT_TRUE(Load(picture, bytes));
        // The natural size does not depend on the room on the canvas: 8 x 8 still reports 200 x
        // 100. For the 48 dpi file it is 200 * 96 / 48 = 400 wide.
        QPainterCanvas canvas(8, 8);
        EXPECT_EQ(picture.GetSize(canvas), c.natural);
    }
}

TEST_F(PictureQtTest, AGifOfOnePixelIsOnePixel) {
    // GIF89a, 1 x 1, a two-colour table, one red pixel.
    const uint8_t gif[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0,    0,    0xFF, 0,    0, 0,   0,
                           0,   0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    0x02, 0x02, 0x44, 0x01, 0, 0x3B};
    CPicture picture;
    ASSERT_TRUE(picture.LoadFromBuffer(gif, sizeof gif));
    QPainterCanvas canvas(4, 4);
    // One pixel at 96 dpi is 26.46 hundredths of a millimetre. Kept as 26 it comes back as 0.98
    // pixels, which has to be rounded to 1 and not cut to 0.
    EXPECT_EQ(picture.GetSize(canvas), (vexo::Size{1, 1}));
    ASSERT_TRUE(picture.Draw(canvas, 1, 1));
    EXPECT_EQ(canvas.PixelAt(1, 1), kTop);
    // The neighbour stays black, so the single pixel was not widened.
    EXPECT_EQ(canvas.PixelAt(2, 1), 0u);
}

TEST_F(PictureQtTest, AFailedLoadLeavesNoPicture) {
    vexo::test::TempDir dir;
    const std::string path = dir.File("logo.bmp");
    const QByteArray bmp = PictureFile(20, 10, "BMP", 96);
    {
        // The inner block closes the file, which writes out its buffer before the picture is
        // loaded from the path.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmp);
    }
    CPicture picture;
    ASSERT_TRUE(picture.LoadFromFile(path));
    QPainterCanvas canvas(40, 40);
    EXPECT_TRUE(picture.Draw(canvas));

    // A placeable metafile header: no decoder reads it.
    const uint8_t metafile[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10,
                                0,    0x10, 0,    0x60, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::function<bool()> load;
    };
    // The lambdas work on the one picture above and run only in the loop. The cut bitmap passes 20
    // bytes, fewer than the 54 that the two headers of a BMP file take.
    const Case cases[] = {
        {"missing file", [&] { return picture.LoadFromFile(dir.File("none.bmp")); }},
        {"metafile", [&] { return picture.LoadFromBuffer(metafile, sizeof metafile); }},
        {"cut bitmap",
         [&] { return picture.LoadFromBuffer(reinterpret_cast<const uint8_t*>(bmp.constData()), 20); }},
        {"empty", [&] { return picture.LoadFromBuffer(nullptr, 0); }},
        {"no resource", [&] { return picture.LoadFromResource(99999, "BITMAP"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good picture is loaded before each case, so the failing load has to drop it; starting
        // from an empty picture would prove nothing.
        ASSERT_TRUE(picture.LoadFromFile(path));
        EXPECT_FALSE(c.load());
        EXPECT_FALSE(picture.IsLoaded());
        QPainterCanvas blank(40, 40);
        EXPECT_FALSE(picture.Draw(blank, 0, 0, 40, 40));
        // The refused drawing must not have touched the canvas either.
        EXPECT_EQ(Painted(blank), (vexo::Rect{40, 40, 0, 0}));
        EXPECT_EQ(picture.GetSize(blank), (vexo::Size{0, 0}));
    }
}

TEST_F(PictureQtTest, AnEmbeddedIconLoadsAsAPicture) {
    CPicture picture;
    ASSERT_TRUE(picture.LoadFromResource(300, "ICON"));  // the first tree icon, a PNG
    QPainterCanvas canvas(8, 8);
    // Only a width above 0 is asked for, so the test does not depend on the size of the icon.
    EXPECT_GT(picture.GetSize(canvas).cx, 0);
}

}  // namespace
}  // namespace zem::qt
