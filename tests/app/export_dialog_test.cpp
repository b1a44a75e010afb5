// The export of projects into a new database over real SQLite files: what
// the target holds after the copy (read back by a raw reader), that the
// source file stays as it was, the file-name rule and the chooser's loop,
// the shown project's tree, the progress texts, and a copy that fails.
#include "zem/app/export_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/model/memory_tree_items.h"
#include "tests/model/model_fixture.h"
#include "zem/app/file_filters.h"
#include "zem/model/object_tree.h"

namespace zem {
namespace {

using test::file::One;
using test::file::Query;

// Binary mode keeps the bytes untranslated, so two results can be compared to show that a file did
// not change. A file that cannot be opened reads as an empty string, because the stream iterator
// is then at its end at once.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // The directory iterator gives its entries in no specified order, so the names are sorted to
    // let two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// 400 points of 32 bits, different for every seed.
std::vector<uint8_t> CurveBlob(int seed) {
    std::vector<uint8_t> bytes(1600);
    // The k / 256 term breaks the period: 13 * 256 is a multiple of 256, so without it the bytes
    // would repeat every 256. For seed 1, byte 0 is 37 and byte 256 is 37 + 3328 + 1 = 3366, which
    // is cut to 38. Curve data that is shifted by a block therefore shows up in a comparison.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(seed * 37 + k * 13 + k / 256);
    return bytes;
}

// What the progress window was shown, one line per refresh: "range pos text".
class RecordingProgress final : public CExportState::IWindow {
public:
    RecordingProgress(CExportState& state, std::vector<std::string>& lines, int& open)
        : state_(state), lines_(lines), open_(open) {
        // Construction and destruction move a counter that belongs to the RecordingWindow. A test
        // that finds 0 after an export knows that each progress window made was also destroyed.
        ++open_;
    }
    ~RecordingProgress() override { --open_; }
    void Refresh() override {
        // The state is read at the moment of the refresh, so the line shows what a user would see
        // then. Position 1 in a range of 2 gives "2 1 Exporting: ... [1/2]", with the bar's value
        // and maximum in the brackets.
        lines_.push_back(std::to_string(state_.m_range) + " " + std::to_string(state_.m_pos) + " " +
                         state_.m_text + " [" + std::to_string(state_.BarValue()) + "/" +
                         std::to_string(state_.BarMaximum()) + "]");
    }

private:
    // These are references into the exported state and the RecordingWindow, so both must outlive
    // this object.
    CExportState& state_;
    std::vector<std::string>& lines_;
    int& open_;
};

// The lines and counters are kept here and not in the progress object, since that one is handed
// over in a unique_ptr and is gone by the time the test looks at them.
class RecordingWindow final : public CExport::IWindow {
public:
    std::unique_ptr<CExportState::IWindow> CreateProgressWindow(CExportState& state) override {
        ++created;
        return std::make_unique<RecordingProgress>(state, lines, open);
    }
    void RepaintNow() override { ++repaints; }
    std::vector<std::string> lines;
    int open = 0;
    int created = 0;
    int repaints = 0;
};

// Fails the nth save of a target row or list of the table (counted from 1).
class FailingExport final : public CExport {
public:
    FailingExport(std::string table, int nth) : table_(std::move(table)), nth_(nth) {}

protected:
    // Fails is asked first, so the chosen save is not passed to CExport at all and nothing of that
    // row is written by it. The list version below works the same way.
    bool SaveTargetRow(CDataObject* row) override { return !Fails(row) && CExport::SaveTargetRow(row); }
    bool SaveTargetList(DBChildren* list) override { return !Fails(list) && CExport::SaveTargetList(list); }

private:
    // The && counts a save only if the node's table matches, and rows and lists share the one
    // counter. The comparison is with ==, so just the nth save fails and a later one would go
    // through again.
    bool Fails(CDataObject* node) { return node->GetTableName() == table_ && ++saves_ == nth_; }
    std::string table_;
    int nth_;
    int saves_ = 0;
};

// Source: devices 1..7 (7 with a TORVA setup), an operator, parameters that
// are not the defaults, and two projects that both use device 7:
// "P1" (devices 7 and 7) with two calibrations, a calibration setup and the
// sessions "S1" (2 curves, notes) and "S2" (1 curve); "P2" (devices 7 and 3)
// with a calibration and the sessions "T1" and "T2" (1 curve each).
class ExportTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // looked up here before the rows are used.
        if (HasFatalFailure()) return;
        DBChildren* devices = RootRow()->GetChildListByName("DEVICES");
        for (int k = 1; k <= 7; ++k) {
            CDataObject* device = devices->AddNew();
            // The projects below name their devices by plain numbers, 7 and 3. The test data holds
            // together only if the new rows get the IDs 1 to 7 in order.
            ASSERT_EQ(device->GetID(), k);
            device->GetRecord()->SetString("Name", ("Device " + std::to_string(k)).c_str(), false);
            ASSERT_TRUE(device->Save(false, true));
        }
        CDataObject* setup = devices->GetItem(7)->GetChildListByName("TORVASETUP")->AddNew();
        ASSERT_NE(setup, nullptr);
        CDataObject* op = RootRow()->GetChildListByName("OPERATORS")->AddNew();
        op->GetRecord()->SetString("Name", "Kim", false);
        ASSERT_TRUE(op->Save(false, true));
        CDataObject* parameters = RootRow()->GetChildListByName("PARAMETERS")->AddNew();
        // This differs from the 250 the tests expect in the target, so a copied PARAMETERS row
        // could not pass for a default one.
        parameters->GetRecord()->SetIntValue("ComTimeOut", 999, false);
        ASSERT_TRUE(parameters->Save(false, true));

