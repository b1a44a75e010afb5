// The parameter dialogs over real project rows: the limits of the shown
// project with its optimum list and teach-shut-height guard, the standard
// parameters with their device lists, the force calibration of device 2 and
// the three commands with their follow-up.
#include "zem/app/parameter_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/app/dialog_rows_fixture.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"

namespace zem::test {
namespace {

using vexo::IDCANCEL;
using vexo::IDNO;
using vexo::IDOK;
using vexo::IDYES;

// Drives the parameter dialogs without a window: rows are set through the fixture, a dialog is
// loaded, initialised, edited by control id and closed with OnOK, and the stored column is read
// back. Edits come after OnInitDialog, because that call fills the controls. Tests of the commands
// pass a host to OnParameters, OnStandardParameters or OnPeakForceSetup instead; there
// dialogs_.edit plays the user and dialogs_.pressOk chooses between OK and Cancel. The host and
// cursor doubles record the follow-up work, and prompt_ keeps the messages and questions that were
// raised.
class CountingCursor final : public IWaitCursor {
public:
    void BeginWaitCursor() override { ++begun; }
    void EndWaitCursor() override { ++ended; }
    int begun = 0, ended = 0;
};

// Logs the follow-up calls as strings in one list, so a test can check their order as well as
// their presence. A null context stands for no shown project, which leads OnParameters to the
// standard parameters.
class RecordingCommandHost final : public IParameterCommandHost {
public:
    CSessionContext* ShownContext() override { return context; }
    CDataObject* StandardParametersRow() override { return parameters; }
    DBChildren* DeviceList() override { return devices; }
    // The commands see a local database here; the external case is set on the dialogs themselves.
    bool IsExternalDatabase() override { return false; }
    void RecalculateStatistics(bool quick) override {
        calls.push_back(quick ? "recalc quick" : "recalc full");
    }
    void CommitCheckpoint() override { calls.push_back("checkpoint"); }
    void UpdateDisplay(unsigned flags) override { calls.push_back("update " + std::to_string(flags)); }
    CSessionContext* context = nullptr;
    CDataObject* parameters = nullptr;
    DBChildren* devices = nullptr;
    std::vector<std::string> calls;
};

class ParameterDialogsTest : public DialogRowsTest {
protected:
    // Changes the shared display units, so it has to run before a dialog is loaded and builds its
    // list and unit text. The flag and the factor belong together: one selects the unit, the other
    // the scale.
    static void Imperial() {
        DisplayUnitSettings& units = GetDisplayUnitSettings();
        units.metric = false;
        units.wayFactor = kImperialWayFactor;
    }
};

// ---- the project's limits ----

TEST_F(ParameterDialogsTest, LimitsShowFullWidthsAndAnUnchangedOkStoresThemAsBefore) {
    // The force and way tolerances are stored as half widths and shown as full widths: 3.0 appears
    // as 6 and 25.0 as 50. The way offset and the CMK limit appear as stored.
    SessionFixture::Set(Project(), "SpecificationLimitForce", 3.0);
    SessionFixture::Set(Project(), "CMKLimitWay", 1.67);
    SessionFixture::Set(Project(), "SpecificationLimitWay", 25.0);
    SessionFixture::Set(Project(), "SpecificationLimitWayOffset", 12.5);
    SessionFixture::Set(Project(), "OptimumHeight", 135.78);
    CSetupZEM dialog;
    dialog.LoadFromProject(Project(), nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Text(1264), "6");
    EXPECT_EQ(dialog.Text(1267), "50");
    EXPECT_EQ(dialog.Text(1268), "12.5");
    EXPECT_EQ(dialog.Text(1147), "1.67");
    EXPECT_EQ(dialog.Text(1213), "mm");
    EXPECT_TRUE(dialog.IsEnabled(1868));  // no device
    EXPECT_TRUE(dialog.IsEnabled(CControlDialog::kIdOk));

    // Nothing was edited, yet OK still asks its question once. No answer is queued, and prompt_
    // then says yes.
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_TRUE(dialog.IsSaved());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().caption, "Notify");
    EXPECT_EQ(
        prompt_.last().text,
        "Parameter change requires recalculations of all measurements. It may take some minutes! Should this "
        "change be made?");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_YESNO | vexo::MB_ICONSTOP);
    // The shown 6 is halved again on saving; without that, each OK would double the limit.
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "SpecificationLimitForce", Project()), 3.0);
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "SpecificationLimitWay", Project()), 25.0);
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "SpecificationLimitWayOffset", Project()), 12.5);
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "OptimumHeight", Project()), 135.78);
}

