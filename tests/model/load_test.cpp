// Reloading lists against rows changed behind the tree's back.
#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using LoadTest = ModelTest;

// Lists the keys in list order; positions run from 1 to GetCount(). Reading entries makes no row
// objects, so the test below can call this and still find the new row not created.
std::vector<int32_t> EntryIds(DBChildren* list) {
    std::vector<int32_t> ids;
    for (int i = 1; i <= list->GetCount(); ++i) ids.push_back(list->GetEntry(i).id);
    return ids;
}

// One stored curve is deleted and one added by plain SQL. The reload has to keep the two surviving
// objects at the same addresses, because callers hold pointers to them.
TEST_F(LoadTest, ReloadKeepsUnchangedRowsDropsDeletedOnesAndCreatesNoObjectForNewOnes) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {10, 20, 30});
    DBChildren* curves = Curves(session);
    curves->SetMadeRowBound(0);  // the rows held here stay made
    ASSERT_TRUE(curves->Load(true, 0, false, false));
    const std::vector<int32_t> ids = EntryIds(curves);
    CDataObject* first = curves->GetItem(1, true);
    CDataObject* third = curves->GetItem(3, true);

    const std::string sessionId = std::to_string(session->GetID());
    Raw().Exec("DELETE FROM CURVES WHERE ID=" + std::to_string(ids[1]));
    Raw().Exec("INSERT INTO CURVES (MaxForce, SESSIONS) VALUES (40, " + sessionId + ")");
    // The highest key is the row just inserted, since the row removed before was the middle one of
    // the three.
    const int64_t added = Raw().Int("SELECT max(ID) FROM CURVES");

    // With the first argument false the load refreshes the entries but makes no objects for rows
    // that are new.
    ASSERT_TRUE(curves->Load(false, 0, false, false));
    EXPECT_EQ(EntryIds(curves), (std::vector<int32_t>{ids[0], ids[2], static_cast<int32_t>(added)}));
    EXPECT_EQ(curves->GetItem(1, true), first);
    // The third curve is now second: its object moved up with its key and was not made anew.
    EXPECT_EQ(curves->GetItem(2, true), third);
    EXPECT_FALSE(curves->IsItemCreated(3));
    EXPECT_EQ(curves->GetCreatedCount(), 2);
    EXPECT_EQ(IntOf(third, "MaxForce"), 30);

    // Reading rows keeps the same objects and makes the new one.
    ASSERT_TRUE(curves->Load(true, 0, false, false));
    EXPECT_EQ(curves->GetItem(1, true), first);
    EXPECT_EQ(IntOf(curves->GetItem(3, true), "MaxForce"), 40);
}

