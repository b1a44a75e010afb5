/*
 * Puts the crimp position page on screen and keeps it in step with its model. A slider move, a
 * step click or a click on the cycle button goes through UserAction, which runs the model call
 * under RunPageAction and then redraws the page. Changes that start in the model arrive through
 * its OnChanged hook and end in the same ShowModel. The page therefore shows what the model holds
 * after a call, not what the user asked for. The hook is set once the widgets exist and is taken
 * off before they go.
 */
#include "vekstation/CrimpPositionView.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "vekstation/PageAction.h"
#include "vekstation/QmvDataView.h"
#include "vekstation/QmvResultPanel.h"
#include "vekstation/RepeatControlView.h"

namespace vek {

TCrimpPositionView::TCrimpPositionView(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers,
                                       vexo::IUserPrompt* prompt, QWidget* parent)
    : QWidget(parent), model_(ui, timers), prompt_(prompt) {
    setObjectName("fraCrimpPosition");
    // The children sit at absolute coordinates with no layout to move them: the Clear button ends
    // at 624 + 75 = 699 of 707, the log table at 262 + 215 = 477 of 485. A widget that is added or
    // moved has to stay inside these bounds.
    setFixedSize(707, 485);
    auto* heading = new QLabel("Crimp Position", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setGeometry(8, 4, 200, 20);
    // The page is the parent and deletes the labels, so callers may drop the returned pointer.
    auto label = [this](const QString& text, int x, int y, int w = 160) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, 17);
        return l;
    };

    // The nominal position, left.
    label("Crimpposition Nominalvalue:", 8, 28, 200);
    ckDebugQmvTeach = new QCheckBox("Qmv-Teach", this);
    ckDebugQmvTeach->setObjectName("ckDebugQmvTeach");
    ckDebugQmvTeach->setGeometry(8, 48, 100, 17);
    SbIncreaseCrimpheight = new QToolButton(this);
    SbIncreaseCrimpheight->setObjectName("SbIncreaseCrimpheight");
    SbIncreaseCrimpheight->setArrowType(Qt::UpArrow);
    SbIncreaseCrimpheight->setGeometry(8, 74, 25, 25);
    SbDecreaseCrimpheight = new QToolButton(this);
    SbDecreaseCrimpheight->setObjectName("SbDecreaseCrimpheight");
    SbDecreaseCrimpheight->setArrowType(Qt::DownArrow);
    SbDecreaseCrimpheight->setGeometry(8, 190, 25, 25);
    CrimpPositionTrackBar = new QSlider(Qt::Vertical, this);
    CrimpPositionTrackBar->setObjectName("CrimpPositionTrackBar");
    // The limits come from the model, so MoveTrackBar and TrackBarPosition work on the slider's
    // own scale. The range is set before valueChanged is connected, so it cannot trigger a move.
    CrimpPositionTrackBar->setRange(TfraCrimpPosition::kTrackBarMin, TfraCrimpPosition::kTrackBarMax);
    CrimpPositionTrackBar->setInvertedAppearance(true);  // position 0 at the top
    CrimpPositionTrackBar->setInvertedControls(true);    // the up key moves towards the top
    CrimpPositionTrackBar->setTickPosition(QSlider::TicksBothSides);
    CrimpPositionTrackBar->setTickInterval(10);
    CrimpPositionTrackBar->setPageStep(10);
    // Runs from y 74 to 215, from the top of the up button to the bottom of the down button (190 +
    // 25).
    CrimpPositionTrackBar->setGeometry(44, 74, 30, 141);
    label("1000 \u00b5m", 78, 74, 60);
    label("800 \u00b5m", 78, 96, 60);
    label("0 \u00b5m", 78, 198, 40);
    label("Crimp Pos. [\u00b5m]", 100, 120, 96);
    edNominalCrimpPosition_um = NewValueEdit(this, "edNominalCrimpPosition_um", QRect(120, 138, 60, 21));
    label("Crimp Pos. [inc]", 100, 164, 96);
    edNominalCrimpPosition_Inc = NewValueEdit(this, "edNominalCrimpPosition_Inc", QRect(120, 182, 60, 21));

    // The actual values, middle.
    const int x = 206, ex = 344;
    label("Peak Force:", x, 30, 140);
    edDebugPeakForce = NewValueEdit(this, "edDebugPeakForce", QRect(ex, 28, 60, 21));
    label("Actual Crimpposition:", x, 52, 140);
    label("Crimp Pos. [\u00b5m]", x + 10, 74, 120);
    edActualCrimpPosition_um = NewValueEdit(this, "edActualCrimpPosition_um", QRect(ex, 72, 60, 21));
    label("Crimp Pos. [Inc]", x + 10, 96, 120);
    edActualCrimpPosition_Inc = NewValueEdit(this, "edActualCrimpPosition_Inc", QRect(ex, 94, 60, 21));
    label("Difference (Nominal - Actual):", x, 118, 230);
    edDifferenceCrimpPosition_inc =
        NewValueEdit(this, "edDifferenceCrimpPosition_inc", QRect(ex, 136, 60, 21));
    edDifferenceCrimpPosition_inc->setStyleSheet("QLineEdit { background: #FFFBF0; color: #FF0000; }");
    label("[Inc]", ex + 64, 138, 28);
    label("i^2t_mot:", x, 162, 140);
    ed_i2t_mot = NewValueEdit(this, "ed_i2t_mot", QRect(ex, 160, 60, 21));
    label("t_hs:", x, 184, 140);
    ed_ths = NewValueEdit(this, "ed_ths", QRect(ex, 182, 60, 21));
    label("UKZ:", x, 206, 140);
    ed_UKZ = NewValueEdit(this, "ed_UKZ", QRect(ex, 204, 60, 21));
    label("RSO:", x, 228, 140);
    edRSO = NewValueEdit(this, "edRSO", QRect(ex, 226, 60, 21));

