// The parameter dialogs' views offscreen through the program's dialog host:
// their controls by id, typed values reaching the models, refused input
// keeping the view open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/qt/control_id.h"
#include "tests/model/session_fixture.h"
#include "tests/support/control/recording_device_view.h"
#include "tests/support/control/recording_link_host.h"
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

template <class W>
W* Control(QWidget* dialog, int id) {
    return qobject_cast<W*>(vexo::qt::FindByControlId(dialog, id));
}

// Runs the model through the host; the script gets the shown view.
int RunShown(CDialogModel& model, const std::function<void(QWidget*)>& script) {
    RegisterDialogViews();
    QTimer::singleShot(0, [script] {
        QWidget* view = QApplication::activeModalWidget();
        ASSERT_NE(view, nullptr);
        script(view);
        if (QWidget* still = QApplication::activeModalWidget()) static_cast<QDialog*>(still)->reject();
    });
    CQtDialogHost host;
    return host.DoModal(model);
}

// Keeps a picture of the view when ZEM_TEST_PICTURES names a folder.
void Keep(QWidget* view, const char* name) {
    if (const char* folder = std::getenv("ZEM_TEST_PICTURES"))
        view->grab().save(QString(folder) + "/" + name + ".png");
}

class ParameterViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetDisplayUnitSettings() = DisplayUnitSettings{};
        view_.linkHost = &host_;
    }
    vexo::test::ScopedRegistry registry_;
    test::SessionFixture db_;
    test::RecordingLinkHost host_;
    test::RecordingDeviceView view_;
    vexo::test::ScriptedPrompt prompt_{{}, vexo::IDYES};
    vexo::test::ScopedPrompt scopedPrompt_{prompt_};
};

TEST_F(ParameterViewsTest, SetupViewShowsTheProjectAndStoresATypedLimit) {
    test::SessionFixture::Set(db_.Project(), "SpecificationLimitForce", 3.0);
    test::SessionFixture::Set(db_.Project(), "OptimumHeight", 135.78);
    CSetupZEM model;
    model.LoadFromProject(db_.Project(), nullptr);
    const int result = RunShown(model, [](QWidget* view) {
        for (int id : {1146, 1264, 1145, 1263, 1147, 1267, 1268}) EXPECT_NE(Control<QLineEdit>(view, id), nullptr) << id;
        ASSERT_NE(Control<QComboBox>(view, 1215), nullptr);
        ASSERT_NE(Control<QCheckBox>(view, 1868), nullptr);
        EXPECT_EQ(Control<QLineEdit>(view, 1264)->text(), "6");
        EXPECT_EQ(Control<QComboBox>(view, 1215)->count(), 13);
        EXPECT_EQ(Control<QComboBox>(view, 1215)->currentText(), "135.780");
        EXPECT_EQ(Control<QLabel>(view, 1213)->text(), "mm");
        Keep(view, "setup_zem");
        Control<QLineEdit>(view, 1146)->setText("oops");
        Control<QPushButton>(view, 1)->click();
        EXPECT_TRUE(view->isVisible());  // refused: the dialog stays
        Control<QLineEdit>(view, 1146)->setText("1.67");
        Control<QComboBox>(view, 1215)->setCurrentIndex(9);
        Control<QPushButton>(view, 1)->click();
    });
    EXPECT_EQ(result, vexo::IDOK);
    EXPECT_TRUE(model.IsSaved());
    EXPECT_EQ(model.FocusControl(), 1146);
    EXPECT_DOUBLE_EQ(model.m_cmkLimitForce, 1.67);
    EXPECT_DOUBLE_EQ(model.m_optimumHeight, 160.0);
}

TEST_F(ParameterViewsTest, StandardParametersViewListsTheDevices) {
    CDataObject* zem = db_.AddDevice(kDeviceZem7103);
    db_.AddDevice(kDeviceTorva);
    CDataObject* parameters = db_.RootRow()->GetChildListByName("PARAMETERS")->AddNew();
    test::SessionFixture::Set(parameters, "HardwareDevice1", zem->GetID());
    CStandardParameters model;
    model.LoadFromParameters(parameters, db_.RootRow()->GetChildListByName("DEVICES"));
    const int result = RunShown(model, [](QWidget* view) {
        for (int id : {1165, 1163}) EXPECT_NE(Control<QLineEdit>(view, id), nullptr) << id;
        ASSERT_NE(Control<QComboBox>(view, 1770), nullptr);
        ASSERT_NE(Control<QComboBox>(view, 1771), nullptr);
        EXPECT_EQ(Control<QComboBox>(view, 1770)->count(), 1);
        EXPECT_EQ(Control<QComboBox>(view, 1771)->itemText(0), "[no device]");
        Keep(view, "standard_parameters");
        Control<QLineEdit>(view, 1165)->setText("800");
        Control<QComboBox>(view, 1771)->setCurrentIndex(1);
        Control<QPushButton>(view, 1)->click();
    });
    EXPECT_EQ(result, vexo::IDOK);
    EXPECT_EQ(model.m_relayOffTime, 800);
    EXPECT_EQ(model.Combo(1771).selected, 1);
}

TEST_F(ParameterViewsTest, PeakForceViewTakesTheTypedPeakForce) {
    CDataObject* d1 = db_.AddDevice(kDeviceZem7103);
    CDataObject* d2 = db_.AddDevice(kDeviceCfmVela);
    test::SessionFixture::Set(db_.Project(), "HardwareDevice1", d1->GetID());
    test::SessionFixture::Set(db_.Project(), "HardwareDevice2", d2->GetID());
    db_.SetSession("UnitForce", 1000.0);
    db_.SetSession("UnitTORVA", 1.0);
    db_.AddCurves(1, [](int, CDataRecord* r) {
        r->SetIntValue("MaxForce", 12345, false);
        r->SetValue("bZEMCurve", vexo::Variant::Bool(true), false);
        r->SetValue("MaxTORVAForce", vexo::Variant(10.0), false);
        r->SetValue("bTORVACurve", vexo::Variant::Bool(true), false);
    });
    CSessionContext context;
    context.OpenProject(db_.Project(), db_.RootRow()->GetChildListByName("DEVICES"), &view_);
    ASSERT_NE(context.GetSecondDevice(), nullptr);
    CDevicePeakForce model;
    model.LoadFromSession(&context);
    const int result = RunShown(model, [](QWidget* view) {
        ASSERT_NE(Control<QLabel>(view, 1216), nullptr);
        ASSERT_NE(Control<QLabel>(view, 1211), nullptr);
        ASSERT_NE(Control<QLineEdit>(view, 1201), nullptr);
        EXPECT_EQ(Control<QLabel>(view, 1216)->text(), "12.345");
        EXPECT_EQ(Control<QLabel>(view, 1211)->text(), "10");
        EXPECT_TRUE(Control<QPushButton>(view, 1)->isEnabled());
        Keep(view, "device_peak_force");
        Control<QLineEdit>(view, 1201)->setText("20");
        Control<QPushButton>(view, 1)->click();
    });
    EXPECT_EQ(result, vexo::IDOK);
    EXPECT_DOUBLE_EQ(model.m_newPeakForce, 20.0);
    EXPECT_DOUBLE_EQ(model.m_newFactor, 2.0);
    EXPECT_TRUE(model.IsChanged());
}

}  // namespace
}  // namespace zem::qt
