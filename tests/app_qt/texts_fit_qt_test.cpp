// Every dialog template and bar row, shown in English and in German with the
// installed font: no static text, check box, radio button, button or combo
// entry needs more width than its control has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/model/session_fixture.h"
#include "tests/support/qt/texts_fit.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/about_dialog.h"
#include "zem/app/calibration_dialog.h"
#include "zem/app/export_dialog.h"
#include "zem/app/firmware_update.h"
#include "zem/app/firmware_version.h"
#include "zem/app/parameter_dialogs.h"
#include "zem/app/program_objects.h"
#include "zem/app/project_dialogs.h"
#include "zem/app/qt/device_service_views.h"
#include "zem/app/qt/dialog_bars_qt.h"
#include "zem/app/qt/export_dialog_views.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/qt/parameter_dialog_views.h"
#include "zem/app/qt/project_views.h"
#include "zem/app/qt/session_dialog_views.h"
#include "zem/app/qt/settings_dialog_views.h"
#include "zem/app/session_dialogs.h"
#include "zem/app/settings_dialogs.h"
#include "zem/app/state_bar_model.h"
#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/qt/print_style_dialog.h"
#include "zem/devices/control/qt/device_dialog.h"
#include "zem/devices/control/qt/devices_dialog.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/clr_button.h"
#include "zem/ui/qt/debug_dialog.h"
#include "zem/ui/qt/message_dialog.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {
namespace {

// One shown window: its model (if any) lives as long as the view.
struct Shown {
    // Declared before the view so that it is destroyed after it, as the view works on a reference
    // to the model. A shared_ptr to void still runs the destructor of the real type.
    std::shared_ptr<void> model;
    std::unique_ptr<QWidget> view;
};

// Builds the model from the extra arguments and then its view by the given maker. M cannot be
// deduced and has to be named, as in Dialog<CSessions>(MakeSessionsView, app), where app is passed
// on by reference.
template <class M, class... A>
Shown Dialog(std::unique_ptr<QDialog> (*make)(CDialogModel&, QWidget*), A&&... args) {
    auto model = std::make_shared<M>(std::forward<A>(args)...);
    // The view gets no parent, so Shown is its only owner.
    Shown shown{model, make(*model, nullptr)};
    return shown;
}

// For views without a maker function: V is constructed directly on a default-made model of its
// concrete type.
template <class M, class V>
Shown View() {
    auto model = std::make_shared<M>();
    Shown shown{model, std::make_unique<V>(*model)};
    return shown;
}

// Runs each test once per language, 1 for English and 2 for German, and sets the global language,
// captions and units that the windows read when they are built and shown.
class TextsFit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // The folder is empty, so the texts come from the built-in table.
        ASSERT_TRUE(g_languageStore.Load(languages_.path().c_str()));
        g_languageStore.SetLanguage(GetParam());
        captions_.Load(false, false);
        // Puts a pointer to a member into global state. TearDown must take it out again, as it
        // runs before captions_ is destroyed.
        SetCaptionTable(&captions_);
        GetDisplayUnitSettings() = DisplayUnitSettings{};
    }
    void TearDown() override {
        SetCaptionTable(nullptr);
        g_languageStore.SetLanguage(1);
    }

    // Shows the window as the program does (its first showing translates it)
    // and lists what does not fit.
    void Check(const char* name, QWidget* window) {
        SCOPED_TRACE(name);
        // Leaves only Check when it fails, so the caller goes on with the next window.
        ASSERT_NE(window, nullptr);
        window->show();
        // Lets the showing and the layout finish, so that the measured widths are the final ones.
        QApplication::processEvents();
        // Each text that is too wide becomes a failure of its own, so one run lists them all
        // instead of stopping at the first.
        for (const std::string& line : test::TextsThatDoNotFit(window)) ADD_FAILURE() << name << ": " << line;
        // Pictures to look at, when ZEM_TEST_PICTURES names a folder.
        if (const char* folder = std::getenv("ZEM_TEST_PICTURES"))
            window->grab().save(QString("%1/%2-%3.png").arg(folder, name, GetParam() == 1 ? "en" : "de"));
        window->hide();
    }

    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir languages_;
    CPlotCaptions captions_;
    test::SessionFixture db_;
    vexo::test::ScriptedPrompt prompt_{{}, vexo::IDOK};
    // Given to the firmware update model, whose file question would otherwise have nobody to
    // answer it.
    vexo::test::ScriptedFileChooser noFile_;
    vexo::test::ScopedPrompt scopedPrompt_{prompt_};
};

