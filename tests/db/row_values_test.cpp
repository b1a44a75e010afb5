// Row values between SQLite statements and records: ReadValues, WriteValues
// with their flags, the written and modified marks.
#include "platform/debug_sink.h"
#include "tests/db/db_fixture.h"
#include "zem/db/data_record.h"
#include "zem/db/recordset.h"

namespace zem::test {
namespace {

using vexo::Variant;

// Moves values between SQLite rows and data records in both directions. The fixture makes the
// tables R and NOTES and a record whose fields mirror R, with one hidden field more. For a write,
// WriteValues binds the record's fields to the parameters of an open statement, Update runs it,
// and ResetStatement readies it for another row. For a read, ReadValues fills a record from the
// row the recordset stands on. Both directions heed the record's modified and written marks, so
// many tests set or check these between the steps.
class RowValuesTest : public DbTest {
protected:
    RowValuesTest() {
        path_ =
            MakeSqliteFile("rows.db",
                           "CREATE TABLE R (ID INTEGER PRIMARY KEY, Name TEXT, Count INTEGER, Flags INTEGER,"
                           " Big INTEGER, Ratio REAL, Done INTEGER, Curve BLOB, SESSIONS INTEGER);"
                           "CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, Author TEXT, SESSIONS INTEGER);");
        db_ = OpenSqlite(path_);
        // The order of these calls matters: WriteValues hands out parameters in field order, so
        // the fields follow the column list of kInsert. The key is left out by default, and SQLite
        // assigns it.
        record_.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
        record_.AddTextField("Name", "", 64);
        record_.AddTypedField("Count", vexo::VT_I4, 4, FieldRoleData);
        record_.AddTypedField("Flags", vexo::VT_UI4, 4, FieldRoleData);
        record_.AddTypedField("Big", vexo::VT_I8, 8, FieldRoleData);
        record_.AddTypedField("Ratio", vexo::VT_R8, 8, FieldRoleData);
        record_.AddTypedField("Done", vexo::VT_BOOL, 1, FieldRoleData);
        record_.AddBlobField("Curve");
        record_.AddParentKeyField("SESSIONS");
        // R has no such column and kInsert has just eight parameters, so a write that did not pass
        // over this field would run out of them.
        record_.AddTypedField("$$Checked", vexo::VT_I4, 4, FieldRoleHidden);
    }

    static constexpr const char* kInsert =
        "INSERT INTO R (Name, Count, Flags, Big, Ratio, Done, Curve, SESSIONS) VALUES (?, ?, ?, ?, ?, ?, ?, "
        "?)";
    static constexpr const char* kSelect =
        "SELECT ID, Name, Count, Flags, Big, Ratio, Done, Curve, SESSIONS FROM R ORDER BY ID";

    void Fill(CDataRecord& r, const char* name, int count) {
        r.SetString("Name", name, false);
        r.SetValue("Count", Variant(int32_t{count}), false);
        // Too large for a signed 32-bit number, so a value handled as signed on the way would
        // show. Big, at 2 to the power of 40, does the same for anything cut to 32 bits.
        r.SetValue("Flags", Variant(uint32_t{0xF0000001u}), false);
        r.SetValue("Big", Variant(int64_t{1} << 40), false);
        r.SetValue("Ratio", Variant(0.25), false);
        r.SetValue("Done", Variant::Bool(true), false);
        const uint8_t curve[] = {9, 8, 7};
        r.SetBlob("Curve", curve, 3, false);
        r.SetIntValue("SESSIONS", 12, false);
    }

    // The query must name its result column H. Hex digits make a terminating zero visible that a
    // plain text comparison could miss.
    std::string Hex(const std::string& sql) {
        std::string text;
        db_->QueryString(sql.c_str(), "H", &text, nullptr);
        return text;
    }

    ScopedClock clock_;
    std::string path_;
    std::unique_ptr<CDBDatabase> db_;
    CDataRecord record_;
};

TEST_F(RowValuesTest, WrittenRowReadsBackIntoAnotherRecord) {
    ASSERT_TRUE(db_);
    Fill(record_, "abc", 42);
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, kInsert, true));
    ASSERT_TRUE(db_->WriteValues(rs, &record_, false));
    ASSERT_TRUE(db_->Update(rs));
    // R was empty, so the first assigned key is 1.
    EXPECT_EQ(db_->GetNewId(rs), 1);
    db_->CloseRecordset(&rs);
    EXPECT_EQ(Hex("SELECT hex(Name) AS H FROM R"), "61626300");  // the text keeps its terminating zero

