// Nodes and child lists in memory: entries, lazy rows, child-list fields,
// searches and the ownership of the database.
#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using namespace vexo;

// With no database to hand out keys, the list numbers new rows itself, and AddTempChild and AddNew
// share the one sequence: 1, then 2.
TEST(DataObjectMemoryTest, ListWithoutDatabaseNumbersItsRowsAndGuardsItsIndexes) {
    CRootTable root;
    CDataObject* row = root.AddTempChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetID(), 1);
    EXPECT_EQ(root.AddNew()->GetID(), 2);
    EXPECT_EQ(root.GetCount(), 2);
    // Items count from 1, so with two rows 0 and -1 lie below the range and 3 just above it. The
    // count is checked again afterwards because a bad index must not add an entry.
    for (int index : {0, -1, 3}) EXPECT_EQ(root.GetItem(index, false), nullptr) << index;
    EXPECT_EQ(root.GetCount(), 2);
    EXPECT_EQ(row->GetIndexInParent(), 1);
    EXPECT_FALSE(row->IsLastInParent());
    EXPECT_TRUE(root.GetItem(2)->IsLastInParent());
    EXPECT_EQ(row->GetParent(), &root);
    EXPECT_EQ(row->GetTableName(), "ZEM7101");
    EXPECT_EQ(root.FindEntry(row)->id, 1);
    EXPECT_EQ(root.FindEntry(nullptr), nullptr);
    EXPECT_TRUE(root.ContainsItem(row));
    EXPECT_EQ(root.GetItemByID(2), root.GetItem(2));
    EXPECT_EQ(root.GetItemByID(7), nullptr);
}

TEST(DataObjectMemoryTest, ChildListFieldsCreateTheirListOnceAndReleaseBackToThePrototype) {
    CRootTable root;
    CDataObject* row = root.AddTempChild();
    const int projects = row->GetRecord()->FindField("PROJECTS");
    // Until a list is created, a child-list field holds the record type itself, shared as a
    // prototype. FindRecordType returning the same pointer shows that no copy was made for this
    // row.
    CRecordHolder* prototype = row->GetRecord()->GetObjectAt(projects);
    EXPECT_EQ(prototype, root.FindRecordType("PROJECTS"));

    // Field numbers start at 1, so 0 names no field, and Latestrun is a field but not a child
    // list. Both give null instead of a list.
    EXPECT_EQ(row->GetChildList(0), nullptr);
    EXPECT_EQ(row->GetChildList(row->GetRecord()->FindField("Latestrun")), nullptr);
    EXPECT_EQ(row->GetChildList(projects, 0, true), nullptr);  // not created yet

    DBChildren* list = row->GetChildList(projects);
    ASSERT_NE(list, nullptr);
    // A list of its own must replace the prototype; otherwise rows added under one parent would
    // end up in the shared record type. The cast brings both pointers to the same base type for
    // the comparison.
    EXPECT_NE(static_cast<CRecordHolder*>(list), prototype);
    EXPECT_EQ(row->GetChildList(projects), list);
    EXPECT_EQ(row->GetChildListByName("PROJECTS", 0, true), list);
    EXPECT_EQ(list->GetTableName(), "PROJECTS");
    EXPECT_EQ(list->GetParent(), row);
    // The list's own record serves as a template for its rows: the link field named after the
    // parent table already holds key 1 of the row above.
    EXPECT_EQ(IntOf(list, "ZEM7101"), 1);  // the parent row's key
    EXPECT_EQ(IntOf(list, "$$sortfield"), 1);
    EXPECT_EQ(row->FindByName("PROJECTS", DataObjectList), list);
    // The search starts at the node and goes up through its parents. The kind decides whether the
    // list or the row of a table is returned, since both carry the same table name.
    EXPECT_EQ(list->FindByName("ZEM7101", DataObjectList), &root);
    EXPECT_EQ(list->FindByName("ZEM7101", DataObjectRow), row);
    EXPECT_EQ(list->FindByName("NOSUCH", DataObjectList), nullptr);

    CDataObject* project = list->AddTempChild();
    // DEVICES hangs under the root row, not under the project, so the search has to climb two
    // levels. It also creates the list on the way, as the lookup without creation then finds it.
    CDataObject* devices = project->FindByName("DEVICES", DataObjectList);
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices, row->GetChildListByName("DEVICES", 0, true));

    row->ReleaseChildList(projects);
    // Release puts the prototype back into the field, so a later access can create a fresh list.
    // The old list pointer is not used again.
    EXPECT_EQ(row->GetRecord()->GetObjectAt(projects), prototype);
    EXPECT_EQ(row->GetChildList(projects, 0, true), nullptr);
    EXPECT_NE(row->GetChildList(projects), nullptr);
    // The result is the number of fields in the record, not the number of lists created.
    EXPECT_EQ(row->CreateAllChildLists(), row->GetRecord()->GetFieldCount());

    row->ReleaseChildList(0);  // the row leaves its list
    // Checked through root, because row has left its list and is not touched any more.
    EXPECT_EQ(root.GetCount(), 0);
}

