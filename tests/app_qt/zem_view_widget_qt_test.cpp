// The main view's window offscreen: the one message window with its real
// dialogs, the page the window really shows (read back from its backing
// store) as projects open, curves step and the project closes, and a double
// click on a curve view of a shown project opening the curve window dialog,
// which the view's shutdown closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/qt/timer_host.h"
#include "platform/qt/ui_dispatcher.h"
#include "platform/settings.h"
#include "tests/support/qt/screen_check.h"
#include "tests/support/temp_dir.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/zem_view_widget.h"
#include "zem/charts/plotter.h"
#include "zem/charts/qt/chart_window_dialog.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/message_dialog.h"

namespace zem::qt {
namespace {

// The visible message windows.
std::vector<CMessage*> MessageWindows() {
    // A closed window may live on as a hidden object for a while, so visibility decides here and
    // not mere existence.
    std::vector<CMessage*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = dynamic_cast<CMessage*>(w); m && m->isVisible()) shown.push_back(m);
    return shown;
}

// The curve windows now on screen, found by type among the top-level widgets. A closed dialog
// drops out once it is hidden, even if its object still exists.
std::vector<CChartWindowDialog*> ChartWindows() {
    std::vector<CChartWindowDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CChartWindowDialog*>(w); d && d->isVisible()) shown.push_back(d);
    return shown;
}

// Builds a view on a real widget with its own settings, temp folder and program object. The view
// holds pointers to the other members, so it is made last in SetUp and destroyed first in
// TearDown.
class ViewWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These two ids are the ones given a text here, so a test that checks a message's text has
        // to use one of them.
        ASSERT_TRUE(g_languageStore.LoadRows({DefaultLanguageRow()},
                                             {{10110, {"Device not found"}}, {10018, {"Service due"}}}));
        // The folder is set in two places, process-wide and in the program object, where the path
        // carries a trailing slash. Both are in place before the view is created.
        vexo::OverrideProgramFolder(folder_.path());
        app_.m_programFolder = folder_.path() + "/";
        widget_.resize(800, 600);
        view_ = std::make_unique<CZEMView>(&app_, &timers_, &dispatcher_, &widget_, MessageWindowFactory());
        // The widget learns of the view before OnCreate runs, and the window factory is set first
        // as well, so both are ready for whatever the creation triggers.
        widget_.SetView(view_.get());
        view_->SetWindowFactory(&windows_);
        view_->OnCreate(800, 600);
    }
    void TearDown() override {
        // widget_ outlives view_, so it must let go of its pointer before the view is destroyed; a
        // late paint or resize event would otherwise reach a dead object.
        widget_.SetView(nullptr);
        view_.reset();
        app_.CloseDatabase();
        QApplication::processEvents();
        // The folder override and the language store are global and would leak into the next test
        // if they were not reset.
        vexo::OverrideProgramFolder("");
        g_languageStore.ClearLanguages();
    }

    vexo::test::ScopedRegistry registry_;
    vexo::test::TempDir folder_;
    CZEMApp app_;
    vexo::qt::QtTimerHost timers_;
    vexo::qt::QtUiDispatcher dispatcher_;
    CZEMViewWidget widget_;
    CViewWindowFactory windows_;
    std::unique_ptr<CZEMView> view_;
};

