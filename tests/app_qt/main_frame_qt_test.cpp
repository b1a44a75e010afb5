// The main window offscreen, with a recording frame view.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <cstdlib>

#include "platform/qt/control_id.h"
#include "tests/support/temp_dir.h"
#include "zem/app/qt/main_frame.h"
#include "zem/app/wait_cursor.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {
namespace {

using vexo::qt::ControlId;

// Runs the real main frame and checks its bands, toolbar, menus and view area by control id and
// position, then what it passes on to a frame view. Two recorders stand at its edges: this one
// counts wait cursor calls, and the frame view below notes resizes, paints and shutdowns. The view
// recorder can hold a pointer to the cursor, so that it can tell whether a shutdown happened while
// the wait cursor was on. Recorders are attached by plain pointer and have to be detached, by the
// test or by closing the frame, before they go out of scope.
struct CountingCursor final : IWaitCursor {
    void BeginWaitCursor() override { ++begun; }
    void EndWaitCursor() override { ++ended; }
    int Depth() const { return begun - ended; }
    int begun = 0, ended = 0;
};

// Records what reaches the view, with the view widget's size at each resize.
struct RecordingFrameView final : IFrameView {
    void Resize(int cx, int cy) override {
        // The widget is measured during the call, so an entry shows whether the view was told
        // before or after its widget changed size. -1 means that no widget was given.
        resizes.push_back({cx, cy, view ? view->width() : -1, view ? view->height() : -1});
    }
    void Paint() override { ++paints; }
    void Shutdown() override {
        ++shutdowns;
        // 1 here means that the shutdown ran inside exactly one open wait cursor, 0 that it ran
        // outside, and -1 that no cursor was attached.
        cursorDepthAtShutdown = cursor ? cursor->Depth() : -1;
    }
    struct Resized {
        int cx, cy, viewWidth, viewHeight;
    };
    std::vector<Resized> resizes;
    int paints = 0;
    int shutdowns = 0;
    int cursorDepthAtShutdown = -1;
    QWidget* view = nullptr;
    const CountingCursor* cursor = nullptr;
};

TEST(MainFrameQt, BandsInOrderNoneMovable) {
    CMainFrame frame;
    frame.show();
    // Lets the pending show and layout events run, so that the geometry compared below is final.
    QApplication::processEvents();
    QLayout* layout = frame.BandArea()->layout();
    ASSERT_EQ(layout->count(), 4);
    for (int i = 0; i < 4; ++i) {
        QWidget* band = layout->itemAt(i)->widget();
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(ControlId(band), kBandOrder[size_t(i)]) << i;
        EXPECT_FALSE(band->isWindow());
    }
    EXPECT_EQ(layout->itemAt(0)->widget(), frame.ToolBar());
    EXPECT_EQ(layout->itemAt(1)->widget(), frame.StateBar());
    EXPECT_EQ(layout->itemAt(2)->widget(), frame.CurveBar());
    EXPECT_EQ(layout->itemAt(3)->widget(), frame.MotorBar());
    EXPECT_FALSE(frame.ToolBar()->isMovable());
    EXPECT_FALSE(frame.ToolBar()->isFloatable());
    // The search covers all descendants, so the other three bands must not be QToolBars, which a
    // user could drag.
    EXPECT_TRUE(frame.findChildren<QToolBar*>().size() == 1);  // no further movable bars
    // The band area sits above the view area.
    EXPECT_LE(frame.BandArea()->geometry().bottom(), frame.ViewArea()->geometry().top());
    EXPECT_EQ(frame.windowTitle(), "ZEM");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The expected rectangle is computed from the actual screen size, so the check does not depend
    // on the resolution of the offscreen platform.
    const vexo::Rect r = MainFrameGeometry(screen.width(), screen.height());
    EXPECT_EQ(frame.geometry(), QRect(r.left, r.top, r.Width(), r.Height()));
    const char* out = std::getenv("TEST_TMPDIR");
    frame.grab().save(QString(out ? out : "/tmp") + "/main_frame.png");
}

TEST(MainFrameQt, ToolbarPositionsCarryCommandIds) {
    CMainFrame frame;
    const QList<QAction*> actions = frame.ToolBar()->actions();
    ASSERT_EQ(actions.size(), 18);
    for (int i = 0; i < 18; ++i) {
        // The separator at index 5 carries an id from the table too, so the 18 positions are 17
        // commands and one separator.
        EXPECT_EQ(ControlId(actions[i]), kToolbarCommands[size_t(i)]) << "position " << i + 1;
        EXPECT_EQ(actions[i]->isSeparator(), i == 5) << "position " << i + 1;
        // One action per command: the menu item and the button are the same.
        if (!actions[i]->isSeparator()) {
            // Comparing pointers proves that the action is shared: enabling, checking or renaming
            // it changes the menu and the button together.
            EXPECT_EQ(vexo::qt::FindByControlId(frame.menuBar(), kToolbarCommands[size_t(i)]), actions[i]);
        }
    }
}

TEST(MainFrameQt, MenuOfPopupsTranslatableById) {
    CMainFrame frame;
    QtMenuModel menu(frame.menuBar());
    ASSERT_EQ(menu.GetItemCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(menu.GetItemId(i), IMenuModel::kPopup);
    std::unique_ptr<IMenuModel> options = menu.GetSubMenu(4);
    ASSERT_TRUE(options);
    // Positions 6 and 8 are nested popups. They have no command id, so a translation can reach
    // them only by position.
    EXPECT_EQ(options->GetItemId(6), IMenuModel::kPopup);
    EXPECT_EQ(options->GetItemId(8), IMenuModel::kPopup);
    ASSERT_NE(frame.Action(kExitCommand), nullptr);
    EXPECT_EQ(frame.Action(32123)->text(), "S&etup");
}

// The built-in texts give each popup its title by its number: the menu's
// structure matches the language table.
TEST(MainFrameQt, MenuTranslatedFromTheBuiltInTexts) {
    vexo::test::TempDir folder;  // no Languages.db there: the built-in copy
    CLanguageStore store;
    ASSERT_TRUE(store.Load((folder.path() + "/").c_str()));
    CMainFrame frame;
    TranslateMenu(frame.menuBar(), 0, store);  // true only for commands directly in the menu bar
    QStringList titles;
    for (QAction* popup : frame.menuBar()->actions()) titles << popup->text();
    EXPECT_EQ(titles,
              QStringList({"Project", "Sessions", "Curves", "Control", "Options", "View", "Window", "Help"}));
    // Both indexes count from 0, and separators take up a position as well, so inserting one
    // shifts the titles after it.
    auto title = [&](int popup, int position) {
        return frame.menuBar()->actions()[popup]->menu()->actions()[position]->text();
    };
    EXPECT_EQ(title(2, 4), "Compare");
    EXPECT_EQ(title(3, 0), "Relay");
    EXPECT_EQ(title(4, 6), "$ACTIVEDEVICE1$");
    EXPECT_EQ(title(4, 8), "$ACTIVEDEVICE2$");
    EXPECT_EQ(title(6, 6), "Statistic Windows");
    EXPECT_EQ(title(6, 7), "Gaussian distributions");
    // Commands are looked up by id instead, wherever they sit in the menu. The band area's command
    // has the same id as the band area itself.
    EXPECT_EQ(frame.Action(kBandAreaId)->text(), "&Device Control Bar");
    EXPECT_EQ(frame.Action(57600)->text(), "&New");
}

TEST(MainFrameQt, ViewCommandsShowAndHideTheBars) {
    CMainFrame frame;
    frame.show();
    QAction* toolbar = frame.Action(kToolbarId);
    QAction* bands = frame.Action(kBandAreaId);
    ASSERT_TRUE(toolbar && bands);
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(bands->isChecked());
    toolbar->trigger();
    // isHidden reports the widget's own hidden flag, so it is independent of whether a parent is
    // showing.
    EXPECT_TRUE(frame.ToolBar()->isHidden());
    EXPECT_FALSE(frame.StateBar()->isHidden());
    bands->trigger();
    EXPECT_TRUE(frame.BandArea()->isHidden());
    // Shown again from elsewhere: the check mark follows when the menu opens.
    frame.BandArea()->show();
    QMenu* view = frame.menuBar()->actions()[5]->menu();
    ASSERT_NE(view, nullptr);
    // Emitted by hand, since no menu is opened here. The band mark was cleared by the trigger
    // above and has to return, while the toolbar is still hidden and stays unmarked.
    emit view->aboutToShow();
    EXPECT_TRUE(bands->isChecked());
    EXPECT_FALSE(toolbar->isChecked());
}

TEST(MainFrameQt, ViewAreaHoldsTheViewWithoutCloseAction) {
    CMainFrame frame;
    CViewArea* area = frame.ViewArea();
    EXPECT_FALSE(area->isWindow());
    EXPECT_TRUE(area->actions().isEmpty());
    auto* view = new QWidget;
    // The area becomes the parent and so deletes the view with itself, which is why the test never
    // does.
    area->SetView(view);
    EXPECT_EQ(view->parentWidget(), area);
    EXPECT_TRUE(view->actions().isEmpty());
    // Looks through every action below the frame, so that the platform's standard close keys
    // cannot close the view.
    for (QAction* a : frame.findChildren<QAction*>())
        EXPECT_NE(a->shortcut(), QKeySequence(QKeySequence::Close));
}

TEST(MainFrameQt, ResizeReachesTheViewFirstPaintOnlyWithView) {
    CMainFrame frame;
    auto* view = new QWidget;
    frame.ViewArea()->SetView(view);
    frame.show();
    QApplication::processEvents();
    // repaint draws at once, but only on a visible widget, hence the show and the event run before
    // it.
    frame.repaint();
    frame.ViewArea()->repaint();  // no view set: nothing to call

    RecordingFrameView recorder;
    recorder.view = view;
    frame.SetFrameView(&recorder);
    const QSize before = view->size();
    frame.resize(frame.width() + 40, frame.height() + 30);
    QApplication::processEvents();
    ASSERT_FALSE(recorder.resizes.empty());
    const auto& first = recorder.resizes.front();
    // The first report has to carry the new size in cx and cy while the widget still has its old
    // one: the view hears of a resize before its widget is changed. The last report has to match
    // the size the widget ends up with.
    EXPECT_EQ(first.viewWidth, before.width());
    EXPECT_EQ(first.viewHeight, before.height());
    EXPECT_NE(QSize(first.cx, first.cy), before);
    const auto& last = recorder.resizes.back();
    EXPECT_EQ(QSize(last.cx, last.cy), view->size());
    EXPECT_EQ(view->size(), frame.ViewArea()->size());

    // The resize may have painted already, so counting starts again here.
    recorder.paints = 0;
    frame.repaint();
    EXPECT_GE(recorder.paints, 1);
    const int afterFrame = recorder.paints;
    frame.ViewArea()->repaint();
    EXPECT_GT(recorder.paints, afterFrame);
    // The recorder is declared after the frame and destroyed before it, so the frame must let go
    // of it first.
    frame.SetFrameView(nullptr);
}

TEST(MainFrameQt, CloseShutsTheViewDownOnceInsideOneWaitCursor) {
    CountingCursor cursor;
    SetWaitCursor(&cursor);
    {
        CMainFrame frame;
        RecordingFrameView recorder;
        recorder.cursor = &cursor;
        frame.SetFrameView(&recorder);
        frame.show();
        EXPECT_TRUE(frame.close());
        EXPECT_EQ(recorder.shutdowns, 1);
        EXPECT_EQ(recorder.cursorDepthAtShutdown, 1);
        EXPECT_EQ(cursor.begun, 1);
        EXPECT_EQ(cursor.ended, 1);
        EXPECT_FALSE(frame.isVisible());
        // Closing drops the view, so the second close below finds none to shut down, and the frame
        // may outlive the recorder.
        EXPECT_EQ(frame.FrameView(), nullptr);
        frame.show();
        frame.close();
        EXPECT_EQ(recorder.shutdowns, 1);
    }
    {
        CMainFrame frame;  // no view: the frame just closes
        frame.show();
        // Only the balance is checked afterwards: without a view the frame may use the wait cursor
        // or not, but must not leave it on.
        cursor = {};
        EXPECT_TRUE(frame.close());
        EXPECT_FALSE(frame.isVisible());
        EXPECT_EQ(cursor.begun, cursor.ended);
    }
    {
        CMainFrame frame;  // the exit command closes the frame
        RecordingFrameView recorder;
        frame.SetFrameView(&recorder);
        frame.show();
        frame.Action(kExitCommand)->trigger();
        EXPECT_FALSE(frame.isVisible());
        EXPECT_EQ(recorder.shutdowns, 1);
    }
    // The wait cursor is set for the whole program and points to a local, so it has to be cleared
    // before this function returns.
    SetWaitCursor(nullptr);
}

}  // namespace
}  // namespace zem::qt
