// The data object tree over a project file with in-memory items: lazy
// building, images, check propagation and selection; and the export copy of
// the checked part into a second project file.
#include "zem/model/object_tree.h"

#include <set>

#include "tests/model/memory_tree_items.h"
#include "tests/model/project_tree_fixture.h"

namespace zem::test {
namespace {

// Runs the data object tree on in-memory items over a project file and checks which items exist,
// which nodes are marked and which rows an export writes. A test fills the tree from the root row
// and then opens items, whereupon the expanding handler replaces a placeholder with the real
// children. A check is held twice, as the box of the item and as the $$Checked value of the node,
// and the tests compare both. The export tests mark one session through the tree, then copy from
// the nodes into a second project file.
class ObjectTreeTest : public ProjectTreeTest {
protected:
    // The tree of the root row, as the export dialog shows it.
    void FillTree(bool alwaysExpand = false) {
        tree_.Init(viewRow_, true, true, alwaysExpand);
        tree_.Fill();
        // Fetched after each fill, so top_ belongs to the current tree even when a test fills
        // twice.
        top_ = tree_.GetTopItem();
        ASSERT_NE(top_, 0u);
    }
    // Opens the item, as a click on its expand button does.
    TreeItem Open(TreeItem item) {
        // The handler runs inside this call, so the children can be looked up as soon as it
        // returns.
        items_.Expand(item);
        return item;
    }
    TreeItem Item(TreeItem parent, const std::string& text) {
        const TreeItem item = items_.Child(parent, text);
        // Reports the missing text but still returns 0, on which later lookups and Expand do
        // nothing.
        EXPECT_NE(item, 0u) << text;
        return item;
    }
    TreeItem SessionsItem() {
        // Each level has to be opened before the next can be found: the project list, then P1,
        // then its session list.
        const TreeItem projects = Open(Item(top_, "Projects (2 entries)"));
        return Open(Item(Open(Item(projects, "P1")), "Sessions (2 entries)"));
    }
    // Reads the mark from the node's record, independent of the box on its item.
    int Checked(CDataObject* node) { return IntOf(node, "$$Checked"); }

    MemoryTreeItems items_;
    // Takes items_ at construction, so items_ has to be declared before it.
    CDataObjectTree tree_{items_};
    TreeItem top_ = 0;
};

TEST_F(ObjectTreeTest, ItemsAreBuiltAsTheyAreOpened) {
    FillTree();
    EXPECT_TRUE(items_.checkBoxes);
    EXPECT_TRUE(items_.largeImages);
    EXPECT_EQ(items_.At(top_)->image, 0);
    EXPECT_EQ(items_.At(top_)->node, viewRow_);

    // The root row opened at once: only the lists shown in trees, not yet filled.
    std::vector<std::string> texts;
    // Depth first puts each placeholder directly behind its list: two lists with one $TempNode$
    // child each.
    items_.Texts(top_, &texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"Projects (2 entries)", "$TempNode$",
                                               "Available  Devices (2 entries)", "$TempNode$"}));
    const TreeItem projects = Item(top_, "Projects (2 entries)");
    EXPECT_EQ(items_.At(projects)->image, 1);
    EXPECT_TRUE(tree_.HasPlaceholder(projects));
    EXPECT_EQ(items_.At(Item(top_, "Available  Devices (2 entries)"))->image, 5);

    Open(projects);
    EXPECT_FALSE(tree_.HasPlaceholder(projects));
    // Two and not three: the projects replace the placeholder instead of joining it.
    EXPECT_EQ(items_.ChildCount(projects), 2u);
    const TreeItem p1 = Item(projects, "P1");
    EXPECT_EQ(items_.At(p1)->image, 2);
    EXPECT_TRUE(tree_.HasPlaceholder(p1));
    EXPECT_EQ(items_.ChildCount(Item(projects, "P2")), 0u);  // no sessions: no expand button

    // Selecting does not open anything; it finds only items that are already built.
    EXPECT_FALSE(tree_.SelectObject(Session(1), 0));  // still behind the project's placeholder
    Open(p1);
    ASSERT_EQ(items_.ChildCount(p1), 1u);  // no item for the calibrations
    const TreeItem sessions = Item(p1, "Sessions (2 entries)");
    EXPECT_EQ(items_.At(sessions)->image, 3);
    // Opening P1 gave the session list an item, but the sessions are still behind that list's own
    // placeholder.
    EXPECT_FALSE(tree_.SelectObject(Session(1), 0));

