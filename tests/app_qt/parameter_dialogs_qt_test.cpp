// The parameter dialogs' views offscreen through the program's dialog host,
// answered as a user would: their controls by id, typed values reaching the
// models, refused input keeping the view open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/qt/control_id.h"
#include "tests/model/session_fixture.h"
#include "tests/support/control/recording_device_view.h"
#include "tests/support/control/recording_link_host.h"
#include "tests/support/qt/modal_answerer.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/parameter_dialogs.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/ui/qt/lang_dialog.h"

namespace zem::qt {
namespace {

using test::AnswerContext;

// Runs the model through the program's host; the answer plays the user.
int RunAnswered(CDialogModel& model, test::ModalAnswerer::Answer answer) {
    // Registering on each call lets every test run alone or in any order.
    RegisterDialogViews();
    test::ModalAnswerer answerer;
    // Has to come before DoModal, which does not return until the answer has ended the view. The
    // template id ties the answer to the expected dialog.
    answerer.Expect(model.TemplateId(), std::move(answer));
    CQtDialogHost host;
    const int result = host.DoModal(model);
    // Catches a dialog that never appeared, whose checks inside the answer would otherwise be
    // skipped unnoticed.
    EXPECT_TRUE(answerer.Finished());
    return result;
}

// Keeps a picture of the view when ZEM_TEST_PICTURES names a folder.
void Keep(AnswerContext& dlg, const char* name) {
    QWidget* view = &dlg.Dialog();
    if (const char* folder = std::getenv("ZEM_TEST_PICTURES"))
        view->grab().save(QString(folder) + "/" + name + ".png");
}

class ParameterViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The display units are shared by the whole program. Resetting them keeps one test's units
        // out of the texts, such as "mm", that the next one expects.
        GetDisplayUnitSettings() = DisplayUnitSettings{};
        // host_ is declared before view_ and so is destroyed after it, which keeps this pointer
        // valid for the view's whole life.
        view_.linkHost = &host_;
    }
    vexo::test::ScopedRegistry registry_;
    test::SessionFixture db_;
    test::RecordingLinkHost host_;
    test::RecordingDeviceView view_;
    vexo::test::ScriptedPrompt prompt_{{}, vexo::IDYES};
    // Has to follow prompt_, which it refers to: members are built in this order and destroyed in
    // reverse.
    vexo::test::ScopedPrompt scopedPrompt_{prompt_};
};

TEST_F(ParameterViewsTest, SetupViewShowsTheProjectAndStoresATypedLimit) {
    test::SessionFixture::Set(db_.Project(), "SpecificationLimitForce", 3.0);
    test::SessionFixture::Set(db_.Project(), "OptimumHeight", 135.78);
    CSetupZEM model;
    model.LoadFromProject(db_.Project(), nullptr);
    const int result = RunAnswered(model, [](AnswerContext& dlg) {
        for (int id : {1146, 1264, 1145, 1263, 1147, 1267, 1268})
            EXPECT_NE(dlg.Control<QLineEdit>(id), nullptr) << id;
        ASSERT_NE(dlg.Control<QComboBox>(1215), nullptr);
        ASSERT_NE(dlg.Control<QCheckBox>(1868), nullptr);
        EXPECT_EQ(dlg.Text(1264), "6");
        EXPECT_EQ(dlg.Control<QComboBox>(1215)->count(), 13);
        // The stored 135.78 is shown with three decimals, next to a list of 13 fixed choices.
        EXPECT_EQ(dlg.Text(1215), "135.780");
        EXPECT_EQ(dlg.Text(1213), "mm");
        Keep(dlg, "setup_zem");
        // Not a number, so pressing button 1 must neither end the dialog nor store anything. The
        // same button succeeds once the text is valid.
        dlg.SetText(1146, "oops");
        dlg.Press(1);
        EXPECT_TRUE(dlg.Dialog().isVisible());  // refused: the dialog stays
        dlg.SetText(1146, "1.67");
        dlg.Select(1215, 9);
        dlg.Press(1);
    });
    EXPECT_EQ(result, vexo::IDOK);
    EXPECT_TRUE(model.IsSaved());
    // The refused field is still recorded after the later success.
    EXPECT_EQ(model.FocusControl(), 1146);
    EXPECT_DOUBLE_EQ(model.m_cmkLimitForce, 1.67);
    // Entry 9 of the list stands for 160.0, so picking it replaces the 135.78 loaded from the
    // project.
    EXPECT_DOUBLE_EQ(model.m_optimumHeight, 160.0);
}