    CDataRecord read;
    read.CopyFrom(&record_);
    // Cleared so that "abc" can only come from the row.
    read.SetString("Name", "", true);
    // ReadValues leaves a record with unsaved changes alone; the written mark lets the read go
    // ahead.
    read.written = 1;
    ASSERT_TRUE(db_->OpenRecordset(&rs, kSelect, false));
    db_->ReadValues(rs, &read);
    db_->CloseRecordset(&rs);
    EXPECT_EQ(read.GetString("Name"), "abc");
    // The insert did not bind the key, so this 1 was read from the row.
    EXPECT_EQ(read.GetIntValueOfKind(FieldRoleKey), 1);
    EXPECT_EQ(read.GetValue("Count").lVal, 42);
    EXPECT_EQ(read.GetValue("Flags").ulVal, 0xF0000001u);
    EXPECT_EQ(read.GetValue("Big").llVal, int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(read.GetValue("Ratio").dblVal, 0.25);
    EXPECT_TRUE(read.GetValue("Done").boolVal);
    ASSERT_EQ(read.GetBlob("Curve")->count, 3u);
    EXPECT_EQ(read.GetBlob("Curve")->bytes[0], 9);
    EXPECT_EQ(read.GetValue("SESSIONS").lVal, 12);
    EXPECT_FALSE(read.modified);
    EXPECT_FALSE(read.written);
}

TEST_F(RowValuesTest, RecordCountsAsWrittenOnlyOnceTheRowIsStored) {
    ASSERT_TRUE(db_->ExecuteSql(true, "CREATE UNIQUE INDEX U ON R (Name)", nullptr));
    // WriteValues stores a text with its terminating zero, so the row must end in char(0) as well.
    // A plain 'abc' would be a different value to the unique index, and the insert below would
    // succeed.
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO R (Name) VALUES ('abc' || char(0))", nullptr));
    Fill(record_, "abc", 1);
    ASSERT_TRUE(record_.modified);
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, kInsert, true));
    ASSERT_TRUE(db_->WriteValues(rs, &record_, false));
    EXPECT_FALSE(record_.written);  // bound, not yet stored
    EXPECT_FALSE(db_->Update(rs));  // the unique name is taken
    EXPECT_FALSE(record_.written);
    // The failed Update leaves both marks as they were; otherwise the change would be taken for
    // saved and lost.
    EXPECT_TRUE(record_.modified);

    // The next save still writes it.
    record_.SetString("Name", "xyz", false);
    // The failed statement has to be reset before new values can be bound to it.
    db_->ResetStatement(rs);
    ASSERT_TRUE(db_->WriteValues(rs, &record_, false));
    ASSERT_TRUE(db_->Update(rs));
    // Update is given only the recordset, yet it marks the record: the recordset remembers the
    // record from WriteValues. The record must therefore live until Update has run.
    EXPECT_TRUE(record_.written);
    EXPECT_FALSE(record_.modified);

    db_->ResetStatement(rs);
    EXPECT_FALSE(db_->WriteValues(rs, &record_, false));  // written: nothing to do
    EXPECT_TRUE(db_->WriteValues(rs, &record_, true));    // forced
    db_->CloseRecordset(&rs);
    EXPECT_FALSE(db_->WriteValues(nullptr, &record_, true));
    EXPECT_FALSE(db_->WriteValues(rs, nullptr, true));
}

