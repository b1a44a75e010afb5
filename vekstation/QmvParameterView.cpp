/*
 * Builds the parameter page and passes the user's actions to the model it owns. Actions that may
 * fail go through Run, which reports errors by the prompt and then calls ShowModel, while plain
 * inputs are stored in the model directly. ShowModel carries switches, rows and the crimp set from
 * the model to the widgets with signals blocked where a refresh could start an action. The results
 * come by a separate route, the OnResults hook.
 */
#include "vekstation/QmvParameterView.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "vekstation/PageAction.h"
#include "vekstation/ParameterPageView.h"
#include "vekstation/QmvResultPanel.h"

namespace vek {

namespace {
constexpr int kRowStep = 26;
// The sum is 254. The headings start there, so a change of the row layout must be matched here or
// they no longer stand over their edits.
constexpr int kRangeX = 8 + 160 + 80 + 6;  // the first range edit of a row
}  // namespace

// ShowModel follows a failed action as well as a good one. A switch the user has just moved thus
// returns to the state the model holds if the action did not take effect.
template <class Fn>
bool TfraQmvParameterView::Run(Fn&& fn) {
    const bool ok = RunPageAction(prompt_, std::forward<Fn>(fn));
    ShowModel();
    return ok;
}

TfraQmvParameterView::TfraQmvParameterView(vexo::IUiDispatcher& ui, vexo::IUserPrompt* prompt,
                                           QWidget* parent)
    : QWidget(parent), model_(ui), prompt_(prompt) {
    setObjectName("fraQmvParameter");
    setFixedSize(720, 491);
    auto* title = new QLabel("QMV Parameter", this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    title->setGeometry(8, 6, 300, 22);

    ckQmvOnOff = new QCheckBox("QMV On", this);
    ckQmvOnOff->setObjectName("ckQmvOnOff");
    ckQmvOnOff->setGeometry(8, 34, 100, 20);
    ckDriftOnOff = new QCheckBox("DriftComp. On", this);
    ckDriftOnOff->setObjectName("ckDriftOnOff");
    ckDriftOnOff->setGeometry(120, 34, 130, 20);
    // The toggled signal also comes from setChecked in code, not just from the mouse. That is why
    // ShowModel has to block both switches: otherwise a refresh could start a new action, which
    // ends in another refresh.
    connect(ckQmvOnOff, &QCheckBox::toggled, this,
            [this](bool on) { Run([&] { model_.SetQmvOnChecked(on); }); });
    connect(ckDriftOnOff, &QCheckBox::toggled, this,
            [this](bool on) { Run([&] { model_.SetDriftOnChecked(on); }); });

    // Each heading is 60 wide with a gap of 6, which puts them at 254, 320 and 386.
    int x = kRangeX;
    for (const char* heading : {"Default", "Min", "Max"}) {
        auto* label = new QLabel(heading, this);
        label->setGeometry(x, 62, 60, 17);
        x += 66;
    }
    int y = 80;
    // The lambda moves y on by itself, so the order of the calls is the order on the page: Crimp
    // Pos at 80, Predicted Peakforce at 106, BLO at 132.
    auto row = [&](TParameterRow& r, const char* name, const char* caption) {
        auto* view = new TParameterRowView(r, name, caption, 1, this);
        view->move(8, y);
        y += kRowStep;
        return view;
    };
    rowCrimpPos = row(model_.CrimpPos, "QmvCrimpPos", "Crimp Pos");
    rowPrePeakForce = row(model_.PrePeakForce, "QmvPrePeakForce", " Predicted Peakforce");
    using V = PressValue;
    // The order of this list matters beyond the layout, as the loop after it picks W1 and W2 by
    // their positions 4 and 5 in Rows. An entry added before them would shift the object names to
    // the wrong rows.
    for (auto [value, name, caption] : {std::tuple{V::Blo, "QmvBlo", "BLO"},
                                        {V::TeachLimit, "QmvTeachLimit", "Teach Limit"},
                                        {V::StopLimit, "QmvStopLimit", "Stop Limit"},
                                        {V::DriftLimit, "QmvDriftLimit", "Drift Limit"},
                                        {V::W1, "QmvW1", "W1 * 100"},
                                        {V::W2, "QmvW2", "W2 * 100"},
                                        {V::S1, "QmvS1", "S1 * 100"},
                                        {V::S2, "QmvS2", "S2 * 100"},
                                        {V::S3, "QmvS3", "S3 * 100"}})
        Rows.push_back(row(model_.Row(value), name, caption));
    // The zone rows' range edits are named after the zones.
    for (int z = 0; z < 2; ++z) {
        // For z = 0 the edits of Rows[4], the W1 row, become edQmvZ1Default, edQmvZ1Min and
        // edQmvZ1Max. For z = 1 the W2 row gets the edQmvZ2 names.
        const QString zone = QString("edQmvZ%1").arg(z + 1);
        Rows[4 + z]->edDefault->setObjectName(zone + "Default");
        Rows[4 + z]->edMin->setObjectName(zone + "Min");
        Rows[4 + z]->edMax->setObjectName(zone + "Max");
    }

    btSetQmvParameter = new QPushButton("Set Par", this);
    btSetQmvParameter->setObjectName("btSetQmvParameter");
    btSetQmvParameter->setGeometry(470, 160, 80, 25);
    btGetPar = new QPushButton("Get Par", this);
    btGetPar->setObjectName("btGetPar");
    btGetPar->setGeometry(558, 160, 80, 25);
    connect(btSetQmvParameter, &QPushButton::clicked, this,
            [this] { Run([&] { model_.WriteParameters(); }); });
    connect(btGetPar, &QPushButton::clicked, this, [this] { Run([&] { model_.ReadParameters(); }); });

    const int rx = 470;
    seNewReference = new QSpinBox(this);
    seNewReference->setObjectName("seNewReference");
    seNewReference->setRange(0, 2);
    // Set before the connect, so the starting value is taken from the model without being written
    // back to it.
    seNewReference->setValue(model_.NewReference);
    seNewReference->setGeometry(rx, 34, 50, 23);
    connect(seNewReference, &QSpinBox::valueChanged, this, [this](int v) { model_.NewReference = v; });
    btQmvNewReference = new QPushButton("New Reference", this);
    btQmvNewReference->setObjectName("btQmvNewReference");
    btQmvNewReference->setGeometry(rx + 58, 33, 120, 25);
    connect(btQmvNewReference, &QPushButton::clicked, this,
            [this] { Run([&] { model_.NewReferenceClick(); }); });

    seQmvCrimpSet = new QSpinBox(this);
    seQmvCrimpSet->setObjectName("seQmvCrimpSet");
    // These limits hold just during construction. The ShowModel call at the end replaces them with
    // the model's CrimpSetMin and CrimpSetMax.
    seQmvCrimpSet->setRange(0, 35);
    seQmvCrimpSet->setGeometry(rx, 80, 50, 23);
    connect(seQmvCrimpSet, &QSpinBox::valueChanged, this,
            [this](int v) { model_.CrimpSet = static_cast<int16_t>(v); });
    btSetCrimpSetNr = new QPushButton("Set CrimpSet", this);
    btSetCrimpSetNr->setObjectName("btSetCrimpSetNr");
    btSetCrimpSetNr->setGeometry(rx + 58, 79, 100, 25);
    btGetCrimpSetNr = new QPushButton("Get CrimpSet", this);
    btGetCrimpSetNr->setObjectName("btGetCrimpSetNr");
    btGetCrimpSetNr->setGeometry(rx + 58, 108, 100, 25);
    connect(btSetCrimpSetNr, &QPushButton::clicked, this,
            [this] { Run([&] { model_.SetCrimpSetClick(); }); });
    connect(btGetCrimpSetNr, &QPushButton::clicked, this,
            [this] { Run([&] { model_.GetCrimpSetClick(); }); });

    fraQmvResultPanel1 = new TfraQmvResultPanel(this);
    fraQmvResultPanel1->setObjectName("fraQmvResultPanel1");
    // After eleven rows y is 80 + 11 * 26 = 366, so the panel stands at 370. The log switch and
    // the results button hang on y too and move along when rows are added.
    fraQmvResultPanel1->move(8, y + 4);
    cbQmvActivateLog = new QCheckBox("Activate Log", this);
    cbQmvActivateLog->setObjectName("cbQmvActivateLog");
    cbQmvActivateLog->setChecked(true);
    cbQmvActivateLog->setGeometry(rx, y + 40, 110, 20);
    connect(cbQmvActivateLog, &QCheckBox::toggled, this, [this](bool on) { model_.ActivateLog = on; });
    btQmvGetResults = new QPushButton("Get Results", this);
    btQmvGetResults->setObjectName("btQmvGetResults");
    btQmvGetResults->setGeometry(rx, y + 70, 100, 25);
    connect(btQmvGetResults, &QPushButton::clicked, this, [this] { Run([&] { model_.ReadResults(); }); });

    // ShowModel does not touch the result panel, so new values reach it by this hook alone.
    model_.OnResults = [this] { fraQmvResultPanel1->ShowResults(model_.Results); };
    ShowModel();
}

// The child widgets are deleted after the members. Clearing the hook first keeps the model from
// calling into a view that is being taken down.
TfraQmvParameterView::~TfraQmvParameterView() { model_.OnResults = nullptr; }

void TfraQmvParameterView::Show(TVekController* controller) {
    Run([&] { model_.Show(controller); });
}

void TfraQmvParameterView::ShowModel() {
    {
        const QSignalBlocker a(ckQmvOnOff), b(ckDriftOnOff);
        ckQmvOnOff->setChecked(model_.QmvOnChecked);
        ckDriftOnOff->setChecked(model_.DriftOnChecked);
    }
    for (TParameterRowView* row : Rows) row->ShowRow();
    // These two rows are not in Rows because they carry their own enable and range flags. Their
    // ranges are cleared after ShowRow, so nothing it writes there stays visible when the range is
    // not to be shown.
    for (auto [row, enabled, shown] :
         {std::tuple{rowCrimpPos, model_.CrimpPosEnabled, model_.CrimpPosRangeShown},
          {rowPrePeakForce, model_.PrePeakForceEnabled, model_.PrePeakForceRangeShown}}) {
        row->ShowRow();
        row->seValue->setEnabled(enabled);
        if (!shown)
            for (QLineEdit* e : {row->edDefault, row->edMin, row->edMax}) e->clear();
    }
    // setRange can clamp the old value and report it. With the box at 20 and a new maximum of 9,
    // the handler would store 9 in the model's CrimpSet before the setValue below reads it.
    const QSignalBlocker block(seQmvCrimpSet);
    seQmvCrimpSet->setRange(model_.CrimpSetMin, model_.CrimpSetMax);
    // Must follow setRange, since a spin box clamps to the limits in force: 40 would become 35
    // under the old range of 0 to 35.
    seQmvCrimpSet->setValue(model_.CrimpSet);
    seQmvCrimpSet->setEnabled(model_.CrimpSetEnabled);
}

}  // namespace vek
