/*
 * Checks how Access files are read through Connection, Recordset and Catalog, using the output of
 * mdb-export for the same file as the reference. AccessTest gives a test its own copy of the
 * sample and an open connection; Select and Column run SQL on it, Export supplies the expected
 * rows, and ExpectSameValue compares a value with its printed cell. Tests of damaged or foreign
 * files write altered copies into the same temp folder and open them on separate connections. The
 * write test requires that refused changes leave the file's bytes and modification time as they
 * were. Without the sample the AccessTest cases are skipped; the provider registry test needs no
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/mdb_provider.h"
#include "platform/ado/recordset.h"
#include "tests/ado/access_fixture.h"
#include "tests/sql/raw_sqlite.h"

namespace vexo::ado {
namespace {

using test::CsvRow;

constexpr const char* kTable = "Monitor_Authenticate";

// Tables compared with mdb-export: the user table and the readable system tables.
const char* const kExportedTables[] = {"Monitor_Authenticate", "MSysObjects", "MSysACEs", "MSysQueries",
                                       "MSysRelationships"};

// Row 0 of the result is the header line, so data starts at row 1. When the program fails, the
// test is marked failed but goes on with an empty vector, so a caller must check for that before
// it indexes the result.
std::vector<CsvRow> Export(const std::string& path, const std::string& table) {
    // This has to produce the same layout as OleDateText, because dates are compared as text. It
    // is passed for both date options, so a date without a time is printed in the same form.
    const std::string format = "%Y-%m-%d %H:%M:%S";
    auto out = test::RunProgram({"mdb-export", "-b", "hex", "-D", format, "-T", format, path, table});
    if (!out) ADD_FAILURE() << "mdb-export failed for " << table << " (is the mdbtools package installed?)";
    return out ? test::ParseCsv(*out) : std::vector<CsvRow>{};
}

// Reads parray unchecked, so the caller must first know that the variant is a byte array. The high
// half of a byte comes first, in capitals: 0x4F gives "4F". An empty array gives an empty string.
std::string Hex(const Variant& v) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint32_t i = 0; i < v.parray->GetCount(); ++i) {
        out += kDigits[v.parray->Bytes()[i] >> 4];
        out += kDigits[v.parray->Bytes()[i] & 15];
    }
    return out;
}

// Brings integers, decimals and currency to one type, so that tests need not care which numeric
// variant type a rowset uses. A failed conversion is recorded as a test failure, but the caller
// still continues.
double AsDouble(const Variant& v) {
    Variant d;
    EXPECT_EQ(VariantChangeType(&d, &v, 0, VT_R8), S_OK);
    return d.dblVal;
}

// One value against the text that mdb-export printed for it.
void ExpectSameValue(const Variant& v, const test::CsvCell& cell, const std::string& where) {
    SCOPED_TRACE(where);
    // Null and an empty string have the same text in CSV and differ only by the quotes: a bare
    // empty field stands for Null, while "" is an empty string. That is why the parser keeps the
    // quoted flag.
    if (v.vt == VT_NULL) {
        EXPECT_TRUE(cell.text.empty() && !cell.quoted) << "exported: " << cell.text;
        return;
    }
    switch (v.vt) {
        case VT_BOOL:
            // A true VARIANT_BOOL is -1 and the export prints 1, so the value is tested for truth
            // and not converted to a number.
            EXPECT_EQ(cell.text, v.boolVal ? "1" : "0");
            break;
        case VT_UI1:
        case VT_I2:
        case VT_I4:
            // The cast to an integer matters: std::to_string on the double 5.0 would give
            // "5.000000", which never equals the exported "5".
            EXPECT_EQ(cell.text, std::to_string(static_cast<long long>(AsDouble(v))));
            break;
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL: {
            const double exported = std::strtod(cell.text.c_str(), nullptr);
            // The tolerance is relative, with a small fixed part so that it does not shrink to
            // nothing near zero. For an exported 250 it is 0.00025 plus 1e-9.
            EXPECT_NEAR(AsDouble(v), exported, std::fabs(exported) * 1e-6 + 1e-9) << cell.text;
            break;
        }
        case VT_DATE:
            EXPECT_EQ(cell.text, test::OleDateText(v.date));
            break;
        case VT_BSTR:
            EXPECT_EQ(cell.text, v.ToUtf8());
            break;
        default:
            // Any type not handled above must be a byte array. The assertion returns from this
            // function before Hex can follow parray on something else.
            ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
            EXPECT_EQ(cell.text, Hex(v));
            break;
    }
}

// Since connection_ belongs to the derived class, it is destroyed before dir_ in the base, so the
// connection object is gone before the temp folder object.
class AccessTest : public test::MonitorMdbTest {
protected:
    void SetUp() override {
        MonitorMdbTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function. Without this check the
        // code would go on to open a connection with an empty path.
        if (IsSkipped()) return;
        // Read-write access is requested before opening, so the refusals expected by the write
        // test cannot be put down to a read-only mode chosen here.
        connection_.SetMode(adModeReadWrite);
        connection_.Open(kAceProviderName, path());
    }

    // Errors from Open pass through to the caller, which the tests of rejected statements depend
    // on. The lock type decides which error a change meets: with the default, AddNew fails with
    // kFeatureNotAvailable, while adLockOptimistic leads to the kReadOnly refusal.
    std::unique_ptr<Recordset> Select(const std::string& sql, LockTypeEnum lock = adLockReadOnly) {
        auto rs = std::make_unique<Recordset>();
        rs->Open(sql, connection_, adOpenForwardOnly, lock, adCmdText);
        return rs;
    }

    // The values of one column over all rows of a statement, as UTF-8 / numbers in text.
    std::vector<std::string> Column(const std::string& sql, const std::string& field) {
        std::vector<std::string> values;
        auto rs = Select(sql);
        for (; !rs->IsEof(); rs->MoveNext()) {
            // The field is looked up by its name in the result, so an alias must be given where
            // the statement sets one. The lookup happens only when there is a row, so an empty
            // result gives an empty vector.
            Variant v = rs->GetField(field).Value();
            // Numbers become text here, so an Id of 5 can be compared with std::to_string(5).
            if (v.vt != VT_BSTR) v.ChangeTypeOrThrow(VT_BSTR);
            values.push_back(v.ToUtf8());
        }
        return values;
    }

    Connection connection_;
};

TEST(AccessProviderRegistryTest, TheTwoAccessProvidersAreKnown) {
    const std::vector<std::string> names = ProviderNames();
    EXPECT_NE(std::find(names.begin(), names.end(), kAceProviderName), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), kJetProviderName), names.end());
    // Lookup by name ignores case: the lower-case spelling must find the provider that reports
    // kJetProviderName. The assertion comes first because the next line dereferences the result.
    ASSERT_NE(FindProvider("microsoft.jet.oledb.4.0"), nullptr);
    EXPECT_EQ(FindProvider("microsoft.jet.oledb.4.0")->Name(), kJetProviderName);

    Connection c;
    try {
        // Neither the provider nor the path is usable, and the error must be about the provider,
        // so the name has to be resolved before the file is touched.
        c.Open("SQLOLEDB", "/nowhere.mdb");
        FAIL() << "an unknown provider opened";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), hr::kProviderNotFound);
        EXPECT_NE(e.Description().find("SQLOLEDB"), std::string::npos);
    }
    // A failed Open must leave the connection closed, not half open.
    EXPECT_FALSE(c.IsOpen());
}

TEST_F(AccessTest, TablesRowsetListsUserTablesOnly) {
    auto rs = connection_.OpenSchema(adSchemaTables);
    std::vector<std::pair<std::string, std::string>> tables;
    for (; !rs->IsEof(); rs->MoveNext())
        tables.emplace_back(rs->GetField("TABLE_NAME").Value().ToUtf8(),
                            rs->GetField("TABLE_TYPE").Value().ToUtf8());
    // Comparing the complete list also proves that system tables are left out, although statements
    // can read them.
    EXPECT_EQ(tables, (std::vector<std::pair<std::string, std::string>>{{kTable, "TABLE"}}));

    // The third restriction is the table name, and Null leaves the two before it open. The name
    // matches without regard to case. MSysObjects exists but is not listed, so it gives no rows,
    // just like an unknown name, and neither is an error.
    struct Case {
        const char* name;
        size_t rows;
    } cases[] = {{"monitor_authenticate", 1}, {"MSysObjects", 0}, {"Nothing", 0}};
    for (const Case& c : cases) {
        auto filtered =
            connection_.OpenSchema(adSchemaTables, {Variant::Null(), Variant::Null(), Variant(c.name)});
        size_t n = 0;
        for (; !filtered->IsEof(); filtered->MoveNext()) ++n;
        EXPECT_EQ(n, c.rows) << c.name;
    }
}

TEST_F(AccessTest, ColumnsRowsetGivesAdoTypesSizesAndFlags) {
    // Entries stand in column order, because the position in this array is checked against
    // ORDINAL_POSITION and against the field index of SELECT *. One list serves both checks, so
    // the schema rowset and the recordset fields cannot drift apart.
    struct Expected {
        const char* name;
        int type;
        int maxLength;  // -1: Null
        bool nullable;
    } expected[] = {
        {"ID", adInteger, -1, true},
        {"LineNumber", adNumeric, -1, true},
        {"LinePassword", adVarWChar, 8, true},
        {"LineSpeed", adNumeric, -1, true},
        {"EMail_Address", adVarWChar, 50, true},
        {"Graph_Day", adBoolean, -1, false},
        {"Graph_Week", adBoolean, -1, false},
        {"Graph_Month", adBoolean, -1, false},
        {"Graph_Year", adBoolean, -1, false},
        {"Graph_EMail", adBoolean, -1, false},
        {"LastVisit", adDate, -1, true},
        {"Comment", adVarWChar, 255, true},
    };
    auto rs = connection_.OpenSchema(adSchemaColumns, {Variant::Null(), Variant::Null(), Variant(kTable)});
    size_t i = 0;
    for (; !rs->IsEof(); rs->MoveNext(), ++i) {
        // Stops before expected is read past its end if the rowset has too many rows. Too few rows
        // are caught by the count check after the loop.
        ASSERT_LT(i, std::size(expected));
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(rs->GetField("COLUMN_NAME").Value().ToUtf8(), e.name);
        EXPECT_EQ(AsDouble(rs->GetField("ORDINAL_POSITION").Value()), static_cast<double>(i + 1));
        EXPECT_EQ(AsDouble(rs->GetField("DATA_TYPE").Value()), e.type);
        const Variant length = rs->GetField("CHARACTER_MAXIMUM_LENGTH").Value();
        // Only text columns report a maximum length, counted in characters; for the others the
        // value must be Null and not zero.
        if (e.maxLength < 0) {
            EXPECT_EQ(length.vt, VT_NULL);
        } else {
            EXPECT_EQ(AsDouble(length), e.maxLength);
        }
        const Variant nullable = rs->GetField("IS_NULLABLE").Value();
        // boolVal means something only when the type is VT_BOOL, so the type is asserted before
        // the value is read.
        ASSERT_EQ(nullable.vt, VT_BOOL);
        EXPECT_EQ(nullable.boolVal != 0, e.nullable);
        if (e.type == adNumeric) {
            EXPECT_EQ(AsDouble(rs->GetField("NUMERIC_PRECISION").Value()), 18);
            EXPECT_EQ(AsDouble(rs->GetField("NUMERIC_SCALE").Value()), 0);
        }
    }
    EXPECT_EQ(i, std::size(expected));

    // The fields of a recordset describe the columns the same way.
    auto all = Select("SELECT * FROM [Monitor_Authenticate]");
    // The loop below indexes expected by field number, so the counts must agree before it starts.
    ASSERT_EQ(all->GetFields().Count(), static_cast<int32_t>(std::size(expected)));
    for (int32_t f = 0; f < all->GetFields().Count(); ++f) {
        const Field& field = all->GetField(f);
        EXPECT_EQ(field.Name(), expected[f].name);
        EXPECT_EQ(field.Type(), expected[f].type);
        if (expected[f].maxLength > 0) {
            EXPECT_EQ(field.DefinedSize(), expected[f].maxLength);
        }
    }
    // For a fixed-size type the defined size is in bytes: 4 for the integer ID. For the text
    // columns above it equals the length in characters.
    EXPECT_EQ(all->GetField("ID").DefinedSize(), 4);
    EXPECT_TRUE(all->GetField("ID").Attributes() & adFldFixed);
    EXPECT_FALSE(all->GetField("Graph_Day").Attributes() & adFldIsNullable);
    EXPECT_EQ(all->GetField("LineNumber").Precision(), 18);

    Catalog catalog;
    catalog.SetActiveConnection(connection_);
    EXPECT_EQ(catalog.ColumnProperty(kTable, "ID", "AutoIncrement").boolVal, VARIANT_TRUE);
    EXPECT_EQ(catalog.ColumnProperty(kTable, "Comment", "AutoIncrement").boolVal, VARIANT_FALSE);
    EXPECT_THROW(catalog.Columns("MissingTable"), ComError);
}

TEST_F(AccessTest, IndexRowsetsHaveTheirColumnsAndNoRowsForAFileWithoutIndexes) {
    // Even without rows the rowset must carry its columns, so code that looks them up by name
    // works the same for a file without indexes. Find returns nullptr for a column that is absent.
    for (SchemaEnum schema : {adSchemaIndexes, adSchemaPrimaryKeys}) {
        auto rs = connection_.OpenSchema(schema);
        EXPECT_TRUE(rs->IsEof());
        EXPECT_NE(rs->GetFields().Find("TABLE_NAME"), nullptr);
        EXPECT_NE(rs->GetFields().Find("COLUMN_NAME"), nullptr);
    }
    EXPECT_NE(connection_.OpenSchema(adSchemaIndexes)->GetFields().Find("INDEX_NAME"), nullptr);
    // A schema that is not served throws, which sets it apart from one that is served but has no
    // rows.
    EXPECT_THROW(connection_.OpenSchema(static_cast<SchemaEnum>(27)), ComError);
}

TEST_F(AccessTest, RowsEqualWhatMdbExportPrints) {
    size_t compared = 0;
    for (const char* table : kExportedTables) {
        SCOPED_TRACE(table);
        std::vector<CsvRow> exported = Export(path(), table);
        ASSERT_FALSE(exported.empty());
        auto rs = Select("SELECT * FROM [" + std::string(table) + "]");
        // Equal column counts are needed before cells are paired by position. Rows are paired by
        // position too, so a plain SELECT must return them in the order mdb-export prints them.
        ASSERT_EQ(static_cast<size_t>(rs->GetFields().Count()), exported[0].size());
        for (size_t c = 0; c < exported[0].size(); ++c)
            EXPECT_EQ(rs->GetField(c).Name(), exported[0][c].text);
        // Starts at 1 to pass over the header, so after the last row it equals exported.size():
        // with one data row the export has two rows and the counter ends at 2.
        size_t row = 1;
        for (; !rs->IsEof(); rs->MoveNext(), ++row) {
            ASSERT_LT(row, exported.size()) << "more rows than mdb-export printed";
            ASSERT_EQ(exported[row].size(), exported[0].size());
            for (size_t c = 0; c < exported[row].size(); ++c) {
                ExpectSameValue(rs->GetField(c).Value(), exported[row][c],
                                "row " + std::to_string(row) + " " + rs->GetField(c).Name());
                ++compared;
            }
        }
        EXPECT_EQ(row, exported.size());
    }
    // A lower bound on the cells compared, so the test cannot pass on tables that turned out
    // nearly empty.
    EXPECT_GT(compared, 300u);
}

TEST_F(AccessTest, ValuesHaveTheirVariantTypes) {
    auto rs = Select("SELECT * FROM Monitor_Authenticate");
    ASSERT_FALSE(rs->IsEof());
    EXPECT_FALSE(rs->IsBof());
    const struct {
        const char* field;
        VARTYPE vt;
    } cases[] = {{"ID", VT_I4},          {"LineNumber", VT_DECIMAL}, {"LinePassword", VT_BSTR},
                 {"Graph_Day", VT_BOOL}, {"LastVisit", VT_DATE},     {"Comment", VT_BSTR}};
    for (const auto& c : cases) EXPECT_EQ(rs->GetField(c.field).Value().vt, c.vt) << c.field;
    // Field names are found without regard to case: the column is called ID.
    EXPECT_EQ(rs->GetField("id").Value().lVal, 1);
    EXPECT_EQ(AsDouble(rs->GetField("LineNumber").Value()), 1234567890.0);
    EXPECT_EQ(rs->GetField("Graph_Day").Value().boolVal, VARIANT_TRUE);
    EXPECT_EQ(rs->GetField("Graph_EMail").Value().boolVal, VARIANT_FALSE);
    EXPECT_EQ(test::OleDateText(rs->GetField("LastVisit").Value().date), "2000-06-17 20:36:24");
    // The actual size counts bytes, unlike the column's maximum length: 8 characters of 2 bytes
    // each make 16.
    EXPECT_EQ(rs->GetField("LinePassword").ActualSize(), 16);  // UTF-16 bytes
    // The table has one row, so this step reaches the end. There, reading a value or moving on
    // again must throw and not return stale data, but MoveFirst must still bring the row back.
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEof());
    EXPECT_THROW(rs->GetField("ID").Value(), ComError);
    EXPECT_THROW(rs->MoveNext(), ComError);
    rs->MoveFirst();
    ASSERT_FALSE(rs->IsEof());
    EXPECT_EQ(rs->GetField("ID").Value().lVal, 1);
}

TEST_F(AccessTest, LongBinaryValuesReadInChunks) {
    auto rs = Select("SELECT [Name],[LvProp] FROM [MSysObjects] WHERE [LvProp] IS NOT NULL ORDER BY [Name]");
    ASSERT_FALSE(rs->IsEof());
    size_t checked = 0;
    for (; !rs->IsEof(); rs->MoveNext()) {
        Field& field = rs->GetField("LvProp");
        // The whole value is read before the chunks. As the joined chunks must equal it, reading
        // Value must not use up any of what GetChunk returns.
        const Variant whole = field.Value();
        ASSERT_EQ(whole.vt, VT_ARRAY | VT_UI1);
        ASSERT_EQ(field.ActualSize(), static_cast<int32_t>(whole.parray->GetCount()));
        std::string joined;
        // Each call continues where the last one stopped, and Null marks the end. A value of 250
        // bytes would arrive as 100, 100 and 50 bytes, then Null.
        for (Variant piece = field.GetChunk(100); piece.vt != VT_NULL; piece = field.GetChunk(100)) {
            ASSERT_EQ(piece.vt, VT_ARRAY | VT_UI1);
            ASSERT_LE(piece.parray->GetCount(), 100u);
            joined.append(reinterpret_cast<const char*>(piece.parray->Bytes()), piece.parray->GetCount());
        }
        EXPECT_EQ(joined, std::string(reinterpret_cast<const char*>(whole.parray->Bytes()),
                                      whole.parray->GetCount()));
        ++checked;
    }
    // Guards against a pass in which no row was checked at all.
    EXPECT_GT(checked, 0u);
}

TEST_F(AccessTest, ALongValueLongerThanItsPageRowIsDamageNotACutValue) {
    // One LvProp value of MSysObjects lies on a single page: its field at
    // offset 2645 of page 14 starts with the length (65) and the single-page
    // flag. A length beyond the page row must not pass as a shorter value.
    std::string bytes = test::ReadBytes(path());
    // Pages are 4096 bytes, so this is 57344 + 2645 = 59989 from the start of the file.
    const size_t at = 14 * 4096 + 2645;
    ASSERT_GT(bytes.size(), at + 4);
    // The inner cast to uint8_t is needed because char may be signed: a byte of 0xFF would
    // otherwise widen to 0xFFFFFFFF and spoil the combined number.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    // The number is stored low byte first, here 41 00 00 40. Asserting it makes the test stop if
    // the sample is laid out differently, so that no unrelated byte is changed.
    ASSERT_EQ(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24, 0x40000000u | 65u);
    // Only the second byte changes, so the flag in the fourth stays. The length becomes 0x41 +
    // 0x10 * 256 = 4161, above the page size of 4096.
    bytes[at + 1] = '\x10';  // length 0x1041: more than the page holds
    const std::string damaged = dir_.File("damaged.mdb");
    test::WriteBytes(damaged, bytes);
    Connection c;
    c.Open(kAceProviderName, damaged);
    Recordset rs;
    // Both Open calls stand outside the try block: the file and the statement must open normally,
    // and the damage must show only when rows and values are read.
    rs.Open("SELECT [LvProp] FROM [MSysObjects] WHERE [LvProp] IS NOT NULL", c);
    try {
        for (; !rs.IsEof(); rs.MoveNext()) rs.GetField(0).Value();
        ADD_FAILURE() << "every value was read";
    } catch (const ComError& e) {
        EXPECT_NE(e.Description().find("is incomplete"), std::string::npos) << e.Description();
    }
}

TEST_F(AccessTest, SelectShapesAreEvaluated) {
    std::vector<CsvRow> objects = Export(path(), "MSysObjects");
    // The header and at least five objects are needed, since ids[4] and names[4] are used below.
    ASSERT_GT(objects.size(), 5u);
    const auto col = [&](const char* name) {
        return static_cast<size_t>(std::find_if(objects[0].begin(), objects[0].end(),
                                                [&](const auto& c) { return c.text == name; }) -
                                   objects[0].begin());
    };
    const size_t idCol = col("Id"), nameCol = col("Name"), typeCol = col("Type"), dbCol = col("Database");
    std::vector<long long> ids;
    std::vector<std::string> names;
    int typeOne = 0, databaseNull = 0;
    for (size_t r = 1; r < objects.size(); ++r) {
        ids.push_back(std::atoll(objects[r][idCol].text.c_str()));
        names.push_back(objects[r][nameCol].text);
        typeOne += objects[r][typeCol].text == "1";
        databaseNull += objects[r][dbCol].text.empty();
    }
    std::vector<long long> positive;
    for (long long id : ids)
        if (id > 0) positive.push_back(id);
    std::sort(positive.begin(), positive.end());
    // Folds case to match the sort order expected of the provider. The cast to unsigned char is
    // required, as toupper is undefined for negative values.
    const auto fold = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<std::string> descending = names;
    // The sort is stable, so names that differ only in case keep their order in the file. The
    // provider's ORDER BY must do the same for the lists to match.
    std::stable_sort(descending.begin(), descending.end(),
                     [&](const std::string& a, const std::string& b) { return fold(a) > fold(b); });

    // one row by key
    EXPECT_EQ(
        Column("SELECT [Id],[Name] FROM [MSysObjects]  WHERE [Id]=" + std::to_string(ids[4]) + " ", "Name"),
        std::vector<std::string>{names[4]});
    // a batch of a table copy
    std::vector<std::string> top3;
    // The list is sorted, so these are the three smallest positive ids, whatever order the rows
    // have in the file.
    for (size_t i = 0; i < 3; ++i) top3.push_back(std::to_string(positive[i]));
    EXPECT_EQ(Column("SELECT  TOP 3 [Id],[Name] FROM [MSysObjects]  Where [Id] > 0 ORDER BY [Id] ", "Id"),
              top3);
    // the next batch after the highest key copied
    std::vector<std::string> next2 = {std::to_string(positive[3]), std::to_string(positive[4])};
    EXPECT_EQ(
        Column("SELECT TOP 2 [Id] FROM [MSysObjects] WHERE [Id] > " + top3.back() + " ORDER BY [Id]", "Id"),
        next2);
    // counting
    EXPECT_EQ(Column("SELECT Count(*) as [TEMP_FIELD] FROM [MSysObjects] WHERE [Type] = 1", "TEMP_FIELD"),
              std::vector<std::string>{std::to_string(typeOne)});
    // An aggregate without an alias is named Expr1000. One is taken from the size because the
    // first exported row is the header.
    EXPECT_EQ(Column("SELECT COUNT(*) FROM MSysObjects", "Expr1000"),
              std::vector<std::string>{std::to_string(objects.size() - 1)});
    EXPECT_EQ(Column("SELECT COUNT(*) AS n FROM MSysObjects WHERE [Database] IS NULL", "n"),
              std::vector<std::string>{std::to_string(databaseNull)});
    // order, aliases, qualified names, text conditions
    EXPECT_EQ(Column("SELECT [Name] AS [N] FROM [MSysObjects] ORDER BY [Name] DESC", "N"), descending);
    // NOT applies to the whole comparison, so NOT [Type] <> 1 keeps rows whose type is 1. LIKE
    // ignores case, which is why the names are folded before the check.
    const std::vector<std::string> msys =
        Column("SELECT [MSysObjects].[Name] FROM [MSysObjects] WHERE [Name] LIKE 'msys%' AND NOT [Type] <> 1",
               "Name");
    EXPECT_FALSE(msys.empty());
    for (const std::string& n : msys) EXPECT_EQ(fold(n.substr(0, 4)), "MSYS");
    // Text equality ignores case as well, and the result is the stored spelling. The second
    // condition must add no row.
    EXPECT_EQ(Column("SELECT [Name] FROM [MSysObjects] WHERE [Name] = 'tables' OR [Id] = -1", "Name"),
              std::vector<std::string>{"Tables"});
    EXPECT_TRUE(Column("SELECT TOP 0 * FROM [MSysObjects]", "Id").empty());
    // A comparison with NULL is never true, so nothing matches, unlike IS NULL in the count above.
    EXPECT_TRUE(Column("SELECT * FROM [MSysObjects] WHERE [Id] = NULL", "Id").empty());

    auto rs = Select("SELECT * FROM [Monitor_Authenticate] WHERE [ID]=99");
    // An empty result is at its beginning and its end at once, whereas a recordset standing on its
    // first row is at neither.
    EXPECT_TRUE(rs->IsEof());
    EXPECT_TRUE(rs->IsBof());
}

TEST_F(AccessTest, StatementsOutsideTheReadShapesFailWithTheirReason) {
    // The code tells the kinds of failure apart: an unsupported SELECT shape, a statement that is
    // no SELECT, an unknown table, an unknown or foreign column, or values of types that do not
    // compare. The text is only a part of the message.
    struct Case {
        std::string sql;
        HRESULT code;
        const char* text;
    } cases[] = {
        {"SELECT [ID],(SELECT Count(*) FROM [CURVES] where [CURVES].[SESSIONS] = [SESSIONS].[ID]) as "
         "[CURVES_Count] "
         "FROM [Monitor_Authenticate]",
         hr::kErrorsInCommand, "only simple SELECT statements"},
        {"SELECT * FROM [Monitor_Authenticate], [MSysObjects]", hr::kErrorsInCommand, "only one table"},
        {"SELECT Avg([ID]) as [TEMP_FIELD] FROM [Monitor_Authenticate]", hr::kErrorsInCommand, "functions"},
        {"SELECT * FROM [Monitor_Authenticate] WHERE [ID] IN (SELECT [ID] FROM [Monitor_Authenticate])",
         hr::kErrorsInCommand, "IN is not supported"},
        {"SELECT * FROM [Monitor_Authenticate] WHERE [ID] = 'one'", hr::kFail, "Data type mismatch"},
        {"PRAGMA table_info(Monitor_Authenticate)", hr::kNotSupported, "not a SELECT statement"},
        {"SELECT * FROM [NoSuchTable]", hr::kNoTable, "has no table 'NoSuchTable'"},
        {"SELECT [NoSuchColumn] FROM [Monitor_Authenticate]", hr::kMissingParameter,
         "has no column 'NoSuchColumn'"},
        {"SELECT * FROM [Monitor_Authenticate] ORDER BY [Other].[ID]", hr::kMissingParameter,
         "does not belong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            // Rows are read to the end inside the try block, so an error counts whether it comes
            // from opening the statement or from evaluating its condition on a row.
            auto rs = Select(c.sql);
            while (!rs->IsEof()) rs->MoveNext();
            ADD_FAILURE() << "the statement ran";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), c.code);
            EXPECT_NE(e.Description().find(c.text), std::string::npos) << e.Description();
        }
    }
}

TEST_F(AccessTest, EveryChangeIsRefusedAndTheFileStaysByteIdentical) {
    const std::string before = test::ReadBytes(path());
    struct stat st0 {};
    ASSERT_EQ(stat(path().c_str(), &st0), 0);
    const std::string readOnly = AccessReadOnlyText(path());
    // Runs one change and requires both the error code and the complete message, which is built
    // from the file's path. A change that succeeds is a failure, but the remaining ones still run.
    const auto expectReadOnly = [&](auto&& action, const std::string& what) {
        try {
            action();
            ADD_FAILURE() << what << " succeeded";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), hr::kReadOnly) << what;
            EXPECT_EQ(e.Description(), readOnly) << what;
        }
    };

    // The last statement begins with SELECT but creates a table, so it must be refused as a change
    // and not run as a query.
    const char* writes[] = {
        "INSERT INTO [Monitor_Authenticate] ([ID]) VALUES (2)",
        "UPDATE [Monitor_Authenticate] SET [Comment]='x'",
        "DELETE FROM [Monitor_Authenticate]",
        "CREATE TABLE [X] ([ID] LONG)",
        "CREATE INDEX [Index_X_ID] ON [Monitor_Authenticate] ([ID])",
        "ALTER TABLE [Monitor_Authenticate] DROP COLUMN [Comment]",
        "DROP TABLE [Monitor_Authenticate]",
        "SELECT * INTO [Copy] FROM [Monitor_Authenticate]",
    };
    for (const char* sql : writes) expectReadOnly([&] { connection_.Execute(sql, nullptr, adCmdText); }, sql);

    // Transactions are accepted even though nothing can be written, and the result is the nesting
    // level. After the one commit below, a second has no transaction to end and throws.
    EXPECT_EQ(connection_.BeginTrans(), 1);
    auto rs = Select("SELECT [ID],[Comment] FROM [Monitor_Authenticate]  WHERE [ID]=1 ", adLockOptimistic);
    ASSERT_FALSE(rs->IsEof());
    expectReadOnly([&] { rs->AddNew(); }, "AddNew");
    expectReadOnly([&] { rs->GetField("Comment").SetValue(Variant("changed")); }, "assigning a value");
    expectReadOnly([&] { rs->GetField("Comment").AppendChunk(Variant("more")); }, "AppendChunk");
    expectReadOnly([&] { rs->Delete(); }, "Delete");
    rs->Update();  // nothing pending: nothing to store
    // The refused assignment and the refused AppendChunk must not leave their text in the current
    // row either.
    EXPECT_EQ(rs->GetField("Comment").Value().ToUtf8(),
              "Example Circuit Added For Monitor Example To Potential New Clients");
    connection_.CommitTrans();
    EXPECT_THROW(connection_.CommitTrans(), ComError);

    auto readOnlyRs = Select("SELECT * FROM [Monitor_Authenticate]");
    try {
        readOnlyRs->AddNew();
        ADD_FAILURE() << "AddNew on a read-only recordset";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), hr::kFeatureNotAvailable);
    }

    Catalog catalog;
    // Create must refuse both a path that already holds a file and a new one, and must leave no
    // file behind at the new path.
    for (const std::string& target : {path(), dir_.File("new.mdb")}) {
        try {
            catalog.Create(kAceProviderName, target);
            ADD_FAILURE() << "created " << target;
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), hr::kNotSupported);
            EXPECT_EQ(e.Description(), AccessCreateText(target));
        }
    }
    struct stat stNew {};
    EXPECT_NE(stat(dir_.File("new.mdb").c_str(), &stNew), 0);

    try {
        JetEngine().CompactDatabase(kJetProviderName, path(), path() + ".cba");
        ADD_FAILURE() << "compacted";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Description(), AccessCompactText(path()));
    }
    EXPECT_NE(stat((path() + ".cba").c_str(), &stNew), 0);

    // Recordsets and connection are released before the file is examined, so that anything written
    // on closing would be noticed.
    rs.reset();
    readOnlyRs.reset();
    connection_.Close();
    struct stat st1 {};
    ASSERT_EQ(stat(path().c_str(), &st1), 0);
    // Equal times show that the file was not even rewritten with the same bytes, which the content
    // comparison alone would miss.
    EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
    EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
    // The comparison is made inside EXPECT_TRUE so that a failure does not print two whole binary
    // files.
    EXPECT_TRUE(test::ReadBytes(path()) == before) << "the Access file changed";
}

TEST_F(AccessTest, ScansOfOneFileMayInterleave) {
    auto outer = Select("SELECT [Id] FROM [MSysObjects]");
    std::vector<std::string> seen;
    for (; !outer->IsEof(); outer->MoveNext()) {
        // A second scan of the same table runs on the same connection while the outer one is still
        // open. If they shared a position, the outer loop would skip or repeat rows and the names
        // would differ from those of a single scan.
        auto inner = Select("SELECT [Name] FROM [MSysObjects] WHERE [Id] = " +
                            std::to_string(outer->GetField("Id").Value().lVal));
        ASSERT_FALSE(inner->IsEof());
        seen.push_back(inner->GetField("Name").Value().ToUtf8());
    }
    EXPECT_EQ(seen, Column("SELECT [Name] FROM [MSysObjects]", "Name"));
}

TEST_F(AccessTest, ProvidersOpenOnlyWhatTheyRead) {
    Connection jet;
    jet.Open(kJetProviderName, path());
    EXPECT_EQ(jet.ProviderName(), kJetProviderName);
    jet.Close();

    std::string ace = test::ReadBytes(path());
    // The signature text starts at offset 4 and has exactly 15 characters, so the terminating zero
    // is not copied over the byte that follows.
    std::memcpy(ace.data() + 4, "Standard ACE DB", 15);
    ace[0x14] = 2;
    const std::string acePath = dir_.File("new.accdb");
    test::WriteBytes(acePath, ace);

    const std::string sqlitePath = dir_.File("projects.db");
    // The helper may fail with a fatal assertion, which would end only the helper; this makes the
    // test stop too and not go on without the file.
    ASSERT_NO_FATAL_FAILURE(zem::test::file::Exec(sqlitePath, "CREATE TABLE T (ID INTEGER)"));

    const std::string truncated = dir_.File("truncated.mdb");
    // Keeps the first two pages, 8192 bytes, so the start of the file is intact but the pages
    // after it are gone.
    test::WriteBytes(truncated, test::ReadBytes(path()).substr(0, 4096 * 2));

    struct Case {
        const char* provider;
        std::string file;
        const char* text;
    } cases[] = {
        {kJetProviderName, acePath, "has the ACE format"},
        {kAceProviderName, sqlitePath, "is not an Access database"},
        {kAceProviderName, dir_.File("missing.mdb"), "cannot be opened"},
        {kAceProviderName, truncated, "Access file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Connection conn;
        try {
            conn.Open(c.provider, c.file);
            // The schema is read inside the try block too, so the error may come from opening the
            // file or from the first look at its tables.
            auto rs = conn.OpenSchema(adSchemaColumns);
            ADD_FAILURE() << "opened";
        } catch (const ComError& e) {
            EXPECT_NE(e.Description().find(c.text), std::string::npos) << e.Description();
        }
    }
}

TEST_F(AccessTest, ADamagedRowGivesAnErrorNotACrash) {
    // The one row of Monitor_Authenticate starts at offset 0xF00 of page 17
    // with its column count (12); a count far beyond the table's is damage.
    std::string bytes = test::ReadBytes(path());
    // This is 69632 + 3840 = 73472 from the start of the file.
    const size_t at = 17 * 4096 + 0xF00;
    ASSERT_GT(bytes.size(), at + 2);
    ASSERT_EQ(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8), 12);
    // Both bytes of the count are set, which turns 12 into 65535.
    bytes[at] = bytes[at + 1] = '\xFF';
    const std::string damaged = dir_.File("damaged.mdb");
    test::WriteBytes(damaged, bytes);
    Connection c;
    try {
        c.Open(kAceProviderName, damaged);  // the walk at open may find the damage already
        Recordset rs;
        rs.Open("SELECT * FROM [Monitor_Authenticate]", c);
        // Fetches the value of each field in each row, so the damaged row is really decoded and
        // not just stepped over.
        for (; !rs.IsEof(); rs.MoveNext())
            for (int32_t i = 0; i < rs.GetFields().Count(); ++i) rs.GetField(i).Value();
    } catch (const ComError& e) {
        EXPECT_NE(e.Description().find("is damaged"), std::string::npos) << e.Description();
    }
}

}  // namespace
}  // namespace vexo::ado
