// The main window's layout data and the splash model on the recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/debug_sink.h"
#include "tests/service/builtin_language.h"
#include "tests/support/recording_canvas.h"
#include "zem/app/frame_layout.h"
#include "zem/app/splash_model.h"
#include "zem/app/wait_cursor.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;
using vexo::test::RecordingSurfaceFactory;

// Each side is three quarters of the screen, truncated, and half of the rest goes in front. For
// 801 x 601 that is 600 x 450, with offsets 201 / 2 = 100 and 151 / 2 = 75, so the right edge is
// 700 and the bottom 525.
TEST(MainFrameGeometry, ThreeQuartersCentred) {
    struct Case {
        int cx, cy;
        Rect expected;
    };
    const Case cases[] = {
        {1024, 768, {128, 96, 128 + 768, 96 + 576}},
        {1366, 768, {171, 96, 171 + 1024, 96 + 576}},  // 4098 / 4 truncated
        {801, 601, {100, 75, 700, 525}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MainFrameGeometry(c.cx, c.cy), c.expected) << c.cx << " x " << c.cy;
}

TEST(MainFrameLayout, ToolbarAndBands) {
    EXPECT_EQ(kToolbarCommands[5], 0);  // position 6
    int separators = 0;
    // An id of 0 marks a separator, which is why the menu test below passes over it.
    for (int id : kToolbarCommands) separators += id == 0;
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(kToolbarCommands.front(), 57600);
    EXPECT_EQ(kToolbarCommands.back(), 32826);
    EXPECT_EQ(kBandOrder, (std::array<int, 4>{59392, 553, 552, 557}));
}

// Goes down through all popups and keeps duplicates, so that count() can show an id used twice.
// Popups have the id -1 and are not collected themselves.
void CollectIds(const std::vector<MenuEntry>& entries, std::multiset<int>& ids) {
    for (const MenuEntry& e : entries) {
        if (e.id > 0) ids.insert(e.id);
        CollectIds(e.entries, ids);
    }
}

TEST(MainFrameLayout, MenuHoldsEveryToolbarCommandOnce) {
    const std::vector<MenuEntry>& menu = MainMenu();
    ASSERT_EQ(menu.size(), 8u);
    for (const MenuEntry& popup : menu) EXPECT_EQ(popup.id, -1);
    std::multiset<int> ids;
    CollectIds(menu, ids);
    for (int id : ids) EXPECT_EQ(ids.count(id), 1u) << id;
    for (int id : kToolbarCommands) {
        if (id != 0) {
            // The loop above sees only ids that are in the menu. A toolbar command missing from it
            // shows up here, with a count of 0.
            EXPECT_EQ(ids.count(id), 1u) << id;
        }
    }
    // The service commands go into the options menu's device popups at 6 and 8.
    const MenuEntry& options = menu[4];
    // Guards the fixed positions below. An entry added before them would move the device popups
    // away from where the service commands are inserted.
    ASSERT_GT(options.entries.size(), 8u);
    EXPECT_EQ(options.entries[6].text, "$ACTIVEDEVICE1$");
    EXPECT_EQ(options.entries[8].text, "$ACTIVEDEVICE2$");
    EXPECT_TRUE(ids.count(kToolbarId) && ids.count(kBandAreaId) && ids.count(kExitCommand));
}

// The letter after a single "&" of a menu text, lower-cased; "" without one.
std::string AcceleratorOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A doubled "&" is a literal ampersand, so both are skipped: "Cut && &Paste" gives "p".
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i + 1]);
        if (c < 0x80) return std::string(1, static_cast<char>(std::tolower(c)));
        // A letter outside ASCII takes several bytes in UTF-8. The loop adds the continuation
        // bytes, those of the form 10xxxxxx, so that "&Öffnen" yields both bytes of the Ö and not
        // half a letter.
        size_t n = 1;
        while (i + 1 + n < text.size() && (static_cast<unsigned char>(text[i + 1 + n]) & 0xC0) == 0x80) ++n;
        std::string letter = text.substr(i + 1, n);
        // The letter was not passed through tolower, which works on single bytes, so the three
        // German capitals are mapped by hand.
        if (letter == "\xC3\x96") letter = "\xC3\xB6";  // Ö and ö are one key
        if (letter == "\xC3\x84") letter = "\xC3\xA4";
        if (letter == "\xC3\x9C") letter = "\xC3\xBC";
        return letter;
    }
    return "";
}