// Reorders the list between two loads and checks that each key still leads to its own object.
// Matching by position would hand one curve's object, with its unsaved change, to another row.
TEST_F(LoadTest, RowsAreMatchedByKeyWhateverTheOrderOfTheSelect) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {40, 10, 30, 20});
    DBChildren* curves = Curves(session);
    curves->SetMadeRowBound(0);  // the rows held here stay made
    ASSERT_TRUE(curves->Load(true, 0, false, false));
    std::map<int32_t, CDataObject*> byKey;
    for (int i = 1; i <= curves->GetCount(); ++i) byKey[curves->GetEntry(i).id] = curves->GetItem(i, true);
    // The second curve is the one with MaxForce 10. Sorted by force it comes first, so the 7 must
    // turn up at entry 1 after the reload.
    curves->GetItem(2, true)->GetRecord()->SetIntValue("MaxWay", 7, false);  // an unsaved change

    // Now ordered by MaxForce: every row comes back at another position.
    curves->GetRecord()->SetIntValue("$$sortfield", curves->GetRecord()->FindField("MaxForce"), true);
    // The new order comes from the database alone: this load does not read the rows' values, and
    // the forces checked below are those already held by the objects.
    ASSERT_TRUE(curves->Load(false, 0, false, false));
    ASSERT_EQ(curves->GetCount(), 4);
    std::vector<int32_t> forces;
    for (int i = 1; i <= curves->GetCount(); ++i) {
        const ChildEntry& entry = curves->GetEntry(i);
        // The object is taken from the entry itself, so the check sees what the reload attached to
        // this key.
        EXPECT_EQ(entry.object, byKey[entry.id]) << "entry " << i;
        forces.push_back(IntOf(entry.object, "MaxForce"));
    }
    EXPECT_EQ(forces, (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(IntOf(byKey[curves->GetEntry(1).id], "MaxWay"), 7);
}

// Three kinds of unsaved work are held at once: a new row, a changed row, and a changed row whose
// stored copy is gone. No form of reload may drop or overwrite any of them.
TEST_F(LoadTest, UnsavedRowsAndChangesSurviveEveryReload) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {10, 20, 30});
    DBChildren* curves = Curves(session);
    curves->SetMadeRowBound(0);  // the rows held here stay made
    ASSERT_TRUE(curves->Load(true, 0, false, false));
    const std::vector<int32_t> ids = EntryIds(curves);

    // A curve appended during a measurement, a changed row, and a changed row
    // that another program deleted meanwhile.
    CDataObject* measured = curves->AddTempChild();
    measured->GetRecord()->SetIntValue("MaxForce", 99, false);
    CDataObject* changed = curves->GetItem(1, true);
    changed->GetRecord()->SetIntValue("MaxForce", 11, false);
    CDataObject* orphaned = curves->GetItem(2, true);
    orphaned->GetRecord()->SetIntValue("MaxForce", 22, false);
    Raw().Exec("DELETE FROM CURVES WHERE ID=" + std::to_string(ids[1]));
    // Gives the changed row a third value in the database: 10 was loaded, 11 is set in memory, 1
    // is stored. A reload that read the row would be noticed by the 1.
    Raw().Exec("UPDATE CURVES SET MaxForce=1 WHERE ID=" + std::to_string(ids[0]));

    struct Reload {
        bool readRows;
        int maxRows;
    };
    // Covers both ways of loading, each with and without a row limit. A limit of 1 would cut the
    // list to a single entry, yet all three rows have to stay.
    for (const Reload reload : {Reload{false, 0}, Reload{true, 0}, Reload{true, 1}, Reload{false, 1}}) {
        SCOPED_TRACE(std::to_string(reload.readRows) + "/" + std::to_string(reload.maxRows));
        ASSERT_TRUE(curves->Load(reload.readRows, reload.maxRows, false, false));
        EXPECT_TRUE(curves->FindEntry(measured));
        EXPECT_TRUE(curves->FindEntry(changed));
        EXPECT_TRUE(curves->FindEntry(orphaned));
        // A row not yet written has no key, so no row of the SELECT can match it; it has to be
        // kept for being unsaved.
        EXPECT_EQ(curves->FindEntry(measured)->id, -1);
        EXPECT_EQ(IntOf(measured, "MaxForce"), 99);
        EXPECT_EQ(IntOf(changed, "MaxForce"), 11);  // not overwritten by the database's 1
        EXPECT_EQ(IntOf(orphaned, "MaxForce"), 22);
    }
    // A session whose curves have unsaved rows is not freed by its list's reload either.
    DBChildren* sessions = session->GetOwningList();
    // The session's own row has no unsaved change. It is its curve list that must hold it in
    // memory, since freeing the session would lose the measured curve.
    Raw().Exec("DELETE FROM SESSIONS WHERE ID=" + std::to_string(session->GetID()));
    ASSERT_TRUE(sessions->Load(false, 0, false, false));
    EXPECT_TRUE(sessions->FindEntry(session));

    // Once written, the curve is a stored row like the others.
    ASSERT_TRUE(curves->Update(false));
    // Writing the list gives the new row its key, which replaces the -1.
    EXPECT_GT(measured->GetID(), 0);
    EXPECT_EQ(Raw().Int("SELECT MaxForce FROM CURVES WHERE ID=" + std::to_string(measured->GetID())), 99);
}

