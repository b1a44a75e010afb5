// The chart windows offscreen: opening through the view's command with the
// display's redraw, titles in the current language, the curve window's
// scroll bars and steps, closing and reopening; pictures of a curve window
// and a normal-distribution window.
#include "zem/charts/qt/chart_window_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "tests/charts/display_fixture.h"
#include "tests/charts/fake_chart_window_owner.h"
#include "tests/charts/scale_scene.h"
#include "tests/charts_qt/qt_pictures.h"
#include "zem/charts/qt/plot_canvas_widget.h"

namespace zem::qt {
namespace {

using FakeOwner = test::FakeChartWindowOwner;

// Closed windows are deleted through a deferred event, which Qt delivers from a running event
// loop. The tests run none, so the pending deletions are sent by hand for all objects.
void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Writes a picture only when the environment variable names a folder; otherwise it does nothing.
// The result of saving is not checked, so pictures never decide a test.
void SavePng(QWidget& w, const char* name) {
    if (const char* out = std::getenv("ZEM_TEST_PICTURES")) w.grab().save(QString(out) + "/" + name);
}

// Fixture that opens windows through the same function as the view's command. windows_ keeps them
// in the order of opening, and its guarded pointers become null when a window deletes itself.
class ChartWindowDialogTest : public test::DisplayTest {
protected:
    void SetUp() override {
        test::DisplayTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before going on.
        if (HasFatalFailure()) return;
        // The returned numbers are kept so that a test can change a device name later. The names
        // are applied before the captions are loaded, so that the titles contain them.
        device1_ = g_languageStore.AddPlaceholder("$DEVICE1$", "ZEM");
        device2_ = g_languageStore.AddPlaceholder("$DEVICE2$", "TORVA");
        g_languageStore.ApplyPlaceholders();
        captions_.Load(false, false);
    }
    void TearDown() override {
        // Windows that were closed and deleted during the test are null here, and deleting null
        // does nothing. The others go before the base fixture is torn down.
        for (auto& w : windows_) delete w.data();
        // The language store is global, so device names left in it would carry over into the next
        // test.
        g_languageStore.ClearPlaceholders();
        g_languageStore.ApplyPlaceholders();
        test::DisplayTest::TearDown();
    }
    CChartWindowDialog* Open(int command) {
        CChartWindowDialog* w = OpenChartWindow(command, owner_, display_);
        // A refused command returns null and is not recorded, so the indexes in windows_ count
        // only windows that were really opened.
        if (w) windows_.push_back(w);
        return w;
    }
    // Tells whether a curve step was requested since the log was last cleared, then clears it.
    // Each call therefore answers only for the actions just before it.
    bool Stepped() {
        const bool any =
            std::count(display_.updates.begin(), display_.updates.end(), CDisplay::kCurveStepFlags) > 0;
        display_.updates.clear();
        return any;
    }

