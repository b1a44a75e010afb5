// The colour button's drawing on the recording canvas.
#include "zem/ui/clr_button_draw.h"

#include <gtest/gtest.h>

#include "tests/support/recording_canvas.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::Rgb;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// All seven colours differ, and the highlight is one step off pure white, so it cannot be mistaken
// for the white of the disabled text. A mixed-up colour therefore fails a comparison.
ClrButtonColours Colours() {
    ClrButtonColours c;
    c.text = Rgb(0, 0, 255);
    c.background = Rgb(255, 255, 0);
    c.disabledBackground = Rgb(240, 240, 240);
    c.light = Rgb(227, 227, 227);
    c.highlight = Rgb(255, 255, 254);
    c.shadow = Rgb(160, 160, 160);
    c.darkShadow = Rgb(105, 105, 105);
    return c;
}

// The button fills the whole 60 x 24 canvas, so its last column is x = 59 and its last row y = 23.
const Rect R{0, 0, 60, 24};

// The label of a raised button sits one pixel up and left of the rectangle and moves onto it when
// pressed. A disabled label is drawn twice, white first and grey over it one pixel up and left,
// which gives the engraved look; the order in the table is the order of drawing.
TEST(ClrButtonDraw, TextPlaces) {
    const ClrButtonColours c = Colours();
    struct Case {
        unsigned state;
        std::vector<std::pair<Rect, vexo::Colour>> texts;
        vexo::Colour face;
    };
    const Case cases[] = {
        {0, {{R.Offset(-1, -1), c.text}}, c.background},
        {ODS_SELECTED, {{R, c.text}}, c.background},
        {ODS_DISABLED,
         {{R, Rgb(255, 255, 255)}, {R.Offset(-1, -1), Rgb(128, 128, 128)}},
         c.disabledBackground},
    };
    for (const Case& k : cases) {
        RecordingCanvas canvas(60, 24);
        // No case draws with this colour, so finding it again at the end proves that the drawing
        // put it back.
        canvas.SetTextColour(Rgb(1, 1, 1));
        DrawClrButton(canvas, R, k.state, "Dev1", c);
        const auto texts = canvas.OpsOf(CanvasOpKind::Text);
        // Fatal, because the loop below indexes the expected texts by the same count.
        ASSERT_EQ(texts.size(), k.texts.size()) << k.state;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, "Dev1");
            EXPECT_EQ(texts[i].rect, k.texts[i].first) << k.state;
            EXPECT_EQ(texts[i].textColour, k.texts[i].second) << k.state;
            EXPECT_EQ(texts[i].backMode, vexo::BackMode::Transparent);
            EXPECT_EQ(texts[i].format, vexo::DT_CENTER | vexo::DT_VCENTER | vexo::DT_SINGLELINE);
        }
        const auto fills = canvas.OpsOf(CanvasOpKind::FillRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].rect, R);
        EXPECT_EQ(fills[0].brush, vexo::Brush::SolidBrush(k.face));
        EXPECT_EQ(canvas.PixelAt(30, 12), k.face);
        EXPECT_EQ(canvas.TextColour(), Rgb(1, 1, 1)) << "text colour restored";
        EXPECT_TRUE(canvas.OpsOf(CanvasOpKind::FocusRect).empty());
    }
}

// The colours of the rings from the edge inwards, along the left side at mid height.
std::vector<vexo::Colour> Rings(const RecordingCanvas& canvas, int n) {
    std::vector<vexo::Colour> out;
    for (int i = 0; i < n; ++i) out.push_back(canvas.PixelAt(i, 12));
    return out;
}

// The frame is two rings of one pixel each, and a default or focused button gets a black ring
// around them.
TEST(ClrButtonDraw, Frames) {
    const ClrButtonColours c = Colours();
    {
        RecordingCanvas canvas(60, 24);
        DrawClrButton(canvas, R, 0, "x", c);
        // Raised: the left and top sides are bright, the right and bottom sides dark. The third
        // pixel already belongs to the face.
        EXPECT_EQ(Rings(canvas, 3), (std::vector{c.highlight, c.light, c.background}));
        EXPECT_EQ(canvas.PixelAt(59, 12), c.darkShadow);
        EXPECT_EQ(canvas.PixelAt(58, 12), c.shadow);
        EXPECT_EQ(canvas.PixelAt(30, 23), c.darkShadow);
        EXPECT_EQ(canvas.PixelAt(30, 0), c.highlight);
        // Each side is a line of its own with a 1-pixel pen.
        for (const auto& line : canvas.OpsOf(CanvasOpKind::Line)) EXPECT_EQ(line.pen.width, 1);
        // Two rings of four sides each.
        EXPECT_EQ(canvas.OpsOf(CanvasOpKind::Line).size(), 8u);
    }
    {
        RecordingCanvas canvas(60, 24);
        DrawClrButton(canvas, R, ODS_SELECTED, "x", c);
        // Pressed: the left side takes the same dark colours as the right one, outer ring and
        // inner ring alike.
        EXPECT_EQ(Rings(canvas, 3), (std::vector{c.darkShadow, c.shadow, c.background}));
        EXPECT_EQ(canvas.PixelAt(59, 12), c.darkShadow);
        EXPECT_EQ(canvas.PixelAt(58, 12), c.shadow);
        EXPECT_EQ(canvas.PixelAt(30, 0), c.darkShadow);
    }
    // The black ring takes the outermost pixel and pushes the raised frame inwards by one, so the
    // dark shadow moves from x = 59 to x = 58.
    for (unsigned state : {ODS_DEFAULT, ODS_FOCUS}) {
        RecordingCanvas canvas(60, 24);
        DrawClrButton(canvas, R, state, "x", c);
        EXPECT_EQ(Rings(canvas, 4), (std::vector{Rgb(0, 0, 0), c.highlight, c.light, c.background})) << state;
        EXPECT_EQ(canvas.PixelAt(59, 12), Rgb(0, 0, 0));
        EXPECT_EQ(canvas.PixelAt(58, 12), c.darkShadow);
        const auto focus = canvas.OpsOf(CanvasOpKind::FocusRect);
        if (state == ODS_FOCUS) {
            ASSERT_EQ(focus.size(), 1u);
            // The focus rectangle is inset by 4 on each side: 60 - 4 = 56 and 24 - 4 = 20. Three
            // pixels are frame, and one pixel of face stays free.
            EXPECT_EQ(focus[0].rect, (Rect{4, 4, 56, 20}));
        } else {
            EXPECT_TRUE(focus.empty());
        }
    }
}

// The first "ä" takes bytes 511 and 512 counted from 0, so a plain cut after 512 bytes would leave
// half of it. The whole character is dropped and 511 bytes remain.
TEST(ClrButtonDraw, LongTextCutAtACharacter) {
    std::string text(511, 'a');
    text += "\xC3\xA4\xC3\xA4";  // "ää" across the 512-byte limit
    RecordingCanvas canvas(60, 24);
    DrawClrButton(canvas, R, 0, text, Colours());
    const auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string(511, 'a'));
}

}  // namespace
}  // namespace zem
