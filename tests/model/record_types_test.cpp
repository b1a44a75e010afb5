// The project database's tables as the record types create them, checked
// column by column against the file's own "PRAGMA table_info(".
#include <map>

#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using namespace vexo;

// A column as the tables of the project database give it.
struct Column {
    const char* name;
    // The text after "text " is the length and is parsed by Expected; every other spelling must be
    // a key of the map there, so a new column type needs an entry in that map first.
    const char* type;  // "text N", "I4", "INT", "UI4", "UI1", "I1", "double", "boolean", "binary"
};

// One row of the expected schema. The same data drives two checks: the columns the file reports,
// and the field layout of the record that the record type holds in memory.
struct Table {
    const char* name;
    // The link column is named after the parent table, so this one string gives both the expected
    // last column in the file and the name of the parent link field in the record.
    const char* parent;  // parent link column, null for none
    std::vector<Column> columns;
    // Child list names in field order. They take up two fields each in the record but no column in
    // the file, so the column count of a table leaves them out.
    std::vector<const char*> children;
};

// The order of the columns within a table is part of the expectation, as both tests compare by
// position. DATABASEINFO needs special care: it is missing from the file until the version check
// table is created, and its template does not come from the root tree.
const std::vector<Table>& ProjectTables() {
    // Built on the first call and kept for the whole run, so the returned reference and the string
    // pointers in it stay valid for the loops of the tests.
    static const std::vector<Table> tables = {
        {"ZEM7101",
         nullptr,
         {{"Latestrun", "text 20"}, {"LastProjectID", "I4"}, {"PrintLogo", "text 255"}},
         {"PROJECTS", "PARAMETERS", "OPERATORS", "DEVICES"}},
        {"PROJECTS",
         "ZEM7101",
         {{"Name", "text 51"},
          {"Description", "text 51"},
          {"PressID", "text 21"},
          {"CreateDate", "text 20"},
          {"HardwareDevice1", "INT"},
          {"HardwareDevice2", "INT"},
          {"RelayCycles", "I4"},
          {"RelayOffTime", "I4"},
          {"RelayOnTime", "I4"},
          {"ComTimeOut", "I4"},
          {"OptimumHeight", "double"},
          {"Sh_Mode", "UI1"},
          {"CMKLimitForce", "double"},
          {"SpecificationLimitForce", "double"},
          {"CMKLimitWay", "double"},
          {"SpecificationLimitWay", "double"},
          {"SpecificationLimitWayOffset", "double"},
          {"CMKLimitForceTORVA", "double"},
          {"SpecificationLimitForceTORVA", "double"},
          {"TempCompensation", "boolean"},
          {"CalcAreas", "boolean"},
          {"AutoForceLimitsByHeightLimit", "boolean"}},
         {"SESSIONS", "CALIBRATIONS", "CALIBRATIONSETUP"}},
        {"SESSIONS",
         "PROJECTS",
         {{"CreateDate", "text 20"},
          {"Description", "text 50"},
          {"Author", "text 200"},
          {"SerialNumber", "text 50"},
          {"Gain", "double"},
          {"GainTORVA", "double"},
          {"SampleRate", "double"},
          {"SampleRateTORVA", "double"},
          {"UnitForce", "double"},
          {"UnitTORVA", "double"},
          {"UnitWay", "double"},
          {"UnitTemp", "I4"},
          {"UnitTempTORVA", "double"},
          {"NumCurveValues", "I4"},
          {"NumCurveValuesTORVA", "I4"},
          {"RemainingCurves", "I4"},
          {"DeviceVersion", "I4"},
          {"DeviceVersionDevice2", "I4"},
          {"CMKForce", "double"},
          {"ForceAverageMax", "double"},
          {"ForceStartValue", "double"},
          {"ForceStandardTolerance", "double"},
          {"CMKWay", "double"},
          {"WayAverageMax", "double"},
          {"WayStartValue", "double"},
          {"ForceWayStandardTolerance", "double"},
          {"CMKForceTORVA", "double"},
          {"ForceTORVAAverageMax", "double"},
          {"ForceTORVAStartValue", "double"},
          {"ForceTORVAStandardTolerance", "double"},
          {"Temperature", "I4"},
          {"TemperatureTORVA", "double"},
          {"OffsetWay", "I4"},
          {"Way_Range", "I4"},
          {"ForceMaximum", "double"},
          {"ForceMinimum", "double"},
          {"WayMaximum", "double"},
          {"WayMinimum", "double"},
          {"TORVAMaximum", "double"},
          {"TORVAMinimum", "double"},
          {"CMForce", "double"},
          {"CMWay", "double"},
          {"Device1OSG", "double"},
          {"Device1USG", "double"},
          {"Device2OSG", "double"},
          {"Device2USG", "double"},
          {"ForceKorrelation", "double"},
          {"Angle_Start_Device2", "double"},
          {"Angle_End_Device2", "double"},
          {"HardwareDevice1", "INT"},
          {"HardwareDevice2", "INT"},
          {"MaxDigiPeakForce", "I4"},
          {"MaxDigiPeakWay", "I4"},
          {"MaxDigiPeakForce_Device2", "I4"},
          {"ExternalCFMInfo", "text 20"},
          {"CMTORVAForce", "double"}},
         {"CURVES", "NOTES"}},
        {"CURVES",
         "SESSIONS",
         {{"CreateDate", "text 20"},
          {"MaxForce", "I4"},
          {"MaxWay", "I4"},
          {"MaxTORVAForce", "double"},
          {"Temperature", "I4"},
          {"TemperatureTORVA", "double"},
          {"AbsoluteWay", "I4"},
          {"bZEMCurve", "boolean"},
          {"bTORVACurve", "boolean"},
          {"ForceValues", "binary"},
          {"WayValues", "binary"},
          {"TORVAValues", "binary"}},
         {}},
        {"NOTES", "SESSIONS", {{"CreateDate", "text 20"}, {"Author", "text 20"}, {"Notes", "binary"}}, {}},
        {"CALIBRATIONS",
         "PROJECTS",
         {{"CreateDate", "text 20"},
          {"LightB", "double"},
          {"WayActualValue", "I4"},
          {"WayTargetValue", "I4"},
          {"WayDeflection", "double"},
          {"UnitWayDeflection", "double"},
          {"Temperature", "double"},
          {"ForceValue", "I4"},
          {"UnitForce", "I4"}},
         {}},
        {"CALIBRATIONSETUP",
         "PROJECTS",
         {{"CreateDate", "text 20"},
          {"UnitWay", "I4"},
          {"UnitForce", "I4"},
          {"OffsetLoad", "I4"},
          {"OffsetUnload", "I4"},
          {"SupportCycles", "I4"}},
         {}},
        {"PARAMETERS",
         "ZEM7101",
         {{"ComTimeOut", "I4"},
          {"RelayOffTime", "I4"},
          {"RelayOnTime", "I4"},
          {"RelayCycles", "I4"},
          {"OptimumHeight", "double"},
          {"Sh_Mode", "UI1"},
          {"CMKLimitForce", "double"},
          {"SpecificationLimitForce", "double"},
          {"CMKLimitWay", "double"},
          {"SpecificationLimitWay", "double"},
          {"SpecificationLimitWayOffset", "double"},
          {"CMKLimitForceTORVA", "double"},
          {"SpecificationLimitForceTORVA", "double"},
          {"CalcAreas", "boolean"},
          {"TempCompensation", "boolean"},
          {"AutoForceLimitsByHeightLimit", "boolean"},
          {"HardwareDevice1", "INT"},
          {"HardwareDevice2", "INT"},
          {"MetricsForce", "INT"},
          {"MetricsWay", "INT"},
          {"PrintSize", "INT"},
          {"Device1Height", "INT"},
          {"Device1Force", "INT"},
          {"Device2Force", "INT"}},
         {}},
        {"OPERATORS", "ZEM7101", {{"Name", "text 200"}}, {}},
        {"DEVICES",
         "ZEM7101",
         {{"Name", "text 50"},
          {"CreateDate", "text 20"},
          {"DeviceType", "I4"},
          {"Description", "text 200"},
          {"SerialNumber", "text 50"},
          {"DeviceID", "text 2"},
          {"MachineID", "text 3"},
          {"RemoteAppName", "text 100"},
          {"Channel", "I4"},
          {"Port", "text 10"},
          {"BaudRate", "UI4"},
          {"ByteSize", "I4"},
          {"fParity", "UI4"},
          {"Parity", "I4"},
          {"ForceFactor", "double"},
          {"StopBits", "I4"},
          {"TCPIPURL", "text 20"},
          {"TCPIPPORT", "I4"},
          {"TCPIPUSE", "boolean"},
          {"BYPASSUSE", "boolean"},
          {"Status", "I4"},
          {"Enable", "boolean"},
          {"SpringRate", "double"}},
         {"TORVASETUP"}},
        {"TORVASETUP",
         "DEVICES",
         {{"PkfrcVolt1", "double"},
          {"PkfrcVolt2", "double"},
          {"PkfrcWeight1", "double"},
          {"PkfrcWeight2", "double"},
          {"Noise", "double"},
          {"Channel1ProgramNo", "I4"},
          {"Channel2ProgramNo", "I4"},
          {"Dummy2", "I4"},
          {"PassCount", "I4"},
          {"AdaptResetTimer", "I4"},
          {"AdaptSampleNumber", "I4"},
          {"PeakForceInputMode", "I4"},
          {"Unit", "I4"},
          {"Eject", "I4"},
          {"Flag", "I4"},
          {"TeachinSampleNumber", "I4"},
          {"TeachFlag", "I4"},
          {"TeachIndex", "I4"},
          {"TriggerMode", "I4"},
          {"AutoTol", "UI1"},
          {"OptionFlag", "UI1"},
          {"QMVChannel1", "I4"},
          {"QMVChannel2", "I4"},
          {"AutoReset", "I4"},
          {"UnderLoad", "I4"},
          {"OverLoad", "I4"},
          {"Dummy3", "I1"}},
         {}},
        {"DATABASEINFO", nullptr, {{"CreateDate", "text 20"}, {"VERSION", "I4"}}, {}},
    };
    return tables;
}

