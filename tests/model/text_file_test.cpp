// A tree written to a text file and read back.
#include <fstream>
#include <sstream>

#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

using TextFileTest = ModelTest;

// The reading flag goes to Init and sets the direction: false for a file to be written, true for
// one to be imported. The check is an EXPECT because gtest's fatal assertions need a function that
// returns void, so the object is returned even when opening failed.
std::unique_ptr<CDBDatabase> TextFile(const std::string& path, bool reading) {
    auto db = std::make_unique<CDBDatabase>(LookupLangText);
    db->SetQuiet(true);
    db->Init(DBEngineTextFile, path, reading, false, nullptr);
    EXPECT_TRUE(db->Open(false, nullptr));
    return db;
}

TEST_F(TextFileTest, AFullyLoadedTreeWrittenAndReadBackKeepsItsRowsWithKeysFromOne) {
    CDataObject* project = NewProject();
    project->GetRecord()->SetString("Name", "Line 4", false);
    ASSERT_TRUE(project->Save(false, true));
    CDataObject* first = NewSession(project);
    // The three force values differ, so the checks at the end can tell which curve came back under
    // which session.
    AddStoredCurves(first, {10, 20});
    AddStoredCurves(NewSession(project), {30});
    // The zero bytes matter: a text round trip that took the blob for a C string would end after
    // the first byte.
    const uint8_t bytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    CDataObject* curve = Curves(first)->GetItem(1);
    curve->GetRecord()->SetBlob("ForceValues", bytes, sizeof bytes, false);
    ASSERT_TRUE(curve->Save(false, true));

    const std::string file = dir_.File("export.vxo");
    {
        CRootTable tree;
        tree.SetDatabase(root_->GetDatabase(), false);
        // The whole tree has to be in memory before the database is exchanged, since a text file
        // still to be written cannot supply rows that were not read yet.
        ASSERT_TRUE(tree.Load(true, 0, false, true));
        std::unique_ptr<CDBDatabase> text = TextFile(file, false);
        // With the loaded tree bound to the text database, Update sends the rows to the file and
        // not back to SQLite.
        tree.SetDatabase(text.get(), true);
        ASSERT_TRUE(tree.Update(true));
        // Locals go in reverse order, so text is destroyed before tree; the tree must let go of it
        // first.
        tree.SetDatabase(nullptr, true);
        // The file is read through a separate stream next, so its content has to be complete on
        // disk.
        text->Close();
    }
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    const std::string written = content.str();
    // Sections in tree order: each row, then its children's rows, depth first; no keys.
    const size_t projectAt = written.find("NewObjectName=PROJECTS");
    const size_t sessionAt = written.find("NewObjectName=SESSIONS");
    const size_t curveAt = written.find("NewObjectName=CURVES");
    EXPECT_LT(written.find("NewObjectName=ZEM7101"), projectAt);
    EXPECT_LT(projectAt, sessionAt);
    EXPECT_LT(sessionAt, curveAt);
    // The leading line break ties the match to the start of a line; a field whose name merely ends
    // in ID does not count.
    EXPECT_EQ(written.find("\nID="), std::string::npos);

    CRootTable imported;
    std::unique_ptr<CDBDatabase> text = TextFile(file, true);
    imported.SetDatabase(text.get(), false);
    ASSERT_TRUE(imported.Load(true, 0, false, false));
    ASSERT_EQ(imported.GetCount(), 1);
    // With true, GetItem hands out a row only if it already exists in memory. Using it all the way
    // down proves that Load built the complete tree and that nothing is fetched later.
    CDataObject* rootRow = imported.GetItem(1, true);
    EXPECT_EQ(rootRow->GetID(), 1);
    DBChildren* projects = rootRow->GetChildListByName("PROJECTS", 0, true);
    ASSERT_NE(projects, nullptr);
    ASSERT_EQ(projects->GetCount(), 1);
    CDataObject* projectCopy = projects->GetItem(1, true);
    EXPECT_EQ(projectCopy->GetID(), 1);
    EXPECT_EQ(projectCopy->GetRecord()->GetString("Name"), "Line 4");
    DBChildren* sessions = projectCopy->GetChildListByName("SESSIONS", 0, true);
    ASSERT_NE(sessions, nullptr);
    ASSERT_EQ(sessions->GetCount(), 2);
    // The file holds no keys, so the two sessions are numbered 1 and 2 in the order they are read.
    EXPECT_EQ(sessions->GetEntry(1).id, 1);
    EXPECT_EQ(sessions->GetEntry(2).id, 2);
    DBChildren* curves = sessions->GetItem(1, true)->GetChildListByName("CURVES", 0, true);
    ASSERT_NE(curves, nullptr);
    ASSERT_EQ(curves->GetCount(), 2);
    EXPECT_EQ(IntOf(curves->GetItem(2, true), "MaxForce"), 20);
    const DBBlob* blob = curves->GetItem(1, true)->GetRecord()->GetBlob("ForceValues");
    ASSERT_NE(blob, nullptr);
    // Guards the copy below, which reads as many bytes as the blob claims to have.
    ASSERT_EQ(blob->count, sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(blob->bytes, blob->bytes + blob->count),
              std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    DBChildren* second = sessions->GetItem(2, true)->GetChildListByName("CURVES", 0, true);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->GetCount(), 1);
    EXPECT_EQ(IntOf(second->GetItem(1, true), "MaxForce"), 30);
    // As with the export, text is destroyed before the tree that uses it, so the tree is unbound
    // first.
    imported.SetDatabase(nullptr, true);
}

}  // namespace
}  // namespace zem::test
