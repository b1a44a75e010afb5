// The session dialogs' models on a real SQLite project database: what each
// writes is read back over a connection of its own.
#include "zem/app/session_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/control/defaults_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "zem/app/program_objects.h"
#include "zem/base/date_time.h"
#include "zem/db/data_record.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"
#include "zem/ui/language_store.h"

namespace zem {
namespace {

using test::file::One;
using test::file::Query;

// Reads in binary mode, so the comparison in the viewed-database test covers the exact bytes on
// disk. A path that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The caption of the proposed session names.
class SessionCaption final : public ICaptionTable {
public:
    // Only id 10085 has a text. It becomes the prefix of the proposed name, as in
    // "Session_07-03-2026 09:05:04"; other ids give an empty string.
    std::string Caption(int id) const override { return id == 10085 ? "Session" : std::string(); }
    std::string ForceUnitCaption(int) const override { return "kN"; }
};

// Runs the dialogs without a view: a test sets the fields a user would fill in and calls the
// handlers itself. The caption table and the clock are set through free functions and outlive a
// test unless they are reset.
class SessionDialogTest : public test::DefaultsTest {
protected:
    void SetUp() override {
        DefaultsTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this check keeps the
        // rest from running without a database.
        if (HasFatalFailure()) return;
        SetCaptionTable(&captions_);
        // Freezes local time at 7 March 2026, 09:05:04. Names and dates made from it are written
        // day first: "07-03-2026 09:05:04".
        SetLocalTimeOverride(MakeSystemTime(2026, 3, 7, 9, 5, 4));
        app_.m_operators = List("OPERATORS");
    }
    void TearDown() override {
        SetLocalTimeOverride(std::nullopt);
        // The table is a member of this fixture, so the pointer must be cleared before the fixture
        // is destroyed.
        SetCaptionTable(nullptr);
        app_.m_operators = nullptr;
    }

    // A stored session of a new project with n stored curves.
    CDataObject* Session(int curves) {
        // Each call makes another project, so two sessions in one test never share one. The
        // operators list is common to them all.
        CDataObject* session = NewProject()->GetChildListByName("SESSIONS")->AddNew();
        EXPECT_NE(session, nullptr);
        for (int k = 0; k < curves; ++k) EXPECT_NE(session->GetChildListByName("CURVES")->AddNew(), nullptr);
        return session;
    }
    // SetString changes only the record in memory; Save puts the name into the file, where the SQL
    // checks can see it.
    CDataObject* Operator(const std::string& name) {
        CDataObject* row = app_.m_operators->AddNew();
        row->GetRecord()->SetString("Name", name, false);
        EXPECT_TRUE(row->Save(false, true));
        return row;
    }
    // Reads the file, not the objects, so a value that was set but never saved does not show up
    // here.
    std::string Stored(const std::string& sql) { return One(path_, sql); }