TEST_F(RowValuesTest, KeyLastAndLinksOnlyChooseTheParameters) {
    CDataRecord note;
    note.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    note.AddTextField("Author", "", 64);
    note.AddParentKeyField("SESSIONS");
    note.SetIntValue("ID", 5, false);
    note.SetString("Author", "Ann", false);
    note.SetIntValue("SESSIONS", 3, false);
    // The row must exist first: an UPDATE that matches no row also succeeds in SQLite, but stores
    // nothing.
    ASSERT_TRUE(db_->ExecuteSql(true, "INSERT INTO NOTES (ID) VALUES (5)", nullptr));

    // Author at 1, SESSIONS at 2, the key at 3.
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "UPDATE NOTES SET Author = ?, SESSIONS = ? WHERE ID = ?", true));
    // The two true arguments bring in the key and move it behind the other fields, so the
    // statement gets 'Ann', 3 and 5. In plain field order the key 5 would land in Author.
    ASSERT_TRUE(db_->WriteValues(rs, &note, false, nullptr, true, true, false));
    ASSERT_TRUE(db_->Update(rs));
    db_->CloseRecordset(&rs);
    // The query gives the SESSIONS value itself, not a number of rows. The char(0) matches the
    // terminating zero stored with the text.
    EXPECT_EQ(
        db_->QueryCount("SELECT SESSIONS AS TEMP_FIELD FROM NOTES WHERE ID = 5 AND Author = 'Ann' || char(0)",
                        nullptr),
        3);

    // Links only: the parent link and the secondary key, in field order.
    CDataRecord child;
    child.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    child.AddTextField("Author", "Bob", 64);
    child.AddParentKeyField("SESSIONS");
    child.AddLinkField("LINK");
    child.AddSecondaryKeyField("SECONDARY");
    child.SetIntValue("SESSIONS", 4, false);
    child.SetIntValue("SECONDARY", 108, false);
    ASSERT_TRUE(db_->OpenRecordset(&rs, "INSERT INTO NOTES (SESSIONS, ID) VALUES (?, ?)", true));
    // The last argument limits the write to links: SESSIONS gives 4 for the first parameter and
    // SECONDARY gives 108 for the second, which is the ID column. Author is passed over and stays
    // NULL. LINK is passed over too, or it would take the second parameter before SECONDARY.
    ASSERT_TRUE(db_->WriteValues(rs, &child, true, nullptr, false, false, true));
    ASSERT_TRUE(db_->Update(rs));
    db_->CloseRecordset(&rs);
    EXPECT_EQ(db_->QueryCount("SELECT SESSIONS AS TEMP_FIELD FROM NOTES WHERE ID = 108 AND Author IS NULL",
                              nullptr),
              4);

    // More values than parameters: the write fails at the first value without one.
    ASSERT_TRUE(db_->OpenRecordset(&rs, "INSERT INTO NOTES (Author) VALUES (?)", true));
    // Forced, because the note was stored above and counts as written. Author takes the only
    // parameter, so SESSIONS asks for a second one that does not exist, and the message names that
    // field.
    EXPECT_FALSE(db_->WriteValues(rs, &note, true));
    EXPECT_EQ(rs->GetErrorText(), "RECORDSET_WRITE_VALUES: SESSIONS: column index out of range\n");
    db_->CloseRecordset(&rs);
}

TEST_F(RowValuesTest, ReadLeavesUnsavedChangesAndUnreadableTypesAlone) {
    ASSERT_TRUE(db_->ExecuteSql(true,
                                "CREATE TABLE D (A INTEGER, W REAL, B INTEGER);"
                                "INSERT INTO D VALUES (1, 45000.5, 2);",
                                nullptr));
    CDataRecord r;
    r.AddTypedField("A", vexo::VT_I4, 4, FieldRoleData);
    r.AddDateField("W", 7);
    r.AddTypedField("B", vexo::VT_I4, 4, FieldRoleData);
    r.SetIntValue("A", 99, false);  // modified, not written
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "SELECT A, W, B FROM D", false));
    // The row holds 1 for A, but the record's unsaved 99 wins and the record stays modified.
    db_->ReadValues(rs, &r);
    EXPECT_EQ(r.GetValue("A").lVal, 99);
    EXPECT_TRUE(r.modified);

    // Marked as written, the record has nothing left to protect, so the same row now replaces the
    // 99.
    r.written = 1;
    db_->ReadValues(rs, &r);
    db_->CloseRecordset(&rs);
    EXPECT_EQ(r.GetValue("A").lVal, 1);
    EXPECT_EQ(r.GetValue("B").lVal, 2);  // the date column was skipped, not the one after it
    EXPECT_FALSE(r.modified);
    EXPECT_FALSE(r.written);
}

