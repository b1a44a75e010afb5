/*
 * Runs the window that fetches force curves from the press and draws them in a chart. The chart
 * supplies the model that keeps the state of the check boxes as well. Get Curves and the check box
 * clicks change that model first, and ShowModel then copies its flags to the controls and
 * refreshes the chart.
 */
#include "vekstation/QmvCurves.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "vekstation/ChartForceCurveView.h"
#include "vekstation/PageAction.h"
#include "vekstation/uScreen.h"

namespace vek {

namespace {
// The hourglass while it lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so each set needs exactly one restore; a copy would restore
    // twice.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
}  // namespace

// model_ is taken from the chart, so chart_ must be declared ahead of it: members are initialised
// in declaration order.
TfrmQmvCurves::TfrmQmvCurves(std::function<TvekFunctionsPress*()> press, vexo::IUserPrompt* prompt,
                             QWidget* parent)
    : QWidget(parent, Qt::Window),
      press_(std::move(press)),
      prompt_(prompt),
      chart_(new TfraChartForceCurveView(this)),
      model_(chart_->Model()) {
    setObjectName("frmQmvCurves");
    setWindowTitle("Qmv Curves");
    QFont tahoma("Tahoma");
    tahoma.setPointSize(font().pointSize());
    setFont(tahoma);
    setFixedSize(816, 710);
    fraChartForceCurve = chart_;
    fraChartForceCurve->move(3, 3);
    fraChartForceCurve->SetChartSize(QSize(809, 465));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 500, 200, 72);
    cbYAxisScale = new QCheckBox("Y Axis in [N]", GroupBox1);
    cbYAxisScale->setObjectName("cbYAxisScale");
    cbYAxisScale->setGeometry(10, 14, 170, 20);
    cbStiffnes = new QCheckBox("Stiffnes", GroupBox1);
    cbStiffnes->setObjectName("cbStiffnes");
    cbStiffnes->setGeometry(10, 40, 170, 20);
    // Stays hidden until ShowModel finds GroupVisible set in the model.
    GroupBox1->hide();

    btGetCurves = new QPushButton("Get Curves", this);
    btGetCurves->setObjectName("btGetCurves");
    btGetCurves->setGeometry(816 - 2 * 96, 710 - 40, 88, 27);
    btClose = new QPushButton("Close", this);
    btClose->setObjectName("btClose");
    btClose->setGeometry(816 - 96, 710 - 40, 88, 27);

    connect(btGetCurves, &QPushButton::clicked, this, [this] { btGetCurvesClick(); });
    connect(btClose, &QPushButton::clicked, this, [this] { close(); });
    // clicked comes from the user and not from setChecked, so ShowModel can set the boxes without
    // calling the model again.
    connect(cbYAxisScale, &QCheckBox::clicked, this, [this](bool on) {
        model_.YAxisScaleClick(on);
        ShowModel();
    });
    connect(cbStiffnes, &QCheckBox::clicked, this, [this](bool on) {
        model_.StiffnesClick(on);
        ShowModel();
    });
    ScaleToScreen(this);
}

void TfrmQmvCurves::btGetCurvesClick() {
    {
        // The inner scope restores the cursor before the redraw, also when the read failed.
        WaitCursor wait;
        // The press is asked for at each click; an empty press_ hands the model a null pointer.
        RunPageAction(prompt_, [&] { model_.GetCurvesClick(press_ ? press_() : nullptr); });
    }
    ShowModel();
}

void TfrmQmvCurves::ShowModel() {
    GroupBox1->setVisible(model_.GroupVisible);
    const QSignalBlocker a(cbYAxisScale), b(cbStiffnes);
    cbYAxisScale->setChecked(model_.YAxisChecked);
    cbYAxisScale->setEnabled(model_.YAxisEnabled);
    cbStiffnes->setChecked(model_.StiffnesChecked);
    cbStiffnes->setEnabled(model_.StiffnesEnabled);
    fraChartForceCurve->Refresh();
}

void TfrmQmvCurves::showEvent(QShowEvent* event) {
    // Centred on the main window the first time.
    const QWidget* main = CentreOn ? CentreOn : parentWidget() ? parentWidget()->window() : nullptr;
    // CentreOn takes precedence over the parent's window. Subtracting the own centre gives the top
    // left corner: for 816 by 710 and a main window centred at (960, 540) that is (553, 186).
    // placed_ is set even when there was nothing to centre on, so later shows leave the window
    // where it is.
    if (!placed_ && main) move(main->geometry().center() - rect().center());
    placed_ = true;
    QWidget::showEvent(event);
}

}  // namespace vek