TEST_F(ParameterDialogsTest, NoToTheQuestionStoresNothingAndTheCommandDoesNotRecalculate) {
    CSessionContext& context = Open(kDeviceZem7103, 0);
    SessionFixture::Set(Project(), "CMKLimitForce", 1.33);
    RecordingCommandHost host;
    host.context = &context;
    // This answer is used up by the first question, so the second run below gets the default yes.
    prompt_.Answer(IDNO);
    dialogs_.edit = [](CControlDialog& d) { d.SetText(1146, "2.5"); };
    EXPECT_EQ(OnParameters(host), IDOK);  // No closes the dialog too
    EXPECT_EQ(dialogs_.templates, std::vector<int>{124});
    EXPECT_EQ(Stored("PROJECTS", "CMKLimitForce", Project()), "1.33");
    // The command returned IDOK although nothing was stored, so the return code alone must not
    // trigger the recalculation.
    EXPECT_TRUE(host.calls.empty());

    dialogs_.edit = [](CControlDialog& d) { d.SetText(1146, "2.5"); };
    EXPECT_EQ(OnParameters(host), IDOK);  // Yes this time
    EXPECT_EQ(Stored("PROJECTS", "CMKLimitForce", Project()), "2.5");
    EXPECT_EQ(host.calls, std::vector<std::string>{"recalc full"});
}

TEST_F(ParameterDialogsTest, AFieldThatDoesNotParseKeepsTheDialogOpenWithTheFocusOnIt) {
    struct Case {
        int id;
        const char* text;
    };
    // An empty field does not count as 0. "1,5" and "12x" begin with a valid number, so the whole
    // text has to be consumed, and "inf", which the C library's strtod accepts, must be refused as
    // not finite.
    for (const Case& c :
         {Case{1146, "abc"}, Case{1267, ""}, Case{1268, "1,5"}, Case{1215, "12x"}, Case{1145, "inf"}}) {
        SCOPED_TRACE(c.text);
        SessionFixture::Set(Project(), "CMKLimitForce", 1.33);
        CSetupZEM dialog;
        dialog.LoadFromProject(Project(), nullptr);
        dialog.OnInitDialog();
        dialog.SetText(c.id, c.text);
        // prompt_ keeps its records across the cases, so the count is compared with the one before
        // OK.
        const size_t before = prompt_.count();
        EXPECT_FALSE(dialog.OnOK());
        EXPECT_EQ(dialog.FocusControl(), c.id);
        EXPECT_FALSE(dialog.IsSaved());
        ASSERT_EQ(prompt_.count(), before + 1);  // the parse message, not the question
        EXPECT_EQ(prompt_.last().text, "Please enter a number.");
    }
    EXPECT_EQ(Stored("PROJECTS", "CMKLimitForce", Project()), "1.33");
    // Numbers are read in the "C" locale, with blanks and a sign around them.
    CSetupZEM dialog;
    dialog.LoadFromProject(Project(), nullptr);
    dialog.OnInitDialog();
    dialog.SetText(1146, " +1.5 ");
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "CMKLimitForce", Project()), 1.5);
}

TEST_F(ParameterDialogsTest, MetricOptimumListSelectsTheStoredHeightOrAddsIt) {
    SessionFixture::Set(Project(), "OptimumHeight", 135.78);  // the default of new projects
    CSetupZEM dialog;
    dialog.LoadFromProject(Project(), nullptr);
    dialog.OnInitDialog();
    // The list has 13 heights with three decimals each. The stored 135.78 matches entry 7, so
    // nothing is added.
    const ComboControl& list = dialog.Combo(1215);
    ASSERT_EQ(list.entries.size(), 13u);
    EXPECT_EQ(list.entries.front(), "0.000");
    EXPECT_EQ(list.entries[3], "119.350");
    EXPECT_EQ(list.entries.back(), "213.000");
    ASSERT_EQ(list.selected, 7);
    EXPECT_EQ(list.entries[7], "135.780");
    EXPECT_EQ(dialog.Text(1215), "135.780");

    // 136.0 matches none of the 13 heights, so it is appended as entry 13 and selected, which
    // keeps the stored height visible.
    SessionFixture::Set(Project(), "OptimumHeight", 136.0);
    CSetupZEM other;
    other.LoadFromProject(Project(), nullptr);
    other.OnInitDialog();
    ASSERT_EQ(other.Combo(1215).entries.size(), 14u);
    EXPECT_EQ(other.Combo(1215).entries[13], "136.000");
    EXPECT_EQ(other.Combo(1215).selected, 13);
}

