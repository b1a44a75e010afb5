// The "Print-Layout" dialog offscreen.
#include "zem/charts/qt/print_style_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/control_id.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/charts/plot_captions.h"
#include "zem/ui/language_store.h"

namespace zem::qt {
namespace {

// Drives the print layout dialog without a user and checks its texts, its start state and the
// result left in its model. Open shows a dialog without a loop of its own, so a test can click and
// look at the widgets step by step. RunModal goes through DoModal and queues the clicks to happen
// inside its loop. The captions come from the global language store, which SetUp has to load and
// switch before them.
class PrintStyleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_languageStore.Load(dir_.path().c_str()));  // the built-in table
        // Selects the language of the texts expected below; it must precede captions_.Load, which
        // takes its texts from the store.
        g_languageStore.SetLanguage(1);
        captions_.Load(false, false);
    }
    // Shows the dialog as DoModal would open it.
    std::unique_ptr<CPrintStyleDialog> Open(uint8_t preset, bool printAllAllowed) {
        auto dialog = std::make_unique<CPrintStyleDialog>(captions_);
        // The preset and the print-all permission are set before the dialog is shown, so it opens
        // in its final state.
        dialog->SetOptions(preset, printAllAllowed);
        dialog->show();
        return dialog;
    }
    // Runs the dialog modally; `act` runs inside its loop.
    static int RunModal(CPrintStyleDialog& dialog, std::function<void()> act) {
        // A zero timer fires only once an event loop runs, which is the one inside DoModal. The
        // action has to close the dialog, or DoModal would not return. With the dialog as context
        // the call is dropped if the dialog is gone.
        QTimer::singleShot(0, &dialog, std::move(act));
        return dialog.DoModal();
    }

    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    // Declared after prompt_, which it is given, so it is destroyed before it.
    vexo::test::ScopedPrompt scope_{prompt_};
    CPlotCaptions captions_;
};

TEST_F(PrintStyleDialogTest, OpensTranslatedWithTheFourLayoutsOnThePreset) {
    // Preset 2 is the zero-based position in the list, which is "Statistics".
    auto dialog = Open(2, true);
    EXPECT_EQ(dialog->windowTitle(), "Print-Layout");
    EXPECT_EQ(qobject_cast<QLabel*>(dialog->GetDlgItem(1276))->text(), "Style select:");
    EXPECT_EQ(dialog->PrintAllBox()->text(), "Print all...");
    EXPECT_EQ(dialog->OkButton()->text(), "Ok");
    EXPECT_EQ(dialog->CancelButton()->text(), "Cancel");
    // The control number and the accessor must lead to the same widget.
    EXPECT_EQ(dialog->GetDlgItem(1223), dialog->LayoutList());
    EXPECT_EQ(dialog->GetDlgItem(1819), dialog->PrintAllBox());

    QComboBox* list = dialog->LayoutList();
    // Asserted, because the texts and the selection below mean nothing with another number of
    // entries.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), "History of Peak-Values");
    EXPECT_EQ(list->itemText(1), "Actual Curves");
    EXPECT_EQ(list->itemText(3), "Gaussian distributions");
    EXPECT_EQ(list->currentText(), "Statistics");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(dialog->PrintAllBox()->isEnabled());
    EXPECT_FALSE(dialog->PrintAllBox()->isChecked());

    list->setCurrentIndex(3);
    dialog->OkButton()->click();
    EXPECT_TRUE(dialog->Model().Accepted());
    EXPECT_EQ(dialog->Model().Layout(), 3);
    EXPECT_EQ(dialog->Model().PrintAll(), 0);
    // The dialog was only shown, not run modally, yet Ok must still set the result and hide it.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());

    // A new dialog, as the first one is already closed. The temporary lives until the end of the
    // statement, long enough for grab().
    const QPixmap picture = Open(2, true)->grab();
    EXPECT_EQ(picture.size(), DialogUnits(0, 0, 202, 73).size());
    EXPECT_TRUE(picture.save(QString::fromStdString(::testing::TempDir() + "print_style_dialog.png")));
}