// Field type and size of a column type of the tables.
struct FieldType {
    int vartype;
    // Compared with the size in the field info, which is not the storage size in the file: UI1 and
    // I1 are expected with 4 here, and a text has its declared length.
    int size;
    std::string declared;  // the SQLite column type the file reports
};

// Translates one spelling of the table list into what both sides should report. For example "text
// 20" gives VT_LPSTR, size 20 and "VARCHAR(20)", while "boolean" gives VT_BOOL, size 1 and
// "INTEGER".
FieldType Expected(const std::string& type) {
    // Searching backwards from position 0 can only match at the very start, so this is a plain
    // prefix test.
    if (type.rfind("text ", 0) == 0) {
        // Five characters are skipped, the word and its blank: "text 200" leaves "200". A length
        // that is not a number makes stoi throw, which fails the test.
        const int n = std::stoi(type.substr(5));
        return {VT_LPSTR, n, "VARCHAR(" + std::to_string(n) + ")"};
    }
    // Six of the types share the declared type INTEGER, so the file alone cannot tell an I4 from a
    // UI1 or a boolean. That difference is caught only by the vartype check on the templates.
    static const std::map<std::string, FieldType> fixed = {
        {"I4", {VT_I4, 4, "INTEGER"}},        {"INT", {VT_INT, 4, "INTEGER"}},
        {"UI4", {VT_UI4, 4, "INTEGER"}},      {"UI1", {VT_UI1, 4, "INTEGER"}},
        {"I1", {VT_I1, 4, "INTEGER"}},        {"double", {VT_R8, 8, "REAL"}},
        {"boolean", {VT_BOOL, 1, "INTEGER"}}, {"binary", {VT_BLOB_OBJECT, 0, "BLOB"}},
    };
    // An unknown spelling throws std::out_of_range instead of adding an empty entry, so a typing
    // error in the table list shows up as a failed test.
    return fixed.at(type);
}

