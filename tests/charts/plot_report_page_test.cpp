// Report pages over a real project database on recording layers: the
// footer's places on the saved and the printed page, the texts made from
// the session's rows, the notes page, the header's devices line, and the
// print logo's fit into its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/support/recording_canvas.h"
#include "zem/base/date_time.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plotter.h"
#include "zem/charts/report_texts.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/ui/picture.h"

namespace zem {
namespace {

using vexo::Rect;
using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Draws report pages on canvases that log their calls, then compares the logged texts, rectangles,
// fonts and pens with expected pixels. A test builds its project with Scene, which opens a session
// context and hands it to the plotter, may change rows or the page size, and then calls Draw.
// TextOp and TextOf look up a text on the composed layer by its beginning. Draw empties that
// layer's log first, so results must be read or copied before the next Draw.
class ReportPageTest : public test::CurveSceneTest {
protected:
    // The clock is fixed so that the print date in the footer can be compared as a literal: 5
    // March 2026, 07:08:09 must come out as "05-03-2026 07:08:09".
    void SetUp() override {
        CurveSceneTest::SetUp();
        SetLocalTimeOverride(MakeSystemTime(2026, 3, 5, 7, 8, 9));
        Page(1800, 1200);
    }
    void TearDown() override {
        // The override outlives the fixture object, so leaving it set would give later tests in
        // the same process the fixed time.
        SetLocalTimeOverride(std::nullopt);
        CurveSceneTest::TearDown();
    }
    // Canvas and plotter must get the same size, because the expected footer and logo places are
    // absolute pixels of this page. A test may call it again to change the height, and has to draw
    // anew afterwards.
    void Page(int w, int h) {
        canvas.InitForTarget(nullptr, w, h, false, false);
        plotter.Layout(unsigned(w), h, true);
    }

    // Device 1 (and a device 2 of kind2) with a finished session of n curves.
    void Scene(int n, int32_t kind2 = 0) {
        project_ = ProjectWith(kDeviceZem7101, kind2);
        Put(project_, "Name", vexo::Variant("Line 4"));
        Put(project_, "PressID", vexo::Variant("P-17"));
        session_ = AddSession(project_, n);
        // Stored temperatures are divided by this unit: curve 1 has 201, and 201 / 10 is shown as
        // 20.1.
        Put(session_, "UnitTemp", 10);
        for (int i = 1; i <= n; ++i) {
            Put(Curve(i), "Temperature", 200 + i);
            // The day is a fixed "0" plus the curve number, which gives a two-digit day for up to
            // nine curves. With three curves the latest test is 03.03.2026.
            Put(Curve(i), "CreateDate",
                vexo::Variant(std::string("0" + std::to_string(i) + ".03.2026 10:00")));
        }
        CSessionContext& context = Open(project_);
        // The plotter keeps a pointer to the context, so a test can switch sessions later through
        // plotter.sessionContext or context_ and just draw again.
        plotter.sessionContext = &context;
        context.SetFinishedSession(session_);
    }
    // Curves are counted from 1, as in the loop of Scene.
    CDataObject* Curve(int i) const { return session_->GetChildListByName("CURVES")->GetItem(i); }
    // An ASSERT in here leaves this helper and marks the test as failed, but the calling test goes
    // on to its next line.
    void Notes(const std::string& text) {
        CDataObject* note = session_->GetChildListByName("NOTES")->AddNew();
        ASSERT_NE(note, nullptr);
        Put(note, "Author", vexo::Variant("J. Meier"));
        Put(note, "CreateDate", vexo::Variant("04.03.2026"));
        // The length is passed explicitly because a blob has no terminating zero; the cut test
        // depends on the exact number of bytes.
        note->GetRecord()->SetBlob("Notes", reinterpret_cast<const uint8_t*>(text.data()),
                                   uint32_t(text.size()), false);
        ASSERT_TRUE(note->Save(false, true));
    }
    void Draw(int layout = 0, bool atTop = true) {
        // Empties the composed layer's log so that counts and first matches belong to this page
        // alone. The background layer keeps its log; tests that read it clear it themselves.
        Composed().ClearLog();
        // Page 2 of 5 is what the footer test expects as "Page 2 / 5".
        plotter.DrawReportPage(canvas, layout, 2, 5, atTop);
    }

