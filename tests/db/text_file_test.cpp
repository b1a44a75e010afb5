// The text-file engine after its header: object sections written and read
// back, the hex form, the line reader's rules, the header forms on import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/data_record.h"
#include "zem/db/database.h"

namespace zem::test {
namespace {

using vexo::Variant;

// Binary mode keeps carriage returns and line feeds as they are, which the exact comparisons below
// depend on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file can be
    // opened by the next one. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// PROJECTS: ID, Name, PressID, Description, a child list and its count, hidden fields.
void MakeProject(CDataRecord& r) {
    r.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    r.AddTextField("Name", "", 64);
    r.AddTextField("PressID", "", 32);
    r.AddTextField("Description", "", 256);
    // In the export this list appears only as its count, the line SESSIONS_Count=0.000000.
    r.AddChildField("SESSIONS", nullptr);
    // Hidden fields get no line in the export.
    r.AddField("$$sortfield", Variant(int32_t{1}), 4, FieldRoleHidden);
}

void MakeSession(CDataRecord& r) {
    r.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    // The link field carries the parent table's name, so the export holds it as PROJECTS=7. Unlike
    // the record's own key it is written.
    r.AddParentKeyField("PROJECTS");
    r.AddTextField("Description", "", 64);
    r.AddTypedField("MaxForce", vexo::VT_R8, 8, FieldRoleData);
    r.AddTypedField("Count", vexo::VT_I4, 4, FieldRoleData);
}

class TextFileTest : public ::testing::Test {
protected:
    TextFileTest() : scope_(prompt_) {}

    // Init is expected to succeed in every case; a file with a foreign header is refused only by
    // Open, and the caller then gets null. With import false the file is written, with true it is
    // read.
    std::unique_ptr<CDBDatabase> Open(const std::string& name, bool import) {
        auto db = std::make_unique<CDBDatabase>(LookupLangText);
        db->SetQuiet(true);
        EXPECT_TRUE(db->Init(DBEngineTextFile, dir_.File(name), import, false, nullptr));
        if (!db->Open(true, nullptr)) return nullptr;
        return db;
    }

    // The file of one project with its session, written as the data object model writes it.
    std::string Export(const std::string& name) {
        // The values are picked to strain the format: a text that already looks like the hex form,
        // a bare line feed, and a text with both a line break and the separator.
        CDataRecord project, session;
        MakeProject(project);
        // The key is set although it must not reach the file, so that its absence there means
        // something. The session's parent link repeats the 7.
        project.SetIntValueOfKind(7, FieldRoleKey);
        project.SetString("Name", "P1", false);
        project.SetString("PressID", "0x1F", false);
        project.SetString("Description", "a\nb", false);
        MakeSession(session);
        session.SetIntValueOfKind(8, FieldRoleKey);
        session.SetIntValueOfKind(7, FieldRoleParentLink);
        session.SetString("Description", "line\r\nend=x", false);
        session.SetValue("MaxForce", Variant(135.78), false);
        session.SetValue("Count", Variant(int32_t{-3}), false);
        auto db = Open(name, false);
        EXPECT_TRUE(db);
        EXPECT_TRUE(db->IsTextExport());
        // Through the engine's value transfer, as the data object model saves rows.
        EXPECT_TRUE(db->WriteValues(nullptr, &project, true, "PROJECTS", false, false, false));
        EXPECT_TRUE(db->WriteValues(nullptr, &session, true, "SESSIONS", false, false, false));
        // The file is closed before its path goes out, because callers read it straight away.
        EXPECT_TRUE(db->Close());
        return dir_.File(name);
    }

    // Reads the sections the way the data object model does: a framing line
    // for the object's table, then its values.
    void Import(CDBDatabase& db, CDataRecord& project, CDataRecord& session) {
        std::string name, value;
        int32_t length = 0;
        // The file is read forward only, so the records must come in the order in which they were
        // written.
        for (CDataRecord* record : {&project, &session}) {
            const char* table = record == &project ? "PROJECTS" : "SESSIONS";
            bool framed = false;
            while (!framed && db.ReadTextLine(&name, &value, &length, '=')) framed = name == "NewObjectName";
            // A failed ASSERT leaves only this helper; the calling test goes on with records that
            // are not filled.
            ASSERT_TRUE(framed);
            ASSERT_EQ(value, table);
            // Reading stops at the next framing line and leaves it unread, so the second round of
            // the loop still finds NewObjectName=SESSIONS.
            db.ReadValues(nullptr, record, table);
        }
        // The export ends in a line feed, which the reader reports as one more empty line. Reading
        // the session's values must have used that up too.
        EXPECT_FALSE(db.ReadTextLine(&name, &value, &length, '='));
    }