struct PragmaColumn {
    std::string name;
    std::string type;
    bool primaryKey;
};

// Reads the columns in the order SQLite reports them, which is the order of their declaration. A
// table that does not exist gives no rows and so an empty result, which the caller's count check
// turns into a failure.
std::vector<PragmaColumn> TableInfo(RawDb& raw, const std::string& table) {
    std::vector<PragmaColumn> columns;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "PRAGMA table_info(\"" + table + "\")";
    EXPECT_EQ(sqlite3_prepare_v2(raw.get(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    // If the prepare failed, the statement is still null; stepping it returns an error code rather
    // than SQLITE_ROW, so the loop body is not entered and finalizing null does nothing.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Result column 1 is the name, 2 the declared type and 5 the position in the primary key,
        // 0 for a column outside it. The text pointers are valid only until the next step, so they
        // are copied into strings at once.
        columns.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                           sqlite3_column_int(statement, 5) != 0});
    }
    sqlite3_finalize(statement);
    return columns;
}

using RecordTypesTest = ModelTest;

// Counts the tables before and after the version table is added, and in between compares each
// table by position: the key first, then the listed columns, then the parent link if there is one.
TEST_F(RecordTypesTest, TablesOfTheFileMatchTheProjectDatabaseColumnForColumn) {
    // The version table comes only with the version check.
    const char* countTables =
        "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'";
    // The list has 12 entries, so 11 tables are expected here and 12 at the end. SQLite's own
    // tables, whose names start with "sqlite_", are left out of the count.
    EXPECT_EQ(Raw().Int(countTables), static_cast<int64_t>(ProjectTables().size() - 1));
    CDatabaseInfoTable info;
    // Has to run before the loop, which covers DATABASEINFO too. The tables already in the file
    // must survive this second creation unchanged, as the loop then checks them.
    ASSERT_TRUE(CreateRecordTypeTables(Db(), &info));

    for (const Table& table : ProjectTables()) {
        SCOPED_TRACE(table.name);
        const std::vector<PragmaColumn> columns = TableInfo(Raw(), table.name);
        // CURVES has 12 listed columns, so 1 + 12 + 1 = 14 are expected; DATABASEINFO has no
        // parent and comes to 1 + 2 = 3.
        const size_t expectedCount = 1 + table.columns.size() + (table.parent ? 1 : 0);
        // This must stop the test rather than only report, because the accesses to the front, the
        // back and index i + 1 below rely on this count.
        ASSERT_EQ(columns.size(), expectedCount);
        EXPECT_EQ(columns.front().name, "ID");
        EXPECT_EQ(columns.front().type, "INTEGER");
        EXPECT_TRUE(columns.front().primaryKey);
        for (size_t i = 0; i < table.columns.size(); ++i) {
            SCOPED_TRACE(table.columns[i].name);
            // Shifted by one because the key takes index 0.
            EXPECT_EQ(columns[i + 1].name, table.columns[i].name);
            EXPECT_EQ(columns[i + 1].type, Expected(table.columns[i].type).declared);
        }
        if (table.parent) {
            EXPECT_EQ(columns.back().name, table.parent);
            EXPECT_EQ(columns.back().type, "INTEGER");
        }
    }
    EXPECT_EQ(Raw().Int(countTables), static_cast<int64_t>(ProjectTables().size()));
}