TEST_F(ParameterViewsTest, StandardParametersViewListsTheDevices) {
    CDataObject* zem = db_.AddDevice(kDeviceZem7103);
    db_.AddDevice(kDeviceTorva);
    CDataObject* parameters = db_.RootRow()->GetChildListByName("PARAMETERS")->AddNew();
    // Only the first device is assigned. The second is left unset, so its box starts with "[no
    // device]" at index 0 and index 1 is the first entry after that.
    test::SessionFixture::Set(parameters, "HardwareDevice1", zem->GetID());
    CStandardParameters model;
    model.LoadFromParameters(parameters, db_.RootRow()->GetChildListByName("DEVICES"));
    const int result = RunAnswered(model, [](AnswerContext& dlg) {
        for (int id : {1165, 1163}) EXPECT_NE(dlg.Control<QLineEdit>(id), nullptr) << id;
        ASSERT_NE(dlg.Control<QComboBox>(1770), nullptr);
        ASSERT_NE(dlg.Control<QComboBox>(1771), nullptr);
        EXPECT_EQ(dlg.Control<QComboBox>(1770)->count(), 1);
        EXPECT_EQ(dlg.Control<QComboBox>(1771)->itemText(0), "[no device]");
        Keep(dlg, "standard_parameters");
        dlg.SetText(1165, "800");
        dlg.Select(1771, 1);
        dlg.Press(1);
    });
    EXPECT_EQ(result, vexo::IDOK);
    // The typed text arrives as a whole number in the model once the dialog is accepted.
    EXPECT_EQ(model.m_relayOffTime, 800);
    EXPECT_EQ(model.Combo(1771).selected, 1);
}

TEST_F(ParameterViewsTest, PeakForceViewTakesTheTypedPeakForce) {
    CDataObject* d1 = db_.AddDevice(kDeviceZem7103);
    CDataObject* d2 = db_.AddDevice(kDeviceCfmVela);
    test::SessionFixture::Set(db_.Project(), "HardwareDevice1", d1->GetID());
    test::SessionFixture::Set(db_.Project(), "HardwareDevice2", d2->GetID());
    // The units divide the raw curve maxima: 12345 / 1000 gives the 12.345 and 10 / 1 the 10 that
    // the view shows.
    db_.SetSession("UnitForce", 1000.0);
    db_.SetSession("UnitTORVA", 1.0);
    db_.AddCurves(1, [](int, CDataRecord* r) {
        r->SetIntValue("MaxForce", 12345, false);
        r->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
        r->SetValue("MaxTORVAForce", vexo::Variant(10.0), false);
        r->SetValue("bTORVACurve", vexo::Variant::Bool(true), false);
    });
    CSessionContext context;
    // The device ids are written to the project beforehand, because the context takes its devices
    // from there. The check below makes sure that the second one was found.
    context.OpenProject(db_.Project(), db_.RootRow()->GetChildListByName("DEVICES"), &view_);
    ASSERT_NE(context.GetSecondDevice(), nullptr);
    CDevicePeakForce model;
    model.LoadFromSession(&context);
    const int result = RunAnswered(model, [](AnswerContext& dlg) {
        ASSERT_NE(dlg.Control<QLabel>(1216), nullptr);
        ASSERT_NE(dlg.Control<QLabel>(1211), nullptr);
        ASSERT_NE(dlg.Control<QLineEdit>(1201), nullptr);
        EXPECT_EQ(dlg.Text(1216), "12.345");
        EXPECT_EQ(dlg.Text(1211), "10");
        // The edit field starts with the first device's peak, so button 1 is already enabled
        // before anything is typed.
        EXPECT_EQ(dlg.Text(1201), "12.345");
        EXPECT_TRUE(dlg.IsEnabled(1));
        Keep(dlg, "device_peak_force");
        dlg.SetText(1201, "20");
        dlg.Press(1);
    });
    EXPECT_EQ(result, vexo::IDOK);
    EXPECT_DOUBLE_EQ(model.m_newPeakForce, 20.0);
    // The new factor is the typed force over the second device's peak, 20 / 10 = 2.0, and not over
    // the 12.345 shown as the old value.
    EXPECT_DOUBLE_EQ(model.m_newFactor, 2.0);
    EXPECT_TRUE(model.IsChanged());
}

TEST_F(ParameterViewsTest, AnotherModelOfADialogsTemplateIsCancelledUnshown) {
    RegisterDialogViews();
    // Each id has a registered view, but the model is a plain CDialogModel. A view must check the
    // model's real type before using it as its own, since the id alone proves nothing. No answerer
    // is waiting here, so a view that did open would have nobody to end it.
    for (int id : {124, 110, 105, 117, 120, 125, 126, 100}) {
        CDialogModel other(id);
        CQtDialogHost host;
        EXPECT_EQ(host.DoModal(other), vexo::IDCANCEL) << id;
    }
}

}  // namespace
}  // namespace zem::qt
