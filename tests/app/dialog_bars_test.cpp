// The dialog bars' models and the device texts they show: the state bar on
// the virtual clock and the recording canvas, the curve bar's scroll table,
// the motor bar's command table and texts, with devices of a project in a
// temp SQLite file and the built-in language table.
#include "zem/app/dialog_bars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/app/fake_app_view.h"
#include "tests/app/view_test_doubles.h"
#include "tests/control/context_fixture.h"
#include "tests/support/recording_canvas.h"
#include "zem/app/app_frame.h"
#include "zem/app/app_view.h"
#include "zem/app/curve_bar_model.h"
#include "zem/app/motor_bar_model.h"
#include "zem/app/program_objects.h"
#include "zem/app/state_bar_model.h"
#include "zem/app/zem_view.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/display.h"
#include "zem/charts/plot_captions.h"
#include "zem/devices/control/sle/sle_task.h"
#include "zem/ui/language_store.h"

namespace zem::test {
namespace {

using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Sets device fields by hand and checks the texts, colours, gauge fills and commands that come out
// of them. The first tests ask a CHardware directly; later ones pass a session context to the
// state bar and motor bar models, or scroll codes to the curve bar model. BarsTest installs the
// process-wide language store and caption table and takes them out again, and StateBarTest adds a
// virtual clock and recording canvases. The last test runs a real view against a recording
// IDialogBars to see which calls arrive.
class FakeGaugeWindow final : public IPlotWindow {
public:
    void RepaintNow() override { ++repaints; }
    // The window offers no surface of its own; the tests read the gauge's composed and background
    // canvases instead.
    vexo::ICanvas* PaintSurface() override { return nullptr; }
    int repaints = 0;
};

// Devices of a project with the built-in language table and the program's caption table.
class BarsTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(g_languageStore.Load(languages_.path().c_str()));
        // The expected texts below are those of language 1. A test that switches the language must
        // switch it back before it compares with them.
        g_languageStore.SetLanguage(1);
        plotCaptions_.Load(false, false);
        // The caption table is a global pointer. The old one is kept because plotCaptions_ dies
        // with the fixture and must not stay installed.
        previousCaptions_ = GetCaptionTable();
        SetCaptionTable(&plotCaptions_);
    }
    // Undoes SetUp in reverse order, while the fixture's members are still alive.
    void TearDown() override {
        SetCaptionTable(previousCaptions_);
        g_languageStore.Unload();
        ContextTest::TearDown();
    }

    // A DEVICES row of the kind on the serial port, enabled.
    int32_t Row(int32_t kind, const std::string& port = "COM7") {
        CDataObject* row = ZemRow(kind, "1", port);
        row->GetRecord()->SetValue("Enable", vexo::Variant::Bool(true), false);
        // EXPECT and not ASSERT, because ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(row->Save(false, true));
        return row->GetID();
    }
    // Kind 0 leaves the slot empty, which the project gets as ID -1. C++ does not fix which of the
    // two rows is created first, so no test may rely on the order of their IDs.
    CSessionContext& Station(int32_t kind1, int32_t kind2) {
        return Open(ProjectWithIds(kind1 ? Row(kind1) : -1, kind2 ? Row(kind2) : -1));
    }

    vexo::test::TempDir languages_;
    // Installed as the global caption table between SetUp and TearDown, so it has to live as long
    // as the fixture.
    CPlotCaptions plotCaptions_;
    const ICaptionTable* previousCaptions_ = nullptr;
};

// ---- device texts ----

TEST_F(BarsTest, ErrorCodesGiveTheirLanguageTextsAndOthersNone) {
    // The last two codes are unknown ones and must give an empty text.
    const std::vector<std::pair<uint32_t, const char*>> codes = {
        {0xD101, "Flash-RAM"},
        {0xD104, "Flash-RAM: no response"},
        {0xD202, "motor end switch signal"},
        {0xD302, "ADC sensor overflow"},
        {0xD999, "Force overload"},
        {0xE102, "Flash-RAM: page error"},
        {0xE103, "Flash-RAM: page transfer error"},
        {0xE105, "Flash-RAM: page fault"},
        {0xE106, "Flash-RAM: read/write error"},
        {0xE107, "Flash-RAM: Init error"},
        {0xE201, "no motor end switch"},
        {0xE301, "ADC-Ref signal error"},
        {0xE401, "DAC-1Volt-Test error"},
        {0xE402, "DAC-2Volt-Test error"},
        {0xE403, "DAC-3Volt-Test error"},
        {0xE501, "PGA command error"},
        {0xE502, "int. PGA GND-error"},
        {0xE503, "ext. PGA GND-error"},
        {0xE504, "int. PGA Gain1 error"},
        {0xE505, "ext. PGA Gain1 error"},
        {0xE506, "int. PGA Gain4 error"},
        {0xE507, "ext. PGA Gain4 error"},
        {0xE508, "int. PGA Offset error"},
        {0xE509, "ext. PGA Offset error"},
        {0xE50A, "int. PGA Filter error"},
        {0xE50B, "ext. PGA Filter error"},
        {0xE601, "allg. LS error"},
        {0xE602, "LS recalibration error"},
        {0xE701, "TempSensor GND error"},
        {0xE702, "TempSensor VDD error"},
        {0xE703, "high temperature"},
        {0xE801, "Interrupt error"},
        {0xE802, "heavy internal error"},
        {0xE803, "memory error"},
        {0xE804, "BUS error"},
        {0xE805, "internal error"},
        {0xF900, "Accu error"},
        {0xF901, "low voltage"},
        {0x1234, ""},
        {0, ""},
    };
    // One object serves all codes, so each lookup has to overwrite ErrorText. The unknown code
    // after "low voltage" would otherwise still show that text.
    CCalDeviceData data;
    for (const auto& [code, text] : codes) {
        data.ErrorCode = code;
        EXPECT_EQ(data.GetErrorText(), text) << std::hex << code;
        EXPECT_EQ(data.ErrorText, text) << std::hex << code;
    }
    // Looked up at each call: another language gives its own text.
    data.ErrorCode = 0xE201;
    g_languageStore.SetLanguage(2);
    const std::string second = data.GetErrorText();
    // Fetched while language 2 is active, because the store answers in the language set at the
    // time of the call.
    const std::string germanText = g_languageStore.GetText(2277);
    // Language 1 must be back before the last comparison, which looks the text up anew.
    g_languageStore.SetLanguage(1);
    EXPECT_EQ(second, germanText);
    EXPECT_NE(second, data.GetErrorText());
}