TEST_F(ParameterDialogsTest, ImperialOptimumListAndOkConvertOnlyTheOptimumHeight) {
    Imperial();
    SessionFixture::Set(Project(), "SpecificationLimitWayOffset", 25.0);
    SessionFixture::Set(Project(), "OptimumHeight", 135.78);
    CSetupZEM dialog;
    dialog.LoadFromProject(Project(), nullptr);
    dialog.OnInitDialog();
    const ComboControl& list = dialog.Combo(1215);
    ASSERT_EQ(list.entries.size(), 13u);
    EXPECT_EQ(list.entries[0], "0.0000000");
    // Millimetres are multiplied by the way factor and shown with seven decimals: 135.78 gives
    // 5.3460000 and 213 gives 8.3863456, both at about 0.0393725 inch per millimetre.
    EXPECT_EQ(list.entries[1], "4.6892665");
    EXPECT_EQ(list.entries[7], "5.3460000");
    EXPECT_EQ(list.entries[12], "8.3863456");
    EXPECT_EQ(list.selected, 7);
    EXPECT_EQ(dialog.Text(1213), "Inch");
    // The offset stays in millimetres under the inch display. Dividing it by the factor on OK
    // would turn 25 into about 635.
    EXPECT_EQ(dialog.Text(1268), "25");

    ASSERT_TRUE(dialog.OnOK());
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "OptimumHeight", Project()), 5.346 / kImperialWayFactor);
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "SpecificationLimitWayOffset", Project()), 25.0);
    // A second OK of the reopened dialog keeps both.
    CSetupZEM again;
    again.LoadFromProject(Project(), nullptr);
    again.OnInitDialog();
    // The stored height is now the result of a division, and it must still match entry 7 instead
    // of being appended as a new height.
    EXPECT_EQ(again.Combo(1215).selected, 7);
    ASSERT_TRUE(again.OnOK());
    EXPECT_DOUBLE_EQ(StoredDouble("PROJECTS", "SpecificationLimitWayOffset", Project()), 25.0);
    // The way through a seven-decimal text and back can leave a tiny difference, hence the
    // tolerance.
    EXPECT_NEAR(StoredDouble("PROJECTS", "OptimumHeight", Project()), 135.78, 1e-6);
}

TEST_F(ParameterDialogsTest, TeachShutHeightNeedsAZem7200WithNewEnoughFirmware) {
    struct Case {
        const char* name;
        int32_t kind;  // 0: no device
        bool identified;
        int32_t minor;
        bool enabled;
    };
    // The first row has minor 60 and is still disabled, so the device type counts as well as the
    // firmware. For an identified ZEM7200 the limit lies between 59 and 60. An unidentified one
    // leaves the box usable, so its minor of 0 must not be read as old firmware.
    const Case cases[] = {
        {"ZEM710x", kDeviceZem710x, true, 60, false},
        {"ZEM7200 minor 59", kDeviceZem7200, true, 59, false},
        {"ZEM7200 minor 60", kDeviceZem7200, true, 60, true},
        {"ZEM7200 not identified", kDeviceZem7200, false, 0, true},
        {"no device", 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because a case with the box disabled stores 0 on OK.
        SessionFixture::Set(Project(), "Sh_Mode", 1);
        CHardware device;
        device.DeviceType = c.kind;
        device.Identified = c.identified;
        device.InterfaceRevision = c.minor;
        CSetupZEM dialog;
        // Kind 0 passes null, and the CHardware built above is then not used.
        dialog.LoadFromProject(Project(), c.kind ? &device : nullptr);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.IsEnabled(1868), c.enabled);
        EXPECT_EQ(dialog.IsChecked(1868), c.enabled);
        EXPECT_EQ(dialog.Text(1868), "");
        ASSERT_TRUE(dialog.OnOK());
        EXPECT_EQ(Stored("PROJECTS", "Sh_Mode", Project()), c.enabled ? "1" : "0");
    }
}