    SessionCaption captions_;
    CZEMApp app_;
};

// ---- CSaveSession ----

TEST_F(SessionDialogTest, SaveWritesTheWholeSessionWhenNothingWasSaved) {
    CDataObject* session = Session(2);
    DBChildren* curves = session->GetChildListByName("CURVES");
    // Positions in a child list count from 1. The values 100 and 200 exist only in memory until
    // OnOK writes them.
    for (int p = 1; p <= 2; ++p) curves->GetItem(p)->GetRecord()->SetIntValue("MaxForce", 100 * p, false);
    // GetFirstChild supplies a note row although none was added to the session.
    CDataObject* note = session->GetFirstChild("NOTES", false);
    ASSERT_NE(note, nullptr);
    note->GetRecord()->SetString("Author", "night shift", false);

    CSaveSession dialog(app_);
    // The session must be set before OnInitDialog, which takes the author from it. m_savedCurves
    // keeps its initial value here, so OnOK has to write both curves.
    dialog.m_session = session;
    dialog.OnInitDialog();
    dialog.m_name = "Batch 7";
    dialog.m_operator = "Meier";
    ASSERT_TRUE(dialog.OnOK());

    EXPECT_EQ(dialog.m_cancelled, 0);
    const std::string id = std::to_string(session->GetID());
    EXPECT_EQ(Stored("SELECT Description FROM SESSIONS WHERE ID=" + id), "Batch 7");
    EXPECT_EQ(Stored("SELECT Author FROM SESSIONS WHERE ID=" + id), "Meier");
    EXPECT_EQ(Query(path_, "SELECT MaxForce FROM CURVES WHERE SESSIONS=" + id + " ORDER BY ID"),
              (std::vector<std::string>{"100", "200"}));
    EXPECT_EQ(Stored("SELECT Author FROM NOTES WHERE SESSIONS=" + id), "night shift");
    // The operator is remembered in the application object and becomes the default for the next
    // session without an author.
    EXPECT_EQ(app_.m_lastAuthor, "Meier");
}

// All five curves are changed in memory, but with a saved count of 3 writing starts at position 3
// itself. Curves 3, 4 and 5 reach the file, 1 and 2 keep their empty field, and the count ends at
// 3 + 3 = 6.
TEST_F(SessionDialogTest, SaveWritesTheCurvesFromTheSavedCountThenTheSessionRow) {
    CDataObject* session = Session(5);
    DBChildren* curves = session->GetChildListByName("CURVES");
    for (int p = 1; p <= 5; ++p) curves->GetItem(p)->GetRecord()->SetIntValue("MaxForce", p, false);
    // This operator is already stored, so OK must not add a second row; the count at the end is
    // still 1.
    Operator("Meier");
    session->GetRecord()->SetString("Author", "Meier", false);

    CSaveSession dialog(app_);
    dialog.m_session = session;
    dialog.m_savedCurves = 3;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_operator, "Meier");
    dialog.m_name = "Batch 8";
    test::StatementLog statements;
    // Attached after OnInitDialog, so the log holds only the statements of OnOK.
    statements.Attach(root_->GetDatabase()->AcquireSqlite());
    root_->GetDatabase()->ReleaseConnection();
    ASSERT_TRUE(dialog.OnOK());
    statements.Detach();
    // The curves are written before the session row.
    std::vector<std::string> tables;
    for (const std::string& sql : statements.Lines()) {
        // rfind with position 0 is a prefix test: only statements that begin with "UPDATE " are
        // kept.
        if (sql.rfind("UPDATE ", 0) != 0) continue;
        // The table name starts after the 7 characters of "UPDATE ". In "UPDATE [CURVES] SET" the
        // next blank is at 15, so 15 - 7 = 8 characters are taken: "[CURVES]".
        tables.push_back(sql.substr(7, sql.find(' ', 7) - 7));
    }
    EXPECT_EQ(tables, (std::vector<std::string>{"[CURVES]", "[CURVES]", "[CURVES]", "[SESSIONS]"}));

    const std::string id = std::to_string(session->GetID());
    EXPECT_EQ(Query(path_, "SELECT IFNULL(MaxForce, 0) FROM CURVES WHERE SESSIONS=" + id + " ORDER BY ID"),
              (std::vector<std::string>{"0", "0", "3", "4", "5"}));
    EXPECT_EQ(Stored("SELECT Description FROM SESSIONS WHERE ID=" + id), "Batch 8");
    EXPECT_EQ(Stored("SELECT Author FROM SESSIONS WHERE ID=" + id), "Meier");
    EXPECT_EQ(dialog.m_savedCurves, 6);  // raised once per curve written
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM OPERATORS"), "1");
}

// An OK with an empty name only fills in a proposal and returns false, so the user can see the
// name before a second OK stores it.
TEST_F(SessionDialogTest, EmptyNameIsProposedByTheFirstOkAndSavedByTheSecond) {
    CDataObject* session = Session(1);
    Operator("Meier");
    CSaveSession dialog(app_);
    dialog.m_session = session;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_name, "Session_07-03-2026 09:05:04");
    EXPECT_EQ(dialog.m_operatorSelection, -1);  // no author yet: the combo stays empty
    EXPECT_TRUE(dialog.m_question.empty());

    dialog.m_name.clear();
    dialog.m_operator = "Meier";
    // The clock moves on by 56 seconds, so the proposal made by OnOK can be told from the one
    // OnInitDialog made.
    SetLocalTimeOverride(MakeSystemTime(2026, 3, 7, 9, 6, 0));
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(dialog.m_name, "Session_07-03-2026 09:06:00");
    // m_cancelled stays 1 until an OK succeeds, so a caller does not take the proposal step for a
    // save.
    EXPECT_EQ(dialog.m_cancelled, 1);
    const std::string id = std::to_string(session->GetID());
    EXPECT_EQ(Stored("SELECT IFNULL(Description, '') FROM SESSIONS WHERE ID=" + id), "");