        CDataObject* p1 = Project("P1", 7, 7);
        // The force values 11 and 12 here and 21 for P2 tell the calibrations apart, so a query
        // joined with the projects shows if one lands under the wrong project.
        for (int force : {11, 12}) {
            CDataObject* calibration = p1->GetChildListByName("CALIBRATIONS")->AddNew();
            calibration->GetRecord()->SetIntValue("ForceValue", force, false);
            ASSERT_TRUE(calibration->Save(false, true));
        }
        ASSERT_NE(p1->GetChildListByName("CALIBRATIONSETUP")->AddNew(), nullptr);
        // The last argument is the seed of the first curve. The sessions use the seeds 1 and 2, 3,
        // 5 and 6, so no two curves have the same bytes and a mix-up between sessions is visible.
        CDataObject* s1 = Session(p1, "S1", 2, 1);
        CDataObject* notes = s1->GetChildListByName("NOTES")->AddNew();
        const std::string text = "worn die";
        notes->GetRecord()->SetBlob("Notes", reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<uint32_t>(text.size()), false);
        ASSERT_TRUE(notes->Save(false, true));
        Session(p1, "S2", 1, 3);
        CDataObject* p2 = Project("P2", 7, 3);
        CDataObject* calibration = p2->GetChildListByName("CALIBRATIONS")->AddNew();
        calibration->GetRecord()->SetIntValue("ForceValue", 21, false);
        ASSERT_TRUE(calibration->Save(false, true));
        // The main copy test excludes this session from its source query by the ID 3, so the
        // number is pinned here. The order of the Session calls must stay: S1, S2, T1, T2 get 1 to
        // 4.
        ASSERT_EQ(Session(p2, "T1", 1, 5)->GetID(), 3);  // left out below
        Session(p2, "T2", 1, 6);

        // The dialog works on a tree read from the file, as the program's is.
        test::OpenProjectTree(path_, &source_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(source_->Load(false, 0, false, false));
        sourceRoot_ = source_->GetItem(1);
        projects_ = sourceRoot_->GetChildListByName("PROJECTS");
        ASSERT_EQ(projects_->GetCount(), 2);
        // Taken after the last change to the source, as the reference for the "source unchanged"
        // checks. A test that alters the source file afterwards has to take it again.
        sourceBytes_ = Bytes(path_);
        // Only the path is set. The file must not exist yet, because the export refuses a name
        // that is taken.
        target_ = dir_.File("export.db");
        tree_ = std::make_unique<CDataObjectTree>(items_);
    }
    void TearDown() override {
        // The order matters: the tree refers to the nodes of source_, so it goes first, and
        // source_ has the database file open, so it goes before the base fixture cleans up.
        tree_.reset();
        source_.reset();
        ModelTest::TearDown();
    }