TEST_F(ParameterDialogsTest, AutomaticForceLimitsShowTheBandAndKeepTheStoredLimits) {
    SessionFixture::Set(Project(), "SpecificationLimitForce", 3.0);
    SessionFixture::SetFlag(Project(), "AutoForceLimitsByHeightLimit", true);
    CSessionContext& context = Open(kDeviceZem7103, 0);
    db_.AddCurves(2, [](int k, CDataRecord* r) {
        r->SetIntValue("MaxForce", 1000000 * k, false);
        r->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
    });
    // The session is calculated before the dialog opens, so that the force series with its two
    // factors exists. The band shown later is the full width between them: (1.03 - 0.97) x 100 =
    // 6.0%.
    context.GetFirstDevice()->GetCalculations()->CalculateSession(db_.Session());
    CCalculations* calculations = context.GetCalculations(kValueForce1);
    ASSERT_NE(calculations, nullptr);
    ASSERT_NE(calculations->GetForceSeries(), nullptr);
    EXPECT_DOUBLE_EQ(calculations->GetForceSeries()->upperFactor, 1.03);
    EXPECT_DOUBLE_EQ(calculations->GetForceSeries()->lowerFactor, 0.97);

    RecordingCommandHost host;
    host.context = &context;
    std::string shown1, shown2;
    // Starts as true, so the check below fails if the edit callback never runs.
    bool enabled = true;
    // The dialog lives only while the command runs, so its texts are copied out here and compared
    // afterwards.
    dialogs_.edit = [&](CControlDialog& d) {
        shown1 = d.Text(1264);
        shown2 = d.Text(1263);
        enabled = d.IsEnabled(1264) || d.IsEnabled(1263);
    };
    EXPECT_EQ(OnParameters(host), IDOK);
    EXPECT_EQ(shown1, "Based on height limit (6.0%)");
    EXPECT_EQ(shown2, "Based on height limit");  // no device 2
    EXPECT_FALSE(enabled);

    // A stored limit with more decimals than the edit would show survives OK.
    SessionFixture::Set(Project(), "SpecificationLimitForce", 1.6665);
    SessionFixture::Set(Project(), "SpecificationLimitForceTORVA", 0.33335);
    CSetupZEM dialog;
    dialog.LoadFromProject(Project(), nullptr);
    dialog.OnInitDialog();
    // Loaded without a device there is no calculated band, so the text has no percentage.
    EXPECT_EQ(dialog.Text(1264), "Based on height limit");
    // OK has to pass over both force fields: their text is not a number and would otherwise be
    // refused by the parser.
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(Stored("PROJECTS", "SpecificationLimitForce", Project()), "1.6665");
    EXPECT_EQ(Stored("PROJECTS", "SpecificationLimitForceTORVA", Project()), "0.33335");
}

// ---- the standard parameters ----

TEST_F(ParameterDialogsTest, StandardParametersStoreEveryValueWithoutAQuestion) {
    CDataObject* zem = db_.AddDevice(kDeviceZem7103);
    CDataObject* torva = db_.AddDevice(kDeviceTorva);
    SessionFixture::Set(Parameters(), "SpecificationLimitForce", 3.0);
    SessionFixture::Set(Parameters(), "RelayOffTime", 500);
    SessionFixture::Set(Parameters(), "RelayCycles", 10);
    SessionFixture::Set(Parameters(), "HardwareDevice1", zem->GetID());
    SessionFixture::Set(Parameters(), "HardwareDevice2", torva->GetID());
    RecordingCommandHost host;
    host.parameters = Parameters();
    host.devices = Devices();
    std::string relay;
    dialogs_.edit = [&](CControlDialog& d) {
        relay = d.Text(1165);
        d.SetText(1146, "1.5");
        // The tolerances are entered as full widths: 8, 10 and 40 end up in the row as 4.0, 5.0
        // and 20.0.
        d.SetText(1264, "8");
        d.SetText(1145, "1.4");
        d.SetText(1263, "10");
        d.SetText(1147, "1.2");
        d.SetText(1267, "40");
        d.SetText(1268, "5");
        d.SetText(1215, "119.200");
        d.SetChecked(1868, true);
        d.SetText(1165, "750");
        d.SetText(1163, "25");
        d.SelectEntry(1771, 0);  // [no device]
        // Selecting an entry and reporting the change are two steps; without a window the handler
        // has to be called by hand.
        d.OnSelChange(1771);
    };
    EXPECT_EQ(OnParameters(host), IDOK);  // no project shown: the standard parameters
    EXPECT_EQ(dialogs_.templates, std::vector<int>{110});
    EXPECT_EQ(relay, "500");
    EXPECT_EQ(prompt_.count(), 0u);
    // New defaults do not touch measured data, so a checkpoint follows but no recalculation.
    EXPECT_EQ(host.calls, std::vector<std::string>{"checkpoint"});
    // Joining the 13 columns also shows their types: reals appear as 4.0, integers as 750, and [no
    // device] as ID 0. In SQL a NULL operand makes the whole chain NULL, so a column left unset
    // would fail the comparison too.
    EXPECT_EQ(
        file::One(
            db_.Path(),
            "SELECT CMKLimitForce || '|' || SpecificationLimitForce || '|' || CMKLimitForceTORVA || '|' || "
            "SpecificationLimitForceTORVA || '|' || CMKLimitWay || '|' || SpecificationLimitWay || '|' || "
            "SpecificationLimitWayOffset || '|' || OptimumHeight || '|' || Sh_Mode || '|' || RelayOffTime "
            "|| '|' || RelayCycles || '|' || HardwareDevice1 || '|' || HardwareDevice2 FROM PARAMETERS"),
        "1.5|4.0|1.4|5.0|1.2|20.0|5.0|119.2|1|750|25|" + std::to_string(zem->GetID()) + "|0");

    // Cancel stores nothing and still checkpoints.
    dialogs_.pressOk = false;
    dialogs_.edit = [](CControlDialog& d) { d.SetText(1165, "1"); };
    EXPECT_EQ(OnStandardParameters(host), IDCANCEL);
    EXPECT_EQ(Stored("PARAMETERS", "RelayOffTime", Parameters()), "750");
    // The first run left one entry in the list, so a size of 2 means that Cancel added exactly
    // one.
    EXPECT_EQ(host.calls.size(), 2u);

    // Relay values are integers.
    CStandardParameters dialog;
    dialog.LoadFromParameters(Parameters(), Devices());
    dialog.OnInitDialog();
    // 2.5 would pass as a number in the limit fields; the relay fields have their own parser and
    // message.
    dialog.SetText(1163, "2.5");
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(dialog.FocusControl(), 1163);
    EXPECT_EQ(prompt_.last().text, "Please enter an integer.");
}

