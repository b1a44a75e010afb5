// The statistic window offscreen over a shown project: boxes and their
// labels, the list beside the run charts, the three slots of the owner and
// the trends that end with the last window; a picture of the window.
#include "zem/charts/qt/statistic_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/qt/qpainter_canvas.h"
#include "tests/charts/display_fixture.h"
#include "zem/charts/chart_window_owner.h"
#include "zem/charts/qt/plot_canvas_widget.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"

namespace zem::qt {
namespace {

// Keeps the open flag of each chart window slot in a public array that the tests read directly. A
// slot outside the array reads as closed and setting it does nothing; the range is checked before
// the cast to size_t, which would turn a negative slot into a huge index.
class FakeOwner final : public IChartWindowOwner {
public:
    bool IsChartWindowOpen(int slot) const override {
        return slot >= 0 && slot < kChartWindowSlotCount && open[size_t(slot)];
    }
    void SetChartWindowOpen(int slot, bool value) override {
        if (slot >= 0 && slot < kChartWindowSlotCount) open[size_t(slot)] = value;
    }
    std::array<bool, kChartWindowSlotCount> open{};
};

// Shows a project through the base fixture's display_ and opens statistic windows over it. A test
// calls Scene before Open, since the windows read the display's context. windows_ holds those
// still to be deleted, and TearDown deletes them before the base fixture takes the display down.
class StatisticWindowQtTest : public test::DisplayTest {
protected:
    void TearDown() override {
        for (CStatisticWindow* w : windows_) delete w;
        windows_.clear();
        DisplayTest::TearDown();
    }
    // A ZEM7101 (and a TORVA) project whose session of n curves is shown;
    // curve 7 does not count.
    void Scene(int n, bool second = true) {
        CDataObject* project = ProjectWith(kDeviceZem7101, second ? kDeviceTorva : 0);
        session_ = AddSession(project, n);
        Put(session_, "UnitForce", vexo::Variant(1.0));
        Put(session_, "UnitTORVA", vexo::Variant(1.0));
        DBChildren* curves = session_->GetChildListByName("CURVES");
        for (int i = 1; i <= n; ++i) {
            CDataRecord* r = curves->GetItem(i)->GetRecord();
            // Peaks swing between 1.95e6 and 2.05e6. For curve 76 the sine is about 0.206, which
            // gives about 2.010e6, and the list is expected to show it as a text that begins with
            // 2.0.
            r->SetValue("MaxForce", vexo::Variant((2.0 + 0.05 * std::sin(i * 0.7)) * 1e6), false);
            r->SetValue("MaxTORVAForce", vexo::Variant(1.5 + 0.04 * std::cos(i * 0.5)), false);
            // Only the first device's flag is cleared for curve 7. The TORVA flag stays true for
            // it, so one curve can show an empty value beside a present one.
            r->SetValue("bZEMCurve", vexo::Variant::Bool(i != 7), false);
            r->SetValue("bTORVACurve", vexo::Variant::Bool(true), false);
            ASSERT_TRUE(curves->GetItem(i)->Save(false, true));
        }
        Show(project);
        ASSERT_NE(display_.Context(), nullptr);
        SetCaptionTable(&captions_);
        // A kind without calculations gives null and is passed over. The session is calculated
        // before the trends are updated.
        for (unsigned kind : {0u, 2u})
            if (CCalculations* c = display_.Context()->GetCalculations(kind)) {
                c->CalculateSession(session_);
                c->UpdateTrends();
            }
    }
    CStatisticWindow* Open() {
        // Without a parent widget nothing else deletes the window, so the fixture does. A null
        // result, when no slot is free, is not recorded.
        CStatisticWindow* w = OpenStatisticWindow(owner_, display_, nullptr, &surfaces_);
        if (w) windows_.push_back(w);
        return w;
    }
    // Closes as button 8 does and runs the deferred delete.
    void CloseWindow(CStatisticWindow* w) {
        w->Close();
        // Taken out before the deferred delete runs, so that TearDown does not delete the window a
        // second time.
        std::erase(windows_, w);
        // No event loop runs in the test, so the delete that was posted would otherwise stay
        // pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void MoveMouse(CStatisticWindow& w, int x, int y) {
        // x and y are pixels of the canvas widget. sendEvent delivers at once, so the list can be
        // read right after the call.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w.CanvasWidget(), &move);
    }
    static QString Cell(CStatisticWindow& w, int row, int column) {
        QTreeWidgetItem* item = w.List()->topLevelItem(row);
        // A missing row gives a text of its own, so that an expected empty cell cannot be met by a
        // row that is not there.
        return item ? item->text(column) : QString("<none>");
    }