    CDataObject* Project(const char* name, int device1, int device2) {
        CDataObject* project = NewProject();
        project->GetRecord()->SetString("Name", name, false);
        project->GetRecord()->SetIntValue("HardwareDevice1", device1, false);
        project->GetRecord()->SetIntValue("HardwareDevice2", device2, false);
        // EXPECT is used and not ASSERT because a fatal assertion returns without a value, which
        // does not compile in a function that returns a pointer.
        EXPECT_TRUE(project->Save(false, true));
        return project;
    }
    CDataObject* Session(CDataObject* project, const char* description, int curves, int seed) {
        CDataObject* session = NewSession(project);
        session->GetRecord()->SetString("Description", description, false);
        EXPECT_TRUE(session->Save(false, true));
        DBChildren* list = Curves(session);
        // Curve k gets the seed plus k, so S1 with seed 1 holds CurveBlob(1) and CurveBlob(2). The
        // curves are added as temporary children first and then stored together by the list's
        // Update.
        for (int k = 0; k < curves; ++k) {
            const std::vector<uint8_t> bytes = CurveBlob(seed + k);
            list->AddTempChild()->GetRecord()->SetBlob("ForceValues", bytes.data(),
                                                       static_cast<uint32_t>(bytes.size()), false);
        }
        EXPECT_TRUE(list->Update(false));
        return session;
    }

    // The model bound as the view binds it, initialised.
    void Init(CExport& dialog) {
        // Everything the dialog works with is bound before OnInitDialog. A test with a shown
        // project calls SetShownProject before Init, so that the first fill of the tree already
        // takes it into account.
        dialog.SetProjects(projects_);
        dialog.m_tree = tree_.get();
        dialog.m_window = &window_;
        dialog.m_fileChooser = &chooser_;
        dialog.OnInitDialog();
    }
    // Gives 0 for a node that has no item in the tree, which the tests use to show that a row is
    // not offered.
    TreeItem ItemOf(CDataObject* node) { return tree_->FindObjectItem(node, 0); }
    // Checks the node's box as a click does, opening the items down to it.
    void Check(CDataObject* node) {
        // The path is collected from the node upwards and turned round by inserting at the front;
        // projects_ itself is left out. For the session T2 it is P2, its SESSIONS list, T2. Each
        // step but the last is expanded before the next is looked up, since a child may have no
        // item until its parent is opened.
        std::vector<CDataObject*> path;
        for (CDataObject* up = node; up && up != projects_; up = up->GetParent())
            path.insert(path.begin(), up);
        for (CDataObject* step : path) {
            const TreeItem item = ItemOf(step);
            ASSERT_NE(item, 0u) << step->GetDisplayName(true, false);
            if (step != node) tree_->ExpandItem(item);
        }
        // This is a toggle, as a click is, so a box that is already checked would be cleared. Call
        // Check once per node and start from unchecked boxes.
        tree_->ToggleCheck(ItemOf(node), false, true);
    }
    // Both numbers count from 1: (1, 1) is S1, (2, 1) is T1 and (2, 2) is T2.
    CDataObject* SourceSession(int project, int session) {
        return projects_->GetItem(project)->GetChildListByName("SESSIONS")->GetItem(session);
    }

    std::vector<std::string> Target(const std::string& sql) { return Query(target_, sql); }
    // A source row's blob column in hex, for the byte-for-byte comparisons.
    std::vector<std::string> Source(const std::string& sql) { return Query(path_, sql); }

