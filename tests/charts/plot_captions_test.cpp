// The caption table filled from the built-in language table and the unit settings.
#include "zem/charts/plot_captions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

// Loads a caption table under different units, device types, languages and index settings, and
// compares the texts it hands out. Settings and language store are global: a test changes them
// first and then calls Load, because the table takes its texts at that moment. The first argument
// of Load limits it to the units, the second switches to area mode. The fixture puts settings and
// language back after each test.
int KindWith(bool DeviceTypeEntry::*flag) {
    // The row must be bound by reference: its address minus the start of the table gives the
    // device kind.
    for (const DeviceTypeEntry& e : DeviceTypeTable().Rows())
        if (e.*flag) return int(&e - DeviceTypeTable().Rows().data());
    return -1;
}

class PlotCaptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetDisplayUnitSettings();
        // Loading afresh for each test also replaces rows that an earlier test put into the global
        // store.
        ASSERT_TRUE(g_languageStore.Load(dir_.path().c_str()));  // no file: the built-in table
        g_languageStore.SetLanguage(1);
    }
    void TearDown() override {
        GetDisplayUnitSettings() = saved_;
        g_languageStore.SetLanguage(1);
    }
    // The settings map to the kinds 1, 0 and 2 in this order: way of device 1, force of device 1,
    // force of device 2.
    void SetIndexSettings(int way1, int force1, int force2) {
        DisplayUnitSettings& u = GetDisplayUnitSettings();
        u.capabilityCaptionsWay1 = way1;
        u.capabilityCaptionsForce1 = force1;
        u.capabilityCaptionsForce2 = force2;
    }
    std::vector<std::string> Triple(int kind) const {
        return {captions.IndexName(kind, 0), captions.IndexName(kind, 1), captions.IndexName(kind, 2)};
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    // Declared after the prompt it refers to, so it is destroyed before it.
    vexo::test::ScopedPrompt scope_{prompt_};
    DisplayUnitSettings saved_;
    // One table for the whole test, so a second Load shows which texts are kept from the first.
    CPlotCaptions captions;
};

TEST_F(PlotCaptionsTest, ANewTableIsBlankUntilLoaded) {
    EXPECT_TRUE(captions.IsBlank());
    EXPECT_STREQ(captions.ForceUnit(), "");
    EXPECT_EQ(captions.Caption(10046), "");
    captions.Load(false, false);
    EXPECT_FALSE(captions.IsBlank());
}

TEST_F(PlotCaptionsTest, ForceUnitCaptionByDeviceTypeUnitsAndAreaMode) {
    // Looked up by flag instead of by name, so the test holds whichever device types carry the
    // flags. The asserts below stop it if there is none.
    const int noUnit = KindWith(&DeviceTypeEntry::NoUnit);
    const int areaUnit = KindWith(&DeviceTypeEntry::AreaUnit);
    ASSERT_GE(noUnit, 0);
    ASSERT_GE(areaUnit, 0);
    DisplayUnitSettings& u = GetDisplayUnitSettings();
    struct Case {
        bool metric;
        bool calcAreas;
        int kind;
        const char* unit;
    } cases[] = {
        {true, false, kDeviceZem7101, "kN"}, {false, false, kDeviceZem7101, "lb"},
        {true, true, kDeviceZem7101, "ppt"}, {false, true, kDeviceTorva, "ppt"},
        {true, false, noUnit, ""},           {true, false, areaUnit, "%"},
        {true, true, areaUnit, "%"},         {true, false, 99, "kN"},  // an unknown kind has no flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Has to be set before Load; the table does not follow a later change of the units.
        u.metric = c.metric;
        captions.Load(false, c.calcAreas);
        EXPECT_STREQ(captions.GetForceUnitCaption(c.kind), c.unit);
        EXPECT_EQ(captions.ForceUnitCaption(c.kind), c.unit);
    }
    u.metric = false;
    captions.Load(true, false);
    EXPECT_STREQ(captions.WayUnit(), "Inch");
    u.metric = true;
    captions.Load(true, false);
    EXPECT_STREQ(captions.WayUnit(), "mm");
    EXPECT_STREQ(captions.AreaToleranceLabel(), "BLO:");
}