TEST_F(BarsTest, StateTextsByKindAndMode) {
    struct Case {
        int32_t kind;
        int mode;
        bool blink;
        bool result;
        const char* text;
    };
    // In mode 255 the two blink phases of kind 14 differ: the error code's text with blink on,
    // "Device Error!" with blink off.
    const Case cases[] = {
        {14, 0, false, true, "not Ready"},
        {14, 1, false, true, "Changing Position"},
        {14, 2, false, true, "not Ready"},
        {14, 3, false, true, "Running"},
        {14, 4, false, true, "Slow Motion"},
        {14, 5, false, true, "Calibration"},
        {14, 6, false, true, "DataSyncMode"},
        {14, 7, false, true, "Firmware update"},
        {14, 8, false, false, ""},
        {14, 10, false, true, "Self-Diagnostics"},
        {14, 255, true, true, "no motor end switch"},
        {14, 255, false, true, "Device Error!"},
        {15, 1, false, true, "Running"},
        {15, 2, false, true, "Standby"},
        {15, 3, false, true, "Bypass"},
        {15, 4, false, true, "Teach in"},
        {15, 0, false, false, ""},
        {16, 0, false, true, "not Connected"},
        {16, 4, false, true, "Parameter Mode"},
        {16, 5, false, true, "Bypass"},
        {16, 255, true, true, "Device Error!"},
        {1, 0, false, false, ""},
        {2, 3, false, false, ""},
    };
    for (const Case& c : cases) {
        CHardware d;
        d.DeviceType = c.kind;
        d.DeviceMode = static_cast<int16_t>(c.mode);
        if (CCalDeviceData* cal = d.CalData()) cal->ErrorCode = 0xE201;  // the ZEM7200's block
        // Not empty at the start, so the rows that expect "" prove that a call returning false
        // clears the text too.
        std::string text = "old";
        EXPECT_EQ(d.GetStateText(&text, c.blink), c.result) << c.kind << "/" << c.mode;
        EXPECT_EQ(text, c.text) << c.kind << "/" << c.mode;
    }
    // No answer of the device sets its error code: in mode 255 an unknown
    // code blinks on "Device Error!" in both phases, never on a blank text.
    for (const uint32_t code : {0u, 0x1234u}) {
        CHardware error;
        error.DeviceType = kDeviceZem7200;
        error.DeviceMode = 255;
        error.CalData()->ErrorCode = code;
        for (const bool blink : {true, false}) {
            std::string shown;
            EXPECT_TRUE(error.GetStateText(&shown, blink)) << code;
            EXPECT_EQ(shown, "Device Error!") << code << " blink " << blink;
        }
    }
    // Mode 2 reads "Teach in" while the device runs its teach-in.
    CHardware d;
    d.DeviceType = kDeviceZem7200;
    d.DeviceMode = 2;
    d.Operating = true;
    std::string text;
    EXPECT_TRUE(d.GetStateText(&text, false));
    EXPECT_EQ(text, "Teach in");
}

TEST_F(BarsTest, SetupModeByKind) {
    struct Case {
        int32_t kind;
        int mode;
        bool setup;
    };
    // The mode that counts as setup depends on the kind: 2 for kinds 1 and 7, 3 for kinds 2 and
    // 13, 1 and 4 for kind 14, 8 for kind 17.
    const Case cases[] = {{1, 2, true},   {7, 2, true},  {9, 1, false},  {2, 3, true},   {13, 3, true},
                          {2, 2, false},  {14, 4, true}, {14, 1, true},  {14, 3, false}, {16, 6, true},
                          {16, 2, false}, {17, 8, true}, {15, 1, false}, {3, 2, false},  {0, 2, false}};
    for (const Case& c : cases) {
        CHardware d;
        d.DeviceType = c.kind;
        d.DeviceMode = static_cast<int16_t>(c.mode);
        EXPECT_EQ(d.IsInSetupMode(), c.setup) << c.kind << "/" << c.mode;
    }
    // For this kind a task error is enough: DeviceMode is not touched between the two checks, and
    // the error code alone turns the answer to true.
    CHardware sle;
    sle.DeviceType = kDeviceSle;
    EXPECT_FALSE(sle.IsInSetupMode());
    SleTaskOf(sle)->ErrorCode = 3;
    EXPECT_TRUE(sle.IsInSetupMode());
}

