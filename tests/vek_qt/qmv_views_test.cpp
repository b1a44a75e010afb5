// The QMV parameter page and the QMV curves window offscreen against the
// press simulator, with the force-curve chart's painting, cursor, zoom and
// popup menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdlib>

#include "tests/vek/qmv_fixture.h"
#include "tests/vek_qt/keep_picture.h"
#include "vekstation/ChartForceCurveView.h"
#include "vekstation/ParameterPageView.h"
#include "vekstation/QmvCurves.h"
#include "vekstation/QmvParameterView.h"
#include "vekstation/QmvResultPanel.h"
#include "vekstation/vek/VekFunctionsOlvo0000.h"
#include "vekstation/vek/VekFunctionsR41.h"

namespace vek {
namespace {

// Sends the event straight to the widget, so its handler has finished when the call returns and
// the result can be checked in the next line.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    // Qt wants the buttons held after the event: a press includes its button, a release no longer
    // does. A move sent without a button therefore holds none, even between a press and a release.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Pixels of a colour in a column of a picture.
int CountInColumn(const QImage& image, int x, QRgb colour) {
    // Compares the lower 24 bits, red, green and blue, so the alpha part of a pixel plays no role.
    // The column has to lie inside the picture.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}
// Goes through the picture column by column, so the sum covers each pixel once.
int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) n += CountInColumn(image, x, colour);
    return n;
}

// Adds the curves window to the press fixture. The tests give the answers of the press first and
// then click the button that reads them.
class QmvViewsTest : public QmvPressTest {
protected:
    // An R51 with zone lengths 40, 30, 20, a rising reference and force
    // curve and a peak force of 2345 N.
    void AnswerR51Curves() {
        // Samples(100, 15) starts at 100 and rises by one, so the last of its 15 values, index 14,
        // is 114. The force curve starts at 600 and thus lies 500 above it throughout.
        press.Answer(kGetPar, 24, {Samples(100, 15)});
        press.Answer(kGetPar, 27, {Samples(600, 15)});
        press.Answer(kGetPar, 22, {Word(2345)});
        press.Answer(kGetPar, 32, {Word(40)});
        press.Answer(kGetPar, 33, {Word(30)});
        press.Answer(kGetPar, 34, {Word(20)});
    }
    // Empty when no box was shown, since there is no last one to read then.
    std::string LastError() { return prompt.shown().empty() ? "" : prompt.last().text; }

    // The window gets a function instead of a press, so it asks for the current one when it needs
    // it. A press exchanged later by UsePress is therefore the one it reads.
    TfrmQmvCurves window{[this] { return Current(); }, &prompt};
};

TEST_F(QmvViewsTest, CurvesWindowOnR51ShowsCurvesZonesAndStiffness) {
    AnswerR51Curves();
    EXPECT_EQ(window.windowTitle(), "Qmv Curves");
    EXPECT_FALSE(window.isModal());
    QWidget main;
    main.setGeometry(100, 80, 1200, 900);
    // Has to be set before show(), which places the window.
    window.CentreOn = &main;
    window.show();
    EXPECT_LE((window.geometry().center() - main.geometry().center()).manhattanLength(), 6);  // the frame
    // The chart's group stays hidden until a read has succeeded; the tests of a failing read rely
    // on this too.
    EXPECT_TRUE(window.GroupBox1->isHidden());
    window.btGetCurves->click();
    EXPECT_EQ(prompt.shown().size(), 0u) << LastError();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.GroupBox1->isVisible());
    EXPECT_TRUE(window.cbStiffnes->isEnabled());
    TfraChartForceCurve& chart = window.fraChartForceCurve->Model();
    EXPECT_EQ(chart.Title, "FP = 2345 N");
    EXPECT_EQ(window.fraChartForceCurve->Chart->size(), QSize(809, 465));
    const QImage curves = window.fraChartForceCurve->Picture();
    EXPECT_GT(Count(curves, qRgb(255, 0, 0)), 200);    // F
    EXPECT_GT(Count(curves, qRgb(0, 128, 192)), 200);  // FRef
    // Z3 at 0.1 mm: a zone-coloured column there.
    const QRect plot = window.fraChartForceCurve->PlotRect();
    // The position on the axis is turned into a pixel column and rounded. The next column is
    // counted as well, as the drawn line may fall on either of the two.
    const int z3 =
        static_cast<int>(std::lround(chart.BottomAxis.ToPixel(0.1, plot.left(), plot.width(), false)));
    EXPECT_GT(CountInColumn(curves, z3, qRgb(64, 0, 64)) + CountInColumn(curves, z3 + 1, qRgb(64, 0, 64)),
              plot.height() / 2);
    Keep(window, "qmv_curves.png");

