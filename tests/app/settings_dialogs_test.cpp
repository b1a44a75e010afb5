// The settings dialogs over real project rows: the time-out with its timer,
// the relay cycle positions, the language with its settings value and the
// windows translated again, the units with their lists, factors and logo
// store, and the about box's version.
#include "zem/app/settings_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "tests/app/dialog_rows_fixture.h"
#include "tests/charts/display_fixture.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/temp_dir.h"
#include "zem/app/about_dialog.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/file_helpers.h"
#include "zem/charts/display.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/ui/language_store.h"

namespace zem::test {
namespace {

using vexo::IDCANCEL;
using vexo::IDOK;

// Stands in for the main window while a settings command runs. The test sets the context and the
// display, which are not owned and start as null. The other calls go into one list, so a
// comparison with the list checks their order and shows that nothing else was called.
class RecordingSettingsHost final : public ISettingsCommandHost {
public:
    CSessionContext* ShownContext() override { return context; }
    CDisplay* ShownDisplay() override { return display; }
    bool IsExternalDatabase() override { return false; }
    void CommitCheckpoint() override { calls.push_back("checkpoint"); }
    void RunCommand(int command) override { calls.push_back("command " + std::to_string(command)); }
    // The two modes give different texts, so a test that expects "captions" also proves that
    // areaMode was false.
    void ReloadUnitCaptions(bool areaMode) override {
        calls.push_back(areaMode ? "captions area" : "captions");
    }
    void UpdateDisplay(unsigned flags) override { calls.push_back("update " + std::to_string(flags)); }
    CSessionContext* context = nullptr;
    CDisplay* display = nullptr;
    std::vector<std::string> calls;
};

// The five calls share one list, because a language change has to reach the parts of the window in
// a fixed order and the test compares the whole sequence.
class RecordingLanguageHost final : public ILanguageChangeHost {
public:
    void TranslateMainMenu() override { calls.push_back("menu"); }
    void RefreshDeviceCaptions() override { calls.push_back("captions"); }
    void UpdateDisplay(unsigned flags) override { calls.push_back("update " + std::to_string(flags)); }
    void TranslateDialogBar() override { calls.push_back("bar"); }
    void RetranslateOpenWindows() override { calls.push_back("windows"); }
    std::vector<std::string> calls;
};

using SettingsDialogsTest = DialogRowsTest;

// ---- communication time-out ----

TEST_F(SettingsDialogsTest, TimeOutLoadsZeroAs250RefusesANegativeValueAndStoresAnother) {
    // The row still holds 0 here. The dialog turns that into 250 for display but leaves the row as
    // it is.
    CProgramSettings dialog;
    dialog.LoadFromProject(Project());
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Text(1151), "250");
    // A negative number, no number and a fraction are all refused. A refusal also puts the focus
    // back on the field, so the user can correct it.
    for (const char* text : {"-5", "", "1.5"}) {
        SCOPED_TRACE(text);
        dialog.SetText(1151, text);
        EXPECT_FALSE(dialog.OnOK());
        EXPECT_EQ(dialog.FocusControl(), 1151);
    }
    EXPECT_EQ(prompt_.last().text, "Please enter an integer between 0 and 2147483647.");
    // Three refusals must leave no trace: the dialog does not count as changed and the row keeps
    // its 0.
    EXPECT_FALSE(dialog.IsChanged());
    EXPECT_EQ(Stored("PROJECTS", "ComTimeOut", Project()), "0");
    // Zero is inside the allowed range and is written as 0, not replaced by the 250 that the
    // dialog shows for it.
    dialog.SetText(1151, "0");
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(Stored("PROJECTS", "ComTimeOut", Project()), "0");  // still means 250
}

TEST_F(SettingsDialogsTest, TheTimeOutCommandRestartsTheDeviceTimerWithTheNewPeriod) {
    // The factory comes before the scope that points to it, and both come before the display, so
    // they are destroyed after it.
    vexo::test::RecordingSurfaceFactory surfaces;
    vexo::test::ScopedSurfaceFactory surfaceScope(&surfaces);
    vexo::VirtualClock clock;
    RecordingDisplayHost displayHost(clock);
    CDisplay display;
    displayHost.display = &display;
    display.Init(&displayHost, 800, 600);
    display.ResetCanvasesAndTimers();
    // The timer has to run with the default period first. Otherwise the 400 below would only show
    // a first start and not a restart.
    display.ControlTimer(&display.DeviceTimer(), kTimerStart);
    ASSERT_EQ(displayHost.timers.Period(CDisplay::kDeviceTimerId), 250u);

    RecordingSettingsHost host;
    host.context = &Open(0, 0);
    host.display = &display;
    dialogs_.edit = [](CControlDialog& d) { d.SetText(1151, "-5"); };
    EXPECT_EQ(OnCommunicationSettings(host), IDCANCEL);  // refused, then cancelled
    // A refused value must not reach the host: without an accepted dialog there is no checkpoint.
    EXPECT_TRUE(host.calls.empty());
    dialogs_.edit = [](CControlDialog& d) { d.SetText(1151, "400"); };
    EXPECT_EQ(OnCommunicationSettings(host), IDOK);
    EXPECT_EQ(Stored("PROJECTS", "ComTimeOut", Project()), "400");
    EXPECT_TRUE(displayHost.timers.IsRunning(CDisplay::kDeviceTimerId));
    // The period is read from the timer host and not from the row, which proves that the new value
    // reached the running timer.
    EXPECT_EQ(displayHost.timers.Period(CDisplay::kDeviceTimerId), 400u);
    // The pauses that the task machines count in ticks use the new period too.
    EXPECT_EQ(host.context->PollPeriodMs, 400);
    EXPECT_EQ(host.calls, std::vector<std::string>{"checkpoint"});
    display.CloseProject();
}

// ---- relay ----

TEST_F(SettingsDialogsTest, RelayPositionsFromTheStoredCycleAndTheOffTimeStored) {
    // A scroll position p stands for a cycle of p * 100 + 400 ms. The loaded times give the
    // position, and OK works the off time out again from it: the cycle less the on time, not below
    // 0. An on time of 0 counts as 200 ms in both directions but is stored as 0. For 50 and 0 the
    // position is 1, the cycle 500 and the stored off time 500 - 200 = 300.
    struct Case {
        int32_t off, on;
        int position;
        const char* shown;
        int32_t storedOff;  // OK at the loaded position
    };
    const Case cases[] = {
        {1000, 0, 8, "1200", 1000},  // (1000 + 200 - 400) / 100
        {50, 0, 1, "500", 300},      // below 500 ms: position 1
        {0, 1000, 6, "1000", 0},     // (0 + 1000 - 400) / 100, the cycle no longer than the on time
        {100, 1000, 7, "1100", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        SessionFixture::Set(Project(), "RelayOffTime", c.off);
        SessionFixture::Set(Project(), "RelayOnTime", c.on);
        // The cycle count takes no part in the arithmetic and has to come back unchanged from the
        // dialog.
        SessionFixture::Set(Project(), "RelayCycles", 7);
        CRelaySettings dialog;
        dialog.LoadFromProject(Project());
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.m_position, c.position);
        EXPECT_EQ(dialog.Text(120), c.shown);
        EXPECT_EQ(dialog.Text(1163), "7");
        // Nothing was scrolled, yet OK writes the off time calculated from the position. That is
        // why 50 ms does not survive as 50.
        ASSERT_TRUE(dialog.OnOK());
        EXPECT_TRUE(dialog.IsSaved());
        EXPECT_EQ(Stored("PROJECTS", "RelayOffTime || '|' || RelayOnTime || '|' || RelayCycles", Project()),
                  std::to_string(c.storedOff) + "|" + std::to_string(c.on) + "|7");
    }
    // A long on time at position 1 leaves no off time, never a negative one.
    SessionFixture::Set(Project(), "RelayOffTime", 0);
    SessionFixture::Set(Project(), "RelayOnTime", 1000);
    CRelaySettings dialog;
    dialog.LoadFromProject(Project());
    dialog.OnInitDialog();
    // The loaded times put the bar at (0 + 1000 - 400) / 100 = 6. Moving it to 1 asks for a 500 ms
    // cycle, and 500 - 1000 would be -500, so 0 is stored.
    dialog.OnHScroll(CRelaySettings::kThumbPosition, 1);
    EXPECT_EQ(dialog.Text(120), "500");
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(Stored("PROJECTS", "RelayOffTime || '|' || RelayOnTime", Project()), "0|1000");
}

TEST_F(SettingsDialogsTest, RelayScrollStepsStayWithinTheBar) {
    CRelaySettings dialog;
    dialog.LoadFromProject(Project());
    dialog.OnInitDialog();
    // The steps below count from this position, so a different start would make all the line steps
    // fail for the wrong reason.
    ASSERT_EQ(dialog.m_position, 1);
    struct Step {
        int code, position, expected;
    };
    // One dialog runs through all the steps, so each starts where the one before ended. Line steps
    // stop at 1 and at 46, the thumb codes take the position they are given, and the page codes
    // change nothing: page right with 30 stays at 2, page left with 1 stays at 10.
    const Step steps[] = {
        {CRelaySettings::kLineLeft, 0, 1},        {CRelaySettings::kLineRight, 0, 2},
        {CRelaySettings::kPageRight, 30, 2},      {CRelaySettings::kThumbTrack, 45, 45},
        {CRelaySettings::kLineRight, 0, 46},      {CRelaySettings::kLineRight, 0, 46},
        {CRelaySettings::kThumbPosition, 10, 10}, {CRelaySettings::kPageLeft, 1, 10},
    };
    for (const Step& s : steps) {
        dialog.OnHScroll(s.code, s.position);
        EXPECT_EQ(dialog.m_position, s.expected) << s.code;
        // The text has to follow the bar on every step, also on those that do not move it. The top
        // position 46 reads 46 * 100 + 400 = 5000.
        EXPECT_EQ(dialog.Text(120), std::to_string(s.expected * 100 + 400));
    }
}

TEST_F(SettingsDialogsTest, TheRelayCommandRestartsTheCycleCount) {
    CSessionContext& context = Open(kDeviceZem7103, 0);
    // A count other than 0 is needed to tell a restart from a count that was left alone.
    context.Selection().RelayCyclesDone = 12;
    RecordingSettingsHost host;
    host.context = &context;
    dialogs_.edit = [](CControlDialog& d) { d.SetText(1163, "x"); };  // digits only: refused
    EXPECT_EQ(OnRelaySettings(host), IDCANCEL);
    EXPECT_EQ(context.Selection().RelayCyclesDone, 12);
    // Without an edit the dialog is accepted with its loaded values. Even then the count restarts
    // and the change is flagged, so the command depends on OK and not on a changed value.
    dialogs_.edit = nullptr;
    EXPECT_EQ(OnRelaySettings(host), IDOK);
    EXPECT_EQ(context.Selection().RelayCyclesDone, 0);
    EXPECT_EQ(context.Selection().RelaySettingsChanged, 1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"checkpoint"});
}