// Every kind's setup mode and state texts in every mode, teaching in or
// not, in both blink phases (a ZEM7200 error code set): one line per kind
// and mode that shows anything, "-" for no text.
TEST_F(BarsTest, EveryKindsStateTextsAndSetupModes) {
    std::string dump;
    // Kind 99 stands for a number outside the run of 0 to 18.
    for (const int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 99}) {
        for (int mode = -1; mode <= 12; ++mode) {
            // The last round stands for mode 255, so the loop covers -1 to 11 and 255 without
            // walking through the modes between.
            const int16_t deviceMode = static_cast<int16_t>(mode == 12 ? 255 : mode);
            std::string line;
            bool shown = false;
            for (const bool teaching : {false, true}) {
                for (const bool blink : {false, true}) {
                    CHardware d;
                    d.DeviceType = kind;
                    d.DeviceMode = deviceMode;
                    if (CCalDeviceData* cal = d.CalData()) cal->ErrorCode = 0xE201;
                    d.Operating = teaching;
                    // Asked in the first of the four rounds alone, so "setup" appears once and
                    // before the texts.
                    if (!teaching && !blink && d.IsInSetupMode()) {
                        line += " setup";
                        shown = true;
                    }
                    std::string text = "old";
                    const bool result = d.GetStateText(&text, blink);
                    shown = shown || result;
                    // The columns run: not teaching with blink off, then on; teaching with blink
                    // off, then on. So 14/2 changes in the last two columns, and 14/255 in every
                    // second one.
                    line += " | " + (result ? text : std::string("-"));
                }
            }
            // A kind and mode that show nothing leave no line. Since the whole dump is compared, a
            // text that newly appears somewhere fails the test as well as one that is lost.
            if (shown) dump += std::to_string(kind) + "/" + std::to_string(deviceMode) + line + "\n";
        }
    }
    EXPECT_EQ(dump, R"(1/2 setup | - | - | - | -
2/3 setup | - | - | - | -
7/2 setup | - | - | - | -
8/2 setup | - | - | - | -
9/2 setup | - | - | - | -
13/3 setup | - | - | - | -
14/0 | not Ready | not Ready | not Ready | not Ready
14/1 setup | Changing Position | Changing Position | Changing Position | Changing Position
14/2 | not Ready | not Ready | Teach in | Teach in
14/3 | Running | Running | Running | Running
14/4 setup | Slow Motion | Slow Motion | Slow Motion | Slow Motion
14/5 | Calibration | Calibration | Calibration | Calibration
14/6 | DataSyncMode | DataSyncMode | DataSyncMode | DataSyncMode
14/7 | Firmware update | Firmware update | Firmware update | Firmware update
14/10 | Self-Diagnostics | Self-Diagnostics | Self-Diagnostics | Self-Diagnostics
14/255 | Device Error! | no motor end switch | Device Error! | no motor end switch
15/1 | Running | Running | Running | Running
15/2 | Standby | Standby | Standby | Standby
15/3 | Bypass | Bypass | Bypass | Bypass
15/4 | Teach in | Teach in | Teach in | Teach in
16/0 | not Connected | not Connected | not Connected | not Connected
16/1 setup | not Ready | not Ready | not Ready | not Ready
16/2 | not Ready | not Ready | Teach in | Teach in
16/3 | Running | Running | Running | Running
16/4 setup | Parameter Mode | Parameter Mode | Parameter Mode | Parameter Mode
16/5 setup | Bypass | Bypass | Bypass | Bypass
16/6 setup | - | - | - | -
16/255 | Device Error! | Device Error! | Device Error! | Device Error!
17/8 setup | - | - | - | -
)");
}

// Raw height equals the height; force positions are half the force.
void Calibrate(CCalDeviceData& data) {
    data.Info.SetHeightPoint(0, CalHeightPoint{0, 0, 0, 1});
    data.Info.SetHeightPoint(1, CalHeightPoint{0, 5000, 5000, 1});
    data.ForcePositionTable[0] = CalPositionPoint{0, 0, 0, 1};
    // Force 20000 lies at position 10000, so position 6170 stands for 12340, which the texts show
    // as 12.34KN.
    data.ForcePositionTable[1] = CalPositionPoint{20000, 10000, 0, 1};
}

TEST_F(BarsTest, HeightAndForcePositionTextsOfAZem7200) {
    CHardware d;
    d.DeviceType = kDeviceZem7200;
    Calibrate(*d.CalData());
    d.CalData()->MaxRawHeight = 1000;
    std::string text;
    // Mode 3 gives the inactive text whatever the heights are; the measured heights appear in mode
    // 4 below.
    d.DeviceMode = 3;
    ASSERT_TRUE(d.GetHeightText(&text));
    EXPECT_EQ(text, "SlowM. Inactive");
    d.DeviceMode = 4;
    d.CalData()->PeakValues[1] = 989;   // raw 989 + 5 < 1000 - 5
    d.CalData()->ResultBlock[1] = 900;  // second height
    ASSERT_TRUE(d.GetHeightText(&text));
    EXPECT_EQ(text, "989\u00b5m [900\u00b5m]");
    // 990 + 5 = 995 is no longer below 1000 - 5 = 995, so the text replaces both heights. The
    // value 989 above gave 994 and just passed.
    d.CalData()->PeakValues[1] = 990;  // at the boundary
    d.CalData()->ResultBlock[1] = 995;
    ASSERT_TRUE(d.GetHeightText(&text));
    EXPECT_EQ(text, "out of rang");

    // Both numbers go in and out. The call compares them with the device's values, so the caller
    // has to keep them between calls; -1 makes the first call report a change.
    int32_t position = -1, maximum = -1;
    d.CalData()->MotorPosition = 6170;
    d.CalData()->Word183 = 20000;
    ASSERT_TRUE(d.GetForcePositionText(&position, &maximum, &text));
    EXPECT_EQ(text, "12.34KN (6170)");
    EXPECT_EQ(position, 6170);
    EXPECT_EQ(maximum, 20000);
    text = "kept";
    // The numbers from the last call are still in place, so nothing has changed: the answer is
    // false and the text is left alone.
    EXPECT_FALSE(d.GetForcePositionText(&position, &maximum, &text));
    EXPECT_EQ(text, "kept");
    // A missing output pointer gives false as well.
    EXPECT_FALSE(d.GetForcePositionText(nullptr, &maximum, &text));

    CHardware zem;
    zem.DeviceType = kDeviceZem7101;
    EXPECT_FALSE(zem.GetHeightText(&text));
    // True because the numbers move from 6170 and 20000 to 0. This kind has no text to offer, so
    // the old one stays and the caller must not take true as a sign of a new text.
    ASSERT_TRUE(zem.GetForcePositionText(&position, &maximum, &text));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(text, "kept");
}