    // A crimp's shape (not one the simulator can play block by block) for a
    // look at the flank and its stiffness line.
    TForceCurve force(600), reference(600);
    // The peak is at sample 399, where d is 0 and the force 60 + 3000 = 3060. At sample 300, d is
    // 99 and 3000 * 51 * 51 / 22500 gives about 347 above the base. The rise begins 150 samples
    // before the peak, while the fall takes 75, as d grows by two there.
    for (int k = 0; k < 600; ++k) {
        const int d = k <= 399 ? 399 - k : (k - 399) * 2;  // the return stroke unloads faster
        const double f = d < 150 ? 3000.0 * (150 - d) * (150 - d) / 22500 : 0;
        force[k] = static_cast<uint16_t>(60 + f);
        reference[k] = static_cast<uint16_t>(60 + f * 0.96);
    }
    // The curves go into the chart's model without the press, so Redraw and ShowModel have to be
    // called by hand.
    chart.SetForceCurve(force);
    chart.SetReferenceCurve(reference);
    chart.Redraw();
    window.ShowModel();
    Keep(window, "qmv_curves_crimp.png");

    // With the stiffness on, the force is in newtons and the reference curve is off. The box for
    // the axis scale is locked meanwhile, since the unit is fixed by this mode.
    window.cbStiffnes->click();
    EXPECT_FALSE(window.cbYAxisScale->isEnabled());
    EXPECT_TRUE(chart.FitValid);
    EXPECT_NE(chart.Title.find("Stiffnes = "), std::string::npos);
    EXPECT_TRUE(chart.StiffnessOn && chart.ForceInNewton);
    EXPECT_FALSE(chart.Series[TfraChartForceCurve::kFRef].Active);
    Keep(window, "qmv_curves_stiffness.png");
    // The second click takes the mode back: the scale box is free again and the force is no longer
    // in newtons.
    window.cbStiffnes->click();
    EXPECT_TRUE(window.cbYAxisScale->isEnabled());
    EXPECT_FALSE(chart.ForceInNewton);
    window.cbYAxisScale->click();
    EXPECT_EQ(chart.RightAxis.Title, "F [N]");
}

