// Writing rows and lists: the statements issued, the keys taken, and the
// failures reported.
#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using SaveTest = ModelTest;

// A row's key is held in two places, in the row and in its list entry, and both must change from
// -1 to the stored key in the same update.
TEST_F(SaveTest, ThreeNewRowsAreThreeInsertsAndTakeTheirKeys) {
    CDataObject* session = NewSession(NewProject());
    DBChildren* curves = Curves(session);
    std::vector<CDataObject*> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(curves->AddTempChild());
        ASSERT_EQ(rows.back()->GetID(), -1);
        // List positions start at 1, while the vector of rows starts at 0.
        ASSERT_EQ(curves->GetEntry(i + 1).id, -1);
        rows.back()->GetRecord()->SetIntValue("MaxForce", 100 + i, false);
    }
    // Forgets the statements that created the project and the session, so that the counts below
    // belong to the update alone.
    statements_.Clear();
    ASSERT_TRUE(curves->Update(true));
    EXPECT_EQ(statements_.Count("INSERT"), 3);
    EXPECT_EQ(statements_.Count("UPDATE"), 0);

    // Ordering by key and comparing by index also proves that the rows are inserted in list order.
    const std::vector<int64_t> stored = Raw().Ints(
        "SELECT ID FROM CURVES WHERE SESSIONS=" + std::to_string(session->GetID()) + " ORDER BY ID");
    ASSERT_EQ(stored.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->GetID(), stored[i]);
        EXPECT_EQ(curves->GetEntry(i + 1).id, stored[i]);
        EXPECT_EQ(Raw().Int("SELECT MaxForce FROM CURVES WHERE ID=" + std::to_string(stored[i])), 100 + i);
    }

    // Written rows are skipped; a changed row is one UPDATE.
    statements_.Clear();
    ASSERT_TRUE(curves->Update(true));
    EXPECT_EQ(statements_.Count("INSERT") + statements_.Count("UPDATE"), 0);
    // Changing one row of three shows that the update works row by row: the two untouched rows
    // cause no statement.
    rows[1]->GetRecord()->SetIntValue("MaxForce", 7, false);
    ASSERT_TRUE(curves->Update(true));
    EXPECT_EQ(statements_.Count("UPDATE"), 1);
    EXPECT_EQ(Raw().Int("SELECT MaxForce FROM CURVES WHERE ID=" + std::to_string(stored[1])), 7);
}

// Any key below 1 means "not stored yet", not only the -1 of a temporary row. Treating 0 or -5 as
// a real key would issue an UPDATE that matches no row and loses the data.
TEST_F(SaveTest, EntriesWithKeyZeroOrBelowAreInsertedNeverUpdated) {
    CDataObject* session = NewSession(NewProject());
    DBChildren* curves = Curves(session);
    curves->AppendNewEntry(0);
    curves->AppendNewEntry(-5);
    // Only the first entry's row is fetched and changed here; the second is left alone, and both
    // must still be inserted.
    curves->GetItem(1, true)->GetRecord()->SetIntValue("MaxForce", 1, false);
    statements_.Clear();
    ASSERT_TRUE(curves->Update(false));
    EXPECT_EQ(statements_.Count("INSERT"), 2);
    EXPECT_EQ(statements_.Count("UPDATE"), 0);
    EXPECT_GT(curves->GetEntry(1).id, 0);
    EXPECT_GT(curves->GetEntry(2).id, 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 2);

    // The same for a single row saved on its own.
    CDataObject* note = session->GetChildListByName("NOTES")->AppendNewEntry(0) > 0
                            ? session->GetChildListByName("NOTES")->GetItem(1, true)
                            : nullptr;
    ASSERT_NE(note, nullptr);
    statements_.Clear();
    ASSERT_TRUE(note->Save(false, true));
    EXPECT_EQ(statements_.Count("INSERT"), 1);
    EXPECT_GT(note->GetID(), 0);
    // Saving the row on its own must also correct the key in the list that holds it.
    EXPECT_EQ(session->GetChildListByName("NOTES")->GetEntry(1).id, note->GetID());
}