// Takes the row limit and the keep-loaded-rows flag in turn, with the stored values changed by SQL
// so that a read can be told from a skipped one.
TEST_F(LoadTest, MaxRowsCutsTheListAndKeepLoadedRowsSkipsTheirRead) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {1, 2, 3});
    DBChildren* curves = Curves(session);
    curves->SetMadeRowBound(0);  // the rows held here stay made
    ASSERT_TRUE(curves->Load(true, 0, false, false));
    // The first curve is 1 in memory and 101 in the table from here on; which of the two it shows
    // tells whether the load read it.
    Raw().Exec("UPDATE CURVES SET MaxForce = MaxForce + 100");

    ASSERT_TRUE(curves->Load(true, 0, true, false));  // created rows are not read again
    EXPECT_EQ(IntOf(curves->GetItem(1, true), "MaxForce"), 1);
    ASSERT_TRUE(curves->Load(true, 0, false, false));
    EXPECT_EQ(IntOf(curves->GetItem(1, true), "MaxForce"), 101);

    // Rows beyond the limit leave the list even though they were loaded before; none of them has
    // unsaved changes that would keep it.
    ASSERT_TRUE(curves->Load(true, 1, false, false));
    EXPECT_EQ(curves->GetCount(), 1);

    Raw().Exec("DELETE FROM CURVES");
    // An empty result is a successful load, not a failure.
    ASSERT_TRUE(curves->Load(false, 0, false, false));
    EXPECT_EQ(curves->GetCount(), 0);
}

// An unsaved row has no key that children could refer to, so its lists must come up empty without
// asking the database.
TEST_F(LoadTest, ListsOfAnUnsavedRowReadNothingOfOtherParents) {
    CDataObject* project = NewProject();
    AddStoredCurves(NewSession(project), {1, 2});
    CDataObject* draft = project->GetChildListByName("SESSIONS")->AddTempChild();
    ASSERT_EQ(draft->GetID(), -1);
    // Cleared before the curve list is first fetched, so that a SELECT sent while making the list
    // would be counted too.
    statements_.Clear();
    DBChildren* curves = Curves(draft);
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->GetCount(), 0);
    EXPECT_EQ(draft->GetChildRowCountByName("CURVES"), 0);
    EXPECT_EQ(statements_.Count("SELECT"), 0);
    // Nor does the unsaved row read a sibling's values into itself.
    draft->GetRecord()->SetString("Author", "me", false);
    // Loading a row that is not stored reports failure and leaves its ID at -1.
    EXPECT_FALSE(draft->Load(false, 0, false, false));
    EXPECT_EQ(draft->GetID(), -1);
}

// Loads the file through a second tree with its own database connection, so that no object can
// come from the tree that wrote the rows.
TEST_F(LoadTest, RecursiveLoadReadsTheWholeTreeAndTheCallbackSeesEveryRow) {
    CDataObject* project = NewProject();
    AddStoredCurves(NewSession(project), {1, 2});
    AddStoredCurves(NewSession(project), {3});

    CRootTable fresh;
    auto db = std::unique_ptr<CDBDatabase>(
        OpenDatabase(path_, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText));
    ASSERT_TRUE(db);
    // release() gives the pointer away, so db is null from here on and must not be used.
    fresh.SetDatabase(db.release(), false);
    // A static can be used in the lambda without a capture, and a lambda without captures converts
    // to a plain function pointer. It is set to 0 separately because a static's initializer runs
    // only once, even if the test is repeated.
    static int seen;
    seen = 0;
    // The 1 passed here comes back as the data argument of the callback, so seen counts the calls.
    fresh.SetLoadCallback([](CDataObject*, int32_t data, int32_t) { seen += data; }, 1);
    ASSERT_TRUE(fresh.Load(true, 0, false, true));
    ASSERT_EQ(fresh.GetCount(), 1);
    // The root table holds one row, which gives one call. The project, session and curve rows
    // below it add nothing to this count.
    EXPECT_EQ(seen, 1);
    DBChildren* projects = fresh.GetItem(1, true)->GetChildListByName("PROJECTS", 0, true);
    ASSERT_NE(projects, nullptr);
    DBChildren* sessions = projects->GetItem(1, true)->GetChildListByName("SESSIONS", 0, true);
    ASSERT_NE(sessions, nullptr);
    ASSERT_EQ(sessions->GetCount(), 2);
    // The created count is checked, not just the number of entries: a recursive load has to make
    // the objects at each level, here 2 sessions with 2 and 1 curves.
    EXPECT_EQ(sessions->GetCreatedCount(), 2);
    EXPECT_EQ(sessions->GetItem(1, true)->GetChildListByName("CURVES", 0, true)->GetCreatedCount(), 2);
    EXPECT_EQ(sessions->GetItem(2, true)->GetChildListByName("CURVES", 0, true)->GetCreatedCount(), 1);
}

}  // namespace
}  // namespace zem::test