TEST_F(QmvViewsTest, ChartCursorZoomAndPopupMenu) {
    AnswerR51Curves();
    window.show();
    window.btGetCurves->click();
    TfraChartForceCurveView& view = *window.fraChartForceCurve;
    TfraChartForceCurve& chart = view.Model();
    EXPECT_TRUE(view.lblDeltaF->isHidden());
    view.miCursor->trigger();
    EXPECT_TRUE(view.miCursor->isChecked());
    EXPECT_TRUE(view.lblDeltaF->isVisible());
    EXPECT_EQ(view.lblDeltaFText->text(), "Delta F [ADC]: ");

    const QRect plot = view.PlotRect();
    // The middle of the plot area, away from its edges, so that the cursor falls on a sample of
    // both curves.
    const QPoint at(plot.left() + plot.width() / 2, plot.center().y());
    Mouse(view.Chart, QEvent::MouseMove, at);
    EXPECT_EQ(chart.CursorX, at.x());
    // Sample under the cursor: both curves rise by one per sample, the force
    // 500 above the reference.
    EXPECT_EQ(view.lblDeltaF->text(), "500");
    EXPECT_GT(CountInColumn(view.Picture(), at.x(), qRgb(255, 255, 0)), plot.height() / 2);
    Keep(window, "qmv_curves_cursor.png");
    // 20 pixels beyond the right edge the cursor is taken away, -1 standing for none, and its
    // yellow line has to be gone from the picture.
    Mouse(view.Chart, QEvent::MouseMove, QPoint(plot.right() + 20, at.y()));
    EXPECT_EQ(chart.CursorX, -1);
    EXPECT_EQ(view.lblDeltaF->text(), "500");  // the last delta stays
    EXPECT_EQ(CountInColumn(view.Picture(), at.x(), qRgb(255, 255, 0)), 0);

    // Dragging down to the right zooms, up to the left shows all again.
    const double fullMax = chart.BottomAxis.Maximum;
    // From 50 pixels inside the upper left corner to the centre: the direction of this drag
    // decides between zooming in and showing all.
    const QPoint a = plot.topLeft() + QPoint(50, 50), b = plot.center();
    Mouse(view.Chart, QEvent::MouseButtonPress, a, Qt::LeftButton);
    Mouse(view.Chart, QEvent::MouseMove, b);
    Mouse(view.Chart, QEvent::MouseButtonRelease, b, Qt::LeftButton);
    EXPECT_TRUE(chart.Zoomed());
    EXPECT_LT(chart.BottomAxis.Maximum - chart.BottomAxis.Minimum, fullMax);
    // The same way back, from the centre to the upper left. It works without a move in between, so
    // the points of press and release are enough.
    Mouse(view.Chart, QEvent::MouseButtonPress, b, Qt::LeftButton);
    Mouse(view.Chart, QEvent::MouseButtonRelease, a, Qt::LeftButton);
    EXPECT_FALSE(chart.Zoomed());
    // Compared exactly: the full range comes back as it was before the zoom.
    EXPECT_EQ(chart.BottomAxis.Maximum, fullMax);

    view.miPoints->trigger();
    EXPECT_TRUE(chart.Series[TfraChartForceCurve::kF].PointersVisible);
    view.miCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(809, 465));
    view.miCursor->trigger();
    EXPECT_TRUE(view.lblDeltaF->isHidden());
}

TEST_F(QmvViewsTest, CurvesWindowOnR41DisablesStiffnesAndOnOlvoFailsAtTheGeometry) {
    // The window already exists at this point; it gets the R41 through its function when the
    // button is clicked.
    UsePress<TvekR41>("xxR41xxxxx");
    press.Answer(kGetPar, 8, {Samples(100, 13)});
    press.Answer(kGetPar, 12, {Samples(200, 13)});
    press.Answer(kGetPar, 4, {Word(1500)});
    window.show();
    window.btGetCurves->click();
    EXPECT_EQ(prompt.shown().size(), 0u) << LastError();
    EXPECT_TRUE(window.GroupBox1->isVisible());
    EXPECT_FALSE(window.cbStiffnes->isEnabled());
    EXPECT_TRUE(window.cbYAxisScale->isEnabled());
    window.cbYAxisScale->click();
    EXPECT_EQ(window.fraChartForceCurve->Model().RightAxis.Title, "F [N]");
    Keep(window, "qmv_curves_r41.png");

    // A window of its own, because the first one already shows its chart group after the R41 read
    // and could not prove that the group stays hidden.
    TfrmQmvCurves olvoWindow{[this] { return Current(); }, &prompt};
    UsePress<TvekOlvo0000>("olvo0000  ");
    olvoWindow.show();
    olvoWindow.btGetCurves->click();
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The failure arrives as a box naming QmvCurves, and the wait cursor is taken back all the
    // same.
    EXPECT_NE(LastError().find("(QmvCurves)"), std::string::npos) << LastError();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(olvoWindow.GroupBox1->isHidden());
}

TEST_F(QmvViewsTest, AFailingCurveReadKeepsWhatWasSetAndRestoresTheCursor) {
    AnswerR51Curves();
    // Replaces the answer for parameter 27 given one line before, so the order of the two matters.
    press.Answer(kGetPar, 27, {{}, true});  // the force curve refused
    window.show();
    window.btGetCurves->click();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.GroupBox1->isHidden());
    const TfraChartForceCurve& chart = window.fraChartForceCurve->Model();
    // The peak force, the zones and the reference curve were set before the refused read and stay
    // in the model, although the group remains hidden. 114 is the last of the 15 reference
    // samples.
    EXPECT_EQ(chart.PeakForce, 2345);
    EXPECT_NEAR(chart.Z3, 0.1, 1e-6);
    EXPECT_EQ(chart.ReferenceCurve[14], 114);
}