    Open(sessions);
    ASSERT_EQ(items_.ChildCount(sessions), 2u);
    const TreeItem a = Item(sessions, "A (3 Curves)");
    const TreeItem last = Item(sessions, "Working Session (2 Curves)");
    for (TreeItem session : {a, last}) {
        EXPECT_EQ(items_.At(session)->image, 4);
        EXPECT_EQ(items_.ChildCount(session), 0u);
        // Sessions are the leaves of this tree: their curves appear as a number in the text, not
        // as items.
        EXPECT_FALSE(tree_.ExpandItem(session));
    }
    EXPECT_TRUE(tree_.SelectObject(Session(1), 0));
    EXPECT_EQ(items_.Caret(), a);
    EXPECT_EQ(tree_.GetSelectedObject(), Session(1));
    // The search stays below the given item, so the same session is found under P1 and not under
    // P2.
    EXPECT_EQ(tree_.FindObjectItem(Session(2), p1), last);
    EXPECT_EQ(tree_.FindObjectItem(Session(2), Item(projects, "P2")), 0u);
    // Item 0 stands for the object the tree was initialised with.
    EXPECT_EQ(tree_.GetItemObject(0), viewRow_);
    // Each wait cursor switched on while filling and opening was switched off again.
    EXPECT_EQ(items_.waitCursor, 0);

    EXPECT_TRUE(tree_.DeleteItem(a));
    // The deleted item held the caret. Without a caret there is no selected object, although
    // GetItemObject(0) gives the root row.
    EXPECT_EQ(tree_.GetSelectedObject(), nullptr);
    EXPECT_FALSE(tree_.DeleteItem(0));
}

TEST_F(ObjectTreeTest, ListsWithoutRowsAndHiddenTablesGiveNoItems) {
    // The root may be a list as well as a row. P2 has no sessions, so the list shows 0 entries and
    // gets no placeholder.
    tree_.Init(p2_->GetChildListByName("SESSIONS"), false, false, false);
    tree_.Fill();
    EXPECT_FALSE(items_.largeImages);
    const TreeItem empty = tree_.GetTopItem();
    EXPECT_EQ(items_.Text(empty), "Sessions (0 entries)");
    EXPECT_EQ(items_.ChildCount(empty), 0u);
    EXPECT_FALSE(tree_.ExpandItem(empty));

    FillTree(true);  // always expand: the whole tree is built
    std::set<std::string> tables;
    // Walks the built tree with its own stack; a placeholder anywhere would mean that a branch was
    // left for later.
    std::vector<TreeItem> pending{top_};
    while (!pending.empty()) {
        const TreeItem item = pending.back();
        pending.pop_back();
        EXPECT_FALSE(tree_.HasPlaceholder(item)) << items_.Text(item);
        if (CDataObject* node = items_.Node(item)) tables.insert(node->GetTableName());
        for (TreeItem c = items_.FirstChild(item); c; c = items_.NextSibling(c)) pending.push_back(c);
    }
    // Lists and rows of one table fall together in the set. CURVES and CALIBRATIONS hold rows but
    // are missing, as they give no items.
    EXPECT_EQ(tables, (std::set<std::string>{"ZEM7101", "PROJECTS", "SESSIONS", "DEVICES"}));
}