// ---- language ----

TEST_F(SettingsDialogsTest, ChoosingGermanStoresTheLanguageAndTranslatesTheWindowsAgain) {
    vexo::test::TempDir noFile;
    CLanguageStore store;
    ASSERT_TRUE(store.Load(noFile.path().c_str()));  // the built-in table
    ASSERT_GE(store.GetLanguageCount(), 2);
    // Languages are numbered from 1 and the entries of the list from 0, so language 1 is entry 0
    // and entry 1 below becomes language 2.
    store.SetLanguage(1);
    RecordingLanguageHost host;
    {
        CLanguageSettings dialog(store, &host);
        dialog.OnInitDialog();
        ASSERT_EQ(dialog.Combo(1762).entries.size(), static_cast<size_t>(store.GetLanguageCount()));
        EXPECT_EQ(dialog.Combo(1762).selected, 0);
        // OK on the language already in use counts as saved but must not translate anything or
        // write a setting.
        dialog.SelectEntry(1762, 0);  // the current one
        ASSERT_TRUE(dialog.OnOK());
        EXPECT_TRUE(dialog.IsSaved());
        EXPECT_TRUE(host.calls.empty());
        // The key itself must be missing. This also makes sure that the value read further down
        // was written by the second dialog.
        EXPECT_FALSE(vexo::SettingsStore::KeyExists(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2"));
    }
    ASSERT_EQ(store.GetShortName(2), "DE");
    CLanguageSettings dialog(store, &host);
    dialog.OnInitDialog();
    dialog.SelectEntry(1762, 1);
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(store.GetLanguage(), 2);
    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2");
    ASSERT_NE(key, nullptr);
    // The setting keeps the language's number as text, not its short name "DE".
    EXPECT_EQ(key->GetString("language"), std::optional<std::string>("2"));
    // The order is part of the check. Since the list is compared as a whole, a call that is added,
    // dropped or moved in the language change needs a change here too.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"menu", "captions", "update 2045", "bar", "windows"}));
}

// ---- units ----

TEST_F(SettingsDialogsTest, UnitBoxesChangeWayAndForceTogether) {
    CVisualSettings dialog;
    dialog.SetRows(Parameters(), nullptr);
    dialog.OnInitDialog();  // "PrintSize" 0: 100 % and metric
    EXPECT_EQ(dialog.Text(1765), "100");
    // Puts the four boxes into one string in the order mm, Inch, kN, lb. The ids are not in
    // numerical order because the mm box has the higher number of its pair.
    const auto checks = [&] {
        std::string s;
        for (int id : {10102, 10101, 10103, 10104}) s += dialog.IsChecked(id) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(checks(), "1010");
    struct Click {
        int id;
        const char* expected;  // mm Inch kN lb
    };
    // The clicks run on one dialog and build on each other. Each one changes the system from the
    // other pair, so Inch must also bring lb, and kN must bring mm back.
    for (const Click& c :
         {Click{10101, "0101"}, Click{10103, "1010"}, Click{10104, "0101"}, Click{10102, "1010"}}) {
        // The test checks the box itself before it reports the click. The handler then has to
        // bring the other three boxes into line.
        dialog.SetChecked(c.id, true);
        dialog.OnClicked(c.id);
        EXPECT_EQ(checks(), c.expected) << c.id;
    }
}

TEST_F(SettingsDialogsTest, CapabilityListsMapTheStoredKinds) {
    // The force list is not in the order of the stored kinds: kind 3 is entry 0, kinds 0 to 2 are
    // entries 1 to 3, and kind 4 is entry 4. The height list knows kinds 0 and 1 and shows entry 0
    // for the others.
    struct Case {
        int32_t kind;
        int heightIndex, forceIndex;
        int32_t heightStored;
    };
    for (const Case& c : {Case{0, 0, 1, 0}, Case{1, 1, 2, 1}, Case{2, 0, 3, 0}, Case{3, 0, 0, 0},
                          Case{4, 0, 4, 0}, Case{9, 0, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        // The three fields get the same kind, so one pass checks the height list and the force
        // lists of both devices.
        for (const char* field : {"Device1Height", "Device1Force", "Device2Force"})
            SessionFixture::Set(Parameters(), field, c.kind);
        SessionFixture::Set(Parameters(), "PrintSize", 80);
        CVisualSettings dialog;
        dialog.SetRows(Parameters(), nullptr);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.Combo(1309).entries.size(), 2u);
        EXPECT_EQ(dialog.Combo(1308).entries.size(), 5u);
        EXPECT_EQ(dialog.Combo(1309).selected, c.heightIndex);
        EXPECT_EQ(dialog.Combo(1308).selected, c.forceIndex);
        EXPECT_EQ(dialog.Combo(1307).selected, c.forceIndex);
        EXPECT_EQ(dialog.Text(1765), "80");
        ASSERT_TRUE(dialog.OnOK());
        // An unknown kind such as 9 selects entry 0, and OK writes what that entry stands for. The
        // row therefore changes from 9 to 3 for the forces and to 0 for the height.
        const int32_t force = c.kind >= 0 && c.kind <= 4 ? c.kind : 3;
        EXPECT_EQ(
            Stored("PARAMETERS", "Device1Height || '|' || Device1Force || '|' || Device2Force", Parameters()),
            std::to_string(c.heightStored) + "|" + std::to_string(force) + "|" + std::to_string(force));
    }
    EXPECT_EQ(ForceCaptionIndex(3), 0);
    EXPECT_EQ(ForceCaptionIndex(0), 1);
    CVisualSettings dialog;
    dialog.SetRows(Parameters(), nullptr);
    dialog.OnInitDialog();
    // 0 and 101 lie just outside the range of 1 to 100, and "x" is no number at all.
    for (const char* text : {"0", "101", "x"}) {
        dialog.SetText(1765, text);
        EXPECT_FALSE(dialog.OnOK()) << text;
        EXPECT_EQ(dialog.FocusControl(), 1765);
    }
    EXPECT_EQ(prompt_.last().text, "Please enter an integer between 1 and 100.");
}

TEST_F(SettingsDialogsTest, ImperialOkSetsTheUnitsAndRebuildsBothDevicesFormats) {
    CSessionContext& context = Open(kDeviceZem7103, kDeviceTorva);
    CHardware* d1 = context.GetFirstDevice();
    CHardware* d2 = context.GetSecondDevice();
    ASSERT_NE(d1, nullptr);
    ASSERT_NE(d2, nullptr);
    // The decimals are noted before the dialog runs, because the test checks a change of one and
    // not a fixed number for each device.
    const int32_t before1 = d1->FieldSet.DisplayDecimals[3], before2 = d2->FieldSet.DisplayDecimals[3];
    RecordingSettingsHost host;
    host.context = &context;
    CVisualSettings dialog;
    dialog.SetRows(Parameters(), nullptr);
    dialogs_.edit = [](CControlDialog& d) {
        // The click is on Inch alone. The force unit follows by itself, which is why both factors
        // and both stored flags turn imperial below.
        d.SetChecked(10101, true);
        d.OnClicked(10101);
        d.SetText(1765, "75");
        d.SelectEntry(1308, 4);
    };
    EXPECT_EQ(OnVisualSettings(host, dialog), IDOK);
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    EXPECT_FALSE(units.metric);
    // The factors are compared exactly, so the constant must not be rounded or calculated in
    // another way. The application's start-up test expects the same digits.
    EXPECT_EQ(units.wayFactor, 0.039372514361467076);
    EXPECT_EQ(units.forceFactor1, 224.809);
    EXPECT_EQ(units.forceFactor2, 224.809);
    EXPECT_DOUBLE_EQ(units.printScale, 0.75);
    EXPECT_EQ(units.capabilityCaptionsForce1, 4);
    // Imperial ways show one decimal more.
    EXPECT_EQ(d1->FieldSet.DisplayDecimals[3], before1 + 1);
    EXPECT_EQ(d2->FieldSet.DisplayDecimals[3], before2 + 1);
    // The flags are set for imperial units despite their names: -1 in both columns goes with a
    // metric setting that is false.
    EXPECT_EQ(Stored("PARAMETERS", "PrintSize || '|' || MetricsForce || '|' || MetricsWay", Parameters()),
              "75|-1|-1");
    // The checkpoint comes first, so the new values are committed before the command and the
    // repaint that follow from them.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"checkpoint", "command 32112", "captions", "update 896"}));
}

TEST_F(SettingsDialogsTest, LogoFitsTheAreaAndWithoutOneTheFrameIsDrawn) {
    // The logo area is 185 wide and 120 high, from (27, 180) to (212, 300). A larger picture
    // shrinks in proportion until it fits, a smaller one keeps its size, and both are centred. For
    // 4000 x 2000 the width decides: 185 x 92, with the top at 180 + (120 - 92) / 2 = 194.
    struct Case {
        vexo::Size extent;
        vexo::Rect drawn;
    };
    const Case cases[] = {
        {{4000, 2000}, {27, 194, 212, 286}},  // 185 x 92 at (27, 194)
        {{100, 50}, {69, 215, 169, 265}},     // small: centred as it is
        {{1000, 3000}, {99, 180, 139, 300}},  // tall: 40 x 120
    };
    for (const Case& c : cases) EXPECT_EQ(CVisualSettings::FitLogo(c.extent), c.drawn) << c.extent.cx;

    // A stored logo that cannot be read: the frame, one pixel outside the area.
    vexo::test::TempDir folder;
    // The file exists but holds plain text. The path is therefore found while loading fails, and
    // the two checks below tell these cases apart.
    std::ofstream(folder.File("Pictures_bad.ptm")) << "no picture";
    SessionFixture::Set(db_.RootRow(), "PrintLogo", 0);
    db_.RootRow()->GetRecord()->SetText("PrintLogo", "Pictures_bad.ptm", false);
    CVisualSettings dialog;
    dialog.SetRows(Parameters(), db_.RootRow());
    dialog.SetProgramFolder(folder.path() + "/");
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.LogoPath(), folder.path() + "/Pictures_bad.ptm");
    EXPECT_FALSE(dialog.IsLogoLoaded());
    vexo::test::RecordingCanvas canvas(300, 400);
    dialog.PaintLogo(canvas);
    const auto frames = canvas.OpsOf(vexo::test::CanvasOpKind::Rectangle);
    ASSERT_EQ(frames.size(), 1u);
    // The area with one pixel added on each side: 27 - 1, 180 - 1, 212 + 1 and 300 + 1.
    EXPECT_EQ(frames[0].rect, (vexo::Rect{26, 179, 213, 301}));
}

TEST_F(SettingsDialogsTest, DropsDoubleClicksAndClearChangeTheStoredLogo) {
    vexo::test::TempDir program;
    vexo::OverrideProgramFolder(program.path());
    // One byte is no picture, yet the file is stored on OK below, so storing a logo does not
    // depend on being able to read it.
    std::ofstream(program.File("logo.png")) << "x";
    SessionFixture::Set(Parameters(), "PrintSize", 100);
    vexo::test::ScriptedFileChooser chooser;
    bool reloaded = false;
    CVisualSettings dialog;
    dialog.SetRows(Parameters(), db_.RootRow());
    dialog.SetProgramFolder(program.path() + "/");
    dialog.SetFileChooser(&chooser);
    dialog.SetLogoStored([&] { reloaded = true; });
    dialog.OnInitDialog();

    dialog.OnDropFiles({program.File("a.png"), program.File("b.png")});  // two at once: nothing
    EXPECT_EQ(dialog.LogoName(), "");
    // The left edge at 27 does not belong to the area, while 28 does. The two clicks fix that
    // boundary.
    dialog.OnDoubleClick(27, 200);  // on the edge: nothing asked
    EXPECT_TRUE(chooser.titles.empty());
    chooser.answers.push_back(program.File("logo.png"));
    dialog.OnDoubleClick(28, 200);
    ASSERT_EQ(chooser.titles, std::vector<std::string>{"Select a picture file..."});
    // A file chosen from the program folder is named relative to it. The same file dropped on the
    // dialog keeps its full path, as the next check shows.
    EXPECT_EQ(dialog.LogoName(), "logo.png");
    EXPECT_EQ(dialog.LogoPath(), program.File("logo.png"));
    dialog.OnDropFiles({program.File("logo.png")});
    EXPECT_EQ(dialog.LogoName(), program.File("logo.png"));
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_TRUE(reloaded);
    // The stored copy gets a fixed name relative to the program folder, whatever the source was
    // called, so a new logo takes the place of the old one.
    EXPECT_EQ(Stored("ZEM7101", "PrintLogo", db_.RootRow()), "Pictures/PrintLogo.ptm");
    EXPECT_TRUE(FileExists(program.File("Pictures/PrintLogo.ptm")));

    // Clear, then OK: the stored logo goes, its name stays.
    GetDisplayUnitSettings().printScale = 0.6;
    CVisualSettings again;
    again.SetRows(Parameters(), db_.RootRow());
    again.SetProgramFolder(program.path() + "/");
    again.OnInitDialog();
    EXPECT_EQ(again.LogoPath(), program.File("Pictures/PrintLogo.ptm"));
    again.OnClicked(CVisualSettings::kIdClear);
    EXPECT_EQ(again.Text(1765), "60");
    EXPECT_EQ(again.LogoName(), "");
    ASSERT_TRUE(again.OnOK());
    EXPECT_FALSE(FileExists(program.File("Pictures/PrintLogo.ptm")));
    EXPECT_EQ(Stored("ZEM7101", "PrintLogo", db_.RootRow()), "Pictures/PrintLogo.ptm");
    vexo::OverrideProgramFolder("");

    // An older row's "\" reads as "/".
    db_.RootRow()->GetRecord()->SetText("PrintLogo", "Pictures\\PrintLogo.ptm", false);
    CVisualSettings old;
    old.SetRows(Parameters(), db_.RootRow());
    old.SetProgramFolder(program.path() + "/");
    old.OnInitDialog();
    EXPECT_EQ(old.LogoPath(), program.File("Pictures/PrintLogo.ptm"));
}

// ---- about box ----

TEST_F(SettingsDialogsTest, AboutBoxShowsTheVersionAndOnlyTheFirstLogo) {
    CAboutDlg about;
    about.OnInitDialog();
    // The version is written out here and again in the start-up test as "V2.1.23", so a new
    // version has to change both.
    EXPECT_EQ(about.Text(1259), "Version: 2.1.23");
    EXPECT_FALSE(about.Text(1156).empty());
    EXPECT_TRUE(about.IsVisible(2101));
    for (int id = 2102; id <= 2105; ++id) EXPECT_FALSE(about.IsVisible(id)) << id;
}

}  // namespace
}  // namespace zem::test