    EXPECT_TRUE(dialog.OnOK());
    EXPECT_EQ(Stored("SELECT Description FROM SESSIONS WHERE ID=" + id), "Session_07-03-2026 09:06:00");
    EXPECT_EQ(prompt_.count(), 0u);
}

// The name is filled in, which leaves the missing operator as the reason for the refusal. The
// check comes before any write: neither the description nor an operator row is stored.
TEST_F(SessionDialogTest, EmptyOperatorIsRefusedAndNothingIsWritten) {
    CDataObject* session = Session(1);
    CSaveSession dialog(app_);
    dialog.m_session = session;
    dialog.OnInitDialog();
    dialog.m_name = "Batch 9";
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Please enter a name!");
    EXPECT_EQ(prompt_.last().caption, "Error");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONINFORMATION);
    EXPECT_EQ(dialog.m_cancelled, 1);
    EXPECT_EQ(
        Stored("SELECT IFNULL(Description, '') FROM SESSIONS WHERE ID=" + std::to_string(session->GetID())),
        "");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM OPERATORS"), "0");
}

// Three dialogs in a row share one application object, so each sees the operator rows and the last
// author left by those before it.
TEST_F(SessionDialogTest, NewOperatorBecomesARowAndIsPreselectedNextTime) {
    Operator("Adam");
    Operator("meier");
    CSaveSession first(app_);
    first.m_session = Session(1);
    first.OnInitDialog();
    EXPECT_EQ(first.m_operatorNames, (std::vector<std::string>{"Adam", "meier"}));
    first.m_operator = "Meier";  // names compare case-sensitively
    ASSERT_TRUE(first.OnOK());
    EXPECT_EQ(Query(path_, "SELECT Name FROM OPERATORS ORDER BY ID"),
              (std::vector<std::string>{"Adam", "meier", "Meier"}));
    EXPECT_EQ(app_.m_lastAuthor, "Meier");

    // A new session without an author takes the last operator.
    CSaveSession next(app_);
    next.m_session = Session(1);
    next.OnInitDialog();
    EXPECT_EQ(next.m_operatorNames, (std::vector<std::string>{"Adam", "meier", "Meier"}));
    // The selection is a zero-based index into m_operatorNames: "Meier" is the third entry, so 2.
    EXPECT_EQ(next.m_operatorSelection, 2);
    EXPECT_EQ(next.m_operator, "Meier");

    // The session's own author wins over the last one.
    CDataObject* authored = Session(1);
    // Set in memory only; the dialog reads the record, not the file. The last author is still
    // "Meier", yet "Adam" at index 0 is selected.
    authored->GetRecord()->SetString("Author", "Adam", false);
    CSaveSession third(app_);
    third.m_session = authored;
    third.OnInitDialog();
    EXPECT_EQ(third.m_operatorSelection, 0);
}

TEST_F(SessionDialogTest, StoppedMeasurementAsksWithTheTwoLineQuestion) {
    // Once with the built-in default, once with the language table's text.
    vexo::test::TempDir langDir;
    // The pass without a table must come first, because the loaded table stays in place until
    // Unload after the loop.
    for (bool table : {false, true}) {
        if (table) {
            ASSERT_TRUE(g_languageStore.Load(langDir.path().c_str()));
            g_languageStore.SetLanguage(1);
        }
        CSaveSession dialog(app_);
        dialog.m_session = Session(1);
        dialog.m_measurementStopped = 1;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.m_question,
                  "Measurement stopped. Do you want to save existing data?\n"
                  "By pressing cancel all new curves will be deleted!")
            << table;
        EXPECT_TRUE(dialog.m_okEnabled);
    }
    // The language store is global, so it is emptied for the tests that follow.
    g_languageStore.Unload();
}

