// The settings dialogs' and the about box's views offscreen through the
// program's dialog host, answered by the modal answerer: their controls by
// id, the relay bar's steps through the model, the logo area with a real
// picture file and dropped files, and a change of language in the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <cstdlib>
#include <functional>

#include "platform/program_folder.h"
#include "platform/qt/control_id.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "tests/model/session_fixture.h"
#include "tests/support/qt/modal_answerer.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/about_dialog.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/language_change_host.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/app/settings_dialogs.h"
#include "zem/app/zem_view.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/file_helpers.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/lang_dialog.h"
#include "zem/ui/qt/picture_decoder.h"

namespace zem::qt {
namespace {

// Opens the settings dialogs and the about box through the program's dialog host, with a script in
// the user's place. RunShown ties a script to the model's template id and runs the model modally;
// the script finds controls by number, checks and changes them, and clicks the button that ends
// the dialog. What came of it is then read from the model, the project data, the registry, the
// disk or a main view. The fixture gives each test its own registry, project data and prompt,
// while display units, program folder and language store are global and have to be put back.
template <class W>
W* Control(QWidget* dialog, int id) {
    // Null comes back both for a missing id and for a control of another class, so a null check on
    // the result covers the two cases.
    return qobject_cast<W*>(vexo::qt::FindByControlId(dialog, id));
}

// Static 120 of dialog 120 shares the dialog's own id: looked for below it.
QLabel* CycleTime(QWidget* view) {
    // findChildren goes through the descendants and leaves out the widget it is called on, which
    // keeps the dialog itself from matching.
    for (QLabel* label : view->findChildren<QLabel*>())
        if (vexo::qt::ControlId(label) == CRelaySettings::kIdCycleTime) return label;
    return nullptr;
}

// Runs the model through the program's host; the modal answerer hands the
// shown view to the script, which ends it as the user would.
int RunShown(CDialogModel& model, const std::function<void(QWidget*)>& script) {
    // Has to come before DoModal, which is handed only the model and needs a registered view to
    // show for it.
    RegisterDialogViews();
    test::ModalAnswerer answerer;
    // The script is captured by value, so the answerer's callback does not depend on the caller's
    // temporary.
    answerer.Expect(model.TemplateId(), [script](test::AnswerContext& dlg) { script(&dlg.Dialog()); });
    CQtDialogHost host;
    const int result = host.DoModal(model);
    // Without this check a script that did not run would pass unnoticed, together with all its
    // expectations.
    EXPECT_TRUE(answerer.Finished());
    return result;
}

// Writes a picture of the view to look at, but only when ZEM_TEST_PICTURES names a folder; whether
// the save worked is not checked.
void Keep(QWidget* view, const char* name) {
    if (const char* folder = std::getenv("ZEM_TEST_PICTURES"))
        view->grab().save(QString(folder) + "/" + name + ".png");
}

// Drops the files on the view as a drag from a file manager would.
void Drop(QWidget* view, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    // The event only borrows the mime data, which is fine because it is handled before this
    // function returns. The point lies inside the rectangle 27, 194 to 212, 286 where the logo
    // test finds its picture. The cast to QObject below is needed because event() is protected in
    // QWidget.
    QDropEvent drop(QPointF(50, 250), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window's event handler: the application passes drops on
    // only while a drag of its own runs.
    static_cast<QObject*>(view)->event(&drop);
}

class SettingsViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallPictureDecoder();
        // The units are global: they are reset before the test against leftovers and again in
        // TearDown so that nothing is passed on.
        GetDisplayUnitSettings() = DisplayUnitSettings{};
    }
    void TearDown() override { GetDisplayUnitSettings() = DisplayUnitSettings{}; }
    vexo::test::ScopedRegistry registry_;
    test::SessionFixture db_;
    // Answers what is asked through the prompt with IDOK. It must stay declared before
    // scopedPrompt_, which refers to it and is destroyed first.
    vexo::test::ScriptedPrompt prompt_{{}, vexo::IDOK};
    vexo::test::ScopedPrompt scopedPrompt_{prompt_};
};

TEST_F(SettingsViewsTest, AboutBoxShowsTheVersionAndOnlyTheFirstEditionLogo) {
    CAboutDlg model;
    RunShown(model, [](QWidget* view) {
        ASSERT_NE(Control<QLabel>(view, 1259), nullptr);
        EXPECT_EQ(Control<QLabel>(view, 1259)->text(), "Version: 2.1.23");
        for (int id = 2101; id <= 2105; ++id) {
            ASSERT_NE(Control<QLabel>(view, id), nullptr) << id;
            // One comparison serves all five labels: 2101 must be visible, while for 2103 the
            // right side is false and the label must exist but be hidden.
            EXPECT_EQ(Control<QLabel>(view, id)->isVisible(), id == 2101) << id;
        }
        EXPECT_FALSE(Control<QLabel>(view, 2101)->pixmap().isNull());
        Keep(view, "about");
        Control<QPushButton>(view, 1)->click();
    });
}

TEST_F(SettingsViewsTest, RelayBarStepsThroughTheModel) {
    // Must be stored before LoadFromProject, which reads it into the model; 1000 leads to bar
    // position 8 and a shown cycle time of 1200.
    test::SessionFixture::Set(db_.Project(), "RelayOffTime", 1000);
    CRelaySettings model;
    model.LoadFromProject(db_.Project());
    const int result = RunShown(model, [](QWidget* view) {
        auto* bar = Control<QScrollBar>(view, 1824);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 1);
        EXPECT_EQ(bar->maximum(), 46);
        EXPECT_EQ(bar->value(), 8);
        EXPECT_EQ(CycleTime(view)->text(), "1200");
        // triggerAction takes the path of a click on the bar's arrow and emits actionTriggered,
        // which setValue would not do. One step moves the bar from 8 to 9 and the cycle time from
        // 1200 to 1300.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(bar->value(), 9);
        EXPECT_EQ(CycleTime(view)->text(), "1300");
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // page steps change nothing
        EXPECT_EQ(bar->value(), 9);
        Keep(view, "relay_settings");
        // The typed text is checked only after the dialog has closed, as m_cycles, so this covers
        // the transfer from the view to the model on OK.
        Control<QLineEdit>(view, 1163)->setText("3");
        Control<QPushButton>(view, 1)->click();
    });
    EXPECT_EQ(result, vexo::IDOK);
    EXPECT_EQ(model.m_position, 9);
    EXPECT_EQ(model.m_cycles, 3);
}