TEST_F(BarsTest, ConnectionAndChannelTexts) {
    CSessionContext& c = Station(kDeviceZem7200, 0);
    CHardware& d = *c.GetFirstDevice();
    EXPECT_EQ(d.GetConnectionText(), "Port: COM7");
    // The size bounds the copy to the fixed array and leaves room for the terminating zero.
    std::snprintf(d.CalData()->Text142.data(), d.CalData()->Text142.size(), "%s", "CFM-1");
    // With 0 the name gets "CFM on " in front; with 1, as below, it stands alone.
    d.CalData()->ExternalCfm = 0;
    EXPECT_EQ(d.GetChannelText(), "CFM on CFM-1");
    d.CalData()->ExternalCfm = 1;
    EXPECT_EQ(d.GetChannelText(), "CFM-1");
    // A device that belongs to no project gives empty texts for both.
    CHardware bare;
    EXPECT_EQ(bare.GetConnectionText(), "");
    EXPECT_EQ(bare.GetChannelText(), "");
}

// Any kind, mode and error code: no fault, and no state text outside 0..255.
TEST_F(BarsTest, RandomKindsModesAndErrorCodes) {
    // The fixed seed repeats the same generator sequence on each run. The distributions' mapping
    // may differ between standard libraries, so a failing case need not recur under another one.
    std::mt19937 random(67);
    // Modes above 32767 turn negative when narrowed to 16 bits: 65535 becomes -1. That is how the
    // loop reaches the negative half.
    std::uniform_int_distribution<int> kinds(0, 20), modes(-1, 65535);
    std::uniform_int_distribution<uint32_t> codes;
    CCalDeviceData spare;  // the codes' lookup for the kinds without a ZEM7200 block
    for (int k = 0; k < 4000; ++k) {
        CHardware d;
        d.DeviceType = kinds(random);
        const int mode = modes(random);
        d.DeviceMode = static_cast<int16_t>(mode);
        // Kinds without a block of their own use the spare one, so the code lookup runs for every
        // round and no null pointer is followed.
        CCalDeviceData& cal = d.CalData() ? *d.CalData() : spare;
        cal.ErrorCode = codes(random);
        std::string text;
        const bool result = d.GetStateText(&text, k % 2 == 0);
        // The results of this call and the next are dropped on purpose; it is enough that they
        // return for any input.
        d.IsInSetupMode();
        cal.GetErrorText();
        // Tests the narrowed value the device really holds, not the drawn number: a drawn 65535
        // has to be judged as -1.
        if (d.DeviceMode > 255 || d.DeviceMode < 0) {
            EXPECT_FALSE(result) << d.DeviceType << "/" << mode;
            EXPECT_EQ(text, "");
        }
    }
}

// ---- state bar ----

class StateBarTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        // The bar already exists as a member, so the first update comes far more than one blink
        // second after its construction.
        clock_.AdvanceMs(100000);
        // Each gauge is 58 by 22 with a frame of one pixel. The inside runs from 1 to 57 across,
        // 56 pixels wide, and the level numbers below are worked out from that.
        bar_.InitControls(&window1_, {58, 22}, &window2_, {58, 22});
    }
    RecordingCanvas& Composed(int device) {
        // The cast holds because scope_ installs the recording factory before the bar creates its
        // surfaces.
        return static_cast<RecordingCanvas&>(bar_.Gauge(device).Composed());
    }
    RecordingCanvas& Background(int device) {
        return static_cast<RecordingCanvas&>(bar_.Gauge(device).Background());
    }
    // One display update: gauges restored, then the state.
    void Update(CSessionContext* context, bool external = false) {
        bar_.RestoreGauges();
        // Restoring draws too. Clearing the logs after it leaves just the drawing of UpdateState,
        // which LevelOf and the text checks depend on.
        Composed(1).ClearLog();
        Composed(2).ClearLog();
        bar_.UpdateState(context, external);
    }
    std::string State(int device) const {
        return bar_.Button(device == 2 ? CStateBarModel::kState2 : CStateBarModel::kState1).text;
    }
    // The left edge of the background fill right of the level.
    int LevelOf(int device) {
        // Takes the first fill in the log. Its left edge is 1 for an empty gauge and 57 for a full
        // one; -1 means that nothing was filled.
        for (const CanvasOp& op : Composed(device).OpsOf(CanvasOpKind::FillRect)) return op.rect.left;
        return -1;
    }

    vexo::test::RecordingSurfaceFactory surfaces_;
    // The order of these members matters: the factory and the clock are built before bar_, which
    // uses them, and destroyed after it.
    vexo::test::ScopedSurfaceFactory scope_{&surfaces_};
    vexo::VirtualClock clock_{false};
    FakeGaugeWindow window1_, window2_;
    CStateBarModel bar_{&clock_};
};

