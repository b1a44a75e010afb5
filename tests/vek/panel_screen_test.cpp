// The status panel's LEDs, the message-pumping wait, the scale factor and
// the version values of the info box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "vekstation/vek/InfoModel.h"
#include "vekstation/vek/Screen.h"
#include "vekstation/vek/VekPanelModel.h"

namespace vek {
namespace {

TEST(VekPanelTest, ColoursAndTheOrderOfAllOff) {
    TVekPanel panel;
    // Rows stand in the order in which AllOff is expected to switch the LEDs, because the recorded
    // names are compared in that order. A new LED needs a row here and its name in that list.
    struct Led {
        TLed* led;
        const char* name;
        Colour on;
    } leds[] = {
        {&panel.ledVekReady, "Ready", clLime},    {&panel.ledVekError, "Error", clRed},
        {&panel.LedVekWarning, "Warning", clRed}, {&panel.ledVekPass, "Pass", clLime},
        {&panel.ledVekBad, "Bad", clLime},        {&panel.ledVekStop, "Stop", clLime},
        {&panel.ledVekTrig1, "Trig 1", clLime},   {&panel.ledVekTrig2, "Trig 2", clLime},
    };
    std::vector<std::string> order;
    for (const Led& l : leds) {
        EXPECT_EQ(l.led->State(), 0) << l.name;
        EXPECT_EQ(l.led->Fill(), clSilver) << l.name;
        EXPECT_EQ(l.led->OnColor(), l.on) << l.name;
        l.led->OnChanged = [&order, name = l.name] { order.push_back(name); };
    }
    panel.ReadyOn();
    panel.ErrorOn();
    panel.WarningOn();
    panel.PassOn();
    panel.BadOn();
    panel.StopOn();
    panel.Trig1On();
    panel.Trig2On();
    for (const Led& l : leds) EXPECT_EQ(l.led->Fill(), l.on) << l.name;
    // Drops what the On calls recorded, so that the comparison sees the notifications of AllOff
    // alone. A missing, doubled or swapped one would fail it.
    order.clear();
    panel.AllOff();
    EXPECT_EQ(order, (std::vector<std::string>{"Ready", "Error", "Warning", "Pass", "Bad", "Stop", "Trig 1",
                                               "Trig 2"}));
    for (const Led& l : leds) EXPECT_EQ(l.led->Fill(), clSilver) << l.name;

    // A new colour shows only with the next SetState; only state 1 is on.
    TLed led;
    led.SetState(1);
    // SetOnColor stores the colour without repainting, so the lit LED stays lime until SetState(1)
    // is called again, although that call changes no state.
    led.SetOnColor(clYellow);
    EXPECT_EQ(led.Fill(), clLime);
    led.SetState(1);
    EXPECT_EQ(led.Fill(), clYellow);
    led.SetState(2);
    EXPECT_EQ(led.Fill(), clSilver);
    EXPECT_EQ(clLime, vexo::Rgb(0, 255, 0));
    EXPECT_EQ(clRed, vexo::Rgb(255, 0, 0));
    EXPECT_EQ(clSilver, vexo::Rgb(192, 192, 192));
}

TEST(DelayTest, PumpsUntilTheTickDifferenceReachesTheTime) {
    // The counts fit a wait that takes the tick difference before each pump and ends after the
    // pass that finds it large enough: 20 ms gives 0, 5, 10, 15, 20 and so five passes, 21 ms
    // needs a sixth, and 0 ms still pumps once.
    struct Case {
        uint64_t startMs;  // clock time at the call
        uint32_t ms;
        int passes;  // the pump moves the clock 5 ms a pass
    } cases[] = {
        {1000, 0, 1},
        {1000, 20, 5},
        {1000, 21, 6},
        {(uint64_t{1} << 32) - 8, 20, 5},  // the tick count wraps during the wait
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startMs);
        vexo::VirtualClock clock(false);
        // AdvanceMs takes a step, not a time, so the present reading is taken off to land on
        // startMs.
        clock.AdvanceMs(c.startMs - clock.NowMs());
        int passes = 0;
        Delay(
            c.ms,
            [&] {
                ++passes;
                clock.AdvanceMs(5);
            },
            clock);
        // In the last case a 32-bit tick count runs 4294967288, 4294967293, 2, 7, 12. Unsigned
        // subtraction still gives 0, 5, 10, 15, 20, so the wrap costs no pass.
        EXPECT_EQ(passes, c.passes);
    }
}

TEST(ScreenTest, ScaleFactor) {
    EXPECT_DOUBLE_EQ(ScaleToScreenFactor(96), 1.0);
    EXPECT_DOUBLE_EQ(ScaleToScreenFactor(120), 0.8);
    EXPECT_DOUBLE_EQ(ScaleToScreenFactor(192), 0.5);
    // The factor is 96 divided by the argument, so zero needs its own answer, the neutral 1.0.
    EXPECT_DOUBLE_EQ(ScaleToScreenFactor(0), 1.0);
}

TEST(InfoModelTest, VersionBlockAndLabels) {
    const auto block = ProgramVersionBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->FileVersion, "1.2.2.3");
    EXPECT_EQ(block->ProductName, "vekStation");
    EXPECT_EQ(block->ProductVersion, "1.0.0.0");
    EXPECT_EQ(block->Comments, "Testversion");
    EXPECT_EQ(block->CompanyName, "Varix");
    EXPECT_EQ(block->FileDescription, "vekStation");
    EXPECT_EQ(block->OriginalFilename, "vekStation");
    EXPECT_EQ(block->InternalName, "");
    const TInfoLabels with = InfoLabels(block);
    EXPECT_EQ(with.ProductName, "vekStation Morvel");
    EXPECT_EQ(with.Version, "Version 1.2.2.3");
    EXPECT_EQ(with.CompanyName, "Varix");
    const TInfoLabels without = InfoLabels(std::nullopt);
    EXPECT_EQ(without.ProductName, "lblProductName");
    EXPECT_EQ(without.Version, "lblVersion");
    EXPECT_EQ(without.CompanyName, "lblCompanyName");
}

}  // namespace
}  // namespace vek