    std::unique_ptr<CRootTable> source_;
    CDataObject* sourceRoot_ = nullptr;
    DBChildren* projects_ = nullptr;
    std::string sourceBytes_;
    std::string target_;
    test::MemoryTreeItems items_;
    std::unique_ptr<CDataObjectTree> tree_;
    // The dialog gets plain pointers to this window, the chooser and the tree. They stay valid
    // because each test's dialog is a local that ends before the fixture does.
    RecordingWindow window_;
    vexo::test::ScriptedFileChooser chooser_;
};

TEST_F(ExportTest, CopiesTheCheckedProjectsAndSessionsWithWhatBelongsToThem) {
    CExport dialog;
    Init(dialog);
    // Two ways of choosing are mixed here: checking P1 takes all its sessions, while checking only
    // T2 must bring P2 along as its parent but not T1.
    Check(projects_->GetItem(1));
    Check(SourceSession(2, 2));
    chooser_.answers = {target_};
    EXPECT_TRUE(dialog.OnExport());

    EXPECT_EQ(Target("SELECT COUNT(*) FROM ZEM7101"), std::vector<std::string>{"1"});
    EXPECT_EQ(Target("SELECT ComTimeOut, SpecificationLimitForce FROM PARAMETERS"),
              std::vector<std::string>{"250|3.0"});
    // The source has the operator Kim, so the zero shows that operators are not carried over.
    EXPECT_EQ(Target("SELECT COUNT(*) FROM OPERATORS"), std::vector<std::string>{"0"});
    EXPECT_EQ(Target("SELECT Name FROM PROJECTS ORDER BY ID"), (std::vector<std::string>{"P1", "P2"}));
    // Sessions under their projects, curves under their sessions, blobs byte for byte.
    const std::string curves =
        "SELECT p.Name, s.Description, hex(c.ForceValues) FROM PROJECTS p JOIN SESSIONS s ON s.PROJECTS = "
        "p.ID "
        "JOIN CURVES c ON c.SESSIONS = s.ID ";
    // Both sides are ordered by curve ID, so the copy must also keep the order. Leaving out
    // session 3 (T1) gives four curves: two of S1, one of S2 and one of T2.
    EXPECT_EQ(Target(curves + "ORDER BY c.ID"), Source(curves + "WHERE s.ID <> 3 ORDER BY c.ID"));
    EXPECT_EQ(Target("SELECT COUNT(*) FROM SESSIONS"), std::vector<std::string>{"3"});
    EXPECT_EQ(Target("SELECT s.Description, hex(n.Notes) FROM NOTES n JOIN SESSIONS s ON n.SESSIONS = s.ID"),
              Source("SELECT s.Description, hex(n.Notes) FROM NOTES n JOIN SESSIONS s ON n.SESSIONS = s.ID"));
    EXPECT_EQ(Target("SELECT p.Name, c.ForceValue FROM CALIBRATIONS c JOIN PROJECTS p ON c.PROJECTS = p.ID "
                     "ORDER BY c.ID"),
              (std::vector<std::string>{"P1|11", "P1|12", "P2|21"}));
    EXPECT_EQ(Target("SELECT p.Name FROM CALIBRATIONSETUP c JOIN PROJECTS p ON c.PROJECTS = p.ID"),
              std::vector<std::string>{"P1"});
    // Device 7 once per project, with its TORVA setup; the projects point at their own copies.
    EXPECT_EQ(
        Target("SELECT p.Name, d1.Name, d2.Name, d1.ID = d2.ID FROM PROJECTS p "
               "JOIN DEVICES d1 ON d1.ID = p.HardwareDevice1 JOIN DEVICES d2 ON d2.ID = p.HardwareDevice2 "
               "ORDER BY p.ID"),
        (std::vector<std::string>{"P1|Device 7|Device 7|1", "P2|Device 7|Device 3|0"}));
    EXPECT_EQ(Target("SELECT COUNT(*), COUNT(DISTINCT HardwareDevice1) FROM PROJECTS"),
              std::vector<std::string>{"2|2"});
    // Devices are shared within a project but not between projects. P1 uses 7 twice and gets one
    // copy; P2 uses 7 and 3 and gets two, which makes three rows in this order.
    EXPECT_EQ(Target("SELECT Name FROM DEVICES ORDER BY ID"),
              (std::vector<std::string>{"Device 7", "Device 7", "Device 3"}));
    // Two setups under two different devices: each copy of device 7 has its own.
    EXPECT_EQ(Target("SELECT COUNT(*), COUNT(DISTINCT DEVICES) FROM TORVASETUP"),
              std::vector<std::string>{"2|2"});

    EXPECT_EQ(Bytes(path_), sourceBytes_);
    EXPECT_EQ(prompt_.count(), 0u);
    EXPECT_EQ(window_.open, 0);
}

TEST_F(ExportTest, NothingCheckedGivesTheRootAndTheDefaultParametersOnly) {
    CExport dialog;
    Init(dialog);
    // ExportTo is called directly, which leaves out the file chooser. The tables queried below
    // must exist in the target even though they hold no rows.
    EXPECT_TRUE(dialog.ExportTo(target_));
    EXPECT_EQ(Target("SELECT COUNT(*) FROM ZEM7101"), std::vector<std::string>{"1"});
    EXPECT_EQ(Target("SELECT ComTimeOut, SpecificationLimitForce FROM PARAMETERS"),
              std::vector<std::string>{"250|3.0"});
    for (const char* table : {"PROJECTS", "SESSIONS", "CURVES", "DEVICES", "OPERATORS", "CALIBRATIONS"})
        EXPECT_EQ(One(target_, std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    EXPECT_EQ(Bytes(path_), sourceBytes_);
}

TEST_F(ExportTest, AProjectWhoseDeviceRowIsMissingPointsAtAnEmptyNewRow) {
    // The row is deleted in the file behind the model's back, while P2 still refers to device 3.
    // The file has changed, so the reference bytes are taken again.
    Raw().Exec("DELETE FROM DEVICES WHERE ID = 3");
    sourceBytes_ = Bytes(path_);
    CExport dialog;
    Init(dialog);
    Check(projects_->GetItem(2));
    EXPECT_TRUE(dialog.ExportTo(target_));
    // The inner joins yield a line only if both device references of the project lead to a real
    // row, so the missing device must have been given a new row and not a dangling number. Its
    // name may be NULL or empty.
    EXPECT_EQ(
        Target("SELECT d1.Name, d2.Name IS NULL OR d2.Name = '' FROM PROJECTS p "
               "JOIN DEVICES d1 ON d1.ID = p.HardwareDevice1 JOIN DEVICES d2 ON d2.ID = p.HardwareDevice2"),
        std::vector<std::string>{"Device 7|1"});
    EXPECT_EQ(Target("SELECT COUNT(*) FROM DEVICES"), std::vector<std::string>{"2"});
    EXPECT_EQ(Target("SELECT Description FROM SESSIONS ORDER BY ID"), (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(Bytes(path_), sourceBytes_);
}

// The curves a session's list holds (as a shown curve is held) are copied and
// keep their bytes; the others are read for the copy only and give theirs
// to the copy, so that the target still gets every curve byte for byte.
TEST_F(ExportTest, CurvesTheListHoldsKeepTheirBytesAndEveryCurveIsCopied) {
    DBChildren* curves = Curves(SourceSession(1, 1));
    // Asking for the item makes the list hold this one row, as the created count of 1 confirms.
    // The other curve of S1 stays unread until the export needs it.
    CDataObject* held = curves->GetItem(2);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(curves->GetCreatedCount(), 1);
    CExport dialog;
    Init(dialog);
    Check(projects_->GetItem(1));
    EXPECT_TRUE(dialog.ExportTo(target_));

    EXPECT_EQ(Target("SELECT hex(ForceValues) FROM CURVES ORDER BY ID"),
              Source("SELECT hex(c.ForceValues) FROM CURVES c JOIN SESSIONS s ON c.SESSIONS = s.ID "
                     "WHERE s.PROJECTS = 1 ORDER BY c.ID"));
    EXPECT_EQ(Target("SELECT COUNT(*) FROM CURVES"), std::vector<std::string>{"3"});
    // A missing row, blob or byte pointer gives an empty vector, so a curve that lost its data
    // fails the comparison instead of crashing the test.
    const auto bytesOf = [](CDataObject* row) {
        const DBBlob* blob = row ? row->GetRecord()->GetBlob("ForceValues") : nullptr;
        return blob && blob->bytes ? std::vector<uint8_t>(blob->bytes, blob->bytes + blob->count)
                                   : std::vector<uint8_t>();
    };
    EXPECT_EQ(bytesOf(held), CurveBlob(2));
    EXPECT_FALSE(held->HasUnsavedChanges());
    EXPECT_EQ(curves->GetCreatedCount(), 1);  // the row read for the copy is not kept
    // This row was not kept after the copy, so asking for it now reads it anew. It must still have
    // its full bytes, although the earlier reading gave them away.
    EXPECT_EQ(bytesOf(curves->GetItem(1)), CurveBlob(1));
    EXPECT_EQ(Bytes(path_), sourceBytes_);
}

TEST(ExportFilePath, KeepsADatabaseExtensionOfTheFileNameAndAddsDbOtherwise) {
    const struct {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"export", "export.db"},
        {"x.db", "x.db"},
        {"/tmp/x.dbase/out", "/tmp/x.dbase/out.db"},
        {"/tmp/X.DB", "/tmp/X.DB"},
        {"/tmp/old.mdb", "/tmp/old.mdb"},
        {"/tmp/a.db/notes.txt", "/tmp/a.db/notes.txt.db"},
        {"/tmp/export.dbx", "/tmp/export.dbx.db"},
    };
    // The rule looks at the last path component only, ignores case and wants the whole extension:
    // "/tmp/x.dbase/out" and "/tmp/export.dbx" both get ".db" added, while "/tmp/X.DB" and
    // "/tmp/old.mdb" stay as they are.
    for (const auto& c : cases) EXPECT_EQ(CExport::ExportFilePath(c.chosen), c.path) << c.chosen;
}

TEST(FileFilters, ReadsThePairsUpToTheClosingBars) {
    const struct {
        const char* spec;
        std::vector<std::pair<std::string, std::string>> filters;
    } cases[] = {
        {"All database files|*.db;*.mdb|Access database files (*.mdb)|*.mdb|SQLite3 database files "
         "(*.db)|*.db||",
         {{"All database files", "*.db;*.mdb"},
          {"Access database files (*.mdb)", "*.mdb"},
          {"SQLite3 database files (*.db)", "*.db"}}},
        {"Text|*.txt", {{"Text", "*.txt"}}},
        {"", {}},
        {"|*.db||", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> read;
        // The filters are turned into plain pairs so that they can be compared with ==. The cases
        // show that the closing bars may be missing and that a spec opening with a bar gives no
        // pair.
        for (const vexo::FileFilter& f : ParseFileFilters(c.spec))
            read.emplace_back(f.description, f.patterns);
        EXPECT_EQ(read, c.filters) << c.spec;
    }
}

TEST_F(ExportTest, TheNewFileIsNamedByItsOwnExtensionNotByItsFolder) {
    const std::string folder = dir_.File("x.dbase");
    std::filesystem::create_directory(folder);
    CExport dialog;
    Init(dialog);
    Check(projects_->GetItem(1));
    chooser_.answers = {folder + "/out"};
    EXPECT_TRUE(dialog.OnExport());
    EXPECT_EQ(One(folder + "/out.db", "SELECT Name FROM PROJECTS"), "P1");
    EXPECT_FALSE(std::filesystem::exists(folder + "/out"));
}

TEST_F(ExportTest, AnExistingFileIsRefusedAndTheChooserOpensAgain) {
    { std::ofstream(target_) << "taken"; }
    CExport dialog;
    Init(dialog);
    Check(projects_->GetItem(1));
    const std::string other = dir_.File("second.db");
    // The first answer has no extension and becomes export.db, the taken file. The test for an
    // existing file must therefore use the completed name, not the one typed.
    chooser_.answers = {dir_.File("export"), other};
    EXPECT_TRUE(dialog.OnExport());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Database exists already!");
    EXPECT_EQ(prompt_.last().caption, "Error");
    EXPECT_EQ(prompt_.last().flags & vexo::MB_ICONINFORMATION, unsigned(vexo::MB_ICONINFORMATION));
    // Both answers are used up, which shows that the chooser was opened a second time after the
    // message.
    EXPECT_EQ(chooser_.answers.size(), 0u);
    EXPECT_EQ(Bytes(target_), "taken");
    EXPECT_EQ(One(other, "SELECT Name FROM PROJECTS"), "P1");
}

TEST_F(ExportTest, ACancelledChooserLeavesTheDialogOpenAndCreatesNothing) {
    CExport dialog;
    Init(dialog);
    Check(projects_->GetItem(1));
    // The folder also holds the source database, so the listing is compared as a whole instead of
    // being expected empty.
    const std::vector<std::string> before = Files(dir_.path());
    chooser_.answers = {""};
    EXPECT_FALSE(dialog.OnExport());
    EXPECT_EQ(Files(dir_.path()), before);
    EXPECT_EQ(window_.created, 0);
    EXPECT_EQ(prompt_.count(), 0u);
}

TEST_F(ExportTest, AnAccessFileIsRefusedByTheEnginesMessageAndNothingIsCopied) {
    CExport dialog;
    Init(dialog);
    Check(projects_->GetItem(1));
    chooser_.answers = {dir_.File("old.mdb")};
    // The .mdb extension is kept by the file-name rule, so it reaches the engine, which refuses
    // it. The result is still true, unlike after a cancelled chooser. No progress window is made,
    // so creating the target comes before showing progress.
    EXPECT_TRUE(dialog.OnExport());
    ASSERT_GE(prompt_.count(), 1u);
    EXPECT_NE(prompt_.last().text.find("cannot be created"), std::string::npos) << prompt_.last().text;
    for (const auto& shown : prompt_.shown()) EXPECT_NE(shown.text, "error!");
    EXPECT_EQ(window_.created, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("old.mdb")));
}

// The shown project "P2" gets a third session, the newest: it is the one
// being recorded and is not offered.
TEST_F(ExportTest, TheShownProjectsOlderSessionsAreCheckedAndItsNewestIsLeftOut) {
    CDataObject* p2 = projects_->GetItem(2);
    DBChildren* sessions = p2->GetChildListByName("SESSIONS");
    CDataObject* newest = sessions->AddNew();
    newest->GetRecord()->SetString("Description", "T3", false);
    ASSERT_TRUE(newest->Save(false, true));
    // Saving T3 changed the source file, so the reference bytes are taken again.
    sourceBytes_ = Bytes(path_);
    CDataObject* t1 = sessions->GetItem(1);
    CDataObject* t2 = sessions->GetItem(2);

    CExport dialog;
    // The second argument is the session to leave out and the third the one to be selected in the
    // tree, as the checks below show.
    dialog.SetShownProject(p2, newest, t1);
    Init(dialog);
    EXPECT_EQ(ItemOf(newest), 0u);
    EXPECT_EQ(RecordInt(newest->GetRecord(), "$$Checked"), 0);
    for (CDataObject* node :
         {static_cast<CDataObject*>(projects_), p2, static_cast<CDataObject*>(sessions), t1, t2})
        EXPECT_TRUE(items_.IsChecked(ItemOf(node))) << node->GetDisplayName(true, false);
    // The PROJECTS item is checked although P1 is not, so a checked list item does not mean that
    // everything under it is chosen.
    EXPECT_FALSE(items_.IsChecked(ItemOf(projects_->GetItem(1))));
    EXPECT_EQ(tree_->GetSelectedObject(), t1);
    // Counts P2, T1 and T2. The checked list items are not counted, and T3 is not marked.
    EXPECT_EQ(dialog.CountCheckedInList(projects_), 3);
    EXPECT_TRUE(items_.largeImages);
    EXPECT_TRUE(items_.checkBoxes);
    EXPECT_FALSE(dialog.m_excelEnabled);

    chooser_.answers = {target_};
    EXPECT_TRUE(dialog.OnExport());
    const std::string exporting = "Exporting: ";
    // Three rows to copy give a range of 2, one less than the count. Each row is reported once it
    // is done, the sessions before their project, so the last position is 3 while the bar stops at
    // 2 of 2. The first line is the state before any range or text is set.
    EXPECT_EQ(window_.lines, (std::vector<std::string>{
                                 "1 0  [0/1]",
                                 "1 0 Exporting... [0/1]",
                                 "2 0 Exporting... [0/2]",
                                 "2 1 " + exporting + t1->GetDisplayName(true, true) + "... [1/2]",
                                 "2 2 " + exporting + t2->GetDisplayName(true, true) + "... [2/2]",
                                 "2 3 " + exporting + p2->GetDisplayName(true, true) + "... [2/2]",
                             }));
    EXPECT_EQ(window_.repaints, 1);
    EXPECT_EQ(window_.open, 0);
    EXPECT_EQ(Target("SELECT Description FROM SESSIONS ORDER BY ID"), (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(Target("SELECT Name FROM PROJECTS"), std::vector<std::string>{"P2"});
    EXPECT_EQ(Bytes(path_), sourceBytes_);
}

TEST_F(ExportTest, DeselectAllClearsTheMarksAndTheBoxes) {
    CDataObject* p2 = projects_->GetItem(2);
    CExport dialog;
    dialog.SetShownProject(p2, nullptr, nullptr);
    Init(dialog);
    ASSERT_EQ(dialog.CountCheckedInList(projects_), 3);
    dialog.OnDeselectAll();
    EXPECT_EQ(dialog.CountCheckedInList(projects_), 0);
    // Walks the items with a stack, children and siblings included, until none is left. This
    // covers the boxes that exist in the tree; the mark in the record is checked separately below.
    std::vector<TreeItem> pending{tree_->GetTopItem()};
    while (!pending.empty()) {
        const TreeItem item = pending.back();
        pending.pop_back();
        EXPECT_FALSE(items_.IsChecked(item)) << items_.Text(item);
        for (TreeItem c = items_.FirstChild(item); c; c = items_.NextSibling(c)) pending.push_back(c);
    }
    EXPECT_EQ(RecordInt(SourceSession(2, 1)->GetRecord(), "$$Checked"), 0);
}

// A save that fails after the first project (its own row, or the curves of
// its first session): the copy stops with "error!", what was written stays.
TEST_F(ExportTest, ACopyThatFailsShowsErrorClosesAndKeepsWhatWasWritten) {
    const struct {
        const char* table;
        int nth;
    } cases[] = {{"PROJECTS", 2}, {"CURVES", 3}};
    // With PROJECTS and 2 the save of P2's own row fails. With CURVES and 3 the lists of S1 and S2
    // pass and that of T1 fails. Either way P1 is complete by then, so both cases expect the same
    // rows for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The target of the first pass would be refused as an existing file. On the first pass
        // there is nothing to remove, which is not an error.
        std::filesystem::remove(target_);
        FailingExport dialog(c.table, c.nth);
        Init(dialog);
        // Both passes use the same source rows and tree, so marks of the first could still be
        // there. Clearing them matters because Check toggles.
        dialog.OnDeselectAll();
        Check(projects_->GetItem(1));
        Check(projects_->GetItem(2));
        chooser_.answers = {target_};
        // The prompt keeps its messages over both passes, so one more than before is expected and
        // not a fixed count.
        const size_t shown = prompt_.count();
        EXPECT_TRUE(dialog.OnExport());  // the dialog ends also after a failure
        ASSERT_EQ(prompt_.count(), shown + 1);
        EXPECT_EQ(prompt_.last().text, "error!");
        // The low four bits of the flags select the buttons; the mask removes the icon bits before
        // the comparison.
        EXPECT_EQ(prompt_.last().flags & 0xF, unsigned(vexo::MB_OK));
        EXPECT_EQ(window_.open, 0);
        // Limited to project 1, because parts of P2 may have been written before the failure. The
        // LEFT JOIN would show a session without curves as 0 instead of dropping it.
        EXPECT_EQ(
            Target("SELECT s.Description, COUNT(c.ID) FROM PROJECTS p JOIN SESSIONS s ON s.PROJECTS = p.ID "
                   "LEFT JOIN CURVES c ON c.SESSIONS = s.ID WHERE p.ID = 1 GROUP BY s.ID ORDER BY s.ID"),
            (std::vector<std::string>{"S1|2", "S2|1"}));
        // In hex the stored bytes are all visible: 50 and 31 are "P1", and a zero byte follows
        // that plain text output can hide.
        EXPECT_EQ(Target("SELECT hex(Name) FROM PROJECTS WHERE ID = 1"), std::vector<std::string>{"503100"});
        // The devices are mapped only after a complete copy.
        EXPECT_EQ(Target("SELECT COUNT(*) FROM DEVICES"), std::vector<std::string>{"0"});
        EXPECT_EQ(Bytes(path_), sourceBytes_);
    }
}

TEST(ExportState, ShowsTheRangeThePositionAndTheText) {
    CExportState state;
    state.SetRange(0);  // one row to copy: a full bar, not a busy one
    EXPECT_EQ(state.BarMaximum(), 1);
    EXPECT_EQ(state.BarValue(), 1);
    state.SetRange(4);
    state.Update(2, std::string("P1 (Projects)"));
    EXPECT_EQ(state.m_pos, 2);
    EXPECT_EQ(state.m_text, "Exporting: P1 (Projects)...");
    // kNextPosition moves on by one from the current position, here from 2 to 3, and a missing
    // text falls back to the plain "Exporting...".
    state.Update(CExportState::kNextPosition, std::nullopt);
    EXPECT_EQ(state.m_pos, 3);
    EXPECT_EQ(state.m_text, "Exporting...");
    // A position beyond the range is cut for the bar: 9 in a range of 4 shows as 4 of 4.
    state.Update(9, std::nullopt);
    EXPECT_EQ(state.BarValue(), 4);
    EXPECT_EQ(state.BarMaximum(), 4);
    // The range is the row count less one, so no rows give -1. The bar must then be full, as it is
    // for a range of 0.
    state.SetRange(-1);  // nothing checked
    EXPECT_EQ(state.BarValue(), state.BarMaximum());
}

}  // namespace
}  // namespace zem