    FakeOwner owner_;
    std::vector<QPointer<CChartWindowDialog>> windows_;
    int device1_ = 0, device2_ = 0;
};

TEST_F(ChartWindowDialogTest, CurveWindowWithoutAProject) {
    CChartWindowDialog* w = Open(32146);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(owner_.IsChartWindowOpen(kForceWindowSlot));
    // Opening a window asks the display for exactly one update.
    EXPECT_EQ(display_.updates, (std::vector<int>{949}));
    EXPECT_EQ(w->windowTitle(), "Reference Force");
    EXPECT_EQ(w->CanvasWidget()->geometry(), QRect(16, 21, 643, 339));
    EXPECT_EQ(w->GetDlgItem(1743)->property("text").toString(), "Messured:");
    EXPECT_EQ(w->GetDlgItem(8)->property("text").toString(), "Close");
    for (int id : {CCurveWindow::kMeasuredBar, CCurveWindow::kCompareBar}) {
        // Without curves both bars have the range 0 to 0, so they cannot move.
        EXPECT_EQ(w->ScrollBar(id)->minimum(), 0);
        EXPECT_EQ(w->ScrollBar(id)->maximum(), 0);
        EXPECT_EQ(w->Counter(id)->text(), "0/0\n");
    }
    // A second command for the open kind opens nothing.
    EXPECT_EQ(Open(32146), nullptr);

    // Removes the update from opening the window, so that only the scroll bar actions are seen.
    display_.updates.clear();
    w->ScrollBar(CCurveWindow::kMeasuredBar)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    w->ScrollBar(CCurveWindow::kMeasuredBar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    w->ScrollBar(CCurveWindow::kCompareBar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A step on a bar with an empty range does not change its value, so no curve step is
    // requested. Releasing the slider below does request one, even though the value is the same.
    EXPECT_FALSE(Stepped());
    for (int id : {CCurveWindow::kMeasuredBar, CCurveWindow::kCompareBar}) {
        emit w->ScrollBar(id)->sliderReleased();
        EXPECT_TRUE(Stepped()) << id;
    }
    SavePng(*w, "curve_window_empty.png");
}

TEST_F(ChartWindowDialogTest, TitlesFollowTheLanguageAndClosingFreesTheSlot) {
    struct Row {
        int command;
        const char* title;
    };
    // The order of the rows matters, because later checks use it as an index: 2 is the TORVA
    // force, 4 the correlation, 5 the first force distribution and 7 the last one.
    for (const Row& r :
         {Row{32146, "Reference Force"}, Row{32148, "Shut Height"}, Row{32144, "TORVA Force"},
          Row{32823, "Reference Force and shut height"},
          Row{32813, "Correlation Coefficient (ZEM) Force / (TORVA) Force Graph"},
          Row{32173, "Force Gaussian distribution (ZEM)"}, Row{32174, "Way Gaussian distribution (ZEM)"},
          Row{32175, "Force Gaussian distribution (TORVA)"}}) {
        // Cleared for every row, so that the comparison sees only the update of this window. The
        // expected flags come from the command table.
        display_.updates.clear();
        CChartWindowDialog* w = Open(r.command);
        ASSERT_NE(w, nullptr) << r.command;
        EXPECT_EQ(w->windowTitle().toStdString(), r.title);
        EXPECT_EQ(display_.updates, (std::vector<int>{FindChartWindowCommand(r.command)->updateFlags}));
    }
    EXPECT_EQ(owner_.open.size(), 8u);

    // Another device name: the open windows take it with the language change.
    g_languageStore.SetPlaceholderValue(device2_, "CFM");
    // The new name reaches the titles in steps: it is applied to the texts, the captions are
    // loaded again, and then each open window is told to take its title anew.
    g_languageStore.ApplyPlaceholders();
    captions_.Load(false, false);
    for (auto& w : windows_) w->OnLanguageChanged();
    EXPECT_EQ(windows_[2]->windowTitle(), "CFM Force");
    EXPECT_EQ(windows_[7]->windowTitle(), "Force Gaussian distribution (CFM)");

    // The Close button clears the flag and deletes the window; the command opens a fresh one.
    QPointer<CChartWindowDialog> normal = windows_[5];
    static_cast<QPushButton*>(normal->GetDlgItem(8))->click();
    // The slot is freed during the click itself, but the window object lives on until the deferred
    // deletion has run.
    EXPECT_FALSE(owner_.IsChartWindowOpen(kNormalForce1WindowSlot));
    DeleteClosed();
    EXPECT_TRUE(normal.isNull());
    // The command that would have been refused while the slot was taken now succeeds.
    CChartWindowDialog* again = Open(32173);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(owner_.IsChartWindowOpen(kNormalForce1WindowSlot));
    // The close box too.
    QPointer<CChartWindowDialog> korel = windows_[4];
    korel->close();
    EXPECT_FALSE(owner_.IsChartWindowOpen(kCorrelationWindowSlot));
    DeleteClosed();
    EXPECT_TRUE(korel.isNull());
}

// The windows painted with a real session, for the eye.
class ChartWindowPictureTest : public test::ScaleSceneTest {};

TEST_F(ChartWindowPictureTest, NormalAndCurveWindowsPaintTheirCharts) {
    Scene(3, kDeviceTorva);
    CurveFields(session_, 400, 50.0);
    Put(session_, "UnitForce", 1000.0);
    // The last argument gives 550, 700 and 850 for the three curves, so they differ in the
    // picture.
    for (int i = 1; i <= 3; ++i)
        Samples(Curve(i), "ForceValues", test::CrimpSamples(400, 100, 400 + 150 * i));
    // The ten values add up to 100.0, so their mean is 10.0. That is the first number given to
    // Limits below, and all values lie between its other two, 7 and 13.
    Fill(Series(0), {{1, 7.5},
                     {2, 9.2},
                     {3, 9.5},
                     {4, 9.8},
                     {5, 10.0},
                     {6, 10.3},
                     {7, 10.6},
                     {8, 10.9},
                     {9, 11.1},
                     {10, 11.1}});
    Limits(Series(0), 10.0, 13.0, 7.0);
    Put(session_, "ForceStandardTolerance", 1.0);

    auto normalModel = std::make_unique<CNormalWindow>(0, kNormalForce1WindowSlot);
    normalModel->Attach(context_.get(), &plotter, nullptr);
    // The dialog takes over the model, so normalModel is empty from here on. The model therefore
    // has to be attached before this line.
    CChartWindowDialog normal(std::move(normalModel));
    normal.show();
    // The chart is drawn explicitly before the picture is taken, as there is no display here to
    // trigger the redraw.
    normal.Redraw();
    const QImage picture = normal.grab().toImage();
    SavePng(normal, "normal_window.png");
    // White bars and the blue normal curve inside the canvas.
    int white = 0, blue = 0;
    // The canvas starts at (16, 21) in the dialog, so the loops add that offset to canvas
    // coordinates. They cover the plot area and leave out the labels to its left and below it.
    for (int y = 21 + 12; y < 21 + 315; ++y)
        for (int x = 16 + 60; x < 16 + 619; ++x) {
            const QRgb p = picture.pixel(x, y);
            // Only exact colours are counted, so blended edge pixels do not add to the sums. The
            // limits below are lower bounds and do not fix the exact size of the bars.
            white += p == qRgb(255, 255, 255);
            blue += p == qRgb(0, 0, 255);
        }
    EXPECT_GT(white, 2000);
    EXPECT_GT(blue, 100);

    auto curveModel = std::make_unique<CCurveWindow>(0, kForceWindowSlot);
    curveModel->Attach(context_.get(), &plotter, nullptr);
    CChartWindowDialog curve(std::move(curveModel));
    curve.show();
    // The session is set before the curves are shown, so that the counters can give each position
    // out of three curves: the measured curve is 3 and the compared one 2.
    curve.SetSession(session_);
    curve.ShowCurves(Curve(3), session_, Curve(2), false);
    EXPECT_EQ(curve.Counter(CCurveWindow::kMeasuredBar)->text(), "3/3\n");
    EXPECT_EQ(curve.Counter(CCurveWindow::kCompareBar)->text(), "2/3\n");
    // The upper end of the bar is the number of curves, matching the 0 of an empty window.
    EXPECT_EQ(curve.ScrollBar(CCurveWindow::kMeasuredBar)->maximum(), 3);
    SavePng(curve, "curve_window.png");
}

}  // namespace
}  // namespace zem::qt
