// A project file for the object tree tests: devices, an operator, parameters
// and two projects, one with calibrations and two sessions of curves, read
// back into a second record-type tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/model/english_texts.h"
#include "tests/model/model_fixture.h"

namespace zem::test {

inline std::vector<uint8_t> CurveBytes(int seed) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 40; ++k) bytes.push_back(static_cast<uint8_t>(seed * 31 + k * 7));
    return bytes;
}

// Root row with two devices (one with a TORVA setup), an operator and
// parameters; project "P2" without sessions, made first so that the keys of
// the source differ from those an export gives; project "P1" with two
// calibrations and sessions "A" (3 curves) and the last one (2 curves).
// The tree shows a second record-type tree read from the file, as a dialog
// opened later does: rows come with their child counts.
class ProjectTreeTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        if (HasFatalFailure()) return;
        DBChildren* devices = RootRow()->GetChildListByName("DEVICES");
        for (const char* name : {"Analyser A", "Monitor B"}) {
            CDataObject* device = devices->AddNew();
            device->GetRecord()->SetString("Name", name, false);
            ASSERT_TRUE(device->Save(false, true));
        }
        CDataObject* setup = devices->GetItem(2)->GetChildListByName("TORVASETUP")->AddNew();
        ASSERT_NE(setup, nullptr);
        CDataObject* op = RootRow()->GetChildListByName("OPERATORS")->AddNew();
        op->GetRecord()->SetString("Name", "Kim", false);
        ASSERT_TRUE(op->Save(false, true));
        ASSERT_NE(RootRow()->GetChildListByName("PARAMETERS")->AddNew(), nullptr);

        Project("P2");
        CDataObject* p1 = Project("P1");
        for (int force : {11, 12}) {
            CDataObject* calibration = p1->GetChildListByName("CALIBRATIONS")->AddNew();
            calibration->GetRecord()->SetIntValue("ForceValue", force, false);
            ASSERT_TRUE(calibration->Save(false, true));
        }
        CDataObject* a = NewSession(p1);
        a->GetRecord()->SetString("Description", "A", false);
        ASSERT_TRUE(a->Save(false, true));
        CDataObject* last = NewSession(p1);
        AddCurves(a, 3, 1);
        AddCurves(last, 2, 10);

        OpenProjectTree(path_, &view_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(view_->Load(false, 0, false, false));
        viewRow_ = view_->GetItem(1);
        ASSERT_NE(viewRow_, nullptr);
        DBChildren* projects = viewRow_->GetChildListByName("PROJECTS");
        ASSERT_EQ(projects->GetCount(), 2);
        p2_ = projects->GetItem(1);
        p1_ = projects->GetItem(2);
    }
    // The sessions of "P1" in the shown tree: "A" and the last one.
    CDataObject* Session(int index) { return p1_->GetChildListByName("SESSIONS")->GetItem(index); }

    CDataObject* Project(const char* name) {
        CDataObject* project = NewProject();
        project->GetRecord()->SetString("Name", name, false);
        EXPECT_TRUE(project->Save(false, true));
        return project;
    }
    void AddCurves(CDataObject* session, int n, int seed) {
        DBChildren* curves = Curves(session);
        for (int k = 0; k < n; ++k) {
            const std::vector<uint8_t> bytes = CurveBytes(seed + k);
            curves->AddTempChild()->GetRecord()->SetBlob("ForceValues", bytes.data(),
                                                         static_cast<uint32_t>(bytes.size()), false);
        }
        ASSERT_TRUE(curves->Update(false));
    }

    EnglishTexts texts_;
    std::unique_ptr<CRootTable> view_;
    CDataObject* viewRow_ = nullptr;
    CDataObject* p1_ = nullptr;
    CDataObject* p2_ = nullptr;
};

}  // namespace zem::test