TEST_F(PlotCaptionsTest, IndexNamesBySetting) {
    SetIndexSettings(0, 1, 2);
    captions.Load(true, false);
    EXPECT_EQ(Triple(1), (std::vector<std::string>{"Cm", "Cmk", "Cmk (Limit)"}));
    EXPECT_EQ(Triple(0), (std::vector<std::string>{"CP", "CPK", "CPK (Limit)"}));
    EXPECT_EQ(Triple(2), (std::vector<std::string>{"Fr", "Frx", "Frx (Limit)"}));
    // 3 blanks a triple; 7 (and 4, the panel left out) keep what was there.
    SetIndexSettings(7, 3, 4);
    // This second Load runs on the filled table: only the force 1 triple, set to 3, is blanked,
    // while the other two keep their names.
    captions.Load(true, false);
    EXPECT_EQ(Triple(1), (std::vector<std::string>{"Cm", "Cmk", "Cmk (Limit)"}));
    EXPECT_EQ(Triple(0), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(Triple(2), (std::vector<std::string>{"Fr", "Frx", "Frx (Limit)"}));
    // A kind or position outside the table gives an empty string, not null, so callers can print
    // the result unchecked.
    EXPECT_STREQ(captions.IndexName(3, 0), "");
    EXPECT_STREQ(captions.IndexName(0, 3), "");
}

TEST_F(PlotCaptionsTest, UnitsOnlyLeavesTheLanguageTexts) {
    captions.Load(false, false);
    EXPECT_STREQ(captions.Text(10046), "entry");
    EXPECT_EQ(captions.Caption(10046), "entry");
    EXPECT_STREQ(captions.TemperatureUnit(), "'C");
    EXPECT_STREQ(captions.Text(10039), "Actual");
    EXPECT_STREQ(captions.Text(10096), "%");
    EXPECT_STREQ(captions.CurvesCommandText(), "Firmware update");  // command 32129 without "&"
    EXPECT_EQ(captions.Caption(32129), "Firmware update");
    EXPECT_EQ(captions.Caption(10102), "");  // no slot of its own
    g_languageStore.SetLanguage(2);
    // The language is already 2, but a units-only load leaves the English text; the full load
    // below brings the German one.
    captions.Load(true, false);
    EXPECT_STREQ(captions.Text(10046), "entry");
    captions.Load(false, false);
    EXPECT_STREQ(captions.Text(10046), "Eintrag");
}

TEST_F(PlotCaptionsTest, LongTextsAreCutAtACharacterBoundary) {
    std::string longText(253, 'x');
    longText += "\xC3\xA4\xC3\xA4";  // two 2-byte characters: 257 bytes
    CLanguageStore& store = g_languageStore;
    ASSERT_TRUE(
        store.LoadRows({{"EN", "English", 1252, "Arial", ""}}, {{10046, {longText}}, {10047, {"ok"}}}));
    captions.Load(false, false);
    const char* slot = captions.Text(10046);
    // The slot has no room for the whole two-byte character. A plain byte cut would keep its first
    // half and leave invalid UTF-8, so the text ends one character earlier.
    EXPECT_EQ(std::strlen(slot), 253u);  // the first "ä" would end at byte 255
    EXPECT_EQ(std::string(slot), std::string(253, 'x'));
    // The entry after the overlong one is still intact.
    EXPECT_STREQ(captions.Text(10047), "ok");
}

TEST_F(PlotCaptionsTest, InstalledAsTheCaptionTable) {
    captions.Load(false, false);
    SetCaptionTable(&captions);
    EXPECT_EQ(CaptionText(10039), "Actual");
    EXPECT_EQ(ForceUnitCaptionText(kDeviceZem7101), "kN");
    // The global pointer refers to a member of this fixture and must be cleared before the fixture
    // goes away.
    SetCaptionTable(nullptr);
}

}  // namespace
}  // namespace zem