TEST_F(SettingsViewsTest, TimeOutAndLanguageViewsOpenWithTheirControls) {
    CProgramSettings timeout;
    timeout.LoadFromProject(db_.Project());
    EXPECT_EQ(RunShown(timeout,
                       [](QWidget* view) {
                           ASSERT_NE(Control<QLineEdit>(view, 1151), nullptr);
                           EXPECT_EQ(Control<QLineEdit>(view, 1151)->text(), "250");
                           // A negative time is refused: OK leaves the dialog open, and the same
                           // script can go on to enter 400, the value that must reach the model.
                           Control<QLineEdit>(view, 1151)->setText("-5");
                           Control<QPushButton>(view, 1)->click();
                           EXPECT_TRUE(view->isVisible());
                           Control<QLineEdit>(view, 1151)->setText("400");
                           Control<QPushButton>(view, 1)->click();
                       }),
              vexo::IDOK);
    EXPECT_EQ(timeout.m_timeout, 400);

    // An empty folder holds no language file, yet Load has to succeed with the built-in table. The
    // store is a local one, so the global language stays as it is.
    vexo::test::TempDir noFile;
    CLanguageStore store;
    ASSERT_TRUE(store.Load(noFile.path().c_str()));
    CLanguageSettings language(store);
    RunShown(language, [&](QWidget* view) {
        ASSERT_NE(Control<QComboBox>(view, 1762), nullptr);
        EXPECT_EQ(Control<QComboBox>(view, 1762)->count(), store.GetLanguageCount());
        Control<QPushButton>(view, 2)->click();
    });
}

