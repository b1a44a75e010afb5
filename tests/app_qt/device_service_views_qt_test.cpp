// The calibration, device-information and firmware-update dialogs offscreen,
// run by the program's dialog host over their models and answered through
// their controls by id.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "platform/clock.h"
#include "tests/support/control/recording_device_view.h"
#include "tests/support/qt/modal_answerer.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/calibration_dialog.h"
#include "zem/app/firmware_update.h"
#include "zem/app/firmware_version.h"
#include "zem/app/qt/device_service_views.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/ui/language_store.h"

namespace zem::qt {
namespace {

using test::AnswerContext;
using test::ModalAnswerer;

// Runs the dialogs modally through host_. Each test queues a lambda that works the controls while
// DoModal is blocking, and afterwards checks the return code, the model and the recorded prompts.
class DeviceServiceViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This stands in SetUp because a fatal assertion cannot be used in a constructor, and
        // because a failure here keeps the test body from running.
        ASSERT_TRUE(g_languageStore.Load(languages_.path().c_str()));
        g_languageStore.SetLanguage(1);
        RegisterDialogViews();
    }
    void Save(AnswerContext& dialog, const char* name) {
        // The result of save is not checked, so a picture that cannot be written does not fail the
        // test.
        dialog.Dialog().grab().save(QString::fromStdString(dir_.File(name)));
    }
    vexo::test::TempDir languages_;
    vexo::test::TempDir dir_;
    vexo::test::ScriptedPrompt prompt_;
    // Refers to prompt_ and must follow it. The firmware test passes no prompt to its model, yet
    // its message arrives in prompt_ through this installation.
    vexo::test::ScopedPrompt scoped_{prompt_};
    CQtDialogHost host_;
};

TEST_F(DeviceServiceViewsTest, CalibrationWaitsForTheDeviceThenRefusesTooManyCycles) {
    vexo::VirtualClock clock;
    CCalibration model;
    model.SetSource(static_cast<CSessionContext*>(nullptr), nullptr);
    // With a virtual clock the waiting limit passes when the test advances it, not in real time.
    model.SetServices(nullptr, &prompt_, &clock);
    ModalAnswerer answerer;
    answerer.Expect(CCalibration::kTemplate, [&](AnswerContext& dialog) {
        for (int id : {1174, 1173, 1172, 1171, 1169, 1301, 1253, 1188, 1292, 1270, 1271, 19, 1295, 1988, 1161,
                       1141, 8})
            EXPECT_TRUE(dialog.Has(id)) << id;
        EXPECT_EQ(dialog.Text(19), "Start Relay");
        EXPECT_FALSE(dialog.Dialog().isEnabled());  // while the device changes its mode
        EXPECT_EQ(dialog.Control<QTableWidget>(1188)->columnCount(), 9);
        // One millisecond beyond the limit, so the wait counts as expired whether the comparison
        // includes the limit or not.
        clock.AdvanceMs(CCalibration::kWaitLimitMs + 1);
        // Spins the event loop so that the dialog can notice the advanced clock and unlock itself.
        // The 5000 ms are real time and only bound a failing run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.Dialog().isEnabled(); }, 5000));
        Save(dialog, "calibration.png");
        dialog.SetText(1169, "70000");
        dialog.Press(1292);
        // Checked before control 8 is pressed, so the message belongs to the refused start and not
        // to closing the dialog.
        EXPECT_EQ(prompt_.count(), 1u);
        dialog.Press(8);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDCANCEL);
    EXPECT_TRUE(answerer.Finished());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Wert für Zyklen überschreitet Limit!");
    // The refused entry stays in the model as typed; it is neither cleared nor cut down to the
    // limit.
    EXPECT_EQ(model.EditText(CCalibration::kServiceCyclesEdit), "70000");
}

TEST_F(DeviceServiceViewsTest, InformationShowsVersionAndCycles) {
    CHardware device;
    device.DeviceType = 1;
    // The two numbers are joined to one version text: FirmwareVersion 2 and InterfaceRevision 5
    // appear as "2.5".
    device.FirmwareVersion = 2;
    device.InterfaceRevision = 5;
    // The cycle count is read from the device's ZEM task, so 1234 is placed there and not in the
    // model.
    ZemTaskOf(device)->CycleCounter = 1234;
    CFirmwareVersion model;
    model.SetSource(&device);
    ModalAnswerer answerer;
    answerer.Expect(CFirmwareVersion::kTemplate, [&](AnswerContext& dialog) {
        EXPECT_EQ(dialog.Text(1293), "Firmware Version: 2.5");
        EXPECT_EQ(dialog.Text(1153), "Service Cycles: 1234");
        EXPECT_FALSE(dialog.Control<QTableWidget>(1851)->isEnabled());
        Save(dialog, "information.png");
        dialog.Press(1);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDOK);
    EXPECT_TRUE(answerer.Finished());
}

TEST_F(DeviceServiceViewsTest, FirmwareUpdateWithoutAnswersEndsWithTheTransferError) {
    const std::string path = dir_.File("image.fw");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the dialog opens it.
    std::ofstream(path, std::ios::binary) << std::string(2040, 'x');
    test::RecordingDeviceView view;
    view.firmwareUpdate = true;
    CHardware device;  // a ZEM7200 without a line: nothing is ever acknowledged
    device.DeviceType = 14;
    device.View = &view;
    vexo::test::ScriptedFileChooser files;
    // The chooser answers with the full path. The dialog has already taken it when the lambda
    // starts, and its label shows just the file name.
    files.answers.push_back(path);
    CZEMFirmwareUpdate model;
    model.SetSource(nullptr, &device);
    model.SetFiles(&files);
    ModalAnswerer answerer;
    answerer.Expect(CZEMFirmwareUpdate::kTemplate, [&](AnswerContext& dialog) {
        EXPECT_EQ(dialog.Text(1177), "image.fw");
        // The device is already in task state 110 before the start button is pressed; after the
        // failed run it must be in 119.
        EXPECT_EQ(device.GetTaskState(), 110);
        EXPECT_TRUE(dialog.IsEnabled(1913));
        dialog.Check(1913, true);
        Save(dialog, "update.png");
        dialog.Press(18);
        // Starting locks both the start button and the check box, so the backup choice cannot
        // change during the transfer.
        EXPECT_FALSE(dialog.IsEnabled(18));
        EXPECT_FALSE(dialog.IsEnabled(1913));
        EXPECT_EQ(dialog.Control<QProgressBar>(1228)->maximum(), 5);
        // No button is pressed after this. The missing acknowledgements must end the model by
        // themselves, and DoModal then returns IDCANCEL.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.Ended(); }, 5000));
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDCANCEL);
    EXPECT_TRUE(answerer.Finished());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Firmware-File error during transfer!");
    // The tick set in box 1913 reached the model and survives the failed transfer.
    EXPECT_TRUE(model.Backup());
    EXPECT_EQ(device.GetTaskState(), 119);
}

}  // namespace
}  // namespace zem::qt
