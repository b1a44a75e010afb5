// The dialog bars offscreen: the motor bar clicked with a ZEM7200 on a
// pseudo-terminal (the CAL simulator reads what it writes), the curve bar's
// scroll bars stepping a recording display, and the state bar's buttons and
// gauges in the main frame's rows.
#include "zem/app/qt/dialog_bars_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/qt/control_id.h"
#include "tests/app/fake_app_view.h"
#include "tests/control/cal_fixture.h"
#include "zem/app/app_view.h"
#include "zem/app/qt/main_frame.h"
#include "zem/charts/display.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/qt/plot_canvas_widget.h"
#include "zem/ui/language_store.h"
#include "zem/ui/qt/clr_button.h"
#include "zem/ui/qt/custom_draw_slider.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::test {
namespace {

using qt::CMyDialogBar;
using qt::CMyDialogBarMotor;
using qt::CMyDialogStateBar;

// The built-in language table and the program's caption table, installed for a scope.
struct BuiltInCaptions {
    BuiltInCaptions() {
        EXPECT_TRUE(g_languageStore.Load(languages.path().c_str()));
        g_languageStore.SetLanguage(1);
        captions.Load(false, false);
        SetCaptionTable(&captions);
    }
    ~BuiltInCaptions() { SetCaptionTable(nullptr); }
    vexo::test::TempDir languages;
    CPlotCaptions captions;
};

class MotorBarTest : public CalLineTest {
protected:
    void SetUp() override {
        CalLineTest::SetUp();
        if (HasFatalFailure()) return;
        D1().DeviceMode = 3;
        // Force positions at half the force.
        D1().CalData()->ForcePositionTable[0] = CalPositionPoint{0, 0, 0, 1};
        D1().CalData()->ForcePositionTable[1] = CalPositionPoint{20000, 10000, 0, 1};
        captions_ = std::make_unique<BuiltInCaptions>();
        bar_.show();
    }
    // Clicks the button; the line the device read, "" when none came.
    std::string Click(int id) {
        QPushButton* b = bar_.Button(id);
        EXPECT_NE(b, nullptr) << id;
        if (!b) return {};
        const size_t before = sim_.Requests().size();
        b->click();
        EXPECT_EQ(bar_.focusWidget(), bar_.Slider()) << id;
        if (!PumpUntil(host_, [&] { return sim_.Requests().size() > before; })) return {};
        return NextLine().Raw;
    }
    // No line reaches the device: a following "2KN" is the next one read.
    void ExpectNothingWritten(int id) {
        bar_.Button(id)->click();
        EXPECT_EQ(bar_.focusWidget(), bar_.Slider()) << id;
        EXPECT_EQ(Click(1848), "S182I0=1000\r") << id;
    }