TEST_F(SessionDialogTest, ExternalDatabaseDisablesOkAndWritesNothing) {
    // Must be set before OnInitDialog, which derives m_okEnabled from it.
    app_.m_externalDatabase = true;
    CDataObject* session = Session(1);
    CSaveSession dialog(app_);
    dialog.m_session = session;
    dialog.OnInitDialog();
    EXPECT_FALSE(dialog.m_okEnabled);
    // With an operator typed and a name proposed by OnInitDialog, the external database is the
    // only reason left to refuse. OnOK checks it itself and does not rely on the disabled button.
    dialog.m_operator = "Meier";
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM OPERATORS"), "0");
    dialog.OnCancel();
    EXPECT_EQ(dialog.m_cancelled, 1);
}

// With no view to show the dialog, DoModal reports a cancel and m_cancelled agrees, so neither
// value can be taken for a save.
TEST_F(SessionDialogTest, HostWithoutViewLeavesTheSaveCancelled) {
    CSaveSession dialog(app_);
    dialog.m_session = Session(1);
    EXPECT_EQ(DialogHost().DoModal(dialog), vexo::IDCANCEL);
    EXPECT_EQ(dialog.m_cancelled, 1);
}

// ---- CSESSIONNOTES ----

class NotesDialogTest : public SessionDialogTest {
protected:
    CDataObject* Note(CDataObject* session) { return session->GetChildListByName("NOTES")->GetItem(1); }
    // The stored block: its length and the position of its first zero byte (0: none).
    std::string Block(CDataObject* session) {
        return Stored("SELECT length(Notes) || '/' || instr(Notes, x'00') FROM NOTES WHERE SESSIONS=" +
                      std::to_string(session->GetID()));
    }
    // The notes as a new dialog reads them from the file (the tree is read
    // again; earlier row pointers are gone).
    std::string ReadBack(CDataObject* session) {
        // The id is read first, because the session pointer is dead after Reopen. Callers must not
        // use their pointer afterwards either.
        const int32_t id = session->GetID();
        // The list belongs to the tree that Reopen discards, so the pointer is dropped before and
        // fetched again after.
        app_.m_operators = nullptr;
        Reopen();
        app_.m_operators = List("OPERATORS");
        CDataObject* again = nullptr;
        DBChildren* projects = List("PROJECTS");
        // The project is not known here, so every project is searched until one holds the id.
        for (int p = 1; p <= projects->GetCount() && !again; ++p)
            again = projects->GetItem(p)->GetChildListByName("SESSIONS")->GetItemByID(id);
        EXPECT_NE(again, nullptr);
        CSESSIONNOTES dialog(app_);
        dialog.SetSession(again);
        dialog.OnInitDialog();
        return dialog.m_notes;
    }
    std::string Save(CDataObject* session, const std::string& notes) {
        CSESSIONNOTES dialog(app_);
        dialog.SetSession(session);
        dialog.OnInitDialog();
        dialog.m_notes = notes;
        // There is no view to report the edit, so the handler is called by hand.
        dialog.OnTextChanged();
        EXPECT_TRUE(dialog.OnOK());
        return Block(session);
    }
};

// 2000 bytes fill the block completely and leave no room for an end mark, so reading has to stop
// at the block's length.
TEST_F(NotesDialogTest, ANoteThatFillsTheBlockIsStoredWithoutAZeroByte) {
    CDataObject* session = Session(0);
    const std::string full(2000, 'n');
    EXPECT_EQ(Save(session, full), "2000/0");
    EXPECT_EQ(ReadBack(session), full);
}