    void ExpectImported(const CDataRecord& project, const CDataRecord& session) {
        EXPECT_EQ(project.GetString("Name"), "P1");
        EXPECT_EQ(project.GetString("PressID"), "0x1F");
        EXPECT_EQ(project.GetString("Description"), "a\nb");
        EXPECT_EQ(project.GetIntValueOfKind(FieldRoleKey), 0);  // the key is never carried
        // The link still holds the key the project had when it was exported, although the imported
        // project has no key of its own.
        EXPECT_EQ(session.GetIntValueOfKind(FieldRoleParentLink), 7);
        EXPECT_EQ(session.GetString("Description"), "line\r\nend=x");
        EXPECT_DOUBLE_EQ(session.GetValue("MaxForce").dblVal, 135.78);
        EXPECT_EQ(session.GetValue("Count").lVal, -3);
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    // Declared after prompt_, so it is built with a finished prompt and is gone before the prompt
    // is.
    vexo::test::ScopedPrompt scope_;
};

TEST_F(TextFileTest, ExportWritesSectionsWithHexFormsAndNeverTheKey) {
    const std::string path = Export("p.vxo");
    // Text with a line break, or text that itself begins like the hex form, is written as its
    // bytes in hex with a closing zero byte: "a\nb" gives 61 0A 62 00. Doubles get six decimals
    // and integers none. Neither the keys nor the hidden field have a line.
    EXPECT_EQ(ReadFile(path),
              "[ZEM-110]\n"
              "NewObjectName=PROJECTS\n"
              "Name=P1\n"
              "PressID=0x3078314600\n"
              "Description=0x610A6200\n"
              "SESSIONS_Count=0.000000\n"
              "NewObjectName=SESSIONS\n"
              "PROJECTS=7\n"
              "Description=0x6C696E650D0A656E643D7800\n"
              "MaxForce=135.780000\n"
              "Count=-3\n");

    // A record without any written role gives no lines at all.
    auto db = Open("empty.vxo", false);
    ASSERT_TRUE(db);
    CDataRecord keyOnly;
    keyOnly.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    // Not even the framing line is written, so the file holds its header alone.
    EXPECT_TRUE(db->WriteTextValues(&keyOnly, "PROJECTS"));
    EXPECT_TRUE(db->WriteTextValues(&keyOnly, ""));
    db->Close();
    EXPECT_EQ(ReadFile(dir_.File("empty.vxo")), "[ZEM-110]\n");
}

TEST_F(TextFileTest, ImportGivesTheExportedValuesAlsoWithCrLfLineEnds) {
    const std::string path = Export("p.vxo");
    std::string crlf;
    // Only the ends of lines change here: line breaks inside values are stored as hex digits, so
    // the imported texts must come out the same from both files.
    for (const char c : ReadFile(path)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(dir_.File("crlf.vxo"), crlf);

    for (const char* name : {"p.vxo", "crlf.vxo"}) {
        SCOPED_TRACE(name);
        auto db = Open(name, true);
        ASSERT_TRUE(db);
        EXPECT_TRUE(db->IsTextImport());
        EXPECT_EQ(db->GetTextVersion(), 110);
        // Rows of the model share their list's field layout.
        CDataRecord projects, sessions, project, session;
        MakeProject(projects);
        MakeSession(sessions);
        // The shared layout has to exist first: the import then fills the row's fields by name.
        project.CopyFrom(&projects);
        session.CopyFrom(&sessions);
        Import(*db, project, session);
        ExpectImported(project, session);
    }
}

TEST_F(TextFileTest, HeaderFormsOnImport) {
    // The exported header is cut off by its length, so that each case can put its own in front.
    // The literal must match what the export writes, or the body would start in the wrong place.
    const std::string body = ReadFile(Export("p.vxo")).substr(std::string("[ZEM-110]\n").size());
    struct Case {
        const char* header;
        bool opens;
        int version;
    } cases[] = {
        {"[ZEM-110]\n", true, 110},
        {"[ZEM]\n", true, 0},
        {"", true, 0},  // no bracketed first line: read from the start
        {"[OTHER-3]\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The file is rewritten for each case; the database of the round before was destroyed at
        // the end of its loop body.
        WriteFile(dir_.File("h.vxo"), c.header + body);
        auto db = Open("h.vxo", true);
        ASSERT_EQ(db != nullptr, c.opens);
        if (!db) continue;
        // A header without a number and a missing header both count as version 0. Without a header
        // the first line is already NewObjectName=PROJECTS and must not be swallowed, or the
        // import would miss the project.
        EXPECT_EQ(db->GetTextVersion(), c.version);
        CDataRecord project, session;
        MakeProject(project);
        MakeSession(session);
        Import(*db, project, session);
        ExpectImported(project, session);
    }
}

TEST_F(TextFileTest, LineReaderRules) {
    // A leading "COL_" is dropped from the name as well as from the value, but stays when it is
    // not at the start. Only the first "=" separates, so "a=b=c" has the value "b=c". The last
    // line has no line feed and still counts.
    WriteFile(dir_.File("lines.vxo"),
              "[ZEM-110]\n"
              "COL_Name=COL_abc\n"
              "xCOL_Name=1\n"
              "no separator\n"
              "a=b=c\n"
              "\n"
              "last=1");
    auto db = Open("lines.vxo", true);
    ASSERT_TRUE(db);
    struct Line {
        const char* name;
        bool hasValue;
        const char* value;
    } expected[] = {
        {"Name", true, "abc"}, {"xCOL_Name", true, "1"}, {"no separator", false, ""},
        {"a", true, "b=c"},    {"", false, ""},          {"last", true, "1"},
    };
    // The outputs start with wrong contents to show that each call sets all of them. A line
    // without a separator must empty the value and not keep the previous one.
    std::string name = "stale", value = "stale";
    int32_t length = -1;
    bool hasValue = true;
    for (const Line& line : expected) {
        ASSERT_TRUE(db->ReadTextLine(&name, &value, &length, '=', &hasValue));
        EXPECT_EQ(name, line.name);
        EXPECT_EQ(hasValue, line.hasValue) << line.name;
        EXPECT_EQ(value, line.value);
        EXPECT_EQ(length, static_cast<int32_t>(value.size()));
        // One line can be pushed back and is then delivered again in full. This second read also
        // leaves out the optional hasValue argument.
        if (std::string(line.name) == "a") {
            db->UngetTextLine();
            ASSERT_TRUE(db->ReadTextLine(&name, &value, &length, '='));
            EXPECT_EQ(name + "=" + value, "a=b=c");
        }
    }
    EXPECT_FALSE(db->ReadTextLine(&name, &value, &length, '='));
    // The end is lasting: another call gives false again.
    EXPECT_FALSE(db->ReadTextLine(&name, &value, &length, '='));

    // A last line feed is followed by one empty line, then the end.
    WriteFile(dir_.File("end.vxo"), "[ZEM-110]\nx=1\n");
    auto end = Open("end.vxo", true);
    ASSERT_TRUE(end);
    ASSERT_TRUE(end->ReadTextLine(&name, &value, &length, '='));
    EXPECT_EQ(name, "x");
    ASSERT_TRUE(end->ReadTextLine(&name, &value, &length, '='));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(end->ReadTextLine(&name, &value, &length, '='));
}

TEST_F(TextFileTest, ValueLinesOfASection) {
    // One line for each rule: the key is ignored, a name without "=" changes nothing, and a known
    // field takes its value. Of the unknown names only Ratio, a nonzero number, becomes a field,
    // while Zero and Word do not. The hidden field is left alone, and the next framing line ends
    // the section, so Count stays 12 and not 13.
    WriteFile(dir_.File("v.vxo"),
              "[ZEM-110]\n"
              "NewObjectName=SESSIONS\n"
              "ID=99\n"
              "Description\n"
              "Zero=0\n"
              "Word=abc\n"
              "Ratio=2.5\n"
              "Count=12\n"
              "$$sortfield=3\n"
              "NewObjectName=CURVES\n"
              "Count=13\n");
    const auto read = [&](CDataRecord& record) {
        auto db = Open("v.vxo", true);
        ASSERT_TRUE(db);
        std::string name, value;
        int32_t length = 0;
        // The framing line has to be consumed first, since the reading of values stops at such a
        // line.
        ASSERT_TRUE(db->ReadTextLine(&name, &value, &length, '='));
        db->ReadTextValues(&record, "SESSIONS");
        ASSERT_TRUE(db->ReadTextLine(&name, &value, &length, '='));  // pushed back
        EXPECT_EQ(name + "=" + value, "NewObjectName=CURVES");
    };

    CDataRecord own;
    MakeSession(own);
    // A preset text shows that the bare "Description" line leaves the field as it was.
    own.SetString("Description", "kept", false);
    own.AddField("$$sortfield", Variant(int32_t{0}), 4, FieldRoleHidden);
    read(own);
    EXPECT_EQ(own.GetIntValueOfKind(FieldRoleKey), 0);
    EXPECT_EQ(own.GetString("Description"), "kept");
    EXPECT_EQ(own.GetValue("Count").lVal, 12);
    EXPECT_EQ(own.GetValue("$$sortfield").lVal, 0);
    EXPECT_FALSE(own.HasField("Zero"));
    EXPECT_FALSE(own.HasField("Word"));
    ASSERT_TRUE(own.HasField("Ratio"));
    EXPECT_EQ(own.GetValue("Ratio").vt, vexo::VT_R8);
    EXPECT_DOUBLE_EQ(own.GetValue("Ratio").dblVal, 2.5);

    // A row sharing its list's layout gains no field, nor does the list's.
    CDataRecord list, row;
    MakeSession(list);
    row.CopyFrom(&list);
    // Adding Ratio here would change the layout that the row has in common with its list, so the
    // unknown line is dropped although the same line gave the first record a field.
    read(row);
    EXPECT_EQ(row.GetValue("Count").lVal, 12);
    EXPECT_FALSE(row.HasField("Ratio"));
    EXPECT_FALSE(list.HasField("Ratio"));
}

TEST_F(TextFileTest, FindEntryAndWriteText) {
    WriteFile(dir_.File("f.vxo"),
              "[ZEM-110]\nNewObjectName=PROJECTS\nName=P1\nNewObjectName=SESSIONS\nName=S1\n");
    auto db = Open("f.vxo", true);
    ASSERT_TRUE(db);
    std::string name, value;
    int32_t length = 0;
    // Both name and value must match: the first NewObjectName line, with PROJECTS, is passed over.
    // The line found is not consumed and comes with the next read.
    EXPECT_TRUE(db->FindTextEntry("NewObjectName", "SESSIONS", '='));
    ASSERT_TRUE(db->ReadTextLine(&name, &value, &length, '='));
    EXPECT_EQ(name + "=" + value, "NewObjectName=SESSIONS");
    ASSERT_TRUE(db->ReadTextLine(&name, &value, &length, '='));
    EXPECT_EQ(value, "S1");
    EXPECT_FALSE(db->FindTextEntry("Name", "P2", '='));
    EXPECT_FALSE(db->FindTextEntry("", "P1", '='));
    EXPECT_FALSE(db->WriteText("x", 1));  // an import takes no text

    auto out = Open("w.vxo", false);
    ASSERT_TRUE(out);
    // The text goes out as it is, without a name or separator, right after the header; 10 is its
    // length with the line feed.
    EXPECT_TRUE(out->WriteText("free text\n", 10));
    out->Close();
    EXPECT_EQ(ReadFile(dir_.File("w.vxo")), "[ZEM-110]\nfree text\n");
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

TEST(TextFileExport, FullDiskIsAFailedExport) {
    // On Linux each write to this device fails with "no space left"; elsewhere it may be missing,
    // and the test then has nothing to run on.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    vexo::test::TempDir dir;
    const std::string path = dir.File("export.vxo");  // a file whose every write finds the disk full
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    vexo::test::ScriptedPrompt prompt;
    vexo::test::ScopedPrompt scope(prompt);
    CDBDatabase db(LookupLangText);
    db.SetQuiet(true);
    ASSERT_TRUE(db.Init(DBEngineTextFile, path, false, false, nullptr));
    // A refusal at the open is also an acceptable answer to a full disk, but leaves no export to
    // write to.
    if (!db.Open(true, nullptr)) GTEST_SKIP() << "the export cannot be opened on /dev/full";
    CDataRecord record;
    record.AddTypedField("ID", vexo::VT_INT, 4, FieldRoleKey);
    record.AddTextField("Name", "", 20);
    record.SetString("Name", "P1", false);
    // The failure has to come from the write itself; a caller must not have to wait for Close to
    // learn that the data is lost.
    EXPECT_FALSE(db.WriteValues(nullptr, &record, true, "PROJECTS", false, false, false));
    EXPECT_FALSE(db.WriteText("free text", 9));
}

}  // namespace
}  // namespace zem::test
