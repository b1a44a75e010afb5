// The export dialogs offscreen, run modally by the program's dialog host over
// a real project database: the controls by id, a check box clicked in the
// tree reaching the export, the buttons, and the progress window's bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/model/model_fixture.h"
#include "tests/support/qt/modal_answerer.h"
#include "zem/app/export_dialog.h"
#include "zem/app/qt/export_dialog_views.h"
#include "zem/app/qt/qt_dialog_host.h"

namespace zem::qt {
namespace {

using test::AnswerContext;
using test::ModalAnswerer;

// Builds a project file with P1 and P2, each holding one session and one curve, and gives the
// dialog's model a second tree read from that same file. The dialog tests queue the user's actions
// in a ModalAnswerer first, because DoModal returns only when the view has ended, and then check
// the result code and the target file. The progress window is driven directly through its state
// object, without the host.
class ExportViewsTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so it has to be asked for
        // here before the fixture is used.
        if (HasFatalFailure()) return;
        RegisterDialogViews();
        for (const char* name : {"P1", "P2"}) {
            CDataObject* project = NewProject();
            project->GetRecord()->SetString("Name", name, false);
            ASSERT_TRUE(project->Save(false, true));
            CDataObject* session = NewSession(project);
            ASSERT_NE(Curves(session)->AddNew(), nullptr);
        }
        // The dialog works on a tree read from the file, as the program's is.
        test::OpenProjectTree(path_, &source_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(source_->Load(false, 0, false, false));
        model_.SetProjects(source_->GetItem(1)->GetChildListByName("PROJECTS"));
        model_.m_fileChooser = &chooser_;
        // Only the path is set. The cancel test relies on no file existing there until an export
        // writes one.
        target_ = dir_.File("handed-on.db");
    }

    void TearDown() override { source_.reset(); }

    std::unique_ptr<CRootTable> source_;
    CQtDialogHost host_;
    CExport model_;
    vexo::test::ScriptedFileChooser chooser_;
    std::string target_;
};

TEST_F(ExportViewsTest, AClickedProjectIsExportedWithItsSessions) {
    // Pressing 16 opens the chooser from inside the modal run, so its answer has to be queued
    // before DoModal.
    chooser_.answers = {target_};
    ModalAnswerer answerer;
    answerer.Expect(CExport::kTemplateId, [&](AnswerContext& dialog) {
        for (int id : {1175, 1176, 16, 2, 14, 1821}) EXPECT_TRUE(dialog.Has(id)) << "control " << id;
        EXPECT_FALSE(dialog.IsEnabled(1821));
        EXPECT_FALSE(dialog.Control<QCheckBox>(1821)->isChecked());
        EXPECT_EQ(dialog.Text(1175), "Select Projects/Sessions to export:");
        auto* tree = dialog.Control<QTreeWidget>(1176);
        // ASSERT macros return from the lambda alone, not from the test, and need it to return
        // void.
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* top = tree->topLevelItem(0);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->childCount(), 2);
        EXPECT_TRUE(top->isExpanded());
        QTreeWidgetItem* p2 = top->child(1);
        EXPECT_EQ(p2->text(0).toStdString().rfind("P2", 0), 0u) << p2->text(0).toStdString();
        // Setting the state in code emits the tree's itemChanged signal, as a real click does. The
        // parent then shows Checked although P1 stays unchecked, so a checked parent does not mean
        // that all its children are chosen.
        p2->setCheckState(0, Qt::Checked);  // the user's click on the box
        EXPECT_EQ(top->checkState(0), Qt::Checked);
        EXPECT_EQ(top->child(0)->checkState(0), Qt::Unchecked);
        dialog.Dialog().grab().save(QString::fromStdString(dir_.File("export.png")));
        dialog.Press(16);
    });
    EXPECT_EQ(host_.DoModal(model_), vexo::IDOK);
    EXPECT_TRUE(answerer.Finished());
    // 50 32 00 is "P2" with a terminating zero byte, which hex() makes visible. The single row
    // also proves that P1 was left out.
    EXPECT_EQ(test::file::Query(target_, "SELECT hex(Name) FROM PROJECTS"),
              std::vector<std::string>{"503200"});
    // The source holds two sessions and two curves, one per project, so a count of 1 means only
    // P2's were taken.
    EXPECT_EQ(test::file::One(target_, "SELECT COUNT(*) FROM SESSIONS"), "1");
    EXPECT_EQ(test::file::One(target_, "SELECT COUNT(*) FROM CURVES"), "1");
}

TEST_F(ExportViewsTest, ACancelledChooserKeepsTheDialogAndDeselectAllClearsTheBoxes) {
    chooser_.answers = {""};
    ModalAnswerer answerer;
    answerer.Expect(CExport::kTemplateId, [&](AnswerContext& dialog) {
        auto* tree = dialog.Control<QTreeWidget>(1176);
        QTreeWidgetItem* top = tree->topLevelItem(0);
        top->child(0)->setCheckState(0, Qt::Checked);
        dialog.Press(16);  // the chooser is cancelled: the dialog stays
        EXPECT_TRUE(dialog.Dialog().isVisible());
        dialog.Press(14);
        EXPECT_EQ(top->checkState(0), Qt::Unchecked);
        EXPECT_EQ(top->child(0)->checkState(0), Qt::Unchecked);
        // The model is asked as well as the tree, since clearing the boxes on screen alone would
        // still leave projects marked for export.
        EXPECT_EQ(model_.CountCheckedInList(model_.m_projects), 0);
        dialog.Press(2);
    });
    EXPECT_EQ(host_.DoModal(model_), vexo::IDCANCEL);
    EXPECT_TRUE(answerer.Finished());
    EXPECT_FALSE(std::filesystem::exists(target_));
}

TEST_F(ExportViewsTest, TheProgressBarIsFullForASingleRowAndShowsTheText) {
    // The view is built on this state and follows its updates, so the state is declared first and
    // destroyed last.
    CExportState state;
    CExportStateView view(state);
    view.show();
    auto* bar = dynamic_cast<QProgressBar*>(view.GetDlgItem(CExportState::kProgressId));
    auto* text = dynamic_cast<QLabel*>(view.GetDlgItem(CExportState::kTextId));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(text, nullptr);
    // With range 0 and position 0 the bar has to read 1 of 1, while range 4 and position 1 below
    // read 1 of 4. Without a name the text is the plain "Exporting...".
    state.SetRange(0);
    state.Update(0, std::nullopt);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1);  // never the busy bar of a 0..0 range
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(text->text().toStdString(), "Exporting...");
    state.SetRange(4);
    state.Update(1, std::string("S1 (P1)"));
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(text->text().toStdString(), "Exporting: S1 (P1)...");
    view.grab().save(QString::fromStdString(dir_.File("progress.png")));
}

}  // namespace
}  // namespace zem::qt