TEST_F(NotesDialogTest, ANoteIsCutOnACharacterBoundaryAndEndedByAZeroByte) {
    struct Case {
        std::string text;
        std::string kept;
        const char* block;
    };
    // The first text has 1999 + 2 = 2001 bytes; a cut at 2000 would split the last character, so
    // it is dropped whole and the zero byte stands at 2000. The second has 1998 + 2 + 1 bytes, so
    // only the "x" goes and the block is full. The third has 7 bytes and its zero byte at 8; the
    // empty text has it at 1.
    const Case cases[] = {
        {std::string(1999, 'a') + "\xC3\xA4", std::string(1999, 'a'), "2000/2000"},  // no half "ä"
        {std::string(1998, 'a') + "\xC3\xA4x", std::string(1998, 'a') + "\xC3\xA4", "2000/0"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         "2000/8"},
        {"", "", "2000/1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSESSIONNOTES::ClipNotes(c.text), c.kept);
        CDataObject* session = Session(0);
        EXPECT_EQ(Save(session, c.text), c.block) << c.kept.size();
        EXPECT_EQ(ReadBack(session), c.kept);
    }
}

TEST_F(NotesDialogTest, OldWindows1252NotesReadAsUtf8) {
    CDataObject* session = Session(0);
    // Creates the row; without it the UPDATE below would match nothing.
    ASSERT_NE(session->GetFirstChild("NOTES", false), nullptr);
    // Written by SQL, past the dialog, which stores UTF-8. F6 and DF are single bytes in
    // Windows-1252 and not valid UTF-8 here; they read back as two bytes each. What follows the 00
    // byte is ignored.
    test::file::Exec(path_, "UPDATE NOTES SET Notes = x'4772F6DF6500414243' WHERE SESSIONS=" +
                                std::to_string(session->GetID()));
    EXPECT_EQ(ReadBack(session),
              "Gr\xC3\xB6\xC3\x9F"
              "e");
    // Without a zero byte the block ends after 2000 bytes.
    std::string longer(2100, 'z');
    EXPECT_EQ(CSESSIONNOTES::DecodeNotes(reinterpret_cast<const uint8_t*>(longer.data()), longer.size()),
              std::string(2000, 'z'));
}

TEST_F(NotesDialogTest, CreateDateChangesOnlyWhenATextChanged) {
    CDataObject* session = Session(0);
    CDataObject* note = session->GetFirstChild("NOTES", false);
    // An old date that differs from the frozen clock, so a rewritten date is noticed.
    note->GetRecord()->SetString("CreateDate", "01-01-2020 00:00:00", false);
    ASSERT_TRUE(note->Save(false, true));
    const std::string where = " FROM NOTES WHERE SESSIONS=" + std::to_string(session->GetID());

    CSESSIONNOTES untouched(app_);
    untouched.SetSession(session);
    untouched.OnInitDialog();
    EXPECT_EQ(untouched.m_date, "01-01-2020 00:00:00");
    // OK succeeds without an edit but leaves the stored date alone.
    ASSERT_TRUE(untouched.OnOK());
    EXPECT_EQ(Stored("SELECT CreateDate" + where), "01-01-2020 00:00:00");

    CSESSIONNOTES edited(app_);
    edited.SetSession(session);
    edited.OnInitDialog();
    edited.m_author = "Meier";
    // A changed author counts as an edit just as changed notes do, so the date moves to the frozen
    // clock's time.
    edited.OnTextChanged();
    ASSERT_TRUE(edited.OnOK());
    EXPECT_EQ(Stored("SELECT CreateDate" + where), "07-03-2026 09:05:04");
    EXPECT_EQ(Stored("SELECT Author" + where), "Meier");
}

// OnInitDialog alone creates and stores the note row: it is already in the file with no OK given.
TEST_F(NotesDialogTest, CancelKeepsTheNewEmptyRowOfTheOwnDatabase) {
    CDataObject* session = Session(0);
    CSESSIONNOTES dialog(app_);
    dialog.SetSession(session);
    dialog.OnInitDialog();
    ASSERT_NE(dialog.m_notesRow, nullptr);
    EXPECT_TRUE(dialog.m_okEnabled);
    EXPECT_EQ(dialog.m_notes, "");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM NOTES WHERE SESSIONS=" + std::to_string(session->GetID())), "1");
}

TEST_F(NotesDialogTest, ViewedDatabaseGetsNoRowAndStaysUnchanged) {
    CDataObject* session = Session(0);
    app_.m_externalDatabase = true;
    // Taken after the session was stored, so any later difference comes from the dialog.
    const std::string before = ReadFile(path_);
    CSESSIONNOTES dialog(app_);
    dialog.SetSession(session);
    dialog.OnInitDialog();
    // Without a row the dialog still opens, with empty notes and OK disabled, and OnOK refuses
    // even typed text.
    EXPECT_EQ(dialog.m_notesRow, nullptr);
    EXPECT_EQ(dialog.m_notes, "");
    EXPECT_FALSE(dialog.m_okEnabled);
    dialog.m_notes = "typed";
    dialog.OnTextChanged();
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(ReadFile(path_), before);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM NOTES"), "0");
}

}  // namespace
}  // namespace zem