TEST_F(SettingsViewsTest, LogoAreaFitsARealPictureAndTakesOneDroppedFile) {
    vexo::test::TempDir folder;
    // 400 x 200 pixels at 254 dpi: 4000 x 2000 HIMETRIC.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 0));
    // 10000 dots per metre make a pixel 0.1 mm wide, which is 10 HIMETRIC units; 400 pixels are
    // thus 40 mm or 4000 units.
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    ASSERT_TRUE(image.save(QString::fromStdString(folder.File("logo.png"))));
    // Only the bare name is stored, so the picture can be found only through the folder given to
    // SetProgramFolder below.
    db_.RootRow()->GetRecord()->SetText("PrintLogo", "logo.png", false);
    CVisualSettings model;
    model.SetRows(nullptr, db_.RootRow());
    model.SetProgramFolder(folder.path() + "/");
    const int result = RunShown(model, [&](QWidget* view) {
        ASSERT_TRUE(model.IsLogoLoaded());
        for (int id : {10102, 10101, 10103, 10104, 1765, 1309, 1308, 1307, 10})
            EXPECT_NE(vexo::qt::FindByControlId(view, id), nullptr) << id;
        EXPECT_TRUE(view->acceptDrops());
        // The recording canvas gives the exact rectangle the model paints to; the grab further
        // down shows that the real view puts the same picture on the screen.
        vexo::test::RecordingCanvas canvas(400, 400);
        model.PaintLogo(canvas);
        const auto images = canvas.OpsOf(vexo::test::CanvasOpKind::Image);
        ASSERT_EQ(images.size(), 1u);
        // The area is 185 wide and 92 high: the picture's 2 to 1 shape is kept, with 92.5 cut to
        // whole pixels.
        EXPECT_EQ(images[0].rect, (vexo::Rect{27, 194, 212, 286}));
        const QImage shown = view->grab().toImage();
        EXPECT_EQ(shown.pixelColor(100, 240), QColor(0, 128, 0));
        Keep(view, "visual_settings");

        // Two files at once must change nothing, so the stored bare name is still there.
        Drop(view,
             {QString::fromStdString(folder.File("a.png")), QString::fromStdString(folder.File("b.png"))});
        EXPECT_EQ(model.LogoName(), "logo.png");
        // The same picture dropped alone is taken with its full path, which tells the new name
        // from the old "logo.png".
        Drop(view, {QString::fromStdString(folder.File("logo.png"))});
        EXPECT_EQ(model.LogoName(), folder.File("logo.png"));
        Control<QPushButton>(view, 2)->click();
    });
    EXPECT_EQ(result, vexo::IDCANCEL);
}

// A plot window with no screen behind it: repaints do nothing and there is no surface to paint on,
// which is enough for tests that look only at the view's state.
class NullPlotWindow final : public IPlotWindow {
public:
    void RepaintNow() override {}
    vexo::ICanvas* PaintSurface() override { return nullptr; }
};

// What a main view is made with in these tests: recorded canvases, virtual
// timers, a pumped dispatcher, no screen and no message window.
struct ViewParts {
    static IMessageWindow* NoMessages(std::function<void()>) { return nullptr; }
    // The order of the members matters: surfaceScope points to surfaces and timers refers to
    // clock, so each user is declared after what it uses and destroyed before it.
    vexo::test::RecordingSurfaceFactory surfaces;
    vexo::test::ScopedSurfaceFactory surfaceScope{&surfaces};
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers{clock};
    vexo::PumpedDispatcher dispatcher;
    NullPlotWindow window;
};

// Notes the text id of each Retranslate call in a list owned by the test, so the list can still be
// read after the window is gone.
class RecordedWindow final : public IViewWindow {
public:
    explicit RecordedWindow(std::vector<int>& log) : log_(log) {}
    // The window deletes itself, so it must be created with new and not be touched after this
    // call.
    void Destroy() override { delete this; }
    void Retranslate(int textId) override { log_.push_back(textId); }

private:
    std::vector<int>& log_;
};

TEST_F(SettingsViewsTest, AStoredLogoReachesTheViewAndClearTakesItAway) {
    vexo::test::TempDir program;
    vexo::OverrideProgramFolder(program.path());
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(program.File("new logo.png"))));
    CZEMApp app;
    app.m_rootRow = db_.RootRow();
    app.m_programFolder = program.path() + "/";
    ViewParts parts;
    // Declared after app and parts because it keeps using them; being destroyed in reverse order,
    // the view goes first.
    CZEMView view(&app, &parts.timers, &parts.dispatcher, &parts.window, ViewParts::NoMessages);
    // Each run builds a fresh model, so the second dialog knows of the first only through the
    // project data and the files. The callback makes the view load the logo again once the dialog
    // has stored it.
    const auto run = [&](const std::function<void(QWidget*)>& script) {
        CVisualSettings model;
        model.SetRows(nullptr, db_.RootRow());
        model.SetProgramFolder(app.m_programFolder);
        model.SetLogoStored([&] { view.LoadPrintLogo(); });
        return RunShown(model, script);
    };
    EXPECT_EQ(run([&](QWidget* view) {
                  Drop(view, {QString::fromStdString(program.File("new logo.png"))});
                  Control<QPushButton>(view, 1)->click();
              }),
              vexo::IDOK);
    // The view was not told directly: a logo here means that the callback ran and that the stored
    // file could be read.
    ASSERT_NE(view.PrintLogo(), nullptr);
    EXPECT_TRUE(FileExists(program.File("Pictures/PrintLogo.ptm")));
    EXPECT_EQ(run([](QWidget* view) {
                  Control<QPushButton>(view, 10)->click();  // Clear
                  Control<QPushButton>(view, 1)->click();
              }),
              vexo::IDOK);
    EXPECT_EQ(view.PrintLogo(), nullptr);
    EXPECT_FALSE(FileExists(program.File("Pictures/PrintLogo.ptm")));
    // Clearing removes the file but leaves its name in the record, so a name in PrintLogo does not
    // prove that there is a logo.
    EXPECT_EQ(db_.RootRow()->GetRecord()->GetString("PrintLogo"), "Pictures/PrintLogo.ptm");
    // The override is global and would otherwise go on naming this test's temporary folder.
    vexo::OverrideProgramFolder("");
}