TEST_F(QmvViewsTest, ParameterPageOnR41) {
    UsePress<TvekR41>("xxR41xxxxx");
    TfraQmvParameterView page(ui, &prompt);
    page.Show(controller.get());
    EXPECT_EQ(prompt.shown().size(), 0u) << LastError();
    // These two rows have no parameter on the R41, so they show 0 and empty limits and cannot be
    // edited.
    for (TParameterRowView* row : {page.rowCrimpPos, page.rowPrePeakForce}) {
        EXPECT_FALSE(row->seValue->isEnabled());
        EXPECT_EQ(row->seValue->value(), 0);
        for (QLineEdit* e : {row->edDefault, row->edMin, row->edMax}) EXPECT_EQ(e->text(), "");
    }
    EXPECT_EQ(page.seQmvCrimpSet->value(), 0);
    EXPECT_FALSE(page.seQmvCrimpSet->isEnabled());
    EXPECT_TRUE(page.btSetCrimpSetNr->isEnabled());
    EXPECT_FALSE(page.ckQmvOnOff->isChecked());
    EXPECT_EQ(page.Rows[4]->edDefault->objectName(), "edQmvZ1Default");
    EXPECT_EQ(page.Rows[4]->Label->text(), "W1 * 100");
    // Fetching the list also empties it, so the next call returns only what the button writes.
    SetParIndices();
    page.btSetQmvParameter->click();
    // The order counts as well as the set of indices, since the two lists are compared element by
    // element.
    EXPECT_EQ(SetParIndices(), (std::vector<int>{21, 20, 22, 23, 15, 16, 17, 18, 19}));
    page.show();
    Keep(page, "qmv_parameter_r41.png");
}

TEST_F(QmvViewsTest, ParameterPageOnR51SwitchesAndResults) {
    // Both answers are given before Show, which reads the parameters from the press.
    press.Answer(kGetPar, 1, {Word(1)});      // QMV on
    press.Answer(kGetPar, 22, {Word(1234)});  // FP
    TfraQmvParameterView page(ui, &prompt);
    page.Show(controller.get());
    EXPECT_TRUE(page.ckQmvOnOff->isChecked());
    EXPECT_FALSE(page.ckDriftOnOff->isChecked());
    EXPECT_EQ(SetParIndices(), std::vector<int>{1});  // the switch the read turned, written back
    // Writes index 2 alone; the write from opening the page was already taken out by the call
    // above.
    page.ckDriftOnOff->click();
    EXPECT_EQ(SetParIndices(), std::vector<int>{2});
    page.btSetQmvParameter->click();
    EXPECT_EQ(SetParIndices(), (std::vector<int>{9, 10, 11, 12, 4, 5, 6, 7, 19, 21, 18}));

    // With the log off, a finished cycle must not fetch results by itself.
    page.cbQmvActivateLog->click();
    EXPECT_FALSE(page.Model().ActivateLog);
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return panel.ledVekReady.State() == 1; }));
    // Once the LED shows that READY has arrived, some more time and a settled queue give an
    // unwanted fetch its chance. Only then does the 0 in the field mean that none was made.
    for (int pass = 0; pass < 5; ++pass) Advance(10);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(page.fraQmvResultPanel1->edFP->text(), "0");
    // The button fetches the results even with the log off.
    page.btQmvGetResults->click();
    EXPECT_EQ(page.fraQmvResultPanel1->edFP->text(), "1234");
    page.cbQmvActivateLog->click();
    // A value different from the 1234 already shown, so that its appearance proves a new fetch,
    // this time started by READY alone.
    press.Answer(kGetPar, 22, {Word(2000)});
    press.SendMessage(VEK_CMD_READY);
    ASSERT_TRUE(RunUntil([&] { return page.fraQmvResultPanel1->edFP->text() == "2000"; }));
    page.show();
    Keep(page, "qmv_parameter_r51.png");
}

}  // namespace
}  // namespace vek