TEST_F(PrintStyleDialogTest, JpegExportKeepsPrintAllOff) {
    // Without permission to print everything the box is greyed, but a single layout can still be
    // chosen.
    auto dialog = Open(1, false);
    EXPECT_FALSE(dialog->PrintAllBox()->isEnabled());
    dialog->PrintAllBox()->click();  // a disabled box takes no click
    dialog->OnPrintAll();            // nor a stray handler call
    EXPECT_EQ(dialog->Model().PrintAll(), 0);
    EXPECT_FALSE(dialog->PrintAllBox()->isChecked());
    EXPECT_TRUE(dialog->LayoutList()->isEnabled());
    dialog->OkButton()->click();
    EXPECT_EQ(dialog->Model().PrintAll(), 0);
    // The untouched preset is what Ok hands over.
    EXPECT_EQ(dialog->Model().Layout(), 1);
}

TEST_F(PrintStyleDialogTest, PrintAllGreysTheListAndKeepsItsSelection) {
    auto dialog = Open(0, true);
    QCheckBox* box = dialog->PrintAllBox();
    box->click();
    // The second click takes the first one back, so both the model and the list must be as they
    // were at the start.
    box->click();
    EXPECT_EQ(dialog->Model().PrintAll(), 0);
    EXPECT_TRUE(dialog->LayoutList()->isEnabled());

    // Chosen before the box is ticked, because the list is disabled afterwards. Layout() must
    // still give 1 at the end.
    dialog->LayoutList()->setCurrentIndex(1);
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(dialog->LayoutList()->isEnabled());
    dialog->OkButton()->click();
    EXPECT_TRUE(dialog->Model().Accepted());
    EXPECT_EQ(dialog->Model().PrintAll(), 1);
    EXPECT_EQ(dialog->Model().Layout(), 1);
}

TEST_F(PrintStyleDialogTest, PresetOutsideTheLayoutsOpensOnTheFirst) {
    // The list has entries 0 to 3, so preset 9 matches none of them.
    auto dialog = Open(9, true);
    EXPECT_EQ(dialog->LayoutList()->currentIndex(), 0);
    dialog->OkButton()->click();
    // The model must follow the fallback too, and not hand out the 9 it was given.
    EXPECT_EQ(dialog->Model().Layout(), 0);
}

TEST_F(PrintStyleDialogTest, ModalRunEndsWithOkCancelOrTheCloseBox) {
    // A separate dialog for each way out, so that no result carries over from the run before.
    CPrintStyleDialog ok(captions_);
    ok.SetOptions(2, true);
    EXPECT_EQ(RunModal(ok,
                       [&] {
                           // Moves away from preset 2, so the layout read afterwards shows that
                           // the choice made inside the loop was taken.
                           ok.LayoutList()->setCurrentIndex(0);
                           ok.OkButton()->click();
                       }),
              QDialog::Accepted);
    EXPECT_TRUE(ok.Model().Accepted());
    EXPECT_EQ(ok.Model().Layout(), 0);

    CPrintStyleDialog cancel(captions_);
    cancel.SetOptions(2, true);
    EXPECT_EQ(RunModal(cancel,
                       [&] {
                           // A change made before Cancel must not turn the outcome into an
                           // accepted one.
                           cancel.PrintAllBox()->click();
                           cancel.CancelButton()->click();
                       }),
              QDialog::Rejected);
    EXPECT_FALSE(cancel.Model().Accepted());

    CPrintStyleDialog closed(captions_);
    closed.SetOptions(2, true);
    // Closing the window counts as Cancel: QDialog treats a close as a reject, which also ends the
    // modal loop.
    EXPECT_EQ(RunModal(closed, [&] { closed.close(); }), QDialog::Rejected);
    EXPECT_FALSE(closed.Model().Accepted());
}

}  // namespace
}  // namespace zem::qt