    std::unique_ptr<BuiltInCaptions> captions_;
    CMyDialogBarMotor bar_{[this] { return context_.get(); }};
};

TEST_F(MotorBarTest, ButtonsWriteTheirCalSetLines) {
    EXPECT_EQ(Click(1829), "S181I0=-2000\r");
    EXPECT_EQ(Click(1836), "S181I0=500\r");
    EXPECT_EQ(Click(1833), "S182I0=0\r");
    EXPECT_EQ(Click(1842), "S182I1=1\r");
    EXPECT_EQ(Click(1843), "S182I0=5000\r");
    sim_.SetValue(183, 0, "20000");
    ASSERT_TRUE(Ask(183));
    EXPECT_EQ(Click(1839), "S182I0=20000\r");
}

TEST_F(MotorBarTest, InDeviceModeOneOnlyTwoKilonewtonsMoves) {
    D1().DeviceMode = 1;
    for (int id : {1829, 1838, 1833, 1839, 1842, 1846, 1847}) ExpectNothingWritten(id);
    EXPECT_EQ(Click(1848), "S182I0=1000\r");
}

TEST_F(MotorBarTest, SliderAndTextsFollowDeviceOne) {
    bar_.InitControls();
    // The first update always fills slider and text.
    EXPECT_EQ(bar_.ForceText()->text().toStdString(), "0.00KN (0)");
    D1().CalData()->MotorPosition = 6170;
    D1().CalData()->Word183 = 20000;
    bar_.UpdateForcePosition();
    EXPECT_EQ(bar_.ForceText()->text().toStdString(), "12.34KN (6170)");
    EXPECT_EQ(bar_.Slider()->maximum(), 20000);
    EXPECT_EQ(bar_.Slider()->value(), 6170);
    // An unchanged position rewrites nothing.
    bar_.ForceText()->setText("kept");
    bar_.UpdateForcePosition();
    EXPECT_EQ(bar_.ForceText()->text().toStdString(), "kept");
    D1().DeviceMode = 2;
    bar_.UpdateHeight();
    EXPECT_EQ(bar_.HeightText()->text().toStdString(), "SlowM. Inactive");
    EXPECT_EQ(vexo::qt::ControlId(bar_.HeightText()), 1849);
}

// ---- curve bar ----

TEST(CurveBarQt, LineAndThumbStepsReachTheDisplayPageStepsDoNothing) {
    FakeAppView view;
    CMyDialogBar bar([&] { return static_cast<IAppView*>(&view); });
    QScrollBar* measured = bar.ScrollBar(1242);
    QScrollBar* compare = bar.ScrollBar(1241);
    ASSERT_NE(measured, nullptr);
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(vexo::qt::ControlId(measured), 1242);

    // Empty: a right step does nothing.
    measured->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(measured->value(), 0);

    // No project shown: the bar moves, the display is not stepped.
    bar.SetMeasuredCurveRange(5);
    bar.SetCurveScrollPos(1242, 1);
    measured->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(measured->value(), 1);
    measured->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(measured->value(), 2);
    EXPECT_TRUE(view.display.updates.empty());

    view.display.SetProjectOpen(1);
    measured->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(measured->value(), 3);
    EXPECT_EQ(view.display.updates.size(), 1u);
    measured->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(measured->value(), 3);
    EXPECT_EQ(view.display.updates.size(), 1u);
    // The thumb: StepCurve (8, position), then Update (308).
    measured->setSliderDown(true);
    measured->setSliderPosition(5);
    measured->setSliderDown(false);
    EXPECT_EQ(measured->value(), 5);
    ASSERT_GE(view.display.updates.size(), 2u);
    EXPECT_EQ(view.display.updates.back(), CDisplay::kCurveStepFlags);

    bar.SetCompareCurveRange(4);
    bar.SetCurveScrollPos(1241, 1);
    compare->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(compare->value(), 1);
    compare->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(compare->value(), 2);

    // The display writes the counters through the bar's items.
    ITextControl* counter = bar.GetTextControl(CDisplay::kMeasuredCounterItem);
    ASSERT_NE(counter, nullptr);
    counter->SetText("3/5");
    EXPECT_EQ(counter->GetText(), "3/5");
    EXPECT_EQ(bar.GetTextControl(1743), nullptr);
}

// ---- state bar in the frame ----

TEST(StateBarQt, TheFrameRowsHoldTheBars) {
    BuiltInCaptions builtIn;
    qt::CMainFrame frame;
    qt::CQtDialogBars bars(&frame, nullptr);
    bars.InitControls();
    EXPECT_EQ(bars.StateBar()->parentWidget(), frame.StateBar());
    EXPECT_EQ(bars.CurveBar()->parentWidget(), frame.CurveBar());
    EXPECT_EQ(bars.MotorBar()->parentWidget(), frame.MotorBar());
    EXPECT_EQ(bars.StateBar()->StateText(1), "No Device");
    EXPECT_EQ(bars.StateBar()->StateText(2), "No Device");
    qt::CClrButton* state = bars.StateBar()->ButtonWidget(1853);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Colors().text, vexo::Rgb(200, 5, 5));
    EXPECT_EQ(bars.StateBar()->ButtonWidget(1854)->text().toStdString(), "N/A");
    EXPECT_EQ(bars.StateBar()->GaugeWidget(1)->width(),
              qt::DialogUnits(0, 0, 39, 14).width());  // 39 units of the bar font
    EXPECT_EQ(bars.CurveBarItems()->GetTextControl(1199)->GetText(), "0/0");
    EXPECT_EQ(bars.MotorBar()->ForceText()->text().toStdString(), "");  // no view: untouched
    // The curve bar's labels take the language texts of their ids; the other bars stay.
    qt::QtWindowModel curveBar(frame.CurveBar());
    g_languageStore.TranslateChildren(&curveBar);
    auto text = [&](int id) {
        QWidget* row = id == 1829 ? frame.MotorBar() : frame.CurveBar();
        auto* w = qobject_cast<QWidget*>(vexo::qt::FindByControlId(row, id));
        return w ? qt::QtWindowModel::WidgetText(w) : std::string("<none>");
    };
    EXPECT_EQ(text(1746), "Temperature:");
    EXPECT_EQ(text(1743), "Messured:");
    EXPECT_EQ(text(32104), "&Load");
    EXPECT_EQ(text(1829), "-2T");
    if (const char* out = std::getenv("ZEM_FRAME_PNG")) {
        frame.show();
        frame.grab().save(QString::fromUtf8(out));
    }
}

class StateBarQtTest : public ContextTest {};

TEST_F(StateBarQtTest, AMeasuringDeviceReadsRunning) {
    BuiltInCaptions builtIn;
    vexo::VirtualClock clock;
    CMyDialogStateBar bar([] { return false; }, &clock);
    bar.InitControls();
    CSessionContext& c = Open(ProjectWith(kDeviceZem7200, kDeviceTorva));
    CHardware& d1 = *c.GetFirstDevice();
    d1.Identified = true;
    d1.DeviceMode = 3;
    d1.SetTaskState(0);
    d1.CalData()->ReadyLevel.Set(7500);
    c.Selection().Measuring = 1;
    bar.RestoreGauges();
    bar.UpdateState(&c);
    EXPECT_EQ(bar.StateText(1), "Running");
    EXPECT_EQ(bar.ButtonWidget(1853)->Colors().text, vexo::Rgb(10, 175, 10));
    EXPECT_EQ(bar.ButtonWidget(1854)->text().toStdString(), "ZEM7200");
    EXPECT_EQ(bar.ButtonWidget(1856)->text().toStdString(), "TORVA");
    bar.resize(bar.sizeHint());
    bar.show();
    bar.PresentGauges();
    const QImage picture = bar.grab().toImage();
    if (const char* out = std::getenv("ZEM_BARS_PNG")) picture.save(QString::fromUtf8(out));
    // Gauge 1 shows the gradient up to 75 % and the face colour right of it.
    const QPoint gauge = bar.GaugeWidget(1)->geometry().topLeft();
    EXPECT_EQ(picture.pixelColor(gauge + QPoint(1, 5)), QColor(254, 11, 0));
    const vexo::Colour face = vexo::GetSysColour(vexo::COLOR_BTNFACE);
    EXPECT_EQ(picture.pixelColor(gauge + QPoint(50, 5)),
              QColor(vexo::RedOf(face), vexo::GreenOf(face), vexo::BlueOf(face)));
}

}  // namespace
}  // namespace zem::test