// Neither the session nor its curves have a key at first. The session must be inserted before
// them, because its new key is what their link column stores.
TEST_F(SaveTest, ChildrenOfARowSavedLaterTakeItsNewKey) {
    CDataObject* project = NewProject();
    DBChildren* sessions = project->GetChildListByName("SESSIONS");
    CDataObject* session = sessions->AddTempChild();
    DBChildren* curves = Curves(session);
    curves->AddTempChild()->GetRecord()->SetIntValue("MaxForce", 5, false);
    curves->AddNew()->GetRecord()->SetIntValue("MaxForce", 6, false);  // deferred until the parent is stored
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 0);

    ASSERT_TRUE(sessions->Update(true));
    ASSERT_GT(session->GetID(), 0);
    // The linked count and the total below are both 2, so no curve was written with an old link or
    // written twice.
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES WHERE SESSIONS=" + std::to_string(session->GetID())), 2);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 2);
    // The list keeps the link value too, and it has to follow the parent's new key for rows added
    // later.
    EXPECT_EQ(IntOf(curves, "SESSIONS"), session->GetID());
}

TEST_F(SaveTest, MarkedRowsAreDeletedByTheNextUpdateAndSaveClearsTheMark) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {1, 2, 3});
    DBChildren* curves = Curves(session);
    CDataObject* kept = curves->GetItem(1);
    // An explicit save after marking withdraws the deletion, so this row must outlive the list
    // update further down.
    kept->SetDeletionMark(true);
    ASSERT_TRUE(kept->Save(false, true));
    EXPECT_FALSE(kept->GetDeletionMark());

    // The key is read before the update, since afterwards position 2 belongs to the row that was
    // third.
    const int32_t gone = curves->GetEntry(2).id;
    curves->GetItem(2)->SetDeletionMark(true);
    curves->GetItem(3)->GetRecord()->SetIntValue("MaxForce", 33, false);
    // One call deletes the marked row and writes the changed one: the values 1, 2, 3 become 1, 33.
    ASSERT_TRUE(curves->Update(false));
    EXPECT_EQ(curves->GetCount(), 2);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES WHERE ID=" + std::to_string(gone)), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 2);
    EXPECT_EQ(Raw().Int("SELECT MaxForce FROM CURVES WHERE ID=" + std::to_string(curves->GetEntry(2).id)),
              33);
}

TEST_F(SaveTest, AddNewInsertsAtOnceWithTheParentLinkAndTheDefaults) {
    CDataObject* project = NewProject();
    // Cleared after the project was made, so the single INSERT counted is the session's.
    statements_.Clear();
    CDataObject* session = NewSession(project);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(statements_.Count("INSERT"), 1);
    EXPECT_GT(session->GetID(), 0);
    EXPECT_EQ(IntOf(session, "PROJECTS"), project->GetID());
    EXPECT_EQ(Raw().Int("SELECT PROJECTS FROM SESSIONS WHERE ID=" + std::to_string(session->GetID())),
              project->GetID());

    DBChildren* devices = RootRow()->GetChildListByName("DEVICES");
    devices->AddNewRows(3);
    EXPECT_EQ(devices->GetCount(), 3);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM DEVICES WHERE ZEM7101=" + std::to_string(RootRow()->GetID())),
              3);
    EXPECT_EQ(devices->GetEntry(3).id, Raw().Int("SELECT max(ID) FROM DEVICES"));
}