// Accelerators of one popup's commands (not of its sub-popups), in the current language.
std::vector<std::string> Accelerators(const std::vector<MenuEntry>& entries, CLanguageStore& store) {
    std::vector<std::string> keys;
    for (const MenuEntry& e : entries) {
        if (e.id <= 0) continue;
        // The key comes from the language store and not from the entry's own text, so it follows
        // the language set last.
        const std::string key = AcceleratorOf(store.GetText(e.id));
        if (!key.empty()) keys.push_back(key);
    }
    return keys;
}

// Takes a copy because it sorts: equal keys become neighbours, which adjacent_find then reports.
// An empty list counts as unique.
bool Unique(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// Compares each popup with itself in languages 1 and 2, then does the same for the popups inside
// it. Keys need to differ only within one popup, since sub-popups are checked on their own. The
// store is left in language 2.
void CheckPopups(const std::vector<MenuEntry>& entries, CLanguageStore& store, const std::string& path) {
    for (const MenuEntry& e : entries) {
        if (e.id != -1) continue;
        const std::string where = path + "/" + e.text;
        store.SetLanguage(1);
        const auto english = Accelerators(e.entries, store);
        store.SetLanguage(2);
        const auto german = Accelerators(e.entries, store);
        EXPECT_EQ(german.size(), english.size()) << where;
        // German is held to unique keys only where English has them, so a popup with a double key
        // in English is not reported here.
        if (Unique(english)) EXPECT_TRUE(Unique(german)) << where;
        CheckPopups(e.entries, store, where);
    }
}

TEST(MainFrameLayout, MenuAcceleratorsStayUniqueInGerman) {
    zem::test::BuiltInLanguage language;
    ASSERT_TRUE(language.loaded);
    // The check switches between languages 1 and 2, so both must be there.
    ASSERT_GE(language.store.GetLanguageCount(), 2);
    CheckPopups(MainMenu(), language.store, "");
}

struct CountingCursor final : IWaitCursor {
    void BeginWaitCursor() override { ++begun; }
    void EndWaitCursor() override { ++ended; }
    int begun = 0, ended = 0;
};

TEST(WaitCursor, PairsOnTheInstalledCursor) {
    CountingCursor cursor;
    { CWaitCursor none; }  // nothing installed
    SetWaitCursor(&cursor);
    {
        // The wait begins with this object and ends when its block is left, so the end is counted
        // only behind the brace.
        CWaitCursor wait;
        EXPECT_EQ(cursor.begun, 1);
        EXPECT_EQ(cursor.ended, 0);
    }
    // The installed pointer would outlive the local cursor, so it is taken out before the test
    // returns.
    SetWaitCursor(nullptr);
    EXPECT_EQ(cursor.ended, 1);
}

vexo::CanvasImage Picture(int w, int h) {
    vexo::CanvasImage image;
    image.width = w;
    image.height = h;
    // One plain colour, so that a single pixel tells whether the picture or a strip was drawn
    // there. The sides are widened before they are multiplied, which keeps the product out of int.
    image.pixels.assign(size_t(w) * size_t(h), vexo::Rgb(10, 80, 160));
    return image;
}

// The row is the index modulo 3, and the right side adds 3: left 4 goes to slot 1, right 7 to 1 +
// 3 = 4. A negative index wraps upwards, so -1 is row 2 and not the -1 that the % operator would
// give.
TEST(SplashModel, LineSlots) {
    struct Case {
        bool left;
        int index;
        const char* text;
        int slot;
    };
    const Case cases[] = {
        {true, 0, "Initialization...", 0},
        {true, 4, "four", 1},
        {true, 2, "two", 2},
        {false, 0, "V2.1.23", 3},
        {false, 5, "five", 5},
        {false, 7, "seven", 4},
        {true, -1, "neg", 2},
    };
    for (const Case& c : cases) {
        CSplashModel model;
        const bool repaint =
            c.left ? model.SetLeftLine(c.text, false, c.index) : model.SetRightLine(c.text, false, c.index);
        EXPECT_FALSE(repaint);
        for (int s = 0; s < CSplashModel::kSlotCount; ++s) {
            // All the slots are checked, so a line that also landed in a second one would be
            // noticed.
            EXPECT_EQ(model.Line(s).set, s == c.slot) << c.text << " slot " << s;
            EXPECT_EQ(model.Line(s).text, s == c.slot ? c.text : "") << c.text << " slot " << s;
        }
    }
}

// Strips and texts of one content drawing after the first paint.
struct Drawn {
    std::vector<Rect> strips;
    std::vector<std::string> texts;
    bool picture = false;
};

Drawn DrawOnce(const CSplashModel& model, int w, int h) {
    RecordingCanvas surface(w, h);
    model.DrawContent(surface);
    Drawn d;
    for (const auto& op : surface.Ops()) {
        if (op.kind == CanvasOpKind::FillRect) d.strips.push_back(op.rect);
        if (op.kind == CanvasOpKind::Text) d.texts.push_back(op.text);
        if (op.kind == CanvasOpKind::Image) d.picture = true;
    }
    return d;
}

TEST(SplashModel, EmptyTextClearsTheRowUnlessTheOtherSideIsSet) {
    CSplashModel model;
    model.SetPicture(Picture(400, 300));
    model.SetLeftLine("left", false, 1);
    model.SetRightLine("right", false, 1);
    model.SetLeftLine("", false, 1);
    EXPECT_FALSE(model.Line(1).set);
    Drawn d = DrawOnce(model, 400, 300);
    // Both sides of a row share one strip, which stays as long as either has text. Row 1 lies 19
    // above row 0: 279 - 19 = 260.
    EXPECT_EQ(d.strips, (std::vector<Rect>{{5, 260, 395, 279}}));
    EXPECT_EQ(d.texts, (std::vector<std::string>{"right"}));
    model.SetRightLine("", false, 1);
    d = DrawOnce(model, 400, 300);
    EXPECT_TRUE(d.strips.empty());
    EXPECT_TRUE(d.texts.empty());
}

TEST(SplashModel, Utf8TextDrawnWhole) {
    CSplashModel model;
    model.SetPicture(Picture(400, 300));
    model.SetLeftLine("L\xC3\xA4uft\xE2\x80\xA6", false, 0);
    // The text must arrive as one drawing call with its multi-byte characters unbroken.
    EXPECT_EQ(DrawOnce(model, 400, 300).texts, (std::vector<std::string>{"L\xC3\xA4uft\xE2\x80\xA6"}));
}

TEST(SplashModel, RepaintBeforeShowIsLost) {
    CSplashModel model;
    model.SetPicture(Picture(400, 300));
    RecordingSurfaceFactory surfaces;
    EXPECT_FALSE(model.SetLeftLine("early", true, 0));  // no window: nothing to repaint
    ASSERT_TRUE(model.OpenWindow(surfaces));
    // The same call as before the window was opened; only now does it ask for a repaint.
    EXPECT_TRUE(model.SetLeftLine("early", true, 0));
    EXPECT_FALSE(model.SetLeftLine("quiet", false, 0));
    RecordingCanvas screen(400, 300);
    model.Paint(screen, model.RepaintRegion());
    ASSERT_EQ(screen.OpsOf(CanvasOpKind::Copy).size(), 1u);
    // The quiet line asked for no repaint, but its text was stored, so the next paint shows it.
    EXPECT_EQ(screen.Flattened().back().text, "quiet");
}

TEST(SplashModel, NoPictureNoWindow) {
    CSplashModel model;
    RecordingSurfaceFactory surfaces;
    // Must exist before OpenWindow, or the message would be written before anyone listens.
    vexo::DebugCapture capture;
    EXPECT_FALSE(model.OpenWindow(surfaces));
    EXPECT_TRUE(capture.Contains("Error starting SplashThread\n"));
    EXPECT_FALSE(model.IsOpen());
    EXPECT_EQ(surfaces.created, 0);
    EXPECT_FALSE(model.SetLeftLine("x", true, 0));  // lines still work
    EXPECT_TRUE(model.Line(0).set);
    RecordingCanvas screen(10, 10);
    // Painting without a window must draw nothing at all, not even a strip for the line set above.
    model.Paint(screen, {0, 0, 10, 10});
    EXPECT_TRUE(screen.Ops().empty());
}

TEST(SplashModel, FirstPaintThenOnlyTheStrip) {
    CSplashModel model;
    model.SetPicture(Picture(400, 300));
    model.SetLeftLine("Loading projects...", false, 0);
    model.SetRightLine("V2.1.23", false, 0);
    model.SetLeftLine("CONVERT DATABASE", false, 2);
    RecordingSurfaceFactory surfaces;
    ASSERT_TRUE(model.OpenWindow(surfaces));
    RecordingCanvas screen(400, 300);

    model.Paint(screen, model.Client());
    auto copies = screen.OpsOf(CanvasOpKind::Copy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].rect, (Rect{0, 0, 400, 300}));
    // The drawing calls of the memory surface at the time it was copied to the screen, in the
    // order they were made.
    const auto& first = *copies[0].copied;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].kind, CanvasOpKind::Image);
    EXPECT_EQ(first[0].rect, (Rect{0, 0, 400, 300}));
    std::vector<Rect> strips;
    std::vector<std::pair<std::string, Rect>> texts;
    for (const auto& op : first) {
        if (op.kind == CanvasOpKind::FillRect) {
            strips.push_back(op.rect);
            EXPECT_EQ(op.brush.colour, vexo::Rgb(0, 0, 0));
        }
        if (op.kind == CanvasOpKind::Text) {
            texts.emplace_back(op.text, op.rect);
            EXPECT_EQ(op.textColour, vexo::Rgb(255, 255, 255));
            EXPECT_EQ(op.backMode, vexo::BackMode::Transparent);
            EXPECT_EQ(op.font.face, "System");
            EXPECT_EQ(op.font.height, 14);
        }
    }
    // Rows 0 and 2 hold text, so only their strips are drawn; row 1 at 260 is left out and the
    // picture shows through.
    EXPECT_EQ(strips, (std::vector<Rect>{{5, 279, 5 + 390, 279 + 19}, {5, 241, 5 + 390, 241 + 19}}));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].first, "Loading projects...");
    EXPECT_EQ(texts[0].second.left, 5);
    EXPECT_EQ(texts[0].second.top, 279);
    EXPECT_EQ(texts[1].first, "V2.1.23");
    EXPECT_EQ(texts[1].second.right, 395);
    EXPECT_EQ(texts[1].second.top, 279);
    // Index 3 is the right-hand text: the picture, the strip of row 0 and its left text are drawn
    // before it.
    EXPECT_TRUE(first[3].format & vexo::DT_RIGHT);
    EXPECT_EQ(texts[2].first, "CONVERT DATABASE");
    EXPECT_EQ(texts[2].second.left, 5);
    EXPECT_EQ(texts[2].second.top, 241);
    EXPECT_EQ(screen.PixelAt(200, 100), vexo::Rgb(10, 80, 160));  // the picture reached the screen
    // This point lies in the strip of row 0, which covers 279 to 298, and between its two texts.
    EXPECT_EQ(screen.PixelAt(200, 285), vexo::Rgb(0, 0, 0));

    // After the first paint the region covers all three rows, 3 x 19 = 57 high, whether they hold
    // text or not.
    EXPECT_EQ(model.RepaintRegion(), (Rect{5, 241, 5 + 390, 241 + 57}));
    model.SetLeftLine("Scanning com ports...", true, 0);
    // The memory surface is kept between paints and its list of calls grows, so the calls from
    // this index on belong to the second paint.
    const size_t memoryOps = static_cast<RecordingCanvas*>(model.Surface())->Ops().size();
    model.Paint(screen, model.Client());
    copies = screen.OpsOf(CanvasOpKind::Copy);
    ASSERT_EQ(copies.size(), 2u);
    // Paint was handed the whole client area again, yet only the three rows are copied.
    EXPECT_EQ(copies[1].rect, (Rect{5, 241, 5 + 390, 241 + 57}));
    const auto& later = *copies[1].copied;
    // The picture must not be drawn a second time; it is still on the memory surface.
    for (size_t i = memoryOps; i < later.size(); ++i) EXPECT_NE(later[i].kind, CanvasOpKind::Image);
    EXPECT_EQ(later.back().text, "CONVERT DATABASE");

    // A window opened again starts with the whole picture.
    model.CloseWindow();
    EXPECT_FALSE(model.SetLeftLine("x", true, 0));
    ASSERT_TRUE(model.OpenWindow(surfaces));
    // The new window has not been painted yet, so the region is the whole client area again and
    // not just the rows.
    EXPECT_EQ(model.RepaintRegion(), model.Client());
}

}  // namespace
}  // namespace zem
