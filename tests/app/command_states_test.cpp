// The command states as a pure function of the view's state, and the menu
// rules of the command ids.
#include "zem/app/command_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "zem/app/command_table.h"
#include "zem/app/frame_layout.h"

namespace zem {
namespace {

// Checks three steps of the command logic against expected tables. UpdateCommandStates turns a
// CommandStateInput into an array of flags indexed by number, and CommandUpdate combines such
// flags with a CommandUiInput to decide whether one command id is shown, enabled and checked. The
// flag table starts from ShownProject and lets each case change the fields it is about. The last
// test walks the menu tree and the toolbar list and looks up their ids with FindCommand, so that
// menu, toolbar and command table cannot drift apart unnoticed.
std::set<int> SetFlags(const CommandStates& f) {
    std::set<int> on;
    for (int i = 0; i < kCommandStateCount; ++i)
        if (f[i]) on.insert(i);
    return on;
}

CommandDeviceState Device(int type, std::initializer_list<int> features, bool measuring = true) {
    CommandDeviceState d;
    d.present = d.enabled = d.identified = true;
    d.measuring = measuring;
    d.deviceType = type;
    // Feature n is bit n of the mask: {1, 2, 3, 5} gives 2 + 4 + 8 + 32 = 46. A feature number
    // must stay below 32, the width of the shifted value.
    for (int n : features) d.features |= 1u << n;
    return d;
}

// A project of the own database shown, device 1 measuring, a session being recorded.
CommandStateInput ShownProject() {
    CommandStateInput in;
    in.database = in.context = in.project = true;
    in.measuringSession = true;
    // Cases that depend on the curve count set their own: 0, 4 or 5.
    in.measuredIndex = 3;
    in.device1 = Device(1, {1, 2, 3, 5});
    return in;
}

// Compares the whole set, so a flag that comes on in addition fails the test just as a missing one
// does.
TEST(CommandStates, NoContextOwnDatabaseOffersExactlyTheDatabaseCommands) {
    CommandStateInput in;
    in.database = true;
    EXPECT_EQ(SetFlags(UpdateCommandStates(in)), (std::set<int>{16, 17, 33, 47, 49, 51, 53, 54, 55}));
}

// One change to the common start state. Flags named in neither list are not checked, so a case
// pins down what it is about and no more.
struct FlagCase {
    std::string name;
    std::function<void(CommandStateInput&)> change;
    std::vector<int> set;
    std::vector<int> clear;
};

class CommandStatesTable : public ::testing::TestWithParam<FlagCase> {};

// Each case gets a fresh ShownProject, so no change carries over into the next one.
TEST_P(CommandStatesTable, FlagsFollowTheState) {
    CommandStateInput in = ShownProject();
    GetParam().change(in);
    const CommandStates f = UpdateCommandStates(in);
    for (int i : GetParam().set) EXPECT_EQ(f[i], 1) << "flag " << i;
    for (int i : GetParam().clear) EXPECT_EQ(f[i], 0) << "flag " << i;
    // These flags must stay 0 in every case, whatever its change switches on.
    for (int never : {0, 9, 11, 18, 56, 57}) EXPECT_EQ(f[never], 0) << "flag " << never;
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandStatesTable,
    ::testing::Values(
        FlagCase{"ExternalProjectShown",
                 [](CommandStateInput& in) {
                     // With an unsaved session alone, flags 35, 47, 50, 51 and 53 are on
                     // (OwnProjectShown). Here they must be off although the session is still
                     // unsaved.
                     in.external = in.suspended = true;
                     in.unsavedSession = true;
                     in.device2 = Device(4, {});
                 },
                 {52, 48, 19, 20},
                 {50, 51, 53, 54, 35, 36, 47}},
        FlagCase{"SyncDialogPresent",
                 [](CommandStateInput& in) {
                     in.context = in.project = false;
                     in.device1 = {};
                     // Without a context the database still offers 16, 47, 49, 51 and 53, as the
                     // first test shows. The open dialog takes these away and leaves 17, 33 and
                     // 55.
                     in.syncOpen = true;
                 },
                 {17, 55, 33},
                 {47, 49, 51, 52, 53, 16}},
        FlagCase{"TwoStatisticWindowsOpen",
                 [](CommandStateInput& in) { in.statisticWindowsOpen = 2; },
                 {13},
                 {14}},
        FlagCase{"OneStatisticWindowOpen",
                 [](CommandStateInput& in) { in.statisticWindowsOpen = 1; },
                 {13, 14},
                 {}},
        FlagCase{"NoDatabase",
                 [](CommandStateInput& in) {
                     in = {};
                     // Set after the reset so that the case does not rest on the field's default.
                     in.database = false;
                 },
                 {33, 53},
                 {16, 17, 47, 49, 51, 54, 55}},
        FlagCase{"NoDatabaseWithSyncGone",
                 [](CommandStateInput& in) { in.database = false; },
                 {48, 19},
                 {16, 17, 47, 49, 51, 54, 55}},
        FlagCase{"OwnProjectShown",
                 [](CommandStateInput& in) { in.unsavedSession = true; },
                 {10, 15, 16, 17, 19, 21, 22, 25, 27, 28, 29, 31, 35,
                  37, 39, 41, 42, 43, 47, 48, 50, 51, 53, 55, 3,  5},
                 {4, 23, 33, 49, 54, 52}},
        FlagCase{"RelayOn", [](CommandStateInput& in) { in.relayOn = true; }, {4}, {3, 5, 21}},
        FlagCase{"PartnerNotMeasuringHoldsTheRelay",
                 [](CommandStateInput& in) { in.device2 = Device(4, {}, false); },
                 {8, 20, 36, 38, 12},
                 {3, 4, 5}},
        FlagCase{"PressProgramDevice2DrivesTheRelay",
                 [](CommandStateInput& in) {
                     // Device 1 stays present but drops out, so flag 3 has to come from device 2
                     // here, while 5 and 37, which device 1 gave, go off.
                     in.device1.measuring = false;
                     in.device1.enabled = false;
                     in.device2 = Device(kDeviceQmv, {});
                 },
                 {3, 27},
                 {5, 4, 37}},
        FlagCase{"CompareSessionLoaded",
                 [](CommandStateInput& in) {
                     in.compare = true;
                     in.compareIndex = 2;
                 },
                 {40, 44, 45, 46},
                 {}},
        FlagCase{"CompareStepsBackOnlyWithTimersRunning",
                 [](CommandStateInput& in) {
                     in.compare = true;
                     in.compareIndex = 2;
                     // The same compare index as in the case before: 40 stays on, while 46 is lost
                     // to the suspended state.
                     in.suspended = true;
                 },
                 {40},
                 {46, 35}},
        FlagCase{"OpenedSessionWithoutRecording",
                 [](CommandStateInput& in) {
                     in.measuringSession = false;
                     // Flag 23 is off in OwnProjectShown, where a session is being recorded, and
                     // on for a session that is merely opened.
                     in.opened = true;
                 },
                 {23, 22, 41, 42},
                 {}},
        FlagCase{"NothingToPrint",
                 [](CommandStateInput& in) {
                     in.measuringSession = false;
                     in.measuredIndex = 0;
                 },
                 {},
                 {22, 23, 41, 42, 43}},
        FlagCase{"ForceCalibrationNeedsBothTaughtAndFiveCurves",
                 [](CommandStateInput& in) {
                     in.device1.taughtIn = true;
                     in.device2 = Device(4, {4});
                     in.device2.taughtIn = true;
                     // Five is the lowest count that gives flag 26; the next case has the same
                     // devices and one curve less, and loses 26 but keeps 12.
                     in.measuredIndex = 5;
                 },
                 {26, 12},
                 {}},
        FlagCase{"ForceCalibrationAtFourCurves",
                 [](CommandStateInput& in) {
                     in.device1.taughtIn = true;
                     in.device2 = Device(4, {4});
                     in.device2.taughtIn = true;
                     in.measuredIndex = 4;
                 },
                 {12},
                 {26}},
        FlagCase{"UnidentifiedDeviceOffersNoServiceCommands",
                 [](CommandStateInput& in) { in.device1.identified = false; },
                 {19, 35},
                 {25, 28, 29, 31, 34}},
        FlagCase{"ComPortSearchRunning", [](CommandStateInput& in) { in.comPortSearch = true; }, {2}, {1}},
        FlagCase{"DevicesWithoutProject",
                 [](CommandStateInput& in) {
                     in.project = false;
                     in.measuringSession = false;
                     // Flag 33 is off while the project is shown and recorded, and on here where
                     // just the device is left.
                     in.device1 = Device(14, {1, 2, 3, 14});
                 },
                 {19, 31, 33, 35},
                 {6, 7, 14, 25, 27, 29, 34, 48}}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// Runs the same input twice with nothing but the project changed, so the difference in the seven
// flags can come from nowhere else.
TEST(CommandStates, DeviceTwoNeedsAProject) {
    CommandStateInput in = ShownProject();
    in.project = false;
    in.device2 = Device(4, {1, 2, 3});
    const CommandStates f = UpdateCommandStates(in);
    for (int i : {8, 20, 24, 30, 32, 36, 38}) EXPECT_EQ(f[i], 0) << i;
    in.project = true;
    const CommandStates g = UpdateCommandStates(in);
    for (int i : {8, 20, 24, 30, 32, 36, 38}) EXPECT_EQ(g[i], 1) << i;
}

struct UiCase {
    int id;
    bool restricted;
    std::vector<int> flags;
    bool shown;
    bool enabled;
};

// Shown and enabled are separate answers. Id 32101 is absent while restricted even with flag 43
// on; unrestricted and without the flag it is shown but disabled.
TEST(CommandUpdate, MenuRulesOfTheIds) {
    const UiCase cases[] = {
        {32101, true, {43}, false, false},  // service items absent while restricted
        {32114, true, {46}, false, false},
        {32101, false, {43}, true, true},
        {32101, false, {}, true, false},
        {32114, false, {46}, true, true},
        {33011, true, {}, true, true},  // language always
        {32824, false, {}, false, false},
        {32176, false, {}, false, false},
        {32147, false, {}, false, false},
        {134, false, {}, false, false},
        {32814, true, {24}, true, true},
        {32814, true, {25}, true, false},
        {32128, true, {25}, true, true},
        {1853, true, {}, true, false},  // the state-bar buttons read their
                                        // command's flag
        {1853, true, {35}, true, true},
        {1854, true, {19}, true, true},
        {1855, true, {36}, true, true},
        {1856, true, {20}, true, true},
        {1835, true, {34}, true, true},
        {1849, true, {}, true, false},
        {32827, true, {}, true, true},  // manuals, about: no rule
        {57664, true, {}, true, true},
        {57607, true, {}, true, false},
        {57607, true, {22}, true, true},
    };
    for (const UiCase& c : cases) {
        // Zeroed for each case, so just the listed flags are on.
        CommandStates f{};
        for (int i : c.flags) f[i] = 1;
        CommandUiInput in;
        in.restricted = c.restricted;
        const CommandUi ui = CommandUpdate(c.id, f, in);
        EXPECT_EQ(ui.shown, c.shown) << c.id;
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
    }
}

TEST(CommandUpdate, ChecksAndConversion) {
    CommandStates f{};
    // Both flags are on, yet 32107 must come out unchecked and disabled, which shows that it does
    // not follow the flags of 32106.
    f[35] = f[37] = 1;
    CommandUi ui = CommandUpdate(32106, f, {});
    EXPECT_TRUE(ui.checkable);
    EXPECT_TRUE(ui.checked);
    EXPECT_TRUE(ui.enabled);
    ui = CommandUpdate(32107, f, {});
    EXPECT_TRUE(ui.checkable);
    EXPECT_FALSE(ui.checked);
    EXPECT_FALSE(ui.enabled);
    // Id 33012 follows this input and no flag: the flags stay the same between the two checks.
    CommandUiInput conversion;
    EXPECT_FALSE(CommandUpdate(33012, f, conversion).enabled);
    conversion.conversionOffered = true;
    EXPECT_TRUE(CommandUpdate(33012, f, conversion).enabled);
}

// A command named in the menu or on the toolbar but missing from the table
// would show no text, take no flag and run nothing.
void ExpectRows(const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        // Entries without a positive id have no row to compare, but their sub-entries are still
        // visited below.
        if (e.id > 0) {
            const CommandRow* row = FindCommand(e.id);
            // A failed assertion leaves just this call of the helper, before the null row is used;
            // the callers go on with their remaining entries.
            ASSERT_NE(row, nullptr) << e.id;
            EXPECT_EQ(e.text, row->text) << e.id;
            // An item that nobody runs is never offered.
            if (row->owner == CommandOwner::kNone) EXPECT_EQ(row->rule, CommandRule::kNeverOffered) << e.id;
        }
        ExpectRows(e.entries);
    }
}

TEST(CommandTable, EveryMenuItemAndToolbarButtonIsARowOfTheTable) {
    ExpectRows(MainMenu());
    for (int id : kToolbarCommands) {
        // A 0 in the toolbar list is no command and has no row.
        if (id == 0) continue;
        const CommandRow* row = FindCommand(id);
        ASSERT_NE(row, nullptr) << id;
        // Stricter than for menu items: a row with owner kNone may stand in the menu if it is
        // never offered, but not on the toolbar.
        EXPECT_TRUE(row->owner == CommandOwner::kView || row->owner == CommandOwner::kApp) << id;
    }
}

}  // namespace
}  // namespace zem