// Walks the record of each record type from field 1 to the last with a running number. Code that
// addresses fields by number depends on this layout, so an inserted or moved field fails here even
// when the file still matches.
TEST_F(RecordTypesTest, TemplatesCarryTheFieldTypesSizesAndChildLists) {
    CDatabaseInfoTable info;
    for (const Table& table : ProjectTables()) {
        SCOPED_TRACE(table.name);
        // DATABASEINFO is represented by its own object here, while the other record types are
        // looked up by name from the root.
        DBChildren* type =
            std::string(table.name) == "DATABASEINFO" ? &info : root_->FindRecordType(table.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetTableName(), table.name);
        // This is the record of the list itself, which describes its rows, not the record of a
        // stored row.
        const CDataRecord* record = type->GetRecord();

        // Key, then the ten hidden fields, then the columns from field 12 on.
        const _datainfo* key = record->GetFieldInfo(1);
        ASSERT_NE(key, nullptr);
        EXPECT_STREQ(key->name, "ID");
        EXPECT_EQ(key->role, FieldRoleKey);
        EXPECT_EQ(key->vartype, VT_INT);
        const char* hidden[] = {"$$TreeNode",   "$$CountNode",       "$$Icon",       "$$ChildIcon",
                                "$$Checked",    "$$ForExportNeeded", "$$LangDispID", "$$sortfield",
                                "$$sortfield2", "$$DoNotTouchDesign"};
        // Field numbers start at 1 and the key has the first, so h from 0 to 9 covers fields 2 to
        // 11.
        for (int h = 0; h < 10; ++h) {
            EXPECT_STREQ(record->GetFieldInfo(2 + h)->name, hidden[h]);
            EXPECT_EQ(record->GetFieldInfo(2 + h)->role, FieldRoleHidden);
        }
        for (size_t i = 0; i < table.columns.size(); ++i) {
            SCOPED_TRACE(table.columns[i].name);
            // The first listed column is field 12; the twelfth and last one of CURVES is field 23.
            const _datainfo* field = record->GetFieldInfo(static_cast<int>(12 + i));
            ASSERT_NE(field, nullptr);
            EXPECT_STREQ(field->name, table.columns[i].name);
            EXPECT_EQ(field->role, FieldRoleData);
            const FieldType expected = Expected(table.columns[i].type);
            EXPECT_EQ(field->vartype, expected.vartype);
            // Binary columns have no fixed length, so the 0 that Expected gives for them is not
            // compared.
            if (expected.vartype != VT_BLOB_OBJECT) EXPECT_EQ(static_cast<int>(field->size), expected.size);
        }
        // Child lists with their "_Count" aggregates in order, then the parent link last.
        int next = static_cast<int>(12 + table.columns.size());
        // Each child uses two numbers. DEVICES has 23 columns, so its list TORVASETUP is field 35,
        // the aggregate field 36 and the parent link field 37.
        for (const char* child : table.children) {
            const _datainfo* list = record->GetFieldInfo(next++);
            ASSERT_NE(list, nullptr);
            EXPECT_STREQ(list->name, child);
            EXPECT_EQ(list->role, FieldRoleChildList);
            // The number was already advanced when the field info was read, so the list object
            // sits at next - 1.
            EXPECT_EQ(AsList(record->GetObjectAt(next - 1))->GetTableName(), child);
            const _datainfo* count = record->GetFieldInfo(next++);
            EXPECT_EQ(std::string(count->name), std::string(child) + "_Count");
            EXPECT_EQ(count->role, FieldRoleChildAggregate);
        }
        if (table.parent) {
            const _datainfo* link = record->GetFieldInfo(next++);
            ASSERT_NE(link, nullptr);
            EXPECT_STREQ(link->name, table.parent);
            EXPECT_EQ(link->role, FieldRoleParentLink);
            // The record type under the root belongs to no stored parent row, which the link shows
            // as -1.
            EXPECT_EQ(IntOf(static_cast<CDataObject*>(type), table.parent), -1);
        }
        // The running number is now one past the last field, so this proves that nothing follows.
        // The root type ends at 22: 11 leading fields, 3 columns and 4 children with two fields
        // each.
        EXPECT_EQ(record->GetFieldCount(), next - 1);
    }
}

