// Deleting rows with their children, in one transaction.
#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using DeleteTest = ModelTest;

// The position of the first statement starting with the prefix; -1 when none.
int Position(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind with start 0 can match only at index 0, so this is a starts-with test: a prefix found
    // further into a statement does not count.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    // -1 is below every real index. Once begin is asserted to be at least 0, the chain begin <
    // curves < own < commit can hold only if all four statements were sent.
    return -1;
}

// Stores two sessions under one project, deletes the first through a freshly fetched list, then
// checks the recorded statement order, the tables and the list. The second session shows that the
// delete is limited to one parent.
TEST_F(DeleteTest, DeletingASessionRemovesItsCurvesAndNotesFirstInOneTransaction) {
    CDataObject* project = NewProject();
    CDataObject* session = NewSession(project);
    CDataObject* other = NewSession(project);
    AddStoredCurves(session, {1, 2, 3});
    AddStoredCurves(other, {4});
    DBChildren* notes = session->GetChildListByName("NOTES");
    notes->AddTempChild();
    notes->AddTempChild();
    ASSERT_TRUE(notes->Update(false));
    // The ID is copied out while the session object is still held. After the release below, the
    // row is found again by this key and the old pointers are not used.
    const std::string id = std::to_string(session->GetID());
    project->GetChildListByName("SESSIONS")->ReleaseChildList(0);  // nothing of it in memory

    DBChildren* sessions = project->GetChildListByName("SESSIONS");
    CDataObject* row = sessions->GetItemByID(std::stoi(id));
    ASSERT_NE(row, nullptr);
    // Clearing here leaves only the statements of the Delete call in the record, so the counts of
    // one BEGIN and three DELETEs are exact.
    statements_.Clear();
    EXPECT_EQ(row->Delete(true), 1);

    const std::vector<std::string>& lines = statements_.Lines();
    const int begin = Position(lines, "BEGIN");
    const int curves = Position(lines, "DELETE FROM [CURVES]");
    const int notesDelete = Position(lines, "DELETE FROM [NOTES]");
    const int own = Position(lines, "DELETE FROM [SESSIONS]");
    const int commit = Position(lines, "COMMIT");
    ASSERT_GE(begin, 0);
    EXPECT_LT(begin, curves);
    EXPECT_LT(curves, own);
    EXPECT_LT(notesDelete, own);
    EXPECT_LT(own, commit);
    EXPECT_EQ(statements_.Count("BEGIN"), 1);
    EXPECT_EQ(statements_.Count("COMMIT"), 1);
    EXPECT_EQ(statements_.Count("DELETE"), 3);  // one per table

    EXPECT_EQ(Raw().Int("SELECT count(*) FROM SESSIONS WHERE ID=" + id), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES WHERE SESSIONS=" + id), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM NOTES WHERE SESSIONS=" + id), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 1);  // the other session's curve
    // Two sessions less the deleted one: the list in memory drops the row too, without a reload.
    EXPECT_EQ(sessions->GetCount(), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

// The children are deleted before the session, so by the time the session's own delete is refused
// the curves are already gone inside the transaction. Only a rollback brings them back.
TEST_F(DeleteTest, AFailedDeleteRollsBackAndKeepsTheRow) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {1, 2});
    // RAISE(ABORT) makes SQLite fail the session's DELETE but leaves an open transaction open, so
    // ending it is left to the delete code.
    Raw().Exec("CREATE TRIGGER refuse BEFORE DELETE ON SESSIONS BEGIN SELECT RAISE(ABORT, 'no'); END;");
    DBChildren* sessions = session->GetOwningList();
    EXPECT_EQ(session->Delete(true), 0);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(sessions->GetCount(), 1);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 2);  // rolled back
    // The session object is still used after the failed Delete, which therefore must not have
    // freed it or emptied its curve list.
    EXPECT_EQ(Curves(session)->GetCount(), 2);
}

// Two projects: the first has two sessions with three curves, the second has one session with one
// curve. Clearing the first project's list must leave 1 session and 1 curve in the tables.
TEST_F(DeleteTest, DeleteAllDeletesGrandchildrenFirstAndTheRowsWithOneStatement) {
    CDataObject* project = NewProject();
    AddStoredCurves(NewSession(project), {1, 2});
    AddStoredCurves(NewSession(project), {3});
    AddStoredCurves(NewSession(NewProject()), {4});
    DBChildren* sessions = project->GetChildListByName("SESSIONS");

    statements_.Clear();
    EXPECT_EQ(sessions->DeleteAll(), 1);
    // Two session rows go with a single statement, so they are not deleted one by one.
    EXPECT_EQ(statements_.Count("DELETE FROM [SESSIONS]"), 1);
    EXPECT_EQ(statements_.Count("BEGIN"), 1);
    EXPECT_EQ(sessions->GetCount(), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM SESSIONS"), 1);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 1);

    // A list that was never loaded deletes nothing.
    Raw().Exec("INSERT INTO DEVICES (ZEM7101) VALUES (" + std::to_string(RootRow()->GetID()) + ")");
    // The device row was inserted behind the tree's back with the root row's ID as its parent key,
    // so it does belong to this list although the list does not hold it.
    DBChildren* unloaded = RootRow()->GetChildListByName("DEVICES", 0, false, true);
    EXPECT_EQ(unloaded->DeleteAll(), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM DEVICES"), 1);
}

// A row that was never saved has ID -1. A delete by parent key for its children would run with
// SESSIONS = -1 and hit the stray curve inserted below, which is why no DELETE may be sent at all.
TEST_F(DeleteTest, ListsOfRowsNotStoredDeleteNothingInTheDatabase) {
    CDataObject* project = NewProject();
    AddStoredCurves(NewSession(project), {1, 2});
    Raw().Exec("INSERT INTO CURVES (MaxForce, SESSIONS) VALUES (9, -1)");  // a row of no stored parent
    CDataObject* draft = project->GetChildListByName("SESSIONS")->AddTempChild();
    DBChildren* curves = Curves(draft);
    curves->AddTempChild();
    curves->AddTempChild();

    statements_.Clear();
    EXPECT_EQ(curves->DeleteAll(), 1);
    EXPECT_EQ(curves->GetCount(), 0);
    EXPECT_EQ(statements_.Count("DELETE"), 0);
    // Two curves of the stored session plus the stray one with parent -1.
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 3);

    // The unsaved row itself: no statement, freed with its children.
    curves->AddTempChild();
    DBChildren* sessions = project->GetChildListByName("SESSIONS");
    const int before = sessions->GetCount();
    // The draft must not be used after this call; the checks that follow go through its owning
    // list, fetched beforehand.
    EXPECT_EQ(draft->Delete(true), 1);
    EXPECT_EQ(sessions->GetCount(), before - 1);
    EXPECT_EQ(statements_.Count("DELETE"), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 3);
}

}  // namespace
}  // namespace zem::test