TEST_F(StateBarTest, WithoutContextBothDevicesAreMissing) {
    Update(nullptr);
    const vexo::Colour face = vexo::GetSysColour(vexo::COLOR_BTNFACE);
    for (int id : {CStateBarModel::kName1, CStateBarModel::kName2}) EXPECT_EQ(bar_.Button(id).text, "N/A");
    for (int id : {CStateBarModel::kState1, CStateBarModel::kState2}) {
        const StateButton& b = bar_.Button(id);
        EXPECT_EQ(b.text, "No Device");
        EXPECT_EQ(b.textColour, vexo::Rgb(200, 5, 5));
        EXPECT_EQ(b.backColour, face);
    }
    for (int device : {1, 2}) {
        const auto fills = Composed(device).OpsOf(CanvasOpKind::FillRect);
        // Guards the access to the first element below.
        ASSERT_EQ(fills.size(), 1u);
        // The fill covers the whole inside of the frame, from 1 to 58 - 1 across and 1 to 22 - 1
        // down, so no level is left to see.
        EXPECT_EQ(fills[0].rect, (vexo::Rect{1, 1, 57, 21}));
        EXPECT_EQ(fills[0].brush, vexo::Brush::SolidBrush(face));
        EXPECT_TRUE(Composed(device).Texts().empty());
    }
}

TEST_F(StateBarTest, AnUnconnectedSerialDeviceBlinksOncePerSecond) {
    CSessionContext& c = Station(kDeviceZem7200, 0);
    Update(&c);
    EXPECT_EQ(bar_.Button(CStateBarModel::kName1).text, "ZEM7200");
    const std::string first = State(1);
    clock_.AdvanceMs(1000);
    Update(&c);
    EXPECT_EQ(State(1), first);
    // The phase changes once more than 1000 ms have gone by; exactly 1000, as above, is not
    // enough.
    clock_.AdvanceMs(1);
    Update(&c);
    const std::string second = State(1);
    EXPECT_NE(second, first);
    // Which phase comes first is not fixed here, so the expected pair follows Blink() as it stands
    // after the second update: true means that the second text was "not Connected".
    EXPECT_EQ((std::vector<std::string>{first, second}),
              (bar_.Blink() ? std::vector<std::string>{"Port: COM7", "not Connected"}
                            : std::vector<std::string>{"not Connected", "Port: COM7"}));
    EXPECT_EQ(bar_.Button(CStateBarModel::kState1).textColour, vexo::Rgb(200, 5, 5));
    // No second device.
    EXPECT_EQ(State(2), "No Device");
}