TEST_F(ParameterDialogsTest, DeviceListsSelectTheStoredDevicesOrTheFirstEntry) {
    // IDs 1 to 6; ID 5 is a device 2.
    for (int32_t kind :
         {kDeviceZem7103, kDeviceTorva, kDeviceZem7101, kDeviceUvo, kDeviceSle, kDeviceZem7103})
        db_.AddDevice(kind);
    // Confirms that IDs follow the order of insertion, which the cases rely on: 2 is the
    // kDeviceTorva, 5 the kDeviceSle and 6 the second kDeviceZem7103.
    ASSERT_EQ(Devices()->GetItemByID(5)->GetID(), 5);
    struct Case {
        int32_t stored1, stored2;
        int selected1, selected2;  // combo indexes
    };
    // An expected index of -1 means that the row of the stored ID is looked up. With both IDs 0,
    // entry 1 is selected in each list. If only one is 0, or an ID is unknown like 99, its list
    // falls back to entry 0, which in list 2 is [no device].
    for (const Case& c : {Case{0, 5, 0, -1}, Case{0, 0, 1, 1}, Case{6, 0, -1, 0}, Case{99, 2, 0, -1}}) {
        SCOPED_TRACE(std::to_string(c.stored1) + "/" + std::to_string(c.stored2));
        SessionFixture::Set(Parameters(), "HardwareDevice1", c.stored1);
        SessionFixture::Set(Parameters(), "HardwareDevice2", c.stored2);
        CStandardParameters dialog;
        dialog.LoadFromParameters(Parameters(), Devices());
        dialog.OnInitDialog();
        const ComboControl& combo1 = dialog.Combo(1770);
        const ComboControl& combo2 = dialog.Combo(1771);
        // The six devices split into three for each list, and the second list has [no device] in
        // front of its three.
        ASSERT_EQ(combo1.entries.size(), 3u);  // the press analysers
        ASSERT_EQ(combo2.entries.size(), 4u);  // [no device] and three others
        EXPECT_EQ(combo2.entries[0], "[no device]");
        // The device arrays count from 1 and the combos from 0, so position 1 here belongs to
        // combo entry 0.
        EXPECT_EQ(dialog.Device2List().GetAt(1).id, 0);
        // Finds the combo index of an ID, so the test does not depend on the order within the
        // lists; position i is row i - 1, and -1 means not listed.
        const auto rowOf = [&](const COneBasedArray<DeviceListEntry>& list, int32_t id) {
            for (int i = 1; i <= list.GetCount(); ++i)
                if (list.GetAt(i).id == id) return i - 1;
            return -1;
        };
        const int want1 = c.selected1 >= 0 ? c.selected1 : rowOf(dialog.Device1List(), c.stored1);
        const int want2 = c.selected2 >= 0 ? c.selected2 : rowOf(dialog.Device2List(), c.stored2);
        EXPECT_EQ(combo1.selected, want1);
        EXPECT_EQ(combo2.selected, want2);
        // If an ID were missing from the list and nothing were selected, both sides above would be
        // -1 and agree, so a found row is demanded separately.
        EXPECT_NE(want2, -1);
    }
}

