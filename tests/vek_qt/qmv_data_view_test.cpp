// The port dialog and the QMV data page offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/device_simulator.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/vek_qt/keep_picture.h"
#include "vekstation/DspParView.h"
#include "vekstation/QmvDataView.h"
#include "vekstation/QmvResultPanel.h"
#include "vekstation/dlgSetComPort.h"
#include "vekstation/vek/MyRegistry.h"

namespace vek {
namespace {

// Empty when the key is missing as well as when it has no port value, so "nothing written" differs
// from a stored 0.
std::optional<uint32_t> StoredPort() {
    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, TMyRegistry::kKeyPath);
    return key ? key->GetDword("ComPort") : std::nullopt;
}

TEST(SetComPortDialog, ListsThePortsAndOkWritesTheChosenOneAbbrechenNothing) {
    vexo::test::ScopedRegistry registry;
    // The ports 1 and 3 exist before the dialog is built, so its list can be checked right away.
    // The gap between them makes the list index differ from the port number.
    vexo::test::PtyDevice com1{1}, com3{3};
    vexo::test::ScriptedPrompt prompt;
    TMyRegistry settings(&prompt);
    TdlgSetComPort dialog(settings);
    EXPECT_EQ(dialog.windowTitle(), "Set ComPort");
    ASSERT_EQ(dialog.ComboBox1->count(), 2);
    EXPECT_EQ(dialog.ComboBox1->itemText(0), "COM 1");
    EXPECT_EQ(dialog.ComboBox1->itemText(1), "COM 3");
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(dialog.CancelBtn->text(), "Abbrechen");
    dialog.show();
    Keep(dialog, "set_com_port.png");

    // Chooses the second entry and then cancels: the port stays 1, nothing is stored, and the box
    // goes back to its first entry.
    dialog.ComboBox1->setCurrentIndex(1);
    dialog.CancelBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.Port(), 1);
    EXPECT_EQ(StoredPort(), std::nullopt);
    EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);

    dialog.show();
    // Index 1 stands for COM 3, so a dialog that stored the index would fail here.
    dialog.ComboBox1->setCurrentIndex(1);
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Port(), 3);
    EXPECT_EQ(StoredPort(), 3u);
}

TEST(QmvDataView, ShowsResultsSheetAndABoundedCounter) {
    vexo::test::ScopedRegistry registry;
    vexo::test::ScriptedPrompt prompt;
    // The dispatcher and the timers run on the test's own clock, so no real time passes for the
    // page.
    vexo::PumpedDispatcher ui;
    vexo::VirtualClock clock{false};
    vexo::VirtualTimerHost timers{clock};
    TMyRegistry settings(&prompt);
    TfraQmvData page(ui, timers, settings, &prompt);
    TQmvDataView view(page);
    // The view has not been shown yet, so isVisible would be false for any child. isVisibleTo asks
    // whether the panel would appear together with the view.
    EXPECT_FALSE(view.fraUkz1->isVisibleTo(&view));
    EXPECT_TRUE(view.cbAuto->isChecked());
    EXPECT_TRUE(view.cbQmvResults->isChecked());
    EXPECT_EQ(view.seCycleCounter->minimum(), 0);
    // One below the largest 32 bit int, 2147483647, so adding one to the highest value still fits.
    EXPECT_EQ(view.seCycleCounter->maximum(), 2147483646);

    page.Results.SetFP(1234);
    page.Results.SetRS1(-7);
    // The page model is driven directly, and two fetches make the counter 2. The widgets are
    // compared after ShowModel has carried the state over.
    page.btGetClick();
    page.btGetClick();
    view.ShowModel();
    EXPECT_EQ(view.fraQmvResultPanel->edFP->text(), "1234");
    EXPECT_EQ(view.seCycleCounter->value(), 2);
    auto* model = view.F1Book->Table->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "n");
    EXPECT_EQ(model->index(0, 9).data().toString(), "RSO");
    // Row 0 has the headings, so the second fetch stands in row 2 with its number in the first
    // column.
    EXPECT_EQ(model->index(2, 0).data().toString(), "2");
    EXPECT_EQ(model->index(2, 1).data().toString(), "1234");
    EXPECT_EQ(model->index(2, 6).data().toString(), "-7");
    EXPECT_EQ(view.F1Book->Table->columnWidth(0), 100);

    view.seCycleCounter->setValue(10);
    EXPECT_EQ(page.Panel.CycleCounter(), 10);
    view.cbQmvResults->click();
    EXPECT_FALSE(page.Panel.ResultsOn());
    view.cbQmvResults->click();
    // The answer has to be set before the click, which asks at once. After a No the book keeps its
    // three rows: the headings and two results.
    prompt.Answer(vexo::IDNO);
    view.Button1->click();
    EXPECT_EQ(prompt.last().text, "Confirm Reset?");
    EXPECT_EQ(page.Panel.Book.LastRow(1), 3);
    view.show();
    Keep(view, "qmv_data.png");
    prompt.Answer(vexo::IDYES);
    view.Button1->click();
    // After a Yes the counter is back at 0 and the first result row is empty. The model pointer
    // taken earlier still serves the table.
    EXPECT_EQ(view.seCycleCounter->value(), 0);
    EXPECT_EQ(model->index(1, 0).data().toString(), "");
}

}  // namespace
}  // namespace vek