    // The cycle series, right; its button is the page's.
    fraRepeatControl1 = new TRepeatControlView(model_.RepeatControl, this);
    fraRepeatControl1->setObjectName("fraRepeatControl1");
    fraRepeatControl1->move(437, 28);
    // Drops whatever is already connected to the button's signals, so that a click runs the page's
    // handler below and nothing else.
    fraRepeatControl1->btnControl->disconnect();
    connect(fraRepeatControl1->btnControl, &QPushButton::clicked, this,
            [this] { UserAction([this] { model_.fraRepeatControl1btnControlClick(); }); });

    // The log table, bottom.
    F1Book1 = new TWorkbookView(model_.Book, this);
    F1Book1->setObjectName("F1Book1");
    F1Book1->setGeometry(8, 262, 610, 215);
    F1Book1->Refresh();
    btClear = new QPushButton("Clear", this);
    btClear->setObjectName("btClear");
    btClear->setGeometry(624, 262, 75, 25);

    // A plain flag in the model with no press call behind it, so it needs no UserAction.
    connect(ckDebugQmvTeach, &QCheckBox::clicked, this, [this](bool on) { model_.QmvTeach = on; });
    // valueChanged also fires when code moves the slider, so a setValue outside a signal block
    // would end in MoveTrackBar.
    connect(CrimpPositionTrackBar, &QSlider::valueChanged, this,
            [this](int v) { UserAction([this, v] { model_.MoveTrackBar(v); }); });
    connect(SbIncreaseCrimpheight, &QToolButton::clicked, this,
            [this] { UserAction([this] { model_.SbIncreaseCrimpheightClick(); }); });
    connect(SbDecreaseCrimpheight, &QToolButton::clicked, this,
            [this] { UserAction([this] { model_.SbDecreaseCrimpheightClick(); }); });
    connect(btClear, &QPushButton::clicked, this, [this] { model_.btClearClick(); });

    // Set last, because ShowModel writes to the slider, the check box and the value edits and
    // needs them all to exist.
    model_.OnChanged = [this] { ShowModel(); };
    ShowModel();
}

// The model is a member and is destroyed after this body, when the view is already partly gone.
// With the hook cleared, its teardown cannot call ShowModel.
TCrimpPositionView::~TCrimpPositionView() { model_.OnChanged = nullptr; }

// The redraw after the action also undoes a move the model did not take: the slider returns to
// TrackBarPosition.
template <class Fn>
void TCrimpPositionView::UserAction(Fn&& fn) {
    RunPageAction(prompt_, fn);
    ShowModel();
}

void TCrimpPositionView::Show(TVekController* controller) {
    RunPageAction(prompt_, [&] { model_.Show(controller); });
    ShowModel();
}

void TCrimpPositionView::ShowModel() {
    {
        // Without the block, showing a position would emit valueChanged and call MoveTrackBar as
        // if the user had moved the bar. The inner braces end the block as soon as both values are
        // set.
        const QSignalBlocker b1(CrimpPositionTrackBar), b2(ckDebugQmvTeach);
        CrimpPositionTrackBar->setValue(model_.TrackBarPosition());
        ckDebugQmvTeach->setChecked(model_.QmvTeach);
    }
    // Pairs each edit with the address of its string in the model, so the loop reads the current
    // text. A new value field needs a row here, or its edit is never filled.
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {edNominalCrimpPosition_um, &model_.edNominalCrimpPosition_um},
        {edNominalCrimpPosition_Inc, &model_.edNominalCrimpPosition_Inc},
        {edDebugPeakForce, &model_.edDebugPeakForce},
        {edActualCrimpPosition_um, &model_.edActualCrimpPosition_um},
        {edActualCrimpPosition_Inc, &model_.edActualCrimpPosition_Inc},
        {edDifferenceCrimpPosition_inc, &model_.edDifferenceCrimpPosition_inc},
        {ed_i2t_mot, &model_.ed_i2t_mot},
        {ed_ths, &model_.ed_ths},
        {ed_UKZ, &model_.ed_UKZ},
        {edRSO, &model_.edRSO},
    };
    for (const auto& [edit, text] : edits) edit->setText(QString::fromStdString(*text));
}

}  // namespace vek