TEST_F(ParameterDialogsTest, AZem7103AsDevice1MovesDevice2ToTheFirstZem7103WithLsa) {
    CDataObject* zem = db_.AddDevice(kDeviceZem7103);
    CDataObject* torva = db_.AddDevice(kDeviceTorva);
    CDataObject* lsa1 = db_.AddDevice(kDeviceZem7103Lsa);
    // A second device of the same type makes the test tell the first one from just any match.
    db_.AddDevice(kDeviceZem7103Lsa);
    SessionFixture::Set(Parameters(), "HardwareDevice1", zem->GetID());
    SessionFixture::Set(Parameters(), "HardwareDevice2", torva->GetID());
    CStandardParameters dialog;
    dialog.LoadFromParameters(Parameters(), Devices());
    dialog.OnInitDialog();
    // Reads the ID behind the current selection at each call; the + 1 leads from the combo index
    // to the one-based array.
    const auto selected2 = [&] { return dialog.Device2List().GetAt(dialog.Combo(1771).selected + 1).id; };
    EXPECT_EQ(selected2(), torva->GetID());
    // The selection of device 1 is not altered. The handler alone moves device 2, which opening
    // the dialog did not do.
    dialog.OnSelChange(1770);
    EXPECT_EQ(selected2(), lsa1->GetID());
    EXPECT_TRUE(dialog.IsEnabled(CControlDialog::kIdOk));
}

TEST_F(ParameterDialogsTest, NoDeviceAtAllDisablesOkOnAChangeOnly) {
    // This type goes into the second list only, so list 1 stays empty and has no selection.
    db_.AddDevice(kDeviceTorva);
    CStandardParameters dialog;
    dialog.LoadFromParameters(Parameters(), Devices());
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.Combo(1770).entries.empty());
    EXPECT_EQ(dialog.Combo(1770).selected, -1);
    EXPECT_TRUE(dialog.IsEnabled(CControlDialog::kIdOk));  // not at opening
    dialog.SelectEntry(1771, 0);
    dialog.OnSelChange(1771);
    EXPECT_FALSE(dialog.IsEnabled(CControlDialog::kIdOk));
    // Entry 1 is the device added above; a device in the second list alone is enough to enable OK
    // again.
    dialog.SelectEntry(1771, 1);
    dialog.OnSelChange(1771);
    EXPECT_TRUE(dialog.IsEnabled(CControlDialog::kIdOk));
}

TEST_F(ParameterDialogsTest, AnExternalDatabaseDisablesOkInEveryDialog) {
    db_.AddDevice(kDeviceZem7103);
    CSetupZEM setup;
    setup.SetExternalDatabase(true);
    setup.LoadFromProject(Project(), nullptr);
    setup.OnInitDialog();
    EXPECT_FALSE(setup.IsEnabled(CControlDialog::kIdOk));
    CStandardParameters standard;
    standard.SetExternalDatabase(true);
    standard.LoadFromParameters(Parameters(), Devices());
    standard.OnInitDialog();
    // A device change works out the state of OK anew, and the external database must keep it
    // disabled there as well.
    standard.OnSelChange(1770);
    EXPECT_FALSE(standard.IsEnabled(CControlDialog::kIdOk));
    EXPECT_FALSE(standard.IsEnabled(1770));
    EXPECT_FALSE(standard.IsEnabled(1771));
    CDevicePeakForce peak;
    peak.SetExternalDatabase(true);
    peak.OnInitDialog();
    EXPECT_FALSE(peak.IsEnabled(CControlDialog::kIdOk));
}

// ---- the force calibration of device 2 ----

class PeakForceTest : public ParameterDialogsTest {
protected:
    // Device 1 a ZEM7103 (force unit 1e-6), device 2 a CFM-Vela (unit 1) whose factor is given.
    CSessionContext& OpenPair(double factor2) {
        CSessionContext& context = Open(kDeviceZem7103, kDeviceCfmVela);
        // ASSERT macros need a void function, so these checks go on after a failure and the next
        // step tests the pointer itself.
        EXPECT_NE(context.GetFirstDevice(), nullptr);
        EXPECT_NE(context.GetSecondDevice(), nullptr);
        // The factor is set on the device object, from which the dialog takes its old factor. The
        // DEVICES row is separate, and tests that check it for an unwanted write fill it
        // themselves.
        if (CHardware* second = context.GetSecondDevice())
            CfmVelaTaskOf(*second)->StoredForceFactor = factor2;
        // With the device unit of 1e-6 a raw peak of 12345 becomes 12345 x 1000 x 1e-6 = 12.345;
        // peaks of device 2 are used unscaled.
        db_.SetSession("UnitForce", 1000.0);
        db_.SetSession("UnitTORVA", 1.0);
        return context;
    }
    // Curves with device 1's raw peak and device 2's peak, in the session
    // (the fixture's by default); a value < 0 does not count.
    void AddCurves(const std::vector<std::pair<double, double>>& peaks, CDataObject* session = nullptr) {
        DBChildren* curves = (session ? session : db_.Session())->GetChildListByName("CURVES");
        for (const auto& [f1, f2] : peaks) {
            CDataRecord* r = curves->AddTempChild()->GetRecord();
            // The flag, not the value, decides whether a curve counts: a negative peak is stored
            // as 0 with its flag off, while a peak of exactly 0 keeps the flag on and enters the
            // mean.
            r->SetIntValue("MaxForce", f1 < 0 ? 0 : static_cast<int32_t>(f1), false);
            r->SetValue("bZEMCurve", vexo::Variant::Bool(f1 >= 0), false);
            r->SetValue("MaxTORVAForce", vexo::Variant(f2 < 0 ? 0.0 : f2), false);
            r->SetValue("bTORVACurve", vexo::Variant::Bool(f2 >= 0), false);
        }
        ASSERT_TRUE(curves->Update(false));
    }
    // Needs a context with a second device, so OpenPair has to come first.
    CDataObject* Device2Row() { return context_->GetSecondDevice()->GetDeviceRow(); }
};

