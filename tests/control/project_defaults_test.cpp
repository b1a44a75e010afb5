// Standard parameters of a new database, their copy into a new project, the
// calibration setup and the default devices of an opened project.
#include "tests/control/defaults_fixture.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {
namespace {

// Values are held as double and compared exactly, so flag columns appear as 0 or 1 and a fraction
// such as 135.78 must come back from the database unchanged.
struct ColumnValue {
    const char* column;
    double value;
};

// Every column of the standard-parameters row of a new database.
const ColumnValue kStandardParameters[] = {
    {"ComTimeOut", 250},
    {"RelayOffTime", 1000},
    {"RelayOnTime", 0},
    {"RelayCycles", 100},
    {"OptimumHeight", 135.78},
    {"Sh_Mode", 0},
    {"CMKLimitForce", 1.67},
    {"SpecificationLimitForce", 3.0},
    {"CMKLimitWay", 1.67},
    {"SpecificationLimitWay", 30},
    {"SpecificationLimitWayOffset", 0},
    {"CMKLimitForceTORVA", 1.67},
    {"SpecificationLimitForceTORVA", 3.0},
    {"CalcAreas", 0},
    {"TempCompensation", 0},
    {"AutoForceLimitsByHeightLimit", 0},
    {"HardwareDevice1", 0},
    {"HardwareDevice2", 0},
    {"MetricsForce", 0},
    {"MetricsWay", 0},
    {"PrintSize", 100},
    {"Device1Height", 0},
    {"Device1Force", 0},
    {"Device2Force", 0},
};

using ParametersTest = DefaultsTest;

// RootSetParametersDefaults is called on an empty table, where it has to add the row, and again
// after a reopen, where it has to find that row instead of adding another.
TEST_F(ParametersTest, NewDatabaseHoldsTheStandardParameters) {
    ASSERT_TRUE(RootSetParametersDefaults(RootRow()));
    ASSERT_EQ(Stored().Ints("SELECT ID FROM PARAMETERS").size(), 1u);
    for (const ColumnValue& c : kStandardParameters) {
        EXPECT_EQ(Stored().Number(std::string("SELECT ") + c.column + " FROM PARAMETERS"), c.value)
            << c.column;
    }

    // Read back through a new tree: the same row, no second one added.
    Reopen();
    CDataObject* parameters = RootRow()->GetFirstChild("PARAMETERS", true);
    ASSERT_NE(parameters, nullptr);
    for (const ColumnValue& c : kStandardParameters)
        EXPECT_EQ(NumberOf(parameters, c.column), c.value) << c.column;
    ASSERT_TRUE(RootSetParametersDefaults(RootRow()));
    EXPECT_EQ(Stored().Ints("SELECT ID FROM PARAMETERS").size(), 1u);
}

// ParametersSetDefaults writes certain columns and leaves others alone: ComTimeOut goes from 9 to
// 250 and OptimumHeight from 1.5 to 135.78, while PrintSize stays at 80. The value a new row shows
// in such an untouched column, for example PrintSize 100, therefore comes from the record type.
TEST_F(ParametersTest, DefaultsOverwriteTheirColumnsAndKeepTheOthers) {
    // With false the call returns a row even when the table is empty, as it is here.
    CDataObject* parameters = RootRow()->GetFirstChild("PARAMETERS", false);
    ASSERT_NE(parameters, nullptr);
    CDataRecord* r = parameters->GetRecord();
    r->SetIntValue("ComTimeOut", 9, false);
    r->SetValue("OptimumHeight", Variant(1.5), false);
    r->SetIntValue("Sh_Mode", 2, false);
    r->SetValue("CalcAreas", Variant::Bool(true), false);
    r->SetIntValue("PrintSize", 80, false);
    r->SetIntValue("Device2Force", 4, false);
    ASSERT_TRUE(parameters->Save(false, true));

    ASSERT_TRUE(ParametersSetDefaults(parameters));
    const std::string where = Where(parameters);
    EXPECT_EQ(Stored().Number("SELECT ComTimeOut FROM PARAMETERS" + where), 250);
    EXPECT_EQ(Stored().Number("SELECT OptimumHeight FROM PARAMETERS" + where), 135.78);
    EXPECT_EQ(Stored().Number("SELECT Sh_Mode FROM PARAMETERS" + where), 2);
    EXPECT_EQ(Stored().Number("SELECT CalcAreas FROM PARAMETERS" + where), 1);
    EXPECT_EQ(Stored().Number("SELECT PrintSize FROM PARAMETERS" + where), 80);
    EXPECT_EQ(Stored().Number("SELECT Device2Force FROM PARAMETERS" + where), 4);
}

// A false result covers two different causes: an argument that is no PARAMETERS row (null, a
// device, a list), and a valid row that cannot be written.
TEST_F(ParametersTest, OtherRowsAndFailedSavesAreReportedAsFailures) {
    CDataObject* device = NewDevice(kDeviceTorva);
    EXPECT_FALSE(ParametersSetDefaults(nullptr));
    EXPECT_FALSE(ParametersSetDefaults(device));
    EXPECT_FALSE(ParametersSetDefaults(List("PARAMETERS")));
    EXPECT_FALSE(RootSetParametersDefaults(device));
    EXPECT_EQ(Stored().Number("SELECT count(*) FROM PARAMETERS"), 0);

    CDataObject* parameters = RootRow()->GetFirstChild("PARAMETERS", false);
    ASSERT_NE(parameters, nullptr);
    // The row object is fetched before the table goes, so the argument is valid and the failure
    // can come from the save alone.
    Stored().Exec("DROP TABLE PARAMETERS");
    EXPECT_FALSE(ParametersSetDefaults(parameters));
}

struct ProjectTest : DefaultsTest {
    // Standard parameters with every copied column away from its initial value.
    CDataObject* CustomParameters() {
        // The defaults come first to supply ComTimeOut 250, whose initial value is 0; the edits
        // that follow then cannot be undone by them.
        CDataObject* parameters = RootRow()->GetFirstChild("PARAMETERS", false);
        EXPECT_TRUE(ParametersSetDefaults(parameters));
        CDataRecord* r = parameters->GetRecord();
        for (const char* flag : {"TempCompensation", "CalcAreas", "AutoForceLimitsByHeightLimit"})
            r->SetValue(flag, Variant::Bool(true), false);
        r->SetIntValue("Sh_Mode", 3, false);
        r->SetIntValue("RelayOnTime", 20, false);
        r->SetValue("SpecificationLimitWayOffset", Variant(-2.5), false);
        // These two are not copied to a project. They are set away from 0 so that the zeros found
        // in the project later prove it.
        r->SetIntValue("HardwareDevice1", 7, false);
        r->SetIntValue("HardwareDevice2", 8, false);
        EXPECT_TRUE(parameters->Save(false, true));
        return parameters;
    }
};

// The copied columns with the values of CustomParameters.
const ColumnValue kCopiedToProject[] = {
    {"TempCompensation", 1},
    {"CalcAreas", 1},
    {"ComTimeOut", 250},
    {"RelayCycles", 100},
    {"RelayOffTime", 1000},
    {"RelayOnTime", 20},
    {"OptimumHeight", 135.78},
    {"Sh_Mode", 3},
    {"SpecificationLimitForce", 3.0},
    {"SpecificationLimitWay", 30},
    {"SpecificationLimitWayOffset", -2.5},
    {"SpecificationLimitForceTORVA", 3.0},
    {"CMKLimitForce", 1.67},
    {"CMKLimitWay", 1.67},
    {"CMKLimitForceTORVA", 1.67},
    {"AutoForceLimitsByHeightLimit", 1},
};

// Setup values written by ProjectApplyParameters. They do not depend on earlier parameters:
// UnitForce is 18780 also for a project whose PARAMETERS row was added during the call.
const ColumnValue kCalibrationSetup[] = {
    {"UnitWay", 13}, {"UnitForce", 18780}, {"OffsetLoad", 500}, {"OffsetUnload", 450}, {"SupportCycles", 400},
};

TEST_F(ProjectTest, NewProjectCopiesTheParametersAndGetsItsCalibrationSetup) {
    CustomParameters();
    CDataObject* project = NewProject();
    ProjectApplyParameters(project);

    const std::string where = Where(project);
    for (const ColumnValue& c : kCopiedToProject)
        EXPECT_EQ(Stored().Number(std::string("SELECT ") + c.column + " FROM PROJECTS" + where), c.value)
            << c.column;
    EXPECT_EQ(Stored().Number("SELECT HardwareDevice1 FROM PROJECTS" + where), 0);
    EXPECT_EQ(Stored().Number("SELECT HardwareDevice2 FROM PROJECTS" + where), 0);

    const std::vector<int64_t> setups =
        Stored().Ints("SELECT ID FROM CALIBRATIONSETUP WHERE PROJECTS=" + std::to_string(project->GetID()));
    ASSERT_EQ(setups.size(), 1u);
    for (const ColumnValue& c : kCalibrationSetup) {
        EXPECT_EQ(Stored().Number(std::string("SELECT ") + c.column + " FROM CALIBRATIONSETUP"), c.value)
            << c.column;
    }
}

// A setup the project already has is reused: its row keeps its ID while UnitWay goes from 99 to 13
// and SupportCycles from 1 to 400.
TEST_F(ProjectTest, ExistingCalibrationSetupIsOverwrittenNotAdded) {
    CustomParameters();
    CDataObject* project = NewProject();
    CDataObject* setup = project->GetFirstChild("CALIBRATIONSETUP", false);
    ASSERT_NE(setup, nullptr);
    setup->GetRecord()->SetIntValue("UnitWay", 99, false);
    setup->GetRecord()->SetIntValue("SupportCycles", 1, false);
    ASSERT_TRUE(setup->Save(false, true));

    ProjectApplyParameters(project);
    EXPECT_EQ(Stored().Ints("SELECT ID FROM CALIBRATIONSETUP"), std::vector<int64_t>{setup->GetID()});
    EXPECT_EQ(Stored().Number("SELECT UnitWay FROM CALIBRATIONSETUP"), 13);
    EXPECT_EQ(Stored().Number("SELECT SupportCycles FROM CALIBRATIONSETUP"), 400);
}

// With no PARAMETERS row, ProjectApplyParameters adds one but does not give it the standard
// parameters, so the project receives ComTimeOut 0 and not 250.
TEST_F(ProjectTest, WithoutParametersTheProjectTakesTheInitialValuesOfANewRow) {
    CDataObject* project = NewProject();
    // 77 is neither the standard 250 nor the initial 0, so finding 0 afterwards proves that the
    // copy took place.
    project->GetRecord()->SetIntValue("ComTimeOut", 77, false);
    ProjectApplyParameters(project);

    // The added row is inserted at once and holds the record type's initial values.
    EXPECT_EQ(Stored().Ints("SELECT ID FROM PARAMETERS").size(), 1u);
    CDataObject* parameters = RootRow()->GetFirstChild("PARAMETERS", true);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(NumberOf(parameters, "ComTimeOut"), 0);
    EXPECT_EQ(NumberOf(parameters, "PrintSize"), 100);
    EXPECT_EQ(Stored().Number("SELECT ComTimeOut FROM PROJECTS" + Where(project)), 0);
    EXPECT_EQ(Stored().Number("SELECT UnitForce FROM CALIBRATIONSETUP"), 18780);
}

// A temporary child has no ID in PROJECTS yet. The project has to be inserted before its setup,
// because the setup's PROJECTS column holds the project's ID.
TEST_F(ProjectTest, ProjectNotStoredYetIsInsertedWithItsSetup) {
    CustomParameters();
    CDataObject* project = List("PROJECTS")->AddTempChild();
    ASSERT_NE(project, nullptr);
    ProjectApplyParameters(project);
    ASSERT_GT(project->GetID(), 0);
    EXPECT_EQ(Stored().Number("SELECT ComTimeOut FROM PROJECTS" + Where(project)), 250);
    EXPECT_EQ(Stored().Number("SELECT OffsetLoad FROM CALIBRATIONSETUP WHERE PROJECTS=" +
                              std::to_string(project->GetID())),
              500);
}

// One starting state and its outcome. The expected devices are given as list positions because
// their IDs are not known until the rows are created.
struct DefaultDevicesCase {
    const char* what;
    int32_t device1, device2;          // the project's values before
    std::vector<int32_t> deviceTypes;  // the DEVICES list, in order
    int expected1, expected2;          // list positions (1-based) of the chosen rows, 0 for none
};

// Devices are chosen as a pair or not at all: both columns must be 0 and the list must hold both
// kinds. In the first case the ZEM7101 at position 2 does not count, so device 1 is the ZEM710x at
// position 3 and device 2 the TORVA at position 1.
TEST_F(ProjectTest, OpenedProjectTakesTheFirstZem710xAndTorvaWhenItHasNoDevices) {
    const DefaultDevicesCase cases[] = {
        {"both kinds, first of each",
         0,
         0,
         {kDeviceTorva, kDeviceZem7101, kDeviceZem710x, kDeviceZem710x, kDeviceTorva},
         3,
         1},
        {"no TORVA", 0, 0, {kDeviceZem710x, kDeviceRz58}, 0, 0},
        {"no ZEM710x", 0, 0, {kDeviceZem7101, kDeviceTorva}, 0, 0},
        {"device 2 set", 0, 5, {kDeviceZem710x, kDeviceTorva}, 0, 0},
        {"device 1 set", 4, 0, {kDeviceZem710x, kDeviceTorva}, 0, 0},
    };
    for (const DefaultDevicesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Devices of the previous case would otherwise still be in the list to choose from.
        List("DEVICES")->DeleteAll();
        std::vector<CDataObject*> devices;
        for (int32_t type : c.deviceTypes) devices.push_back(NewDevice(type));
        CDataObject* project = NewProject();
        project->GetRecord()->SetIntValue("HardwareDevice1", c.device1, false);
        project->GetRecord()->SetIntValue("HardwareDevice2", c.device2, false);
        // Saved before the call so that the stored column holds the old value; the last check of
        // the loop relies on this to see that the choice is still in memory.
        ASSERT_TRUE(project->Save(false, true));

        ProjectSetDefaultDevices(project);
        // Position 0 means no choice was made, so the project must keep the value it had, such as
        // the 4 of the last case.
        EXPECT_EQ(NumberOf(project, "HardwareDevice1"),
                  c.expected1 ? devices[c.expected1 - 1]->GetID() : c.device1);
        EXPECT_EQ(NumberOf(project, "HardwareDevice2"),
                  c.expected2 ? devices[c.expected2 - 1]->GetID() : c.device2);
        // Stored with the project, not here.
        EXPECT_EQ(Stored().Number("SELECT HardwareDevice1 FROM PROJECTS" + Where(project)), c.device1);
    }
}

// Applying the parameters leaves a new project without devices even though suitable ones exist;
// ProjectSetDefaultDevices picks them once the project is opened again.
TEST_F(ProjectTest, NewProjectGetsTheDefaultDevicesAtItsNextOpening) {
    RootSetParametersDefaults(RootRow());
    CreateDefaultDevices(RootRow());
    CDataObject* project = NewProject("PRESS-7");
    ProjectApplyParameters(project);
    EXPECT_EQ(NumberOf(project, "HardwareDevice1"), 0);
    const int32_t id = project->GetID();

    Reopen();
    project = FindProjectByPressID(List("PROJECTS"), "PRESS-7");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetID(), id);
    ProjectSetDefaultDevices(project);
    // ProjectSetDefaultDevices changes the record alone, so without this save the joins below
    // would find no device.
    ASSERT_TRUE(project->Save(false, true));
    EXPECT_EQ(Stored().Text("SELECT d.Name FROM PROJECTS p JOIN DEVICES d ON d.ID = p.HardwareDevice1"),
              "ZEM710x");
    EXPECT_EQ(Stored().Text("SELECT d.Name FROM PROJECTS p JOIN DEVICES d ON d.ID = p.HardwareDevice2"),
              "TORVA");
}

}  // namespace
}  // namespace zem::test