    // The cast is to a reference, so a layer that is no recording canvas throws std::bad_cast
    // instead of yielding a null pointer.
    RecordingCanvas& Composed() { return dynamic_cast<RecordingCanvas&>(canvas.Composed()); }
    // The composed layer's text that starts with prefix; a Text op of kind Pixel when none.
    CanvasOp TextOp(const std::string& prefix) {
        // Comparing at position 0 matters: "Date:" finds the caption on the notes page but would
        // not match "Print Date:". With several matches the first one drawn wins.
        for (const CanvasOp& op : Composed().OpsOf(CanvasOpKind::Text))
            if (op.text.rfind(prefix, 0) == 0) return op;
        return CanvasOp{CanvasOpKind::Pixel};
    }
    // Gives an empty string when nothing matches, which is how the tests check that a text is
    // absent.
    std::string TextOf(const std::string& prefix) { return TextOp(prefix).text; }

    // Declared before the canvas, which holds a pointer to it: members are destroyed in reverse
    // order, so the factory outlives the canvas.
    vexo::test::RecordingSurfaceFactory factory;
    CPlotCanvas canvas{&factory};
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
};

// Pins the footer of a 1200 px page. The left column steps by 20 px from 1060 for the service
// cycles to 1180 for the print date, which ends on the page's last pixel row.
TEST_F(ReportPageTest, TheFooterOfASavedPageStandsWhereTheSignatureNeedsIt) {
    Scene(3);
    Draw();
    const CPlotResources& res = *plotter.Resources();

    const CanvasOp doneBy = TextOp("Done by:");
    EXPECT_EQ(doneBy.rect, (Rect{452, 1080, 950, 1120}));
    EXPECT_EQ(doneBy.format, vexo::DT_RIGHT);
    EXPECT_EQ(doneBy.font, res.TextArial30.font);

    // One rectangle on the whole composed layer is the signature box. Its bottom, 1120, is also
    // the bottom of the "Done by:" text to its left.
    const std::vector<CanvasOp> boxes = Composed().OpsOf(CanvasOpKind::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rect, (Rect{975, 1070, 1650, 1120}));
    EXPECT_EQ(boxes[0].pen, res.Pen1Black);
    EXPECT_EQ(boxes[0].brush, vexo::Brush::SolidBrush(vexo::Rgb(255, 255, 255)));

    const CanvasOp pageNo = TextOp("Page ");
    EXPECT_EQ(pageNo.text, "Page 2 / 5");
    EXPECT_EQ(pageNo.rect, (Rect{1350, 1170, 1732, 1190}));
    EXPECT_EQ(pageNo.format, vexo::DT_RIGHT);

    const CanvasOp printed = TextOp("Print Date:");
    EXPECT_EQ(printed.text, "Print Date: 05-03-2026 07:08:09");
    EXPECT_EQ(printed.rect, (Rect{5, 1180, 1350, 1200}));
    EXPECT_EQ(printed.font, res.TextArial20.font);

    struct Line {
        std::string text;
        Rect rect;
    };
    // These texts depend on the rows of Scene: three curves, temperatures 201 and 203 over a unit
    // of 10, and the date of curve 3 as the latest test.
    for (const Line& l :
         {Line{"Service Cycles: 0", {5, 1060, 1800, 1080}}, Line{"Version: 2.1.23", {5, 1080, 1350, 1100}},
          Line{"Number of curves: 3", {5, 1100, 1350, 1120}},
          Line{"Temperature:  20.1 'C -  20.3 'C", {5, 1120, 1350, 1140}},
          Line{"Latest Test: 03.03.2026 10:00", {5, 1140, 1350, 1160}},
          Line{"(Signature)", {975, 1125, 1650, 1145}}}) {
        const CanvasOp op = TextOp(l.text);
        EXPECT_EQ(op.text, l.text);
        EXPECT_EQ(op.rect, l.rect) << l.text;
    }
    // Checked by place alone, since the rest of this line is not part of the expectation.
    EXPECT_EQ(TextOp("Session: ").rect, (Rect{5, 1160, 1350, 1180}));
    EXPECT_EQ(TextOp("(Signature)").format, vexo::DT_CENTER);

    // The header.
    EXPECT_EQ(TextOp("Line 4").rect, (Rect{0, 0, 1800, 30}));
    EXPECT_EQ(TextOp("Report of Press Analysis").rect, (Rect{5, 10, 1800, 40}));
    EXPECT_EQ(TextOp("Press ID").text, "Press ID: P-17");
    EXPECT_EQ(TextOp("Devices:").rect, (Rect{5, 70, 1800, 95}));

    // What the page selected is given back.
    EXPECT_EQ(Composed().CurrentPen(), vexo::Pen{});
    EXPECT_EQ(Composed().CurrentFont(), vexo::Font{});
}

// On the 1450 px page the signature box and "Done by:" move down by 200 px and the print date by
// 218 px, so the two footer groups have separate origins. Without atTop both shown places rise by
// 100 px: the box from 1270 to 1170, the print date from 1398 to 1298.
TEST_F(ReportPageTest, ThePrintedPageMovesTheFooterDownAndASessionWithoutCurvesHasNone) {
    Scene(3);
    Page(1800, 1450);
    Draw();
    ASSERT_EQ(Composed().OpsOf(CanvasOpKind::Rectangle).size(), 1u);
    EXPECT_EQ(Composed().OpsOf(CanvasOpKind::Rectangle)[0].rect, (Rect{975, 1270, 1650, 1320}));
    EXPECT_EQ(TextOp("Print Date:").rect, (Rect{5, 1398, 1350, 1418}));  // yf 1358
    EXPECT_EQ(TextOp("Done by:").rect, (Rect{452, 1280, 950, 1320}));    // ys 1200

    Draw(0, false);
    EXPECT_EQ(Composed().OpsOf(CanvasOpKind::Rectangle)[0].rect, (Rect{975, 1170, 1650, 1220}));
    EXPECT_EQ(TextOp("Print Date:").rect, (Rect{5, 1298, 1350, 1318}));

    // A session with no curves loses its footer, while the report title in the header stays.
    plotter.sessionContext->SetFinishedSession(AddSession(project_, 0));
    Draw();
    EXPECT_TRUE(Composed().OpsOf(CanvasOpKind::Rectangle).empty());
    for (const char* footer :
         {"Done by:", "Page ", "Print Date:", "Version:", "Number of curves:", "Service Cycles:"})
        EXPECT_EQ(TextOf(footer), "") << footer;
    EXPECT_EQ(TextOf("Report of Press Analysis"), "Report of Press Analysis");
}

// A cut at a byte limit must not split a UTF-8 character. Here byte 2000 is the first half of a
// two-byte character, so that half goes too and the text ends after 1999 bytes, without the tail.
TEST_F(ReportPageTest, TheNotesPageShowsTheFirstNoteCutAt2000BytesOnACharacter) {
    Scene(1);
    // 1999 bytes and a two-byte character: the cut keeps 1999.
    Notes(std::string(1999, 'a') + "\xC3\xA4" + "tail");
    Draw(5);
    const CanvasOp caption = TextOp("Notes:");
    EXPECT_EQ(caption.rect, (Rect{5, 100, 1800, 150}));
    EXPECT_EQ(caption.font, plotter.Resources()->TextArial30.font);
    const CanvasOp notes = TextOp("aaa");
    EXPECT_EQ(notes.text, std::string(1999, 'a'));
    EXPECT_EQ(notes.rect, (Rect{5, 250, 1800, 650}));
    EXPECT_EQ(TextOp("Author:").rect, (Rect{5, 170, 1800, 200}));
    EXPECT_EQ(TextOp("J. Meier").rect, (Rect{120, 170, 1800, 200}));
    EXPECT_EQ(TextOp("Date:").rect, (Rect{5, 200, 1800, 230}));
    EXPECT_EQ(TextOp("04.03.2026").rect, (Rect{120, 200, 1800, 230}));

    EXPECT_EQ(CutToBytes(std::string(2500, 'b'), 2000), std::string(2000, 'b'));
    // The three bytes are one character; two of them would be an invalid sequence, so nothing is
    // left.
    EXPECT_EQ(CutToBytes("\xE2\x82\xAC", 2), "");
    EXPECT_EQ(CutToBytes("ab", 2000), "ab");
}

// Changes one session field per case and compares the one header or footer line that it feeds.
// Version 215 reads as 2.5 and 1230 as 1.30, so the second digit is left out of the text; 105 and
// 1050, where that digit is 0, show no firmware part. Blanks are taken out of a serial number. A
// temperature unit of 0 gives dashes instead of a division.
TEST_F(ReportPageTest, HeaderAndFooterTextsFromTheSessionsValues) {
    Scene(2);
    CDataObject* device1 = context_->GetFirstDevice()->GetDeviceRow();
    Put(device1, "Name", vexo::Variant("Press A"));
    Put(device1, "Description", vexo::Variant("bench"));
    struct Case {
        const char* field;
        vexo::Variant value;
        std::string prefix;
        std::string text;
    };
    const Case cases[] = {
        {"DeviceVersion", vexo::Variant(215), "Devices:", "Devices: Press A - bench [FW:2.5]"},
        {"DeviceVersion", vexo::Variant(1230), "Devices:", "Devices: Press A - bench [FW:1.30]"},
        {"DeviceVersion", vexo::Variant(105), "Devices:", "Devices: Press A - bench"},
        {"DeviceVersion", vexo::Variant(1050), "Devices:", "Devices: Press A - bench"},
        {"SerialNumber", vexo::Variant("12 34"), "Devices:", "Devices: Press A [SN:1234] - bench"},
        {"RemainingCurves", vexo::Variant(-1), "Service", "Service Cycles: available after starting process"},
        {"RemainingCurves", vexo::Variant(0), "Service", "Service Cycles: 0"},
        {"UnitTemp", vexo::Variant(0), "Temperature", "Temperature: ----- 'C - ----- 'C"},
        {"UnitTemp", vexo::Variant(20), "Temperature", "Temperature:  10.1 'C -  10.1 'C"},
    };
    // Version and serial number share the devices line, so both are reset before the case's own
    // value is written. The other fields keep their last value, which does no harm as each case
    // looks at its own prefix. With a unit of 20, 201 / 20 = 10.05 and 202 / 20 = 10.1 both print
    // as 10.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Put(session_, "DeviceVersion", 0);
        Put(session_, "SerialNumber", vexo::Variant(""));
        Put(session_, c.field, c.value);
        Draw();
        EXPECT_EQ(TextOf(c.prefix), c.text);
    }
    EXPECT_EQ(SerialNumberPart("  "), "");
    EXPECT_EQ(TemperatureValueText(215, 0), "-----");
}

// The first device has no description here, so its " - " is followed directly by the comma. The
// second device's version comes from its own session field, and 215 again reads as 2.5.
TEST_F(ReportPageTest, ASecondDeviceJoinsTheDevicesLineAndEndsTheServiceCycles) {
    Scene(2, kDeviceTorva);
    Put(context_->GetFirstDevice()->GetDeviceRow(), "Name", vexo::Variant("Press A"));
    Put(session_, "DeviceVersionDevice2", 215);
    Draw();
    const std::string line = TextOf("Devices:");
    const std::string second = context_->GetSecondDevice()->GetDeviceRow()->GetDisplayName(false, false);
    EXPECT_EQ(line, "Devices: Press A - , " + second + " [FW:2.5]");
    EXPECT_EQ(TextOf("Service Cycles:"), "");
}

// Curve counts tell the sessions apart: 3 for the finished one, 2 for the newest. The compare
// session is that same newest row, so the last draw is needed as proof: with the compare session
// gone the footer is empty although the newest session still exists.
TEST_F(ReportPageTest, TheShownSessionIsTheNewestWhileMeasuringElseTheFinishedElseTheCompareSession) {
    Scene(3);
    CDataObject* finished = session_;
    CDataObject* newest = AddSession(project_, 2);
    CSessionContext& context = *context_;
    Draw();
    EXPECT_EQ(TextOf("Number of curves:"), "Number of curves: 3");

    context.GetFirstDevice()->Measuring = 1;
    Draw();
    EXPECT_EQ(TextOf("Number of curves:"), "Number of curves: 2");
    // Measuring has to end before the finished session is removed; otherwise the newest session
    // would be shown for that reason and the compare session would not be tested.
    context.GetFirstDevice()->Measuring = 0;

    context.SetFinishedSession(nullptr);
    context.LoadCompareSession(newest);
    Draw();
    EXPECT_EQ(TextOf("Number of curves:"), "Number of curves: 2");
    context.LoadCompareSession(nullptr);
    Draw();
    EXPECT_EQ(TextOf("Number of curves:"), "");
    (void)finished;
}

// Walks through layouts 2, 0, 1 and 5 in one scene, and tells them apart by the texts on the
// background layer and the calls on the composed layer.
TEST_F(ReportPageTest, TheLayoutChoosesThePanelsAndTheCurvesThatCountChooseTheSeries) {
    Scene(3);
    RecordingCanvas& background = dynamic_cast<RecordingCanvas&>(canvas.Background());
    // Uses the flattened log, so texts drawn through nested content of the background are found as
    // well.
    auto backgroundTexts = [&] {
        std::vector<std::string> t;
        for (const CanvasOp& op : background.Flattened())
            if (op.kind == CanvasOpKind::Text) t.push_back(op.text);
        return t;
    };
    // Statistics: the value lists of the shown session, whatever counts.
    for (int i = 1; i <= 3; ++i) Counts(Curve(i), "bZEMCurve", true);
    background.ClearLog();
    Draw(2);
    const std::vector<std::string> cells = backgroundTexts();
    EXPECT_EQ(std::count(cells.begin(), cells.end(), " ----- "), 0);
    // Two lists of title, target and three curve cells make at least 10 texts.
    EXPECT_GE(cells.size(), 2u * (2 + 3));  // title, target and 3 cells of force and way

    // History without a measured curve or a compare curve: no series is shown.
    background.ClearLog();
    Draw(0);
    EXPECT_TRUE(backgroundTexts().empty());
    // The page without panels serves as the baseline: header and footer are drawn in both cases,
    // so a larger count comes from the panels.
    const size_t bare = Composed().Ops().size();
    // With curve 1 measured, device 1's panels are drawn.
    context_->Selection().MeasuredCurve = 1;
    background.ClearLog();
    Draw(0);
    EXPECT_GT(Composed().Ops().size(), bare);
    // Actual curves: the curve chart's frame stays on the composed layer.
    Draw(1);
    const Rect chart = plotter.shiftedChartAreas[1][0];
    // One line starting 70 px right of the chart's edge in the black pen is enough to recognise
    // the frame.
    bool frame = false;
    for (const CanvasOp& op : Composed().OpsOf(CanvasOpKind::Line))
        frame |= op.from.x == chart.left + 70 && op.pen == plotter.Resources()->Pen1Black;
    EXPECT_TRUE(frame);
    // The notes page draws no panel.
    background.ClearLog();
    Draw(5);
    EXPECT_TRUE(backgroundTexts().empty());
}

// Pictures of "W H [dpi]" text, and PNG files by their header.
class SizeDecoder final : public IPictureDecoder {
public:
    // Gives a picture of the requested size, so logos of any shape can be made from a short
    // string. A text with fewer than two numbers is refused; a missing dpi stays 0.
    bool Decode(std::span<const uint8_t> bytes, DecodedPicture& out) override {
        int w = 0, h = 0, dpi = 0;
        // Width and height are big-endian 32-bit numbers at bytes 16 and 20 of a PNG file. The
        // length check covers the last byte read, 23.
        if (bytes.size() > 24 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) {
            auto be = [&](size_t at) {
                return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 |
                       int(bytes[at + 3]);
            };
            w = be(16);
            h = be(20);
        } else {
            const std::string text(bytes.begin(), bytes.end());
            if (std::sscanf(text.c_str(), "%d %d %d", &w, &h, &dpi) < 2) return false;
        }
        // One colour for all pixels is enough, as the test looks at the drawn rectangle.
        out.image = {w, h, std::vector<vexo::Colour>(size_t(w) * size_t(h), vexo::Rgb(9, 9, 9))};
        out.dpiX = out.dpiY = dpi;
        return true;
    }
};

// The box is 300 x 150 px with its right edge at 1750. A logo keeps its proportions and stays at
// the top right: 900 x 100 is limited by the width and gets 300 * 100 / 900 = 33 px of height, 64
// x 64 is limited by the height and becomes 150 x 150.
TEST_F(ReportPageTest, ThePrintLogoFitsItsBoxInTheTopRightCorner) {
    SizeDecoder decoder;
    // Must be set before the cases are built, because the logos are decoded while the array is
    // initialised.
    SetPictureDecoder(&decoder);
    auto logo = [](const std::string& spec) {
        auto p = std::make_unique<CPicture>();
        EXPECT_TRUE(p->LoadFromBuffer(reinterpret_cast<const uint8_t*>(spec.data()), spec.size()));
        return p;
    };
    struct Case {
        const char* name;
        std::unique_ptr<CPicture> picture;
        std::optional<Rect> drawn;
    };
    // A null picture and one that was not loaded both lead to bitmap 613. At 100000 dpi a single
    // pixel measures 2540 / 100000 HIMETRIC, which rounds to 0, so that logo loads but nothing is
    // drawn.
    Case cases[] = {
        {"2:1", logo("200 100"), Rect{1450, 0, 1750, 150}},
        {"square", logo("64 64"), Rect{1600, 0, 1750, 150}},
        {"tall", logo("50 200"), Rect{1713, 0, 1750, 150}},  // 1323 x 5292 HIMETRIC: 37 wide,
        {"wide", logo("900 100"), Rect{1450, 0, 1750, 33}},
        {"bitmap 613", nullptr, Rect{1450, 0, 1750, 137}},
        {"unloaded", std::make_unique<CPicture>(), Rect{1450, 0, 1750, 137}},
        {"zero side", logo("1 1 100000"), std::nullopt},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composed().ClearLog();
        plotter.DrawPrintLogo(canvas, c.picture.get());
        const std::vector<CanvasOp> images = Composed().OpsOf(CanvasOpKind::Image);
        if (!c.drawn) {
            EXPECT_TRUE(Composed().Ops().empty());
            continue;
        }
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].rect, *c.drawn);
    }
    // The decoder is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetPictureDecoder(nullptr);
}

}  // namespace
}  // namespace zem