// Reads the hidden fields from the record types themselves, so these are settings per table and
// not per row. DATABASEINFO is not among them.
TEST_F(RecordTypesTest, HiddenSettingsOfEachTable) {
    struct Settings {
        const char* table;
        int icon, childIcon;
        bool treeNode, countNode, forExport;
        int langId, sortField;
    };
    // A table that is neither a tree node nor a count node has -1 for both icons. CURVES is the
    // one count node: it has icons although it is no tree node.
    const Settings expected[] = {
        {"ZEM7101", 0, 0, true, false, false, 0, 0},
        {"PROJECTS", 1, 2, true, false, false, 10088, 1},
        {"SESSIONS", 3, 4, true, false, false, 10089, 0},
        {"CURVES", 4, 4, false, true, true, 10090, 0},
        {"NOTES", -1, -1, false, false, true, 0, 0},
        {"CALIBRATIONS", -1, -1, false, false, true, 0, 0},
        {"CALIBRATIONSETUP", -1, -1, false, false, true, 0, 0},
        {"PARAMETERS", -1, -1, false, false, false, 0, 0},
        {"OPERATORS", -1, -1, false, false, true, 0, 0},
        {"DEVICES", 5, 6, true, false, true, 10109, 0},
        {"TORVASETUP", -1, -1, false, false, true, 0, 0},
    };
    for (const Settings& s : expected) {
        SCOPED_TRACE(s.table);
        CDataObject* type = root_->FindRecordType(s.table);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(IntOf(type, "$$Icon"), s.icon);
        EXPECT_EQ(IntOf(type, "$$ChildIcon"), s.childIcon);
        // The flags are read as integers, so they are compared as zero or not zero and any nonzero
        // value counts as set.
        EXPECT_EQ(IntOf(type, "$$TreeNode") != 0, s.treeNode);
        EXPECT_EQ(IntOf(type, "$$CountNode") != 0, s.countNode);
        EXPECT_EQ(IntOf(type, "$$ForExportNeeded") != 0, s.forExport);
        EXPECT_EQ(IntOf(type, "$$LangDispID"), s.langId);
        EXPECT_EQ(IntOf(type, "$$sortfield"), s.sortField);
        // These two are 0 for every table listed, so they have no member in Settings.
        EXPECT_EQ(IntOf(type, "$$sortfield2"), 0);
        EXPECT_EQ(IntOf(type, "$$DoNotTouchDesign"), 0);
    }
}

