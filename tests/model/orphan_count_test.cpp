// Deleting child rows left without a parent, and counting a list's rows by filters.
#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using OrphanDeleteTest = ModelTest;

// Each project has a session that is removed and one that is kept, and the MaxForce values 1 to 6
// tell the curves apart. Curves 1, 2 and 6 lose their parent, so 3, 4 and 5 must remain.
TEST_F(OrphanDeleteTest, RemovesExactlyTheChildRowsWhoseParentIsGone) {
    CDataObject* project = NewProject();
    CDataObject* gone = NewSession(project);
    CDataObject* kept = NewSession(project);
    CDataObject* otherProject = NewProject();
    CDataObject* otherKept = NewSession(otherProject);
    CDataObject* otherGone = NewSession(otherProject);
    AddStoredCurves(gone, {1, 2});
    AddStoredCurves(kept, {3});
    AddStoredCurves(otherKept, {4, 5});
    AddStoredCurves(otherGone, {6});
    // A note under the same removed session shows that cleaning CURVES leaves other child tables
    // alone.
    DBChildren* notes = gone->GetChildListByName("NOTES");
    notes->AddTempChild();
    ASSERT_TRUE(notes->Update(false));
    // Another program removes two sessions but not their children.
    Raw().Exec("DELETE FROM SESSIONS WHERE ID IN (" + std::to_string(gone->GetID()) + "," +
               std::to_string(otherGone->GetID()) + ")");

    DBChildren* sessions = project->GetChildListByName("SESSIONS");
    // The result tells success, not a number of rows: three curves are deleted here, and the later
    // call that finds none gives 1 too.
    EXPECT_EQ(sessions->DeleteOrphansByName("CURVES"), 1);
    // Orphans under any project go; the curves of existing sessions, of this
    // project and of the other one, stay.
    EXPECT_EQ(Raw().Ints("SELECT MaxForce FROM CURVES ORDER BY MaxForce"), (std::vector<int64_t>{3, 4, 5}));
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM NOTES"), 1);  // another child table

    const int notesField = sessions->GetRecord()->FindField("NOTES");
    // Index 0 would be refused, so the field has to be found at a higher one.
    ASSERT_GT(notesField, 0);
    // The same clean-up by field index, this time for the notes.
    EXPECT_EQ(sessions->DeleteOrphans(notesField), 1);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM NOTES"), 0);

    // Nothing orphaned: succeeds and deletes nothing.
    EXPECT_EQ(sessions->DeleteOrphansByName("CURVES"), 1);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 3);
}

TEST_F(OrphanDeleteTest, FieldsThatAreNoChildListsDeleteNothing) {
    CDataObject* session = NewSession(NewProject());
    AddStoredCurves(session, {1});
    // Leaves the curve without a parent, so a call that wrongly got through would delete it.
    Raw().Exec("DELETE FROM SESSIONS");
    DBChildren* sessions = session->GetOwningList();
    const int dataField = sessions->GetRecord()->FindField("Description");
    ASSERT_GT(dataField, 0);
    // Forgets the statements of the set-up, so the count below covers the refused calls.
    statements_.Clear();
    // Five inputs that name no child list: index 0, a plain data field, an unknown name, an empty
    // name and null.
    EXPECT_EQ(sessions->DeleteOrphans(0), 0);
    EXPECT_EQ(sessions->DeleteOrphans(dataField), 0);
    EXPECT_EQ(sessions->DeleteOrphansByName("NoSuchField"), 0);
    EXPECT_EQ(sessions->DeleteOrphansByName(""), 0);
    EXPECT_EQ(sessions->DeleteOrphansByName(nullptr), 0);
    // Shows that no DELETE was even sent, which the surviving row alone would not prove.
    EXPECT_EQ(statements_.Count("DELETE"), 0);
    EXPECT_EQ(Raw().Int("SELECT count(*) FROM CURVES"), 1);
}

// Gives one project five sessions with known descriptions and a second project a single session.
// The keys are kept in the order of creation, so ids_[0] and ids_[1] are the two "alpha" rows and
// ids_[3] is "beta".
class FilteredCountTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        if (HasFatalFailure()) return;
        CDataObject* project = NewProject();
        for (const char* description : {"alpha", "alpha", "alphabet", "beta", "O'Neil"}) {
            CDataObject* session = NewSession(project);
            ids_.push_back(session->GetID());
            Describe(session, description);
        }
        // Has a matching text, so a count that ignored the parent would give 3 for "alpha" instead
        // of 2.
        Describe(NewSession(NewProject()), "alpha");  // another project's session
        sessions_ = project->GetChildListByName("SESSIONS");
    }
    void Describe(CDataObject* session, const std::string& text) {
        // Written through the raw connection, so the count has to come from the database. The
        // quote is doubled here for this literal; the filter later gets the plain text.
        Raw().Exec("UPDATE SESSIONS SET Description='" + (text == "O'Neil" ? "O''Neil" : text) +
                   "' WHERE ID=" + std::to_string(session->GetID()));
    }
    std::vector<int32_t> ids_;
    DBChildren* sessions_ = nullptr;
};

// Filters are patterns that must all match. "alpha%" fits both "alpha" rows and "alphabet", which
// makes 3; adding "%bet" leaves just "alphabet". Without filters all five rows count.
TEST_F(FilteredCountTest, CountsTheParentsRowsMatchingEveryFilter) {
    const struct {
        DBChildren::ColumnFilters filters;
        int expected;
    } cases[] = {
        {{}, 5},
        {{{"Description", "alpha"}}, 2},
        {{{"Description", "alpha%"}}, 3},
        {{{"Description", "O'Neil"}}, 1},
        {{{"Description", "alpha%"}, {"Description", "%bet"}}, 1},
        {{{"Description", "gamma"}}, 0},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& [column, pattern] : c.filters) label += column + " like " + pattern + "; ";
        EXPECT_EQ(sessions_->QueryFilteredCount(c.filters, 0, nullptr), c.expected) << label;
    }
}

TEST_F(FilteredCountTest, LeavesOutTheExcludedKeyAndGivesTheKeyOfAMatch) {
    const DBChildren::ColumnFilters alpha{{"Description", "alpha"}};
    int32_t match = -1;
    // Two rows match and one is excluded, so 1 is left and its key is given. An excluded key of 0,
    // as in the other tests, leaves out nothing.
    EXPECT_EQ(sessions_->QueryFilteredCount(alpha, ids_[0], &match), 1);
    EXPECT_EQ(match, ids_[1]);
    EXPECT_EQ(sessions_->QueryFilteredCount(alpha, ids_[1], &match), 1);
    EXPECT_EQ(match, ids_[0]);

    match = -1;
    // The only "beta" row is the excluded one, so the count is 0 and match is set from -1 to 0.
    EXPECT_EQ(sessions_->QueryFilteredCount({{"Description", "beta"}}, ids_[3], &match), 0);
    EXPECT_EQ(match, 0);  // no row, no key
}

// A failed query returns 0, just like a query without matches. The difference is in the key: it
// stays at -1 here, while a search that finds nothing sets it to 0.
TEST_F(FilteredCountTest, AFailingQueryCountsZeroAndLeavesTheKeyAlone) {
    int32_t match = -1;
    EXPECT_EQ(sessions_->QueryFilteredCount({{"NoSuchColumn", "x"}}, 0, &match), 0);
    EXPECT_EQ(match, -1);
}

}  // namespace
}  // namespace zem::test
