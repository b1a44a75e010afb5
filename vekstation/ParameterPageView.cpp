/*
 * Shows press parameters as rows of edits over a page model and passes the button actions on to
 * it. A spin edit writes each change straight into its TParameterRow, so Set Par just calls the
 * model, whose rows already hold the edited values. Show and Get Par run the model's read through
 * RunPageAction and then redraw the rows, also after a failed read. The two concrete views own
 * their models and lay out their rows from tables in their constructors.
 */
#include "vekstation/ParameterPageView.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "vekstation/PageAction.h"
#include "vekstation/QmvResultPanel.h"

namespace vek {

namespace {
constexpr int kRowHeight = 24;
constexpr int kLabelWidth = 160;
constexpr int kSpinWidth = 80;
constexpr int kRangeWidth = 60;
// The value is followed by three 60 pixel edits with 6 pixel gaps: 160 + 80 + 3 * 66 + 6 = 444.
// Both pages derive their width from this.
constexpr int kRowWidth = kLabelWidth + kSpinWidth + 3 * (kRangeWidth + 6) + 6;
}  // namespace

// Keeps a reference to the row, so the model must outlive any use of this widget. Exactly one of
// seValue and edValue is created, and ShowRow tells the two kinds of row apart by seValue being
// null.
TParameterRowView::TParameterRowView(TParameterRow& row, const char* name, const char* caption, int step,
                                     QWidget* parent, bool readOnly)
    : QWidget(parent), row_(row) {
    setObjectName(QString("row") + name);
    setFixedSize(kRowWidth, kRowHeight);
    Label = new QLabel(caption, this);
    Label->setGeometry(0, 3, kLabelWidth, 17);
    const QRect valueBox(kLabelWidth, 0, kSpinWidth, 21);
    if (readOnly) {
        edValue = NewValueEdit(this, (std::string("ed") + name).c_str(), valueBox);
    } else {
        seValue = new QSpinBox(this);
        seValue->setObjectName(QString("se") + name);
        seValue->setGeometry(valueBox);
        // The step governs the arrows and the wheel; values between two steps can still be typed.
        seValue->setSingleStep(step);
        connect(seValue, &QSpinBox::valueChanged, this,
                [this](int v) { row_.Value = static_cast<int16_t>(v); });
    }
    int x = kLabelWidth + kSpinWidth + 6;
    // The order gives the columns, x = 246, 312 and 378, and has to match the captions in
    // AddColumnHeadings.
    for (auto [edit, suffix] : {std::pair{&edDefault, "Default"}, {&edMin, "Min"}, {&edMax, "Max"}}) {
        *edit = NewValueEdit(this, (std::string("ed") + name + suffix).c_str(), QRect(x, 0, kRangeWidth, 21));
        x += kRangeWidth + 6;
    }
    ShowRow();
}

void TParameterRowView::ShowRow() {
    if (seValue) {
        // Without the block, setRange could clamp the old content and the valueChanged slot would
        // store that in row_.Value before it is shown. With 50 in the edit, a new range of 100 to
        // 200 and a row value of 150, the row would end up at 100. The range has to come first
        // because setValue clamps to the range in force.
        const QSignalBlocker block(seValue);
        seValue->setRange(row_.SpinMin(), row_.SpinMax());
        seValue->setValue(row_.Value);
    } else {
        edValue->setText(QString::number(row_.Value));
    }
    edDefault->setText(QString::fromStdString(row_.DefaultText()));
    edMin->setText(QString::fromStdString(row_.MinText()));
    edMax->setText(QString::fromStdString(row_.MaxText()));
}

// The page passed in is a member of the derived view and is not constructed yet here, so this
// constructor may only bind the reference. Rows are added from the derived constructor's body,
// where the model exists.
TParameterPageView::TParameterPageView(TParameterPage& page, const char* heading, vexo::IUserPrompt* prompt,
                                       QWidget* parent)
    : QWidget(parent), page_(page), prompt_(prompt) {
    auto* title = new QLabel(heading, this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    title->setGeometry(8, 6, 300, 22);
    btGetPar = new QPushButton("Get Par", this);
    btSetPar = new QPushButton("Set Par", this);
    connect(btGetPar, &QPushButton::clicked, this, [this] { GetPar(); });
    connect(btSetPar, &QPushButton::clicked, this, [this] { SetPar(); });
}

// The row widget is a child of the page, so Qt deletes it and Rows holds plain pointers.
TParameterRowView* TParameterPageView::AddRow(PressValue parameter, const char* name, const char* caption,
                                              int step, int x, int y) {
    auto* row = new TParameterRowView(page_.Row(parameter), name, caption, step, this);
    row->move(x, y);
    Rows.push_back(row);
    return row;
}

void TParameterPageView::AddColumnHeadings(int x, int y) {
    // Same offset as the range edits within a row, so x must be the x of the rows below: 8 puts
    // the headings at 254, 320 and 386.
    int at = x + kLabelWidth + kSpinWidth + 6;
    for (const char* heading : {"Default", "Min", "Max"}) {
        auto* label = new QLabel(heading, this);
        label->setGeometry(at, y, kRangeWidth, 17);
        at += kRangeWidth + 6;
    }
}

void TParameterPageView::Show(TVekController* controller) {
    RunPageAction(prompt_, [&] { page_.Show(controller); });
    ShowModel();
}

void TParameterPageView::GetPar() {
    RunPageAction(prompt_, [&] { page_.ReadParameters(); });
    ShowModel();
}

// No redraw follows, so the edits keep what was typed whether or not the call succeeds.
void TParameterPageView::SetPar() {
    RunPageAction(prompt_, [&] { page_.SetParameters(); });
}

void TParameterPageView::ShowModel() {
    for (TParameterRowView* row : Rows) row->ShowRow();
}

TMotorParameterView::TMotorParameterView(vexo::IUserPrompt* prompt, QWidget* parent)
    : TParameterPageView(model_, "Motor Parameter", prompt, parent) {
    setObjectName("fraMotorParameter");
    setFixedSize(kRowWidth + 16, 300);
    AddColumnHeadings(8, 34);
    using V = PressValue;
    // Five rows 28 pixels apart start at 54, which puts the current position at 194 and the
    // buttons at 234, inside the fixed height of 300. A further row needs that height checked.
    int y = 54;
    for (auto [value, name, caption, step] :
         {std::tuple{V::MotorSpeed, "MotorSpeed", "Motor Speed", 1},
          {V::MotorStroke, "MotorStroke", "Stroke", 10},
          {V::SplitCycleHeight, "MotorSplitCycleHeight", "Split Cycle Hight", 10},
          {V::TriggerDown, "MotorTriggerDown", "Trigger Down (Trigger 1)", 10},
          {V::TriggerUp, "MotorTriggerUp", "Trigger Up (Trigger 2)", 10}}) {
        AddRow(value, name, caption, step, 8, y);
        y += kRowHeight + 4;
    }
    // Made directly rather than with AddRow, so it is not in Rows; the ShowModel override has to
    // redraw it.
    CurrentPosition = new TParameterRowView(model_.CurrentPosition, "MotorCurrentPosition",
                                            "Current Position", 1, this, true);
    CurrentPosition->move(8, y);
    y += kRowHeight + 16;
    btGetPar->setObjectName("btGetPAr");
    btSetPar->setObjectName("btSetPAr");
    btGetPar->setGeometry(8, y, 80, 25);
    btSetPar->setGeometry(96, y, 80, 25);
    edMR0 = NewValueEdit(this, "edMR0", QRect(200, y + 2, kSpinWidth, 21));
    edMR0->setText("");
    btMR0 = new QPushButton("MR0", this);
    btMR0->setObjectName("btMR0");
    btMR0->setGeometry(200 + kSpinWidth + 6, y, 60, 25);
    connect(btMR0, &QPushButton::clicked, this, [this] { MR0(); });
}

void TMotorParameterView::ShowModel() {
    TParameterPageView::ShowModel();
    CurrentPosition->ShowRow();
}

// The edit changes only after a successful read; on an error the former text stays.
void TMotorParameterView::MR0() {
    if (RunPageAction(prompt_, [&] { model_.ReadMR0(); }))
        edMR0->setText(QString::fromStdString(model_.MR0Text));
}

TAccessoryParameterView::TAccessoryParameterView(vexo::IUserPrompt* prompt, QWidget* parent)
    : TParameterPageView(model_, "Accessory Parameter", prompt, parent) {
    setObjectName("fraAccessoryParameter");
    using V = PressValue;
    struct Entry {
        V value;
        const char* name;
        const char* caption;
        int step;
    };
    // Places a group's head, column headings and rows from y down and returns the y for the next
    // group. Chopper starts at 34, its five rows run from 62 to 192, and 200 is returned for
    // Airfeeder.
    auto group = [this](QWidget* head, int y, std::initializer_list<Entry> entries) {
        head->setGeometry(8, y, 110, 23);
        AddColumnHeadings(8, y + 4);
        y += 28;
        for (const Entry& e : entries) {
            AddRow(e.value, e.name, e.caption, e.step, 8, y);
            y += kRowHeight + 2;
        }
        return y + 8;
    };
    btChopper = new QPushButton("Chopper", this);
    btAirfeeder = new QPushButton("Airfeeder", this);
    int y = group(btChopper, 34,
                  {{V::ChopperMode, "ChopperMode", "Chopper Mode", 1},
                   {V::ChopperDirection, "ChopperDirection", "Chopper Direction", 1},
                   {V::ChopperTime, "ChopperTime", "Chopper Time", 1},
                   {V::ChopperDelay, "ChopperDelay", "Chopper Delay", 1},
                   {V::ChopperCount, "ChopperCount", "Chopper Count", 1}});
    y = group(btAirfeeder, y,
              {{V::AirfeederMode, "AirfeederMode", "Airfeeder Mode", 1},
               {V::AirfeederDirection, "AirfeederDirection", "Airfeeder Direction", 1},
               {V::AirfeederTime, "AirfeederTime", "Airfeeder Time", 1},
               {V::AirfeederDelay, "AirfeederDelay", "Airfeeder Delay", 1},
               {V::AirfeederStartpos, "AirfeederStartpos", "Airfeeder Startpos", 10}});
    auto* rewinder = new QLabel("Paper Rewinder", this);
    y = group(rewinder, y,
              {{V::RewinderMode, "RewinderMode", "Rewinder Mode", 1},
               {V::RewinderRpm, "RewinderRpm", "Rewinder RPM", 1},
               {V::RewinderTime, "RewinderTime", "Rewinder Time", 1},
               {V::RewinderWarnings, "RewinderWarnings", "Rewinder Warnings", 1}});
    btGetPar->setObjectName("btGetPar");
    btSetPar->setObjectName("btSetPar");
    btGetPar->setGeometry(8, y, 80, 25);
    btSetPar->setGeometry(96, y, 80, 25);
    // The height follows from the groups: the last one returns 506, and the 25 pixel buttons with
    // an 8 pixel margin make it 539.
    setFixedSize(kRowWidth + 16, y + 33);
}

}  // namespace vek