TEST_F(ViewWidgetTest, ASecondMessageReplacesTheTextOfTheOneWindowAndAfterItsOkANewOneComes) {
    view_->ShowMessage(10110);
    QApplication::processEvents();
    ASSERT_EQ(MessageWindows().size(), 1u);
    CMessage* first = MessageWindows().front();
    EXPECT_EQ(first->TextControl()->text(), "Device not found");
    view_->ShowMessage(10018);
    QApplication::processEvents();
    ASSERT_EQ(MessageWindows().size(), 1u);
    // The same pointer proves that the open window was reused; a count of one alone would also fit
    // a window that was closed and replaced.
    EXPECT_EQ(MessageWindows().front(), first);
    EXPECT_EQ(first->TextControl()->text(), "Service due");

    // After this click the pointer in first is not used again, because the window may be destroyed
    // once it is confirmed.
    QTest::mouseClick(first->OkButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(MessageWindows().empty());
    EXPECT_FALSE(view_->MessageShown());
    view_->ShowMessage(10110);
    QApplication::processEvents();
    ASSERT_EQ(MessageWindows().size(), 1u);
    EXPECT_EQ(MessageWindows().front()->TextControl()->text(), "Device not found");
    // A message is still open at this point, so the check below shows that Shutdown takes it down
    // without a click.
    view_->Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(MessageWindows().empty());
}

TEST_F(ViewWidgetTest, TheWidgetShowsTheLogoPageAtItsSize) {
    widget_.show();
    widget_.resize(640, 480);
    // The new size has to reach the view through the event loop before the canvas width and the
    // pixels are read.
    vexo::test::Settle();
    EXPECT_EQ(view_->Display()->CurveCanvas().width, 640);
    // The comparisons below read the window's real pixels, so the test stops here if those cannot
    // be read back.
    ASSERT_TRUE(vexo::test::ScreenReadable());
    const QImage shown = vexo::test::ScreenPixels(&widget_);
    vexo::test::SaveForLooking(shown, "zem_view_logo");
    ASSERT_EQ(shown.size(), QSize(640, 480));
    // Without a project the white logo page is shown.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(vexo::test::DifferingPixels(
                  shown, vexo::test::CanvasPixels(view_->Display()->LogoCanvas().Composed())),
              0);
}

// What the window shows is what the display composed last: the curve page
// once a project is shown, the next curve's page after a step, the logo page
// after the close command; each without a resize or a fresh paint.
TEST_F(ViewWidgetTest, TheWindowShowsTheLastComposedPage) {
    ASSERT_TRUE(vexo::test::ScreenReadable());
    // The database path must be in the settings before the database is opened. It points into the
    // temp folder, so the test works on a new file.
    vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")
        ->SetString("database", folder_.File("projects.db"));
    ASSERT_TRUE(app_.OpenProjectDatabase(nullptr, false));
    CDataObject* project = app_.m_projects->AddNew();
    project->GetRecord()->SetText("Name", "Shown", false);
    project->GetRecord()->SetIntValue("HardwareDevice1", -1, false);
    project->GetRecord()->SetIntValue("HardwareDevice2", -1, false);
    ASSERT_TRUE(project->Save(false, true));
    // An older session of three curves becomes the compare session.
    CDataObject* older = project->GetChildListByName("SESSIONS")->AddNew();
    for (int k = 0; k < 3; ++k) ASSERT_NE(older->GetChildListByName("CURVES")->AddNew(), nullptr);
    // This second session makes the one with three curves the earlier of the two, which the check
    // of the compare session after ShowProject depends on.
    ASSERT_NE(project->GetChildListByName("SESSIONS")->AddNew(), nullptr);

    widget_.show();
    widget_.resize(800, 600);
    vexo::test::Settle();
    CDisplay& display = *view_->Display();
    // Kept as a picture for the whole test: it proves where the window starts, how far the curve
    // page differs, and that closing the project brings the same page back.
    const QImage logo = vexo::test::CanvasPixels(display.LogoCanvas().Composed());
    ASSERT_EQ(vexo::test::DifferingPixels(vexo::test::ScreenPixels(&widget_), logo), 0);

    // Reads the screen and the composed canvas anew at each call, so a wait can repeat it until
    // the paint has arrived. A single differing pixel makes it false.
    auto showsComposed = [&] {
        return vexo::test::DifferingPixels(vexo::test::ScreenPixels(&widget_),
                                           vexo::test::CanvasPixels(display.CurveCanvas().Composed())) == 0;
    };
    view_->ShowProject(project, nullptr, app_.m_rootRow);
    ASSERT_EQ(display.Context()->CompareSession(), older);
    EXPECT_TRUE(vexo::test::WaitUntil(showsComposed));
    const QImage first = vexo::test::ScreenPixels(&widget_);
    vexo::test::SaveForLooking(first, "zem_view_curve1");
    // More than 240000 of the 480000 pixels must have changed. Without this, a display that never
    // left the logo page could go unnoticed.
    EXPECT_GT(vexo::test::DifferingPixels(first, logo), 800 * 600 / 2);

    display.StepCurve(4, 0);  // compare curve 2
    // Checked before the screen, because a step that did nothing would leave the old page, which
    // also matches its own canvas.
    ASSERT_EQ(display.Context()->Selection().CompareCurve, 2);
    EXPECT_TRUE(vexo::test::WaitUntil(showsComposed));
    // Whatever is composed next reaches the screen with the present alone.
    display.CurveCanvas().Composed().FillRect({100, 100, 140, 120},
                                              vexo::Brush::SolidBrush(vexo::Rgb(255, 0, 0)));
    // A page composed anew would not contain the red block, so its arrival on screen shows that
    // this update presents the canvas as it stands.
    display.Update(kUpdatePresentCurve);
    EXPECT_TRUE(vexo::test::WaitUntil(showsComposed));
    // The canvas rectangle was given by its edges, 100 to 140 and 100 to 120, while QRect takes a
    // size. Both cover 40 by 20, so all 800 pixels must be red.
    EXPECT_EQ(
        vexo::test::PixelsOfColour(vexo::test::ScreenPixels(&widget_), Qt::red, QRect(100, 100, 40, 20)),
        40 * 20);

    // Minimised and restored, the window shows the same page.
    widget_.showMinimized();
    // Lets the minimising take effect first; otherwise the two state changes could merge and
    // nothing would be restored.
    vexo::test::Settle();
    widget_.showNormal();
    vexo::test::Settle();
    EXPECT_TRUE(vexo::test::WaitUntil(showsComposed));

    view_->OnProjectClose();
    EXPECT_TRUE(vexo::test::WaitUntil(
        [&] { return vexo::test::DifferingPixels(vexo::test::ScreenPixels(&widget_), logo) == 0; }));
    EXPECT_EQ(display.ProjectOpen(), 0);
}