TEST_F(SaveTest, CopiesOfRows) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {4, 5});
    DBChildren* target = Curves(NewSession(NewProject()));
    // Temporary copies have the key -1 and reach the file only with the update: the 2 source rows
    // and 2 copies then make 4.
    target->CopyTempRowsFrom(Curves(session));
    ASSERT_EQ(target->GetCount(), 2);
    EXPECT_EQ(target->GetEntry(1).id, -1);
    EXPECT_EQ(IntOf(target->GetItem(2, true), "MaxForce"), 5);
    ASSERT_TRUE(target->Update(false));
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 4);

    DBChildren* other = Curves(NewSession(NewProject()));
    // In contrast to the temporary copies, these have real keys without an update call.
    other->CopyRowsFrom(Curves(session));
    ASSERT_EQ(other->GetCount(), 2);
    EXPECT_GT(other->GetEntry(1).id, 0);
    EXPECT_EQ(IntOf(other->GetItem(1, true), "MaxForce"), 4);
}

// Without a connection a save succeeds as long as there is nothing to write, and fails once a row
// has a change.
TEST_F(SaveTest, AClosedDatabaseReportsChangesItCannotStore) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {1});
    DBChildren* curves = Curves(session);
    CDataObject* stored = curves->GetItem(1);
    ASSERT_TRUE(Db()->Close());
    EXPECT_TRUE(stored->Save(false, true));  // nothing to store
    EXPECT_TRUE(curves->Update(false));
    stored->GetRecord()->SetIntValue("MaxForce", 2, false);
    EXPECT_FALSE(stored->Save(false, true));
    CDataObject* fresh = curves->AddTempChild();
    // With the database closed a temporary row reports 0, not the -1 seen when it is open; both
    // are below 1 and count as unsaved.
    EXPECT_EQ(fresh->GetID(), 0);
    EXPECT_FALSE(curves->Update(false));
}

// A table changed behind the tree's back so that a statement cannot run.
struct Breakage {
    const char* name;
    const char* sql;
};

class SaveFailureTest : public ModelTest, public ::testing::WithParamInterface<Breakage> {};

// Prepares a changed stored row, a new row in the same list and a new row in another list, so that
// updates, inserts and the save through the parent are all covered.
TEST_P(SaveFailureTest, FailuresAreReportedAndTheRowsStayUnsaved) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {1});
    DBChildren* curves = Curves(session);
    CDataObject* stored = curves->GetItem(1);
    stored->GetRecord()->SetIntValue("MaxForce", 2, false);
    CDataObject* fresh = curves->AddTempChild();
    CDataObject* single = session->GetChildListByName("NOTES")->AddTempChild();
    // The breakage comes after the setup, which itself has to insert curves.
    Raw().Exec(GetParam().sql);

    EXPECT_FALSE(curves->Update(false));
    EXPECT_FALSE(single->Save(false, true));
    EXPECT_FALSE(session->Save(true, false));  // the failure of a child list reaches the row's save
    EXPECT_LT(single->GetID(), 1);
    // Nothing is taken as stored: after the repair the next save writes it all.
    Raw().Exec("DROP TRIGGER IF EXISTS refuse");
    Raw().Exec("DROP TRIGGER IF EXISTS refuse2");
    // Dropped tables are not created again, so there is nothing to repair in this case. The test
    // is on the exact parameter name, so renaming the case means changing it here as well.
    if (std::string(GetParam().name) == "table gone") return;
    ASSERT_TRUE(session->Save(true, false));
    EXPECT_GT(fresh->GetID(), 0);
    EXPECT_GT(single->GetID(), 0);
    EXPECT_EQ(Raw().Int("SELECT MaxForce FROM CURVES WHERE ID=" + std::to_string(stored->GetID())), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Breakages, SaveFailureTest,
    ::testing::Values(Breakage{"insert refused",
                               "CREATE TRIGGER refuse BEFORE INSERT ON CURVES BEGIN SELECT "
                               "RAISE(ABORT, 'no'); END; CREATE TRIGGER refuse2 BEFORE INSERT "
                               "ON NOTES BEGIN SELECT RAISE(ABORT, 'no'); END;"},
                      Breakage{"table gone", "DROP TABLE CURVES; DROP TABLE NOTES;"}),
    [](const ::testing::TestParamInfo<Breakage>& info) {
        // Test names may not contain blanks, so "insert refused" becomes "insert_refused".
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

}  // namespace
}  // namespace zem::test