TEST_F(SettingsViewsTest, GermanTranslatesTheMenuTheCurveBarAndTheOpenWindowsAndBack) {
    // The built-in table, as the program has it.
    const bool wasLoaded = g_languageStore.IsLoaded();
    vexo::test::TempDir noFile;
    ASSERT_TRUE(g_languageStore.Load(noFile.path().c_str()));
    g_languageStore.SetLanguage(1);
    CMainFrame frame;
    // The bar owns the label, and the id set below is what links it to its translation. The
    // spelling is deliberate here: the same string is expected after the return to English.
    auto* label = new QLabel("Messured:", frame.CurveBar());
    vexo::qt::SetControlId(label, 1743);
    QAction* newProject = frame.Action(57600);
    ASSERT_NE(newProject, nullptr);

    ViewParts parts;
    CZEMView view(nullptr, &parts.timers, &parts.dispatcher, &parts.window, ViewParts::NoMessages);
    view.OnCreate(800, 600);
    std::vector<int> retranslated;
    // The window is handed over to the view; the test keeps no pointer and reads only the list.
    ASSERT_TRUE(view.OpenSlot(kSlotForce, new RecordedWindow(retranslated)));

    CFrameLanguageHost host(frame, view, g_languageStore);
    // Takes a zero-based list index, while the store counts languages from 1: index 1 selects
    // language 2, index 0 language 1.
    auto choose = [&](int index) {
        CLanguageSettings model(g_languageStore, &host);
        RunShown(model, [index](QWidget* view) {
            auto* list = Control<QComboBox>(view, 1762);
            ASSERT_NE(list, nullptr);
            list->setCurrentIndex(index);
            Control<QPushButton>(view, 1)->click();
        });
    };
    // A copy taken before the change, since the action's own text is replaced by it.
    const QString english = newProject->text();
    choose(1);  // Deutsch
    EXPECT_EQ(g_languageStore.GetLanguage(), 2);
    // A menu text can carry its shortcut after a tab; section 0 is the part before it.
    EXPECT_EQ(english.section('\t', 0, 0), "&New");
    EXPECT_EQ(newProject->text().section('\t', 0, 0), "&Neu");
    // The literal is split because a hex escape takes in every hex digit that follows: the c of
    // "chste" would otherwise become part of \xA4.
    EXPECT_EQ(frame.Action(32102)->text().section('\t', 0, 0).toStdString(),
              "&N\xC3\xA4"
              "chste");
    EXPECT_EQ(label->text(), "Gemessen:");
    auto key = vexo::SettingsStore::OpenKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetString("language"), std::optional<std::string>("2"));
    // Exactly one call for one change of language; the second change below must add exactly one
    // more.
    EXPECT_EQ(retranslated, std::vector<int>{101});

    choose(0);  // back to English
    EXPECT_EQ(g_languageStore.GetLanguage(), 1);
    EXPECT_EQ(newProject->text().section('\t', 0, 0), "&New");
    EXPECT_EQ(label->text(), "Messured:");
    key = vexo::SettingsStore::OpenKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetString("language"), std::optional<std::string>("1"));
    EXPECT_EQ(retranslated, (std::vector<int>{101, 101}));
    // Shut down while the frame, the host and the parts still exist.
    view.Shutdown();
    // Empties the global store again only if this test was the one that filled it.
    if (!wasLoaded) g_languageStore.ClearLanguages();
}

}  // namespace
}  // namespace zem::qt
