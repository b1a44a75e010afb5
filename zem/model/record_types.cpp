/*
 * Builds the template record of each table in its constructor, through the small column helpers of
 * the base class. Constructing a parent also constructs the prototypes of its child tables, so the
 * whole tree below the root is ready once CRootTable returns, and the nesting ends at tables
 * without child lists. Columns take the order of the helper calls, so moving a call moves the
 * column. Settings whose names start with "$$" are added as hidden values beside the stored
 * columns. The only state shared between instances is the row bound that new curve tables read.
 */
#include "zem/model/record_types.h"

#include <atomic>

#include "platform/variant.h"
#include "zem/model/record_fields.h"

namespace zem {

using vexo::Variant;
using namespace vexo;

// ======================================================================
// Column helpers
// ======================================================================

CRecordType::CRecordType(const char* tableName) : DBChildren(nullptr, nullptr) { SetTableName(tableName); }

// The size goes to the record as the field's length, and the initial value is the empty string.
void CRecordType::Text(const char* name, int size) { record_->AddTextField(name, "", size); }
// Int4 and Int both make four-byte fields but with different variant types, VT_I4 and VT_INT.
// Swapping one for the other changes the column's declared type though the values look alike.
void CRecordType::Int4(const char* name, int32_t initial) {
    record_->AddField(name, Variant(initial), 4, FieldRoleData);
}
void CRecordType::Int(const char* name, int32_t initial) {
    record_->AddField(name, Variant::OfType(VT_INT, initial), 4, FieldRoleData);
}
void CRecordType::UInt(const char* name) {
    record_->AddField(name, Variant::OfType(VT_UI4, 0), 4, FieldRoleData);
}
void CRecordType::Byte(const char* name) {
    record_->AddField(name, Variant::OfType(VT_UI1, 0), 1, FieldRoleData);
}
// The caller gives the size, unlike in Byte. CTORVASetupTable passes 3 for Dummy3, which yields a
// VT_I1 field of size 3 with a single zero as its initial value.
void CRecordType::SignedByte(const char* name, int size) {
    record_->AddField(name, Variant::OfType(VT_I1, 0), size, FieldRoleData);
}
void CRecordType::Double(const char* name) { record_->AddField(name, Variant(0.0), 8, FieldRoleData); }
void CRecordType::Bool(const char* name) { record_->AddField(name, Variant::Bool(false), 1, FieldRoleData); }
void CRecordType::Binary(const char* name) { record_->AddBlobField(name); }
// The prototype must be newly made and is handed over here: if the record refuses the field, it is
// destroyed at once, otherwise it stays with the record. Callers must not keep or delete the
// pointer.
void CRecordType::Child(const char* name, DBChildren* prototype) {
    if (!record_->AddChildField(name, prototype)) prototype->Destroy();
}
// The constructors call this after their columns and child lists, which keeps the parent link last
// in the stored order. The name must equal the parent's table name.
void CRecordType::ParentLink(const char* parentTable) { record_->AddParentKeyField(parentTable); }
// Sets by name rather than through AddField, with true as the last argument, where
// rowfield::SetValue passes false for ordinary row values.
void CRecordType::Hidden(const char* name, int32_t value) { record_->SetValue(name, Variant(value), true); }
void CRecordType::HiddenFlag(const char* name, bool value) {
    record_->SetValue(name, Variant::Bool(value), true);
}

// ======================================================================
// The tables
// ======================================================================

CRootTable::CRootTable() : CRecordType("ZEM7101") {
    Text("Latestrun", 20);
    Int4("LastProjectID");
    Text("PrintLogo", 255);
    // Each "new" runs a full constructor, so this line alone builds PROJECTS with SESSIONS,
    // CURVES, NOTES and both calibration tables beneath it.
    Child("PROJECTS", new CProjectsTable);
    Child("PARAMETERS", new CParametersTable);
    Child("OPERATORS", new COperatorsTable);
    Child("DEVICES", new CDevicesTable);
    // The icon numbers run on down the tree: 0 and 0 here, 1 and 2 for projects, 3 and 4 for
    // sessions, 4 and 4 for curves, 5 and 6 for devices.
    Hidden("$$Icon", 0);
    Hidden("$$ChildIcon", 0);
    HiddenFlag("$$TreeNode", true);
}

CProjectsTable::CProjectsTable() : CRecordType("PROJECTS") {
    Text("Name", 51);
    Text("Description", 51);
    Text("PressID", 21);
    Text("CreateDate", 20);
    Int("HardwareDevice1");
    Int("HardwareDevice2");
    Int4("RelayCycles");
    Int4("RelayOffTime");
    Int4("RelayOnTime");
    Int4("ComTimeOut");
    Double("OptimumHeight");
    Byte("Sh_Mode");
    Double("CMKLimitForce");
    Double("SpecificationLimitForce");
    Double("CMKLimitWay");
    Double("SpecificationLimitWay");
    Double("SpecificationLimitWayOffset");
    Double("CMKLimitForceTORVA");
    Double("SpecificationLimitForceTORVA");
    Bool("TempCompensation");
    Bool("CalcAreas");
    Bool("AutoForceLimitsByHeightLimit");
    // The child list takes its name from the same constant that CSessionsTable uses for its table,
    // so list and table names cannot drift apart.
    Child(session_fields::kTable, new CSessionsTable);
    Child("CALIBRATIONS", new CCalibrationsTable);
    Child("CALIBRATIONSETUP", new CCalibrationSetupTable);
    ParentLink("ZEM7101");
    Hidden("$$Icon", 1);
    Hidden("$$ChildIcon", 2);
    HiddenFlag("$$TreeNode", true);
    Hidden("$$LangDispID", 10088);
    // Holds the index of the ID field, not its name. This constructor adds no ID column, so the
    // field must already be in the record when the base is built, and its index must not shift
    // afterwards.
    Hidden("$$sortfield", record_->FindField("ID"));
}

// The columns use the session_fields constants, so code that reads the rows by those names agrees
// with this definition. The order is set by the calls below, not by the order of the constants.
CSessionsTable::CSessionsTable() : CRecordType(session_fields::kTable) {
    Text(session_fields::kCreateDate, 20);
    Text(session_fields::kDescription, 50);
    Text(session_fields::kAuthor, 200);
    Text(session_fields::kSerialNumber, 50);
    Double(session_fields::kGain);
    Double(session_fields::kGainTORVA);
    Double(session_fields::kSampleRate);
    Double(session_fields::kSampleRateTORVA);
    Double(session_fields::kUnitForce);
    Double(session_fields::kUnitTORVA);
    Double(session_fields::kUnitWay);
    Int4(session_fields::kUnitTemp);
    Double(session_fields::kUnitTempTORVA);
    Int4(session_fields::kNumCurveValues);
    Int4(session_fields::kNumCurveValuesTORVA);
    Int4(session_fields::kRemainingCurves);
    Int4(session_fields::kDeviceVersion);
    Int4(session_fields::kDeviceVersionDevice2);
    Double(session_fields::kCMKForce);
    Double(session_fields::kForceAverageMax);
    Double(session_fields::kForceStartValue);
    Double(session_fields::kForceStandardTolerance);
    Double(session_fields::kCMKWay);
    Double(session_fields::kWayAverageMax);
    Double(session_fields::kWayStartValue);
    Double(session_fields::kForceWayStandardTolerance);
    Double(session_fields::kCMKForceTORVA);
    Double(session_fields::kForceTORVAAverageMax);
    Double(session_fields::kForceTORVAStartValue);
    Double(session_fields::kForceTORVAStandardTolerance);
    Int4(session_fields::kTemperature);
    Double(session_fields::kTemperatureTORVA);
    Int4(session_fields::kOffsetWay);
    Int4(session_fields::kWayRange);
    Double(session_fields::kForceMaximum);
    Double(session_fields::kForceMinimum);
    Double(session_fields::kWayMaximum);
    Double(session_fields::kWayMinimum);
    Double(session_fields::kTORVAMaximum);
    Double(session_fields::kTORVAMinimum);
    Double(session_fields::kCMForce);
    Double(session_fields::kCMWay);
    Double(session_fields::kDevice1OSG);
    Double(session_fields::kDevice1USG);
    Double(session_fields::kDevice2OSG);
    Double(session_fields::kDevice2USG);
    Double(session_fields::kForceKorrelation);
    Double(session_fields::kAngleStartDevice2);
    Double(session_fields::kAngleEndDevice2);
    Int(session_fields::kHardwareDevice1);
    Int(session_fields::kHardwareDevice2);
    Int4(session_fields::kMaxDigiPeakForce);
    Int4(session_fields::kMaxDigiPeakWay);
    Int4(session_fields::kMaxDigiPeakForceDevice2);
    Text(session_fields::kExternalCFMInfo, 20);
    Double(session_fields::kCMTORVAForce);
    // The curve table picks up its row bound while this line runs; a later SetCachedCurveRows does
    // not reach this prototype.
    Child(curve_fields::kTable, new CCurvesTable);
    Child(session_fields::kNotesList, new CNotesTable);
    ParentLink("PROJECTS");
    Hidden("$$Icon", 3);
    Hidden("$$ChildIcon", 4);
    HiddenFlag("$$TreeNode", true);
    Hidden("$$LangDispID", 10089);
}

namespace {
// Atomic, so the bound can be read and set from different threads without a lock. It starts at
// 2048.
std::atomic<int> gCachedCurveRows{CCurvesTable::kCachedCurveRows};
}

int CCurvesTable::CachedCurveRows() { return gCachedCurveRows.load(); }
// Zero or a negative number restores the default: 5 gives 5, while 0 or -1 gives 2048. Curve
// tables that already exist keep the bound they were built with.
void CCurvesTable::SetCachedCurveRows(int rows) {
    gCachedCurveRows.store(rows > 0 ? rows : kCachedCurveRows);
}

CCurvesTable::CCurvesTable() : CRecordType(curve_fields::kTable) {
    Text(curve_fields::kCreateDate, 20);
    Int4(curve_fields::kMaxForce);
    Int4(curve_fields::kMaxWay);
    Double(curve_fields::kMaxTORVAForce);
    Int4(curve_fields::kTemperature);
    Double(curve_fields::kTemperatureTORVA);
    Int4(curve_fields::kAbsoluteWay);
    Bool(curve_fields::kZEMCurveFlag);
    Bool(curve_fields::kTORVACurveFlag);
    // The three series are separate binary columns, so a curve row can hold some and leave others
    // empty.
    Binary(curve_fields::kForceValues);
    Binary(curve_fields::kWayValues);
    Binary(curve_fields::kTORVAValues);
    ParentLink(session_fields::kTable);
    Hidden("$$Icon", 4);
    Hidden("$$ChildIcon", 4);
    // Curves set "$$CountNode" where projects and sessions set "$$TreeNode"; the latter is not set
    // here at all.
    HiddenFlag("$$CountNode", true);
    HiddenFlag("$$ForExportNeeded", true);
    Hidden("$$LangDispID", 10090);
    // Read once per constructed table. Because the bound limits the rows kept in memory, a pointer
    // to a curve row must not be held while other rows are being read.
    SetMadeRowBound(CachedCurveRows());
}

CNotesTable::CNotesTable() : CRecordType("NOTES") {
    Text("CreateDate", 20);
    Text("Author", 20);
    // The note itself is a binary field, so it has no length limit given here, unlike the text
    // columns above.
    Binary("Notes");
    ParentLink(session_fields::kTable);
    HiddenFlag("$$ForExportNeeded", true);
}

CCalibrationsTable::CCalibrationsTable() : CRecordType("CALIBRATIONS") {
    Text("CreateDate", 20);
    Double("LightB");
    Int4("WayActualValue");
    Int4("WayTargetValue");
    Double("WayDeflection");
    Double("UnitWayDeflection");
    Double("Temperature");
    Int4("ForceValue");
    Int4("UnitForce");
    ParentLink("PROJECTS");
    // Set to false explicitly, whereas NOTES and OPERATORS leave the setting out.
    HiddenFlag("$$TreeNode", false);
    HiddenFlag("$$ForExportNeeded", true);
}

CCalibrationSetupTable::CCalibrationSetupTable() : CRecordType("CALIBRATIONSETUP") {
    Text("CreateDate", 20);
    Int4("UnitWay");
    Int4("UnitForce");
    Int4("OffsetLoad");
    Int4("OffsetUnload");
    Int4("SupportCycles");
    ParentLink("PROJECTS");
    HiddenFlag("$$TreeNode", false);
    HiddenFlag("$$ForExportNeeded", true);
}

// Many columns share their names with PROJECTS but stand in another order: ComTimeOut comes first
// here and tenth among the columns added there. Copy values between the two by name, not by index.
CParametersTable::CParametersTable() : CRecordType("PARAMETERS") {
    Int4("ComTimeOut");
    Int4("RelayOffTime");
    Int4("RelayOnTime");
    Int4("RelayCycles");
    Double("OptimumHeight");
    Byte("Sh_Mode");
    Double("CMKLimitForce");
    Double("SpecificationLimitForce");
    Double("CMKLimitWay");
    Double("SpecificationLimitWay");
    Double("SpecificationLimitWayOffset");
    Double("CMKLimitForceTORVA");
    Double("SpecificationLimitForceTORVA");
    Bool("CalcAreas");
    Bool("TempCompensation");
    Bool("AutoForceLimitsByHeightLimit");
    Int("HardwareDevice1");
    Int("HardwareDevice2");
    Int("MetricsForce");
    Int("MetricsWay");
    // The one column in these tables whose initial value is not zero, empty or false.
    Int("PrintSize", 100);
    Int("Device1Height");
    Int("Device1Force");
    Int("Device2Force");
    ParentLink("ZEM7101");
}

COperatorsTable::COperatorsTable() : CRecordType("OPERATORS") {
    Text("Name", 200);
    ParentLink("ZEM7101");
    HiddenFlag("$$ForExportNeeded", true);
}

CDevicesTable::CDevicesTable() : CRecordType("DEVICES") {
    Text("Name", 50);
    Text("CreateDate", 20);
    Int4("DeviceType");
    Text("Description", 200);
    Text("SerialNumber", 50);
    Text("DeviceID", 2);
    Text("MachineID", 3);
    Text("RemoteAppName", 100);
    Int4("Channel");
    Text("Port", 10);
    UInt("BaudRate");
    Int4("ByteSize");
    // fParity and Parity are two separate columns with different types, VT_UI4 and VT_I4.
    UInt("fParity");
    Int4("Parity");
    Double("ForceFactor");
    Int4("StopBits");
    Text("TCPIPURL", 20);
    Int4("TCPIPPORT");
    Bool("TCPIPUSE");
    Bool("BYPASSUSE");
    Int4("Status");
    Bool("Enable");
    Double("SpringRate");
    // TORVASETUP hangs below DEVICES, so its rows belong to a device and not to a project; its
    // ParentLink names the same table.
    Child("TORVASETUP", new CTORVASetupTable);
    ParentLink("ZEM7101");
    Hidden("$$Icon", 5);
    Hidden("$$ChildIcon", 6);
    HiddenFlag("$$TreeNode", true);
    HiddenFlag("$$ForExportNeeded", true);
    Hidden("$$LangDispID", 10109);
}

CTORVASetupTable::CTORVASetupTable() : CRecordType("TORVASETUP") {
    Double("PkfrcVolt1");
    Double("PkfrcVolt2");
    Double("PkfrcWeight1");
    Double("PkfrcWeight2");
    Double("Noise");
    Int4("Channel1ProgramNo");
    Int4("Channel2ProgramNo");
    Int4("Dummy2");
    Int4("PassCount");
    Int4("AdaptResetTimer");
    Int4("AdaptSampleNumber");
    Int4("PeakForceInputMode");
    Int4("Unit");
    Int4("Eject");
    Int4("Flag");
    Int4("TeachinSampleNumber");
    Int4("TeachFlag");
    Int4("TeachIndex");
    Int4("TriggerMode");
    Byte("AutoTol");
    Byte("OptionFlag");
    Int4("QMVChannel1");
    Int4("QMVChannel2");
    Int4("AutoReset");
    Int4("UnderLoad");
    Int4("OverLoad");
    SignedByte("Dummy3", 3);
    ParentLink("DEVICES");
    HiddenFlag("$$ForExportNeeded", true);
}

// Has no parent link and is not a child of CRootTable, so creating the tables of the root tree
// does not create this one. It must be passed to CreateRecordTypeTables by itself.
CDatabaseInfoTable::CDatabaseInfoTable() : CRecordType("DATABASEINFO") {
    Text("CreateDate", 20);
    Int4("VERSION");
}

}  // namespace zem