TEST_P(TextsFit, EveryDialogTemplate) {
    // Must outlive the table, since three of the makers capture it by reference.
    CZEMApp app;
    // The table holds makers, not windows: each dialog is built only when its turn comes, after
    // SetUp has chosen the language. A new dialog template needs an entry here to be checked.
    const std::vector<std::pair<const char*, std::function<Shown()>>> dialogs = {
        {"setup (137)", [] { return Dialog<CSetupZEM>(MakeSetupZEMView); }},
        {"standard parameters (110)", [] { return Dialog<CStandardParameters>(MakeStandardParametersView); }},
        {"peak force (105)", [] { return Dialog<CDevicePeakForce>(MakeDevicePeakForceView); }},
        {"project (118)", [] { return Dialog<CProject>(MakeProjectView); }},
        {"projects (119)", [] { return Dialog<CProjects>(MakeProjectsView); }},
        {"device setup (124)", [] { return Dialog<CDeviceSetupModel>(MakeDeviceSetupView); }},
        {"program settings (117)", [] { return Dialog<CProgramSettings>(MakeProgramSettingsView); }},
        {"relay (120)", [] { return Dialog<CRelaySettings>(MakeRelaySettingsView); }},
        {"language (125)",
         [] { return Dialog<CLanguageSettings>(MakeLanguageSettingsView, g_languageStore); }},
        {"visual settings (126)", [] { return Dialog<CVisualSettings>(MakeVisualSettingsView); }},
        {"about (100)", [] { return Dialog<CAboutDlg>(MakeAboutView); }},
        {"export (107)", [] { return Dialog<CExport>(MakeExportView); }},
        {"sessions (123)", [&] { return Dialog<CSessions>(MakeSessionsView, app); }},
        {"save session (122)", [&] { return Dialog<CSaveSession>(MakeSaveSessionView, app); }},
        {"session notes (121)", [&] { return Dialog<CSESSIONNOTES>(MakeSessionNotesView, app); }},
        {"calibration (114)", [] { return View<CCalibration, CCalibrationView>(); }},
        {"firmware version (109)", [] { return View<CFirmwareVersion, CFirmwareVersionView>(); }},
        {"firmware update (115)",
         [this] {
             auto model = std::make_shared<CZEMFirmwareUpdate>();
             // Set before the view is built on the model, so the chooser is in place whenever the
             // view asks for a file.
             model->SetFiles(&noFile_);  // the file question is answered with Cancel
             return Shown{model, std::make_unique<CFirmwareUpdateView>(*model)};
         }},
        {"device list (130)",
         [] {
             return Shown{nullptr, std::make_unique<CDevicesDialog>()};
         }},
        {"device (131)",
         [] {
             return Shown{nullptr, std::make_unique<CDeviceDialog>()};
         }},
        {"message",
         [] {
             return Shown{nullptr, std::make_unique<CMessage>()};
         }},
        {"debug (102)",
         [] {
             return Shown{nullptr, std::make_unique<CDebug>()};
         }},
        {"print layout (116)",
         [this] {
             return Shown{nullptr, std::make_unique<CPrintStyleDialog>(captions_)};
         }},
    };
    for (const auto& [name, make] : dialogs) {
        // Lives for one pass of the loop, so a view and its model are gone before the next ones
        // are made.
        Shown shown = make();
        Check(name, shown.view.get());
    }
}

TEST_P(TextsFit, EveryBarRow) {
    CMainFrame frame;
    // Works on the frame's bars and is declared after the frame, so it is destroyed first.
    CQtDialogBars bars(&frame, nullptr);
    bars.InitControls();
    QtWindowModel curveBar(frame.CurveBar());
    // The curve bar's controls are translated here explicitly, before the counter texts are set,
    // so that the translation cannot replace them.
    g_languageStore.TranslateChildren(&curveBar);
    // The widest values the counters and the temperature show.
    bars.CurveBarItems()->GetTextControl(1199)->SetText("3611/3611");
    bars.CurveBarItems()->GetTextControl(1193)->SetText("3611/3611");
    Check("frame", &frame);
    // Every state the device buttons show.
    for (int id : {10025, 10032, 10033, 10034, 10036, 10037, 10038, 10082, 10132, 10133, 10144,
                   10152, 10157, 10158, 10159, 10500, 2261,  2262,  2263,  2264,  2265,  2266}) {
        const QString text = QString::fromUtf8(g_languageStore.GetText(id));
        // Both buttons get the same text, so one Check per state covers the width of each.
        bars.StateBar()->ButtonWidget(CStateBarModel::kState1)->setText(text);
        bars.StateBar()->ButtonWidget(CStateBarModel::kState2)->setText(text);
        // The temporary string lives until the call has returned, so passing its c_str() is
        // enough.
        Check(("state " + std::to_string(id)).c_str(), &frame);
    }
}

// The second argument turns the number into the test's name suffix, so a failure shows its
// language instead of an index.
INSTANTIATE_TEST_SUITE_P(Languages, TextsFit, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "English" : "German"; });

}  // namespace
}  // namespace zem::qt