    vexo::qt::QImageSurfaceFactory surfaces_;
    FakeOwner owner_;
    CDataObject* session_ = nullptr;
    std::vector<CStatisticWindow*> windows_;
};

TEST_F(StatisticWindowQtTest, RunChartsAndTheListAtTheCurveUnderTheMouse) {
    // More curves than the 150 the plot shows at once, so that there is something to scroll.
    Scene(180);
    CStatisticWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(owner_.open[kStatisticWindowSlot1]);
    EXPECT_EQ(w->windowTitle(), "Statistic curves");
    EXPECT_EQ(display_.updates.back(), 821);
    EXPECT_EQ(w->List()->header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(w->List()->header()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(w->List()->headerItem()->text(0), "Type");
    EXPECT_EQ(w->ScrollBar()->maximum(), 0);

    for (int id : {1787, 1788, 1810}) w->Box(id)->click();
    EXPECT_TRUE(w->Box(CStatisticWindowModel::kSameScaleBox)->isEnabled());  // three quantities of group 1
    // Until this call the scroll bar has the range 0; afterwards it counts curves from 1.
    w->OnNewData();
    EXPECT_EQ(w->Counter()->text(), "1/180\n");
    EXPECT_EQ(w->ScrollBar()->minimum(), 1);
    EXPECT_EQ(w->ScrollBar()->maximum(), 180);

    // Curve 7 does not count for device 1: its peak is empty, device 2's is there.
    MoveMouse(*w, 58 + 23, 150);  // int(23 x 150 / 561) = 6: curve 7
    EXPECT_EQ(Cell(*w, 0, 0), "Index:");
    EXPECT_EQ(Cell(*w, 0, 1), "7");
    EXPECT_EQ(Cell(*w, 2, 0), "[ZEM7101]");
    EXPECT_EQ(Cell(*w, 3, 0), "Force-Peak:");
    EXPECT_EQ(Cell(*w, 3, 1), "");
    EXPECT_EQ(Cell(*w, 6, 0), "[TORVA]");
    EXPECT_TRUE(Cell(*w, 7, 1).endsWith(" kN")) << Cell(*w, 7, 1).toStdString();
    // This is x = 339, or 281 pixels into a plot that starts at 58. int(281 x 150 / 561) = 75, and
    // curve numbers start at 1, so curve 76.
    MoveMouse(*w, 58 + 339 - 58, 150);
    EXPECT_EQ(Cell(*w, 0, 1), "76");
    EXPECT_TRUE(Cell(*w, 3, 1).startsWith("2.0")) << Cell(*w, 3, 1).toStdString();

    // Scrolled to the end: the window 30 .. 180.
    w->ScrollBar()->setSliderPosition(180);
    EXPECT_EQ(w->Counter()->text(), "180/180\n");
    // first counts from 0: 180 curves less the 150 shown.
    EXPECT_EQ(w->Model().SampleSet()->first, 30);

    // Reload keeps the chosen boxes and the same-scale choice of one group.
    w->Box(1810)->click();
    ASSERT_TRUE(w->Box(CStatisticWindowModel::kSameScaleBox)->isEnabled());
    w->Box(CStatisticWindowModel::kSameScaleBox)->click();
    w->Reload();
    EXPECT_TRUE(w->Model().SampleSet()->sameScale);
    EXPECT_TRUE(w->Box(CStatisticWindowModel::kSameScaleBox)->isChecked());
    // 1787 and 1788 are left, because the second click on 1810 took it out again.
    EXPECT_EQ(w->Model().SampleSet()->ChosenCount(), 2);

    MoveMouse(*w, 339, 150);
    const QPixmap picture = w->grab();
    EXPECT_FALSE(picture.isNull());
    if (const char* out = std::getenv("ZEM_TEST_PICTURES"))
        picture.save(QString(out) + "/statistic_window.png");
}

TEST_F(StatisticWindowQtTest, BoxesOfHiddenCapabilityAndOfAMissingDevice) {
    // Set before the window is opened, because its boxes are checked without any further reload.
    GetDisplayUnitSettings().capabilityCaptionsForce1 = kCaptionsNone;
    Scene(5, false);
    CStatisticWindow* w = Open();
    ASSERT_NE(w, nullptr);
    for (int id : {1790, 1791}) {
        EXPECT_EQ(w->Box(id)->text(), "---") << id;
        EXPECT_FALSE(w->Box(id)->isEnabled()) << id;
    }
    // The setting hides the captions of 1790 and 1791 alone; this box keeps its text.
    EXPECT_EQ(w->Box(1797)->text(), "Cm");
    for (int id : {1787, 1788, 1789, 1794, 1798, 1799, 1800}) EXPECT_TRUE(w->Box(id)->isEnabled()) << id;
    // The scene has no second device, so its boxes are disabled while those of the first can be
    // used.
    for (int id : {1810, 1811, 1812, 1813, 1814, 1815, 1816}) EXPECT_FALSE(w->Box(id)->isEnabled()) << id;
    // Clicking a box keeps the others' states.
    w->Box(1787)->click();
    EXPECT_TRUE(w->Box(1787)->isChecked());
    // The click must not enable a box that was disabled when the window opened.
    EXPECT_FALSE(w->Box(1790)->isEnabled());
}

TEST_F(StatisticWindowQtTest, ThreeSlotsAndTheTrendsEndWithTheLastWindow) {
    Scene(5);
    CSessionContext* context = display_.Context();
    CStatisticWindow* a = Open();
    CStatisticWindow* b = Open();
    CStatisticWindow* c = Open();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(c->Index(), 2);
    // All three slots are taken, so no fourth window is made.
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(context->TrendsWanted);

    CloseWindow(b);
    EXPECT_FALSE(owner_.open[kStatisticWindowSlot2]);
    // The new window must take index 1, between the two that are still open, and not a number
    // after the last.
    CStatisticWindow* again = Open();  // the freed slot
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Index(), 1);

    CloseWindow(a);
    CloseWindow(again);
    // One window is still open, and that is enough to keep the trends of both devices running.
    EXPECT_TRUE(context->ActiveCalculations(1)->TrendsEnabled());
    EXPECT_TRUE(context->ActiveCalculations(2)->TrendsEnabled());
    CloseWindow(c);
    EXPECT_FALSE(context->TrendsWanted);
    EXPECT_FALSE(context->ActiveCalculations(1)->TrendsEnabled());
    EXPECT_FALSE(context->ActiveCalculations(2)->TrendsEnabled());
}

}  // namespace
}  // namespace zem::qt