TEST_F(ViewWidgetTest, DoubleClickOnTheForceCurveViewOfAShownProjectOpensTheCurveWindow) {
    vexo::SettingsStore::CreateKey(vexo::Hive::CurrentUser, "SOFTWARE\\VEXO\\ZEM2")
        ->SetString("database", folder_.File("projects.db"));
    ASSERT_TRUE(app_.OpenProjectDatabase(nullptr, false));
    CDataObject* project = app_.m_projects->AddNew();
    project->GetRecord()->SetIntValue("HardwareDevice1", -1, false);
    project->GetRecord()->SetIntValue("HardwareDevice2", -1, false);
    ASSERT_TRUE(project->Save(false, true));
    widget_.show();
    QApplication::processEvents();
    view_->ShowProject(project, nullptr, app_.m_rootRow);
    QApplication::processEvents();
    // Saves a picture for viewing by eye when the variable names a folder. The result of the save
    // does not affect the test.
    if (const char* out = std::getenv("ZEM_TEST_PICTURES"))
        widget_.grab().save(QString(out) + "/zem_view_project.png");

    // The force panel's curve view.
    const vexo::Rect& panel = view_->Display()->Plotter().infoBoxes[0][0];
    // The centre keeps the click away from the panel's borders. It is computed after the project
    // is shown, when the panel has its place, and reused for the later clicks.
    const QPoint inside((panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2);
    QTest::mouseDClick(&widget_, Qt::LeftButton, Qt::NoModifier, inside);
    QApplication::processEvents();
    ASSERT_EQ(ChartWindows().size(), 1u);
    EXPECT_TRUE(view_->IsChartWindowOpen(kForceWindowSlot));
    // With the slot already taken, a second double click must not add another window.
    QTest::mouseDClick(&widget_, Qt::LeftButton, Qt::NoModifier, inside);
    QApplication::processEvents();
    EXPECT_EQ(ChartWindows().size(), 1u);

    // The user closes it; the slot is free and a new double click opens a new one.
    ChartWindows().front()->close();
    QApplication::processEvents();
    EXPECT_FALSE(view_->IsChartWindowOpen(kForceWindowSlot));
    EXPECT_TRUE(ChartWindows().empty());
    QTest::mouseDClick(&widget_, Qt::LeftButton, Qt::NoModifier, inside);
    QApplication::processEvents();
    EXPECT_EQ(ChartWindows().size(), 1u);
    // The reopened window is still on screen here, so Shutdown itself has to close it and free the
    // slot.
    view_->Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(ChartWindows().empty());
    EXPECT_FALSE(view_->IsChartWindowOpen(kForceWindowSlot));
}

}  // namespace
}  // namespace zem::qt