TEST_F(ObjectTreeTest, CheckingMarksTheSubtreeAndThePathUp) {
    FillTree();
    const TreeItem sessions = SessionsItem();
    const TreeItem a = Item(sessions, "A (3 Curves)");
    const TreeItem p1 = items_.Parent(sessions);
    const TreeItem projects = items_.Parent(p1);
    // Drops changes made while the items were built, so the counts below belong to the toggle.
    items_.boxChanges.clear();

    tree_.ToggleCheck(a, true);
    DBChildren* sessionList = p1_->GetChildListByName("SESSIONS");
    DBChildren* projectList = viewRow_->GetChildListByName("PROJECTS");
    for (CDataObject* node : {Session(1), static_cast<CDataObject*>(sessionList), p1_,
                              static_cast<CDataObject*>(projectList), viewRow_})
        EXPECT_EQ(Checked(node), 1) << node->GetTableName() << " " << node->IsList();
    // The other session, the other project and the device list lie off the path and stay unmarked.
    for (CDataObject* node :
         {Session(2), p2_, static_cast<CDataObject*>(viewRow_->GetChildListByName("DEVICES"))})
        EXPECT_EQ(Checked(node), 0) << node->GetTableName();
    for (TreeItem item : {a, sessions, p1, projects, top_}) {
        EXPECT_TRUE(items_.IsChecked(item));
        EXPECT_EQ(items_.boxChanges[item], 1);
    }
    // One entry for each item on the path from the session to the top, so no other box was
    // touched.
    EXPECT_EQ(items_.boxChanges.size(), 5u);

    // The path is marked up to the first checked item only.
    const TreeItem last = Item(sessions, "Working Session (2 Curves)");
    tree_.ToggleCheck(last, true);
    EXPECT_EQ(Checked(Session(2)), 1);
    // Still 1 from the first toggle: the walk up stopped at the list because it was already
    // checked.
    EXPECT_EQ(items_.boxChanges[sessions], 1);

    // Unchecking leaves the items above alone.
    tree_.ToggleCheck(a, true);
    EXPECT_EQ(Checked(Session(1)), 0);
    EXPECT_FALSE(items_.IsChecked(a));
    for (CDataObject* node : {static_cast<CDataObject*>(sessionList), p1_, viewRow_})
        EXPECT_EQ(Checked(node), 1);
    EXPECT_TRUE(items_.IsChecked(sessions));

    // A box the view changed already keeps its one change.
    items_.SetChecked(a, true);
    items_.boxChanges.clear();
    // The third argument tells that the box is already set: the node goes from 0 to 1 and the box
    // is not written again.
    tree_.ToggleCheck(a, false, true);
    EXPECT_EQ(Checked(Session(1)), 1);
    // Uses count because the index operator would add the missing key.
    EXPECT_EQ(items_.boxChanges.count(a), 0u);

    // Clears the boxes below the root; it takes a new fill to clear the marks on the nodes.
    tree_.ClearCheckMarks(items_.Root());
    for (TreeItem item : {a, sessions, p1, projects, top_}) EXPECT_FALSE(items_.IsChecked(item));
    EXPECT_EQ(Checked(Session(1)), 1);  // the nodes keep their marks
    tree_.Fill();
    EXPECT_EQ(Checked(Session(1)), 0);
    EXPECT_EQ(Checked(viewRow_), 0);
}

TEST_F(ObjectTreeTest, CheckingAProjectLoadsAndChecksItsSessions) {
    FillTree();
    const TreeItem projects = Open(Item(top_, "Projects (2 entries)"));
    const TreeItem p1 = Item(projects, "P1");
    // Makes sure the sessions are not built yet, so that the toggle itself has to load them.
    ASSERT_TRUE(tree_.HasPlaceholder(p1));
    tree_.ToggleCheck(p1, true);
    const TreeItem sessions = Item(p1, "Sessions (2 entries)");
    // Both sessions are there although neither P1 nor the list was opened by the test.
    EXPECT_EQ(items_.ChildCount(sessions), 2u);
    for (TreeItem s = items_.FirstChild(sessions); s; s = items_.NextSibling(s)) {
        EXPECT_TRUE(items_.IsChecked(s));
        EXPECT_EQ(Checked(items_.Node(s)), 1);
    }
    EXPECT_EQ(Checked(Session(1)), 1);
    EXPECT_EQ(Checked(Session(2)), 1);
    // The project list above is checked as part of the path, but that does not spread down to P2.
    EXPECT_EQ(Checked(p2_), 0);
    EXPECT_TRUE(items_.IsChecked(projects));
}

// A second project file made with the record types, as the export writes it.
class ExportCopyTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        // The steps below use the tree and the source file, so they are skipped when the base
        // set-up failed.
        if (HasFatalFailure()) return;
        FillTree();
        // Session A is the only one marked, together with the path above it; the export tests
        // start from this.
        tree_.ToggleCheck(Item(SessionsItem(), "A (3 Curves)"), true);
        targetPath_ = dir_.File("export.db");
        // Making and dropping a table leaves a database file without tables for the project tree
        // to open.
        file::Exec(targetPath_, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;");
        OpenProjectTree(targetPath_, &target_);
    }
    std::vector<std::string> Rows(const std::string& sql) { return file::Query(targetPath_, sql); }

    std::string targetPath_;
    std::unique_ptr<CRootTable> target_;
};