TEST_F(StateBarTest, ExternalDatabaseTorvaTeachInAndZem7200Error) {
    CSessionContext& c = Station(kDeviceZem7200, kDeviceTorva);
    // An external database makes both devices "Offline" whatever their own state is.
    Update(&c, true);
    EXPECT_EQ(State(1), "Offline");
    EXPECT_EQ(State(2), "Offline");

    CHardware& torva = *c.GetSecondDevice();
    torva.GetDeviceRow()->GetRecord()->SetIntValue("Channel", 10, false);
    torva.Identified = true;
    torva.Operating = true;
    torva.DeviceMode = 0;
    Update(&c);
    EXPECT_EQ(State(2), "Teach in (CH:2)");
    EXPECT_EQ(bar_.Button(CStateBarModel::kState2).textColour, vexo::Rgb(200, 100, 0));
    // From here on the number of curves replaces the channel in the teach-in text.
    torva.TeachCurveCount = 3;
    Update(&c);
    EXPECT_EQ(State(2), "T-In Curve: 3");
    // Measuring wins over teach-in: Operating is still true, yet both text and colour are those of
    // a running device.
    torva.Measuring = 1;
    Update(&c);
    EXPECT_EQ(State(2), "Running");
    EXPECT_EQ(bar_.Button(CStateBarModel::kState2).textColour, vexo::Rgb(10, 175, 10));

    CHardware& zem = *c.GetFirstDevice();
    zem.Identified = true;
    zem.DeviceMode = 255;
    zem.CalData()->ErrorCode = 0xE201;
    // While the selection is measuring, the colour stays green in spite of the error mode; just
    // the text tells of the error.
    c.Selection().Measuring = 1;
    std::vector<std::string> seen;
    // Two updates, each more than a second after the last, see both blink phases. The texts are
    // sorted before comparing because either phase may come first.
    for (int k = 0; k < 2; ++k) {
        clock_.AdvanceMs(1001);
        Update(&c);
        seen.push_back(State(1));
        EXPECT_EQ(bar_.Button(CStateBarModel::kState1).textColour, vexo::Rgb(10, 175, 10));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Device Error!", "no motor end switch"}));
    // Neither measuring nor teaching nor in a setup mode: the error text and the port in red.
    c.Selection().Measuring = 0;
    seen.clear();
    for (int k = 0; k < 2; ++k) {
        clock_.AdvanceMs(1001);
        Update(&c);
        seen.push_back(State(1));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Port: COM7", "no motor end switch"}));
}

TEST_F(StateBarTest, GaugeLevelTextAndChargingSteps) {
    CSessionContext& c = Station(kDeviceZem7200, 0);
    CHardware& d = *c.GetFirstDevice();
    d.Identified = true;
    // Task state 0 switches the gauge on; the -1 at the end of the test switches it off again.
    d.SetTaskState(0);
    d.CalData()->ReadyLevel.Set(5000);  // 50.0 %
    Update(&c);
    // Half of the 56 inner pixels plus the one of the frame: 28 + 1 = 29.
    EXPECT_EQ(LevelOf(1), 29);
    EXPECT_EQ(Composed(1).Texts(), (std::vector<std::string>{"50.0%"}));
    const auto texts = Composed(1).OpsOf(CanvasOpKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].textColour, vexo::Rgb(0, 0, 128));
    EXPECT_EQ(texts[0].backMode, vexo::BackMode::Transparent);
    // The text is laid out over the full gauge, frame included, not just over the inside.
    EXPECT_EQ(texts[0].rect, (vexo::Rect{0, 0, 58, 22}));

    // A level of 12000 would be 120 %. The gauge then stops showing a percentage and runs the
    // charging animation.
    d.CalData()->ReadyLevel.Set(12000);  // ready: charging
    std::vector<int> levels;
    // Seventeen ticks cover steps 0 to 15 and the return to the start.
    for (int tick = 0; tick < 17; ++tick) {
        // Stands for one ready report. The update uses it up by setting it back to 0, so it has to
        // be set again for each tick.
        c.ReadyReported = 1;
        Update(&c);
        EXPECT_EQ(c.ReadyReported, 0);
        levels.push_back(LevelOf(1));
        EXPECT_EQ(Composed(1).Texts(), (std::vector<std::string>{"Charging"}));
    }
    // (58 - 2) / 13 per tick; after step 15 the step returns to 0.
    for (int step = 0; step <= 15; ++step) EXPECT_EQ(levels[step], std::min(56 * step / 13 + 1, 57)) << step;
    // In whole numbers step 1 gives 56 / 13 = 4, plus 1 for the frame, so 5. Step 13 reaches 57,
    // steps 14 and 15 are held there, and this tick begins again at 1.
    EXPECT_EQ(levels[16], 1);
    // Without a new ready tick the step stays.
    Update(&c);
    // The last ready tick drew step 0 and moved on to 1; the update without a report has left it
    // at that.
    EXPECT_EQ(bar_.AnimationStep(), 1.0);

    // Without the gauge feature: emptied, no text.
    c.ReadyReported = 0;
    d.SetTaskState(-1);
    Update(&c);
    // The background fill starts at the inner left edge, so nothing of the gradient shows.
    EXPECT_EQ(LevelOf(1), 1);
    EXPECT_TRUE(Composed(1).Texts().empty());
}

TEST_F(StateBarTest, GradientRunsFromRedToGreenInFloatingPoint) {
    RecordingCanvas& bg = Background(1);
    // Columns 1 and 56 are the first and last inside the frame. The exact colours pin the
    // arithmetic: rounding at another point of the calculation would shift them.
    EXPECT_EQ(bg.PixelAt(1, 5), vexo::Rgb(254, 11, 0));
    EXPECT_EQ(bg.PixelAt(28, 5), vexo::Rgb(182, 253, 0));
    EXPECT_EQ(bg.PixelAt(56, 5), vexo::Rgb(7, 255, 0));
    EXPECT_EQ(bg.PixelAt(56, 0), vexo::Rgb(0, 0, 0));  // frame
    // Column 57 and row 21 are the right and bottom edges of the frame, which the gradient must
    // not paint over.
    EXPECT_EQ(bg.PixelAt(57, 5), vexo::Rgb(0, 0, 0));
    EXPECT_EQ(bg.PixelAt(56, 21), vexo::Rgb(0, 0, 0));
    // The composed layer shows the gradient once restored.
    bar_.RestoreGauges();
    EXPECT_EQ(Composed(1).PixelAt(28, 5), vexo::Rgb(182, 253, 0));
}

// ---- curve bar ----

TEST(CurveBar, ScrollTable) {
    CCurveBarModel bar;
    // The step is what the display is told to do and differs between the two bars; the value
    // carries the thumb's position and is 0 for single steps.
    struct Case {
        int barId, count, code, position, thumb;
        bool handled;
        int newPosition;
        unsigned step;
        int value;
    };
    const Case cases[] = {
        {1242, 0, kScrollLineRight, 0, 0, true, 0, 0, 0},  // empty bar: nothing
        {1242, 5, kScrollLineLeft, 1, 0, true, 1, 0, 0},   // at 1: neither moves nor steps
        {1242, 5, kScrollLineLeft, 3, 0, true, 2, 2, 0},
        {1242, 5, kScrollLineRight, 3, 0, true, 4, 1, 0},
        {1242, 5, kScrollLineRight, 5, 0, true, 5, 0, 0},
        {1242, 5, kScrollThumbTrack, 2, 4, true, 4, 8, 4},
        {1242, 5, kScrollThumbPosition, 2, 3, true, 3, 8, 3},
        {1241, 4, kScrollLineLeft, 2, 0, true, 1, 5, 0},
        {1241, 4, kScrollLineRight, 2, 0, true, 3, 4, 0},
        {1241, 4, kScrollThumbPosition, 1, 2, true, 2, 7, 2},
        {1241, 4, kScrollThumbTrack, 1, 4, true, 4, 7, 4},
        {1242, 5, kScrollPageRight, 2, 0, false, 2, 0, 0},
        {1241, 4, kScrollEnd, 2, 0, false, 2, 0, 0},
        {999, 4, kScrollLineRight, 2, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The bar not under test gets range 0. Should the model take the wrong bar's count, the
        // case would behave like the empty bar and fail. Both ranges are set each time because one
        // model serves all cases.
        bar.SetMeasuredCurveRange(c.barId == 1242 ? c.count : 0);
        bar.SetCompareCurveRange(c.barId == 1241 ? c.count : 0);
        const CurveScroll s = bar.Scroll(c.barId, c.code, c.position, c.thumb);
        EXPECT_EQ(s.handled, c.handled) << c.barId << " code " << c.code;
        // For page and end codes and for an unknown bar the rest of the result is not checked, as
        // the scroll was not taken.
        if (!s.handled) continue;
        EXPECT_EQ(s.position, c.newPosition) << c.barId << " code " << c.code;
        EXPECT_EQ(s.step, c.step) << c.barId << " code " << c.code;
        EXPECT_EQ(s.value, c.value) << c.barId << " code " << c.code;
    }
}

TEST(CurveBar, StepsTheDisplayOnlyWhileAProjectIsShown) {
    FakeAppView view;
    CCurveBarModel bar;
    bar.SetMeasuredCurveRange(5);
    const CurveScroll s = bar.Scroll(1242, kScrollThumbTrack, 1, 3);
    // The step itself is valid; it is refused because no project is open. A missing view gives
    // false in the same way.
    EXPECT_FALSE(StepShownCurve(&view, s));
    EXPECT_FALSE(StepShownCurve(nullptr, s));
    EXPECT_TRUE(view.display.updates.empty());
    view.display.SetProjectOpen(1);
    EXPECT_TRUE(StepShownCurve(&view, s));
    // Exactly one update arrives: the two refused calls before have left nothing behind.
    EXPECT_EQ(view.display.updates, (std::vector<int>{CDisplay::kCurveStepFlags}));
    // A step left from position 1 is handled but has step 0, so there is nothing to pass on even
    // with the project open.
    EXPECT_FALSE(StepShownCurve(&view, bar.Scroll(1242, kScrollLineLeft, 1, 0)));
}

// ---- motor bar ----

TEST_F(BarsTest, MotorCommandsAndTheModeOneRule) {
    CSessionContext& c = Station(kDeviceZem7200, 0);
    CHardware& d = *c.GetFirstDevice();
    Calibrate(*d.CalData());
    d.CalData()->Word183 = 20000;
    struct Case {
        int id;
        int32_t command, index, value;
    };
    // Command 181 carries signed values, such as -2000 and 2000 at its ends, while those of
    // command 182 are never negative; 1842 is the one row with index 1.
    const Case cases[] = {{1829, 181, 0, -2000}, {1830, 181, 0, -1000}, {1831, 181, 0, -500},
                          {1832, 181, 0, -100},  {1835, 181, 0, 100},   {1836, 181, 0, 500},
                          {1837, 181, 0, 1000},  {1838, 181, 0, 2000},  {1833, 182, 0, 0},
                          {1839, 182, 0, 20000}, {1842, 182, 1, 1},     {1848, 182, 0, 1000},
                          {1846, 182, 0, 2000},  {1845, 182, 0, 3000},  {1843, 182, 0, 5000},
                          {1844, 182, 0, 6000},  {1847, 182, 0, 7000}};
    for (const Case& k : cases) {
        // Each button is tried in two modes. In mode 1 every one of them is refused except 1848.
        for (int mode : {3, 1}) {
            d.DeviceMode = static_cast<int16_t>(mode);
            MotorCommand m;
            const bool sent = CMotorBarModel::CommandFor(&d, k.id, &m);
            EXPECT_EQ(sent, mode != 1 || k.id == 1848) << k.id << " mode " << mode;
            // A refused command has no values to compare.
            if (!sent) continue;
            EXPECT_EQ(m.command, k.command) << k.id;
            EXPECT_EQ(m.index, k.index) << k.id;
            EXPECT_EQ(m.value, k.value) << k.id;
        }
    }
    MotorCommand m;
    // No device, an unknown id and sending without a device all answer false.
    EXPECT_FALSE(CMotorBarModel::CommandFor(nullptr, 1829, &m));
    EXPECT_FALSE(CMotorBarModel::CommandFor(&d, 1234, &m));
    EXPECT_FALSE(CMotorBarModel::Send(nullptr, 1829));
}

TEST_F(BarsTest, MotorBarTextsFromDeviceOne) {
    CMotorBarModel bar;
    // Without a context there is no update at all, unlike a context without devices, which gives
    // the "---" texts below.
    EXPECT_FALSE(bar.UpdateForcePosition(nullptr));
    EXPECT_FALSE(bar.UpdateHeight(nullptr));
    CSessionContext& none = Station(0, 0);
    // True because the text changes to "---"; the two numbers stay at -1, which tells a missing
    // device from one whose values are 0.
    ASSERT_TRUE(bar.UpdateForcePosition(&none));
    EXPECT_EQ(bar.ForceText(), "---");
    EXPECT_EQ(bar.Maximum(), -1);
    EXPECT_EQ(bar.Position(), -1);
    ASSERT_TRUE(bar.UpdateHeight(&none));
    EXPECT_EQ(bar.HeightText(), "---");

    CSessionContext& c = Station(kDeviceZem7200, 0);
    CHardware& d = *c.GetFirstDevice();
    Calibrate(*d.CalData());
    d.CalData()->MotorPosition = 6170;
    d.CalData()->Word183 = 20000;
    // The same bar model goes through all three contexts, so each true reports a change against
    // what the context before has left.
    ASSERT_TRUE(bar.UpdateForcePosition(&c));
    EXPECT_EQ(bar.ForceText(), "12.34KN (6170)");
    EXPECT_EQ(bar.Maximum(), 20000);
    EXPECT_EQ(bar.Position(), 6170);
    EXPECT_FALSE(bar.UpdateForcePosition(&c));  // unchanged
    // Any mode but the slow motion one would do here; no heights are set in this test.
    d.DeviceMode = 1;
    ASSERT_TRUE(bar.UpdateHeight(&c));
    EXPECT_EQ(bar.HeightText(), "SlowM. Inactive");

    CSessionContext& other = Station(kDeviceZem7101, 0);
    ASSERT_TRUE(bar.UpdateForcePosition(&other));
    EXPECT_EQ(bar.ForceText(), "---");
    // A device of this kind is present but has no such values, so the numbers become 0 and not -1,
    // while the text falls back to "---".
    EXPECT_EQ(bar.Maximum(), 0);
    EXPECT_EQ(bar.Position(), 0);
    // This kind gives no height text, so the bar reports nothing new.
    EXPECT_FALSE(bar.UpdateHeight(&other));
}

// ---- the view's calls ----

class RecordingBars final : public IDialogBars, public ITextControlHost {
public:
    // No text items exist here, so whoever asks for one has to cope with null.
    ITextControl* GetTextControl(int) override { return nullptr; }
    // The object is its own host, which lets the test recognise it by its address.
    ITextControlHost* CurveBarItems() override { return this; }
    void SetCompareCurveRange(int count) override {
        calls.push_back("compare range " + std::to_string(count));
    }
    void SetMeasuredCurveRange(int count) override {
        calls.push_back("measured range " + std::to_string(count));
    }
    void SetCurveScrollPos(int id, int position) override {
        calls.push_back("pos " + std::to_string(id) + " " + std::to_string(position));
    }
    void RestoreGauges() override { calls.push_back("restore"); }
    // Records whether a context was passed, since the view also updates the bars while no project
    // is open.
    void UpdateState(CSessionContext* context) override { calls.push_back(context ? "state" : "state null"); }
    void PresentGauges() override { calls.push_back("present"); }
    void PaintGauges() override { calls.push_back("paint"); }
    void UpdateMotorForcePosition() override { calls.push_back("force position"); }
    void UpdateMotorHeight() override { calls.push_back("height"); }
    // Keeps the calls in the order they came in.
    std::vector<std::string> calls;
};

// Overrides the one call the test watches; NullAppFrame answers the rest.
class MotorBarFrame final : public NullAppFrame {
public:
    void ShowMotorBar(bool show) override { shown.push_back(show); }
    std::vector<bool> shown;
};

TEST(ViewBars, TheDisplaysCallsReachTheApplicationsBars) {
    vexo::test::RecordingSurfaceFactory surfaces;
    // Has to be in force before the view is created, as its display draws on surfaces from this
    // factory.
    vexo::test::ScopedSurfaceFactory scope(&surfaces);
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers(clock);
    vexo::PumpedDispatcher dispatcher;
    FakeGaugeWindow window;
    CZEMApp app;
    MotorBarFrame frame;
    app.m_frame = &frame;
    CZEMView view(&app, &timers, &dispatcher, &window, [](std::function<void()>) { return nullptr; });
    view.OnCreate(800, 600);
    // Without bars nothing is called and nothing fails.
    view.Display()->Update(kUpdateAll | kUpdatePresentGauges);
    // Without bars there is no host for text items either.
    EXPECT_EQ(view.DialogBar(), nullptr);

    RecordingBars bars;
    // The bars are hooked in after the view was created, so the view must ask the application for
    // them at each update.
    app.m_dialogBars = &bars;
    view.Display()->Update(kUpdateAll | kUpdatePresentGauges);
    // RecordingBars has two bases. The cast picks the same one that CurveBarItems returned, so the
    // two addresses can be compared.
    EXPECT_EQ(view.DialogBar(), static_cast<ITextControlHost*>(&bars));
    const std::vector<std::string> wanted = {"compare range 0", "pos 1241 0", "measured range 0",
                                             "pos 1242 0",      "restore",    "state null",
                                             "present"};
    // Looks for each call on its own, in any order and among others, since a full update may do
    // more than this list names.
    for (const std::string& call : wanted)
        EXPECT_NE(std::find(bars.calls.begin(), bars.calls.end(), call), bars.calls.end()) << call;
    // Starts from an empty list, so the next comparison is exact in both content and order.
    bars.calls.clear();
    view.UpdateMotorForcePosition();
    view.UpdateMotorHeight();
    view.PaintGauges();
    EXPECT_EQ(bars.calls, (std::vector<std::string>{"force position", "height", "paint"}));
    // Showing the motor bar goes to the frame and not to the bars.
    view.ShowMotorBar(true);
    EXPECT_EQ(frame.shown, (std::vector<bool>{true}));
    // The bars are declared after the view and so are destroyed before it. Unhooking them here
    // keeps Shutdown and the view's destructor from reaching a dead object.
    app.m_dialogBars = nullptr;
    view.Shutdown();
}

}  // namespace
}  // namespace zem::test