TEST_F(PeakForceTest, MeansAndFactorsAreTruncatedAndOkStoresTheNewFactor) {
    CSessionContext& context = OpenPair(1.23456);
    // 12345 x 1000 x 1e-6 is 12.344999... in binary: still 12.345.
    AddCurves({{12345, 9.5}, {12345, 10.5}, {-1, -1}, {12345, -1}});
    {
        // Read from the file: the same means, and no curve row is made for them.
        DBChildren* curves = db_.Session()->GetChildListByName("CURVES");
        curves->ReleaseStoredRows();
        CDevicePeakForce stored;
        stored.LoadFromSession(&context);
        // Device 1 averages its three counted curves of 12345. Device 2 has two, (9.5 + 10.5) / 2
        // = 10.0; its missing peaks are left out and not averaged in as 0.
        EXPECT_DOUBLE_EQ(stored.m_mean1, 12.345);
        EXPECT_DOUBLE_EQ(stored.m_mean2, 10.0);
        EXPECT_EQ(curves->GetCreatedCount(), 0);
    }
    CDevicePeakForce dialog;
    dialog.LoadFromSession(&context);
    EXPECT_DOUBLE_EQ(dialog.m_mean1, 12.345);
    EXPECT_DOUBLE_EQ(dialog.m_mean2, 10.0);
    // The old factor is cut to three decimals before it is used. With the full 1.23456 the new
    // factor would be 1.524 instead of 1.523.
    EXPECT_DOUBLE_EQ(dialog.m_oldFactor, 1.234);
    EXPECT_DOUBLE_EQ(dialog.m_newFactor, 1.523);  // trunc(12.345 / 10.0 x 1.234 x 1000) / 1000
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Text(1216), "12.345");
    EXPECT_EQ(dialog.Text(1211), "10");
    // The new peak force starts as mean 1, so an OK without an edit stores the factor derived
    // above.
    EXPECT_EQ(dialog.Text(1201), "12.345");
    EXPECT_TRUE(dialog.IsEnabled(CControlDialog::kIdOk));
    EXPECT_FALSE(dialog.HasText(1206));  // the view's own teach-in notice stays

    dialog.SetText(1201, "12.5");
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_TRUE(dialog.IsChanged());
    EXPECT_DOUBLE_EQ(dialog.m_newFactor, 1.542);  // 12.5 / 10 x 1.234 = 1.5425
    EXPECT_DOUBLE_EQ(StoredDouble("DEVICES", "ForceFactor", Device2Row()), 1.542);
}

TEST_F(PeakForceTest, SumsAreTruncatedNotRounded) {
    CSessionContext& context = OpenPair(1.0);
    // Replaces the 1000 from OpenPair to get a fourth decimal: 123459 x 100 x 1e-6 = 12.3459,
    // which rounding would show as 12.346.
    db_.SetSession("UnitForce", 100.0);
    AddCurves({{123459, 1.0011}});  // 12.3459 and 1.0011
    CDevicePeakForce dialog;
    dialog.LoadFromSession(&context);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Text(1216), "12.345");
    EXPECT_EQ(dialog.Text(1211), "1.001");
    // Three decimals that a factor already has are kept.
    EXPECT_DOUBLE_EQ(CDevicePeakForce::Truncate3(1.001), 1.001);
    // Negative values are cut toward zero; rounding down would give -2.002.
    EXPECT_DOUBLE_EQ(CDevicePeakForce::Truncate3(-2.0019), -2.001);
}