TEST(DataObjectMemoryTest, SearchesLeaveTheTemplateClean) {
    CRootTable root;
    DBChildren* devices = root.AddTempChild()->GetChildListByName("DEVICES");
    // Rows 1 and 3 match type 3 and row 2 matches type 7, which gives the searches a first match,
    // a second match and a single one.
    for (int type : {3, 7, 3}) devices->AddTempChild()->GetRecord()->SetIntValue("DeviceType", type, false);

    // The last argument picks the match: 0 gives the first one, 2 the second, which is row 3.
    EXPECT_EQ(devices->FindByIntField("DeviceType", 3, 0), devices->GetItem(1));
    EXPECT_EQ(devices->FindByIntField("DeviceType", 3, 2), devices->GetItem(3));
    EXPECT_EQ(devices->FindByIntField("DeviceType", 7, 2), nullptr);  // one match only, no query
    EXPECT_EQ(devices->FindByIntField("NoSuchField", 3, 0), nullptr);
    // A search works with the values of the list's own record. They must be back at their defaults
    // with no field marked as modified, or they would linger as a filter for the next use of the
    // list.
    EXPECT_EQ(IntOf(devices, "DeviceType"), 0);
    EXPECT_EQ(devices->GetRecord()->modified, 0);

    devices->GetItem(2)->GetRecord()->SetString("Name", "press 2", false);
    EXPECT_EQ(devices->FindByTextField("Name", "press 2"), devices->GetItem(2));
    EXPECT_EQ(devices->GetRecord()->GetString("Name"), "");
    // Channel was never set and compares as 0, so rows 1 and 3 both fit and the first one is
    // returned.
    EXPECT_EQ(devices->FindByTwoIntFields("DeviceType", 3, "Channel", 0), devices->GetItem(1));

    // Sets the template by hand, without a search, to show that ClearFilterFields alone resets a
    // text field to empty and a number to 0.
    devices->GetRecord()->SetString("Name", "x", false);
    devices->GetRecord()->SetIntValue("DeviceType", 5, false);
    devices->ClearFilterFields("Name", "DeviceType");
    EXPECT_EQ(devices->GetRecord()->GetString("Name"), "");
    EXPECT_EQ(IntOf(devices, "DeviceType"), 0);
}

TEST(DataObjectMemoryTest, ChecksAreClearedThroughTheCreatedNodes) {
    CRootTable root;
    CDataObject* row = root.AddTempChild();
    DBChildren* projects = row->GetChildListByName("PROJECTS");
    CDataObject* project = projects->AddTempChild();
    // Sets the flag on both kinds of node at two levels, so the clearing has to pass through lists
    // and rows alike. The casts give the braced list a single element type, which the loop needs.
    for (CDataObject* node :
         {static_cast<CDataObject*>(&root), row, static_cast<CDataObject*>(projects), project})
        node->GetRecord()->SetValue("$$Checked", Variant::Bool(true), true);
    root.ClearChecks();
    for (CDataObject* node :
         {static_cast<CDataObject*>(&root), row, static_cast<CDataObject*>(projects), project})
        EXPECT_EQ(IntOf(node, "$$Checked"), 0);
}

using TreeTest = ModelTest;

