// The main view's window offscreen: the one message window with its real
// dialogs, the logo page painted into the widget, and a double click on a
// curve panel of a shown project opening the curve window dialog, which the
// view's shutdown closes.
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
#include "tests/support/temp_dir.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/zem_view_widget.h"
#include "zem/charts/plotter.h"
#include "zem/charts/qt/chart_window_dialog.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/message_dialog.h"

namespace zem::qt {
namespace {

// The visible message windows.
std::vector<CMessage*> MessageWindows() {
    std::vector<CMessage*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = dynamic_cast<CMessage*>(w); m && m->isVisible()) shown.push_back(m);
    return shown;
}

std::vector<CChartWindowDialog*> ChartWindows() {
    std::vector<CChartWindowDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CChartWindowDialog*>(w); d && d->isVisible()) shown.push_back(d);
    return shown;
}

class ViewWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_languageStore.LoadRows({DefaultLanguageRow()},
                                             {{10110, {"Device not found"}}, {10018, {"Service due"}}}));
        vexo::OverrideProgramFolder(folder_.path());
        app_.m_programFolder = folder_.path() + "/";
        widget_.resize(800, 600);
        view_ = std::make_unique<CZEMView>(&app_, &timers_, &dispatcher_, &widget_, MessageWindowFactory());
        widget_.SetView(view_.get());
        view_->SetWindowFactory(&windows_);
        view_->OnCreate(800, 600);
    }
    void TearDown() override {
        widget_.SetView(nullptr);
        view_.reset();
        app_.CloseDatabase();
        QApplication::processEvents();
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
    EXPECT_EQ(MessageWindows().front(), first);
    EXPECT_EQ(first->TextControl()->text(), "Service due");

    QTest::mouseClick(first->OkButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(MessageWindows().empty());
    EXPECT_FALSE(view_->MessageShown());
    view_->ShowMessage(10110);
    QApplication::processEvents();
    ASSERT_EQ(MessageWindows().size(), 1u);
    EXPECT_EQ(MessageWindows().front()->TextControl()->text(), "Device not found");
    view_->Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(MessageWindows().empty());
}

TEST_F(ViewWidgetTest, TheWidgetShowsTheLogoPageAtItsSize) {
    widget_.show();
    widget_.resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(view_->Display()->CurveCanvas().width, 640);
    const QImage shot = widget_.grab().toImage();
    if (const char* out = std::getenv("ZEM_TEST_PICTURES")) shot.save(QString(out) + "/zem_view_logo.png");
    // Without a project the white logo page is shown.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(ViewWidgetTest, DoubleClickOnTheForcePanelOfAShownProjectOpensTheCurveWindow) {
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
    if (const char* out = std::getenv("ZEM_TEST_PICTURES")) widget_.grab().save(QString(out) + "/zem_view_project.png");

    const vexo::Rect& panel = view_->Display()->Plotter().chartAreas[0][0];
    const QPoint inside((panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2);
    QTest::mouseDClick(&widget_, Qt::LeftButton, Qt::NoModifier, inside);
    QApplication::processEvents();
    ASSERT_EQ(ChartWindows().size(), 1u);
    EXPECT_TRUE(view_->IsChartWindowOpen(kForceWindowSlot));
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
    view_->Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(ChartWindows().empty());
    EXPECT_FALSE(view_->IsChartWindowOpen(kForceWindowSlot));
}

}  // namespace
}  // namespace zem::qt
