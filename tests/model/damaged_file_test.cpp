// A project file whose curve pages are damaged: the open asks the repair
// question and a recursive load reports the list it could not read.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/model/model_fixture.h"

namespace zem::test {
namespace {

class DamagedFileTest : public ModelTest {
protected:
    // 2 projects, 3 sessions each, 4 curves each, with curve values large
    // enough to spread the CURVES table over several leaf pages; the tree
    // is closed afterwards.
    void WriteProject() {
        const std::vector<uint8_t> values(900, 0x5A);
        for (int p = 0; p < 2; ++p) {
            CDataObject* project = NewProject();
            for (int s = 0; s < 3; ++s) {
                DBChildren* curves = Curves(NewSession(project));
                for (int c = 0; c < 4; ++c) {
                    CDataRecord* record = curves->AddTempChild()->GetRecord();
                    record->SetIntValue("MaxForce", 1000 + c, false);
                    record->SetBlob("ForceValues", values.data(), static_cast<uint32_t>(values.size()),
                                    false);
                }
                ASSERT_TRUE(curves->Update(false));
            }
        }
        statements_.Detach();
        root_.reset();
        rootRow_ = nullptr;
        ASSERT_EQ(file::One(path_, "SELECT count(*) FROM CURVES"), "24");
    }

    // Overwrites one leaf page of CURVES, not its first, with zeros.
    void DamageCurvePage() {
        const std::vector<std::string> leaves = file::Query(
            path_, "SELECT pageno FROM dbstat WHERE name='CURVES' AND pagetype='leaf' ORDER BY pageno");
        ASSERT_GE(leaves.size(), 3u);
        const long page = std::stol(leaves[1]);
        const long size = std::stol(file::One(path_, "PRAGMA page_size"));
        std::fstream out(path_, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp((page - 1) * size);
        const std::vector<char> zeros(static_cast<size_t>(size), 0);
        out.write(zeros.data(), size);
        ASSERT_TRUE(out.good());
    }

    std::unique_ptr<CDBDatabase> OpenQuiet() {
        return std::unique_ptr<CDBDatabase>(
            OpenDatabase(path_, DBEngineSqlite, false, nullptr, true, false, false, false, LookupLangText));
    }
};

TEST_F(DamagedFileTest, OpeningADamagedProjectFileAsksTheRepairQuestion) {
    WriteProject();
    DamageCurvePage();
    auto db = OpenQuiet();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->HasFailedIntegrityCheck());
    CRootTable root;
    prompt_.Answer(vexo::IDNO);  // Repair? No
    prompt_.Answer(vexo::IDOK);  // the error box
    prompt_.Answer(vexo::IDNO);  // New database? No
    EXPECT_FALSE(db->AttachObject(&root, false, nullptr, true));
    ASSERT_EQ(prompt_.count(), 3u);
    EXPECT_EQ(prompt_.shown()[0].text, "Database [" + path_ + "]\n\nDatabase error! Repair Database?");
    EXPECT_EQ(prompt_.shown()[1].text, "Check-Table-Error");
    EXPECT_EQ(prompt_.shown()[2].text, "Rename database and create new Database?");
    root.SetDatabase(nullptr, true);
}

TEST_F(DamagedFileTest, SoundFilePassesAndRecursiveLoadOfADamagedOneFails) {
    WriteProject();
    {
        auto db = OpenQuiet();
        ASSERT_TRUE(db);
        EXPECT_FALSE(db->HasFailedIntegrityCheck());
        CRootTable root;
        EXPECT_TRUE(db->AttachObject(&root, false, nullptr, true));
        EXPECT_EQ(prompt_.count(), 0u);
        root.SetDatabase(nullptr, true);
    }
    DamageCurvePage();
    CRootTable fresh;
    fresh.SetDatabase(OpenQuiet().release(), false);
    ASSERT_TRUE(fresh.Load(false, 0, false, false));
    ASSERT_EQ(fresh.GetCount(), 1);
    DBChildren* projects = fresh.GetItem(1)->GetChildListByName("PROJECTS");
    ASSERT_EQ(projects->GetCount(), 2);
    int failed = 0;
    for (int p = 1; p <= 2; ++p) failed += projects->GetItem(p)->Load(true, 0, false, true) ? 0 : 1;
    EXPECT_GE(failed, 1);  // a project whose curves cannot all be read says so
    EXPECT_FALSE(fresh.Load(true, 0, false, true));
}

}  // namespace
}  // namespace zem::test