// Checks a default other than zero, a zero default and the parent link on a fresh row, then how
// the lookup of record types answers for names it cannot match.
TEST_F(RecordTypesTest, NewRowsStartWithTheInitialValues) {
    CDataObject* parameters = RootRow()->GetChildListByName("PARAMETERS")->AddNew();
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(IntOf(parameters, "PrintSize"), 100);
    EXPECT_EQ(IntOf(parameters, "ComTimeOut"), 0);
    EXPECT_EQ(IntOf(parameters, "ZEM7101"), RootRow()->GetID());
    // Stored: the database row takes the record type's defaults of its columns.
    EXPECT_EQ(
        Raw().Int("SELECT count(*) FROM PARAMETERS WHERE ZEM7101=" + std::to_string(RootRow()->GetID())), 1);
    // Null, a name without characters and an unknown name all give null, so callers have to test
    // the result. The root's own name finds the root object itself, not a copy.
    EXPECT_EQ(root_->FindRecordType(nullptr), nullptr);
    EXPECT_EQ(root_->FindRecordType(""), nullptr);
    EXPECT_EQ(root_->FindRecordType("ZEM7101"), root_.get());
    EXPECT_EQ(root_->FindRecordType("NOSUCHTABLE"), nullptr);
}

}  // namespace
}  // namespace zem::test