// One recordset read into records of different layouts, one after the other:
// each record is filled by its own fields' types and places, also after its
// layout gained a field, and a copy made before that is filled as far as it goes.
TEST_F(RowValuesTest, OneRecordsetFillsRecordsOfEachLayoutByTheirOwnFields) {
    ASSERT_TRUE(db_->ExecuteSql(true,
                                "CREATE TABLE T (A INTEGER, B REAL, C INTEGER, D INTEGER);"
                                "INSERT INTO T VALUES (1, 2.5, 3, 4);",
                                nullptr));
    CDataRecord x;
    x.AddTypedField("A", vexo::VT_I4, 4, FieldRoleData);
    x.AddTypedField("B", vexo::VT_R8, 8, FieldRoleData);
    x.AddTypedField("C", vexo::VT_I4, 4, FieldRoleData);
    // A mapping kept from x and reused because the field count matches would put values of the
    // wrong type into y.
    CDataRecord y;  // as many fields, other types
    y.AddTypedField("A", vexo::VT_R8, 8, FieldRoleData);
    y.AddTypedField("B", vexo::VT_I4, 4, FieldRoleData);
    y.AddTypedField("C", vexo::VT_R8, 8, FieldRoleData);
    CDataRecord copy;
    copy.CopyFrom(&x);
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "SELECT A, B, C, D FROM T", false));
    const auto text = [](const CDataRecord& r) {
        std::string out;
        // Fields count from 1. Three characters are enough to tell the values apart, whatever
        // number of decimals a real number is printed with.
        for (int i = 1; i <= r.GetFieldCount(); ++i) out += r.GetTextCopyAt(i).substr(0, 3) + " ";
        return out;
    };
    db_->ReadValues(rs, &x);
    EXPECT_EQ(text(x), "1 2.5 3 ");
    db_->ReadValues(rs, &y);
    // The field's type decides, not the column's: the integer 1 becomes 1.0, and 2.5 is cut to 2.
    EXPECT_EQ(text(y), "1.0 2 3.0 ");
    // The recordset has already filled x once, so a mapping remembered from that read would miss
    // column D.
    x.AddTypedField("D", vexo::VT_I4, 4, FieldRoleData);
    db_->ReadValues(rs, &x);
    EXPECT_EQ(text(x), "1 2.5 3 4 ");
    copy.written = 1;
    // The layout now lists four fields, but this record was made when there were three, so the
    // read has to stop after C.
    db_->ReadValues(rs, &copy);
    EXPECT_EQ(copy.GetValue("B").dblVal, 2.5);
    EXPECT_EQ(copy.GetValue("C").lVal, 3);
    EXPECT_EQ(copy.FieldBytes(4), nullptr);  // the field its layout gained after the copy was made
    db_->CloseRecordset(&rs);
}

TEST_F(RowValuesTest, EmptyBlobStoresNull) {
    Fill(record_, "n", 1);
    // Replaces the three bytes from Fill with an empty blob.
    record_.SetBlob("Curve", nullptr, 0, false);
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, kInsert, true));
    ASSERT_TRUE(db_->WriteValues(rs, &record_, true));
    ASSERT_TRUE(db_->Update(rs));
    db_->CloseRecordset(&rs);
    // IS NULL would not count a blob of length zero, so the 1 shows that a real NULL was stored.
    EXPECT_EQ(db_->QueryCount("SELECT COUNT(*) AS TEMP_FIELD FROM R WHERE Curve IS NULL", nullptr), 1);
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

TEST_F(RowValuesTest, WideTextFieldIsStoredAsItsWholeText) {
    ASSERT_TRUE(db_);
    CDataRecord note;
    note.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    // A wide text field, unlike the narrow Author field in the tests above.
    note.AddTypedField("Author", vexo::VT_BSTR, 40, FieldRoleData);
    note.AddParentKeyField("SESSIONS");
    // The last two bytes are one character in UTF-8, so the byte count and the character count
    // differ. A length taken in characters would cut the stored text short.
    note.SetValue("Author", vexo::Variant("row 7 \xC3\xA4"), false);
    note.SetIntValue("SESSIONS", 3, false);
    CDBRecordset* rs = nullptr;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "INSERT INTO NOTES (Author, SESSIONS) VALUES (?, ?)", true));
    ASSERT_TRUE(db_->WriteValues(rs, &note, false));
    ASSERT_TRUE(db_->Update(rs));
    db_->CloseRecordset(&rs);
    // Six bytes for "row 7 " with its space, two for the last letter and one zero make nine. The
    // text is stored as UTF-8; two bytes per character would show a 00 after each plain letter.
    EXPECT_EQ(Hex("SELECT hex(Author) AS H FROM NOTES"),
              "726F77203720C3A400");  // with its terminating zero, as narrow texts

    CDataRecord read;
    read.CopyFrom(&note);
    // Emptied first, so the text compared below must have come from the row and been turned back
    // into wide characters.
    read.SetValue("Author", vexo::Variant(""), true);
    read.written = 1;
    ASSERT_TRUE(db_->OpenRecordset(&rs, "SELECT ID, Author, SESSIONS FROM NOTES", false));
    db_->ReadValues(rs, &read);
    db_->CloseRecordset(&rs);
    EXPECT_EQ(read.GetValue("Author").ToUtf8(), "row 7 \xC3\xA4");
}

}  // namespace
}  // namespace zem::test