TEST_F(ExportCopyTest, CopiesTheCheckedSessionWithWhatItNeeds) {
    // The copy needs a root row in the target to hang the projects under; their ZEM7101 value of 1
    // is its key.
    CDataObject* targetRow = target_->AddNew();
    ASSERT_NE(targetRow, nullptr);
    ASSERT_TRUE(viewRow_->CopyCheckedTo(targetRow));

    // P2 is not marked and stays out.
    EXPECT_EQ(Rows("SELECT ID, Name, ZEM7101 FROM PROJECTS"), (std::vector<std::string>{"1|P1|1"}));
    EXPECT_EQ(Rows("SELECT ID, Description, PROJECTS FROM SESSIONS"), (std::vector<std::string>{"1|A|1"}));
    // The three curves of A follow their session without items or boxes of their own. The two of
    // the other session stay behind.
    EXPECT_EQ(Rows("SELECT SESSIONS FROM CURVES ORDER BY ID"), (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(Rows("SELECT ForceValue, PROJECTS FROM CALIBRATIONS ORDER BY ID"),
              (std::vector<std::string>{"11|1", "12|1"}));
    // Both devices are copied although the device list is unchecked, because the copied rows need
    // them.
    EXPECT_EQ(Rows("SELECT Name FROM DEVICES ORDER BY ID"),
              (std::vector<std::string>{"Analyser A", "Monitor B"}));
    // The link is the key that the second device got in the target.
    EXPECT_EQ(Rows("SELECT DEVICES FROM TORVASETUP"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Rows("SELECT Name FROM OPERATORS"), (std::vector<std::string>{"Kim"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM PARAMETERS"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ZEM7101"), (std::vector<std::string>{"1"}));
    EXPECT_NE(p1_->GetID(), 1);  // the source keys differ: the links are the target's own

    // The curve values byte for byte.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(targetPath_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ForceValues FROM CURVES ORDER BY ID", -1, &st, nullptr),
              SQLITE_OK);
    int seed = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
        // Copied at once, because SQLite keeps the column's memory valid only until the next step.
        const std::vector<uint8_t> got(bytes, bytes + sqlite3_column_bytes(st, 0));
        EXPECT_EQ(got, CurveBytes(seed++));
    }
    // Starts at 1 and goes up once per row, so 4 means exactly three curves were compared.
    EXPECT_EQ(seed, 4);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
}

TEST_F(ExportCopyTest, AFailedInsertIsReportedAndWhatWasWrittenStays) {
    // Makes SQLite refuse each session insert in the target, while the other tables still take
    // rows.
    file::Exec(targetPath_,
               "CREATE TRIGGER refuse BEFORE INSERT ON SESSIONS BEGIN SELECT RAISE(ABORT, 'full'); END;");
    CDataObject* targetRow = target_->AddNew();
    ASSERT_NE(targetRow, nullptr);
    EXPECT_FALSE(viewRow_->CopyCheckedTo(targetRow));
    // The failure does not undo the copy: the project and both devices remain without the session.
    EXPECT_EQ(Rows("SELECT Name FROM PROJECTS"), (std::vector<std::string>{"P1"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SESSIONS"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM DEVICES"), (std::vector<std::string>{"2"}));
}

TEST_F(ExportCopyTest, NothingIsCopiedOfARowThatDoesNotTakePart) {
    tree_.Fill();  // clears every mark
    CDataObject* targetRow = target_->AddNew();
    // Having nothing to copy counts as success, not as a failure.
    EXPECT_TRUE(viewRow_->CopyCheckedTo(targetRow));
    // Calling the copy directly on a list further down gives the same result, since that list is
    // unmarked too.
    EXPECT_TRUE(p1_->GetChildListByName("SESSIONS")->CopyCheckedTo(target_.get()));
    for (const char* table : {"PROJECTS", "SESSIONS", "CURVES", "DEVICES", "OPERATORS"})
        EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM ") + table), (std::vector<std::string>{"0"}))
            << table;
}

}  // namespace
}  // namespace zem::test