TEST_F(PeakForceTest, WithoutAMeanOfBothDevicesOkStaysDisabledAndNothingIsStored) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> peaks;
    };
    // In the third case both devices have counted curves, but a mean of 0 cannot serve as divisor.
    const Case cases[] = {
        {"no device-2 curve", {{12345, -1}}},
        {"no device-1 curve", {{-1, 10.0}}},
        {"mean 2 of 0", {{12345, 0.0}, {12345, 0.0}}},
        {"no curve", {}},
    };
    CSessionContext& context = OpenPair(1.2);
    SessionFixture::Set(Device2Row(), "ForceFactor", 1.2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a newer session, the current one.
        CDataObject* session = Project()->GetChildListByName("SESSIONS")->AddNew();
        ASSERT_NE(session, nullptr);
        // OpenPair set the units of the fixture's session only, so each new session needs its own.
        SessionFixture::Set(session, "UnitForce", 1000.0);
        SessionFixture::Set(session, "UnitTORVA", 1.0);
        if (!c.peaks.empty()) AddCurves(c.peaks, session);
        CDevicePeakForce dialog;
        dialog.LoadFromSession(&context);
        dialog.OnInitDialog();
        EXPECT_FALSE(dialog.CanDeriveFactor());
        EXPECT_FALSE(dialog.IsEnabled(CControlDialog::kIdOk));
        EXPECT_FALSE(dialog.Text(1206).empty());  // the notice
        // Called although the button is disabled, which shows that OnOK refuses by itself and does
        // not rely on the button.
        EXPECT_FALSE(dialog.OnOK());
        EXPECT_FALSE(dialog.IsChanged());
        EXPECT_EQ(Stored("DEVICES", "ForceFactor", Device2Row()), "1.2");
    }
}

TEST_F(PeakForceTest, ANewPeakForceThatGivesNoPositiveFactorIsRefused) {
    CSessionContext& context = OpenPair(1.0);
    AddCurves({{12345, 10.0}});
    SessionFixture::Set(Device2Row(), "ForceFactor", 1.0);
    // 0.0001 / 10 is positive but truncates to 0, so the factor has to be judged after truncation.
    // 1e308 is a valid number, yet 1e308 / 10 x 1000 exceeds the range of a double.
    for (const char* text : {"0", "-3", "0.0001", "1e308", "x"}) {
        SCOPED_TRACE(text);
        CDevicePeakForce dialog;
        dialog.LoadFromSession(&context);
        dialog.OnInitDialog();
        dialog.SetText(1201, text);
        EXPECT_FALSE(dialog.OnOK());
        EXPECT_EQ(dialog.FocusControl(), 1201);
        EXPECT_FALSE(dialog.IsChanged());
        EXPECT_EQ(Stored("DEVICES", "ForceFactor", Device2Row()), "1.0");
    }
}

TEST_F(PeakForceTest, TheCommandAppliesTheFactorAndRestartsDevice2ASecondLater) {
    CSessionContext& context = OpenPair(1.0);
    AddCurves({{12345, 10.0}});
    vexo::VirtualClock clock;
    // With the virtual clock the wait is counted instead of spent, so the test can check its
    // length exactly.
    vexo::SetSystemClock(&clock);
    CountingCursor cursor;
    SetWaitCursor(&cursor);
    RecordingCommandHost host;
    host.context = &context;
    const uint64_t slept = clock.SleptUs();
    // The new factor becomes 24.69 / 10 x 1.0 = 2.469.
    dialogs_.edit = [](CControlDialog& d) { d.SetText(1201, "24.69"); };
    EXPECT_EQ(OnPeakForceSetup(host), IDOK);
    // The cursor and the clock are locals of this test, so both global pointers are cleared before
    // they go out of scope.
    SetWaitCursor(nullptr);
    vexo::SetSystemClock(nullptr);
    EXPECT_EQ(dialogs_.templates, std::vector<int>{105});
    EXPECT_DOUBLE_EQ(StoredDouble("DEVICES", "ForceFactor", Device2Row()), 2.469);
    // The checkpoint has to come before the display update; comparing the whole list checks this
    // order.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"checkpoint", "update 576"}));
    EXPECT_EQ(clock.SleptUs() - slept, 1000000u);
    // One begin and one end show that the wait cursor is taken back after the restart.
    EXPECT_EQ(cursor.begun, 1);
    EXPECT_EQ(cursor.ended, 1);

    // Cancelled: nothing follows; without device 2 the command does not run.
    host.calls.clear();
    dialogs_.pressOk = false;
    EXPECT_EQ(OnPeakForceSetup(host), IDCANCEL);
    EXPECT_TRUE(host.calls.empty());
    CSessionContext& single = Open(kDeviceZem7103, 0);
    // The host holds a plain pointer, so it has to be moved to the newly opened context by hand.
    host.context = &single;
    // 0 is neither IDOK nor IDCANCEL, so a caller can tell that no dialog was shown.
    EXPECT_EQ(OnPeakForceSetup(host), 0);
    // The two runs above opened one dialog each; a third template would mean that the command went
    // ahead without device 2.
    EXPECT_EQ(dialogs_.templates.size(), 2u);
}

}  // namespace
}  // namespace zem::test