TEST_F(TreeTest, RowsAreCreatedOnFirstAccessAndReadByKey) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {11, 22, 33});
    // The rows were created while they were being stored. Dropping the list forces the next access
    // to start from the file.
    session->ReleaseChildListByName("CURVES");

    DBChildren* curves = Curves(session);  // keys only
    ASSERT_EQ(curves->GetCount(), 3);
    EXPECT_EQ(curves->GetCreatedCount(), 0);
    // Asking only for existing rows must not create one, as the next check confirms.
    EXPECT_EQ(curves->GetItem(2, true), nullptr);
    EXPECT_FALSE(curves->IsItemCreated(2));
    curves->RemoveItem(2);  // not created: stays
    EXPECT_EQ(curves->GetCount(), 3);

    // From here the log covers only the one access below. A single SELECT means row 2 was read by
    // its key and its neighbours were left alone.
    statements_.Clear();
    CDataObject* second = curves->GetItem(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(statements_.Count("SELECT"), 1);
    EXPECT_TRUE(curves->IsItemCreated(2));
    EXPECT_EQ(IntOf(second, "MaxForce"), 22);
    EXPECT_EQ(IntOf(second, "SESSIONS"), session->GetID());
    EXPECT_EQ(curves->GetCreatedCount(), 1);

    EXPECT_EQ(session->GetChildRowCountByName("CURVES"), 3);
    EXPECT_EQ(session->GetChildRowCountByName("NOTES"), 0);
    // Field number 0 names no child list and counts as no rows instead of failing.
    EXPECT_EQ(session->GetChildRowCount(0), 0);

    // The count aggregate comes with the row.
    DBChildren* sessions = session->GetOwningList();
    // Reloading the list fills in the aggregate. The session pointer stays in use afterwards, so
    // the reload must keep the row object that already exists.
    sessions->Load(true, 0, false, false);
    EXPECT_EQ(session->GetChildCountField("CURVES"), 3);
    EXPECT_EQ(curves->QueryTableRowCount(), 3);

    int32_t id = 0;
    session->GetRecord()->SetString("Description", "night shift", false);
    ASSERT_TRUE(session->Save(false, true));
    // The key search asks for stored text, so the description is saved first. An unknown text or
    // an empty field name gives false.
    EXPECT_TRUE(session->FindKeyByText("SESSIONS", "Description", "night shift", &id));
    EXPECT_EQ(id, session->GetID());
    EXPECT_FALSE(session->FindKeyByText("SESSIONS", "Description", "day shift", &id));
    EXPECT_FALSE(session->FindKeyByText("SESSIONS", "", "night shift", &id));
}

TEST_F(TreeTest, FindByTemplateValuesAsksTheDatabaseOnlyWithoutMatchesInMemory) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {5, 9, 5, 5});
    // The database assigns the keys, so they are read back with raw SQL. ids[1] belongs to the
    // second curve, the one with 9.
    const std::vector<int64_t> ids = Raw().Ints("SELECT ID FROM CURVES ORDER BY ID");
    session->ReleaseChildListByName("CURVES");
    DBChildren* curves = Curves(session);
    curves->GetItem(1);  // one created row with MaxForce 5

    statements_.Clear();
    // The position counts matches among the created rows only. The file holds three rows with 5,
    // but one match in memory is enough to keep the search away from the database, so the second
    // match is null.
    EXPECT_EQ(curves->FindByIntField("MaxForce", 5, 2), nullptr);  // one match in memory: no query
    EXPECT_EQ(statements_.Count("SELECT"), 0);

    // No created row holds 9, so the database is asked. The row found fills the existing entry 2,
    // and the count stays at 4 instead of growing to 5.
    CDataObject* nine = curves->FindByIntField("MaxForce", 9, 1);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->GetID(), ids[1]);
    EXPECT_EQ(nine, curves->GetItem(2, true));
    EXPECT_EQ(curves->GetCount(), 4);
}

TEST_F(TreeTest, FreeingChildListsLeavesTheDatabaseOpen) {
    CDataObject* project = NewProject();
    DBChildren* sessions = project->GetChildListByName("SESSIONS");
    ASSERT_NE(sessions, nullptr);
    EXPECT_EQ(sessions->GetDatabase(), Db());
    project->ReleaseChildListByName("SESSIONS");
    RootRow()->ReleaseChildListByName("PROJECTS");  // frees the project row and its lists
    EXPECT_TRUE(Db()->IsOpen());

    CDBDatabase* db = Db();
    // Setting the same pointer must be recognised; letting go of the old database before taking
    // the new one would leave the tree with a closed one.
    root_->SetDatabase(db, true);  // the same database: nothing changes
    EXPECT_EQ(Db(), db);
    // Releasing a list frees objects in memory, not stored rows, so the project is read back from
    // the file.
    EXPECT_EQ(RootRow()->GetChildListByName("PROJECTS")->GetCount(), 1);
}

}  // namespace
}  // namespace zem::test
