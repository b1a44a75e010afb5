/*
 * Builds the curve, motor and state bars as fixed-size Qt widgets and connects them to their
 * models. Input runs from a Qt signal to a handler, through the model, and on to the view or
 * session context, which is fetched at the moment of use through a function and may be null.
 * Output runs the other way: an update method lets the model work out texts, positions and
 * colours, and the bar then copies them to its widgets. CQtDialogBars creates the three bars and
 * hands them to the frame's rows.
 */
#include "zem/app/qt/dialog_bars_qt.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "platform/qt/control_id.h"
#include "zem/app/app_view.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/main_frame.h"
#include "zem/charts/display.h"
#include "zem/charts/qt/plot_canvas_widget.h"
#include "zem/ui/command_ids.h"
#include "zem/ui/qt/clr_button.h"
#include "zem/ui/qt/custom_draw_slider.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

namespace {

// Serves both as the Load button's control id and as the key under which the frame keeps the
// matching action.
constexpr int kLoadCommand = kCmdSessionLoad;

// A child at its place, with its control id.
template <typename W>
W* Place(W* widget, int id, const QRect& place) {
    // Id 0 means no control id, as for the "Kraft-Pos:" label of the motor bar.
    if (id) vexo::qt::SetControlId(widget, id);
    widget->setGeometry(place);
    return widget;
}

QLabel* Label(QWidget* parent, int id, const char* text, const QRect& place, Qt::Alignment align) {
    auto* label = Place(new QLabel(QString::fromUtf8(text), parent), id, place);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// The text control is a wrapper that lives for this call and does not own the widget.
void SetTextIfChanged(QWidget* widget, const std::string& text) {
    QtTextControl control(widget);
    SetWindowTextIfChanged(&control, text);
}

}  // namespace

std::string QtTextControl::GetText() const { return QtWindowModel::WidgetText(widget_); }
void QtTextControl::SetText(const std::string& text) { QtWindowModel::SetWidgetText(widget_, text); }

// ---- curve bar ----

CMyDialogBar::CMyDialogBar(ViewSource view, QWidget* parent) : QWidget(parent), view_(std::move(view)) {
    vexo::qt::SetControlId(this, 552);
    setFont(DialogFont());  // the bar template's font
    setFixedSize(DialogUnits(0, 0, 670, 15).size());
    const Qt::Alignment right = Qt::AlignRight, centre = Qt::AlignHCenter, left = Qt::AlignLeft;
    Label(this, 1743, "Messured:", DialogUnits(2, 3, 40, 9), right);
    QLabel* items[] = {
        Label(this, 1199, "0/0", DialogUnits(46, 3, 34, 9), centre),
        Label(this, 1193, "0/0", DialogUnits(249, 3, 34, 9), centre),
        Label(this, 1234, "", DialogUnits(496, 3, 39, 10), left),
        Label(this, 1278, "", DialogUnits(602, 3, 20, 10), centre),
        Label(this, 1317, "", DialogUnits(627, 3, 30, 10), centre),
    };
    // Keyed by control id for GetTextControl. The wrappers borrow the labels, which belong to this
    // bar as its children.
    for (QLabel* item : items) items_[vexo::qt::ControlId(item)] = std::make_unique<QtTextControl>(item);
    Label(this, 1744, "Loaded:", DialogUnits(206, 3, 39, 9), right);
    Label(this, 1745, "Relay:", DialogUnits(458, 3, 35, 9), centre);
    Label(this, 1746, "Temp.:", DialogUnits(544, 3, 49, 9), right);
    auto* load =
        Place(new QPushButton(QStringLiteral("Load"), this), kLoadCommand, DialogUnits(413, 1, 38, 12));
    // The frame is searched for at the click, not here, because CQtDialogBars creates the bar
    // without a parent and puts it into the frame's row afterwards.
    connect(load, &QPushButton::clicked, this, [this] {
        // Command 32104 is the frame's action; the view handles it.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* frame = dynamic_cast<CMainFrame*>(w)) {
                if (QAction* action = frame->Action(kLoadCommand)) action->trigger();
                return;
            }
    });
    auto bar = [this](int id, const QRect& place) {
        auto* b = Place(new QScrollBar(Qt::Horizontal, this), id, place);
        b->setPageStep(1);
        // Qt emits actionTriggered after moving the slider position but before taking it over as
        // the value. The handler can therefore still read the old value and replace the new
        // position.
        connect(b, &QScrollBar::actionTriggered, this,
                [this, b, id](int action) { OnAction(b, id, action); });
        connect(b, &QScrollBar::sliderReleased, this, [this, b, id] { OnRelease(b, id); });
        return b;
    };
    // These places are pixels, not dialog units, and both corners are inside: 425 to 604 is 180
    // pixels wide.
    compare_ = bar(CCurveBarModel::kCompareBar, QRect(QPoint(425, 4), QPoint(604, 20)));
    measured_ = bar(CCurveBarModel::kMeasuredBar, QRect(QPoint(125, 4), QPoint(304, 20)));
    // The range methods use the scroll bar pointers, so both bars must exist by now. A count of 0
    // gives the range 0..0.
    SetCompareCurveRange(0);
    SetMeasuredCurveRange(0);
}

CMyDialogBar::~CMyDialogBar() = default;

// Returns null for an id other than the five counter and text labels; the fixed captions are not
// in the map.
ITextControl* CMyDialogBar::GetTextControl(int id) {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.get();
}

QScrollBar* CMyDialogBar::ScrollBar(int id) const {
    return id == CCurveBarModel::kCompareBar    ? compare_
           : id == CCurveBarModel::kMeasuredBar ? measured_
                                                : nullptr;
}

// An empty bar (1..0) shows as 0..0; the model keeps the count.
void CMyDialogBar::SetCompareCurveRange(int count) {
    model_.SetCompareCurveRange(count);
    // A count of 5 gives 1..5 and a count of 0 gives 0..0. Passing 1 and 0 would end as 1..1,
    // because Qt raises the maximum to the minimum.
    compare_->setRange(std::min(1, count), count);
}

void CMyDialogBar::SetMeasuredCurveRange(int count) {
    model_.SetMeasuredCurveRange(count);
    measured_->setRange(std::min(1, count), count);
}

void CMyDialogBar::SetCurveScrollPos(int scrollBarId, int position) {
    // setValue does not emit actionTriggered, so a position set by the program does not come back
    // through OnAction and step the curve again.
    if (QScrollBar* b = ScrollBar(scrollBarId)) b->setValue(position);
}

void CMyDialogBar::OnAction(QScrollBar* bar, int id, int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            Apply(bar, id, kScrollLineLeft, bar->value());
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            Apply(bar, id, kScrollLineRight, bar->value());
            break;
        case QAbstractSlider::SliderMove:
            // While the thumb is dragged the slider position is already the new place, whereas
            // value() still holds the previous one.
            Apply(bar, id, kScrollThumbTrack, bar->sliderPosition());
            break;
        default:
            // Page steps and the ends leave the bar where it is.
            bar->setSliderPosition(bar->value());
            break;
    }
}

void CMyDialogBar::OnRelease(QScrollBar* bar, int id) {
    Apply(bar, id, kScrollThumbPosition, bar->sliderPosition());
}

// The model gets the bar's current value and the thumb place and decides the final position. If it
// does not handle the code, neither the bar nor the view is touched here.
void CMyDialogBar::Apply(QScrollBar* bar, int id, int code, int thumb) {
    const CurveScroll s = model_.Scroll(id, code, bar->value(), thumb);
    if (!s.handled) return;
    // Written back before the view is told, so that the bar already stands at the model's position
    // when the shown curve changes.
    bar->setSliderPosition(s.position);
    StepShownCurve(view_ ? view_() : nullptr, s);
}

// ---- motor bar ----

CMyDialogBarMotor::CMyDialogBarMotor(ContextSource context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    vexo::qt::SetControlId(this, 557);
    setFont(DialogFont());  // the bar template's font
    setFixedSize(DialogUnits(0, 0, 670, 15).size());
    struct Jog {
        int id, x, w;
    };
    constexpr Jog jogs[] = {{1829, 3, 20},   {1830, 25, 20},  {1831, 48, 20},  {1832, 71, 20},
                            {1833, 94, 26},  {1839, 317, 26}, {1835, 346, 20}, {1836, 368, 20},
                            {1837, 390, 20}, {1838, 414, 20}};
    for (const Jog& j : jogs) {
        // The text is read without a null check, so an id listed here must be one that
        // CMotorBarModel::Button knows. The same holds for the presets below.
        const MotorButton* b = CMotorBarModel::Button(j.id);
        buttons_[j.id] =
            Place(new QPushButton(QString::fromUtf8(b->text), this), j.id, DialogUnits(j.x, 2, j.w, 10));
    }
    Label(this, 0, "Kraft-Pos:", DialogUnits(437, 3, 35, 8), Qt::AlignRight);
    slider_ = Place(new CCustomDrawSliderCtrl(Qt::Horizontal, this), CMotorBarModel::kSlider,
                    QRect(QPoint(185, 13), QPoint(474, 23)));
    slider_->setFont(font());
    slider_->setFocusPolicy(Qt::StrongFocus);
    auto text = [this](int id, int left, int right) {
        // QRect counts its right corner as inside, hence the minus one: 715 to 850 gives a label
        // 135 pixels wide.
        auto* label = Place(new QLabel(this), id, QRect(QPoint(left, 1), QPoint(right - 1, 21)));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    forceText_ = text(CMotorBarModel::kForceText, 715, 850);
    heightText_ = text(CMotorBarModel::kHeightText, 855, 1005);
    constexpr int presets[] = {1848, 1846, 1845, 1842, 1843, 1844, 1847};
    // The seven presets stand side by side, 40 pixels each, from 189 up to 469. They fill rows 0
    // to 12, directly above the slider that starts at row 13.
    int left = 189;
    for (int id : presets) {
        const MotorButton* b = CMotorBarModel::Button(id);
        auto* button = Place(new QPushButton(QString::fromUtf8(b->text), this), id, QRect(left, 0, 40, 13));
        button->setFlat(true);
        buttons_[id] = button;
        left += 40;
    }
    for (auto& [id, button] : buttons_) {
        button->setFocusPolicy(Qt::NoFocus);
        // The id is copied into a capture of its own because a structured binding cannot be
        // captured portably by name alone.
        connect(button, &QPushButton::clicked, this, [this, id = id] { OnButton(id); });
    }
}

QPushButton* CMyDialogBarMotor::Button(int id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

void CMyDialogBarMotor::InitControls() {
    UpdateForcePosition();
    UpdateHeight();
    QFont presetFont(QStringLiteral("Arial"));
    presetFont.setPixelSize(10);
    for (int id : {1842, 1843, 1844, 1845, 1846, 1847, 1848})
        if (QPushButton* b = Button(id)) b->setFont(presetFont);
}

void CMyDialogBarMotor::UpdateForcePosition() {
    // When the model reports no update, the slider and its text keep what they show.
    if (!model_.UpdateForcePosition(Context())) return;
    // The range comes before the value because setValue clamps to the current range. A negative
    // maximum is treated as 0.
    slider_->setRange(0, std::max(0, model_.Maximum()));
    slider_->setValue(model_.Position());
    SetTextIfChanged(forceText_, model_.ForceText());
}

void CMyDialogBarMotor::UpdateHeight() {
    if (!model_.UpdateHeight(Context())) return;
    SetTextIfChanged(heightText_, model_.HeightText());
}

void CMyDialogBarMotor::OnButton(int id) {
    CMotorBarModel::Send(Context(), id);
    // The buttons take no focus themselves; a click gives it to the slider, so the keyboard acts
    // there next.
    slider_->setFocus(Qt::OtherFocusReason);
}

// ---- state bar ----

CMyDialogStateBar::CMyDialogStateBar(std::function<bool()> externalDatabase, vexo::IClock* clock,
                                     QWidget* parent)
    : QWidget(parent), externalDatabase_(std::move(externalDatabase)), model_(clock) {
    vexo::qt::SetControlId(this, 553);
    setFont(DialogFont());  // the bar template's font
    setFixedSize(DialogUnits(0, 0, 439, 16).size());
    struct Item {
        int id, x, w;
    };
    constexpr Item buttons[] = {{CStateBarModel::kName1, 0, 70},
                                {CStateBarModel::kState1, 71, 105},
                                {CStateBarModel::kName2, 222, 70},
                                {CStateBarModel::kState2, 293, 105}};
    for (const Item& b : buttons) {
        auto* button = Place(new CClrButton(QString::fromStdString(model_.Button(b.id).text), this), b.id,
                             DialogUnits(b.x, 1, b.w, 14));
        button->setFocusPolicy(Qt::NoFocus);
        buttons_[b.id] = button;
    }
    constexpr Item gauges[] = {{CStateBarModel::kGauge1, 178, 39}, {CStateBarModel::kGauge2, 400, 39}};
    for (int k = 0; k < 2; ++k) {
        gauges_[k] =
            Place(new PlotCanvasWidget(this), gauges[k].id, DialogUnits(gauges[k].x, 1, gauges[k].w, 14));
        // The widgets are indexed from 0 and the model's gauges from 1. The widget draws a gauge
        // that belongs to this bar's model.
        gauges_[k]->SetCanvas(&model_.Gauge(k + 1));
    }
}

void CMyDialogStateBar::InitControls() {
    auto size = [](const QWidget* w) { return vexo::Size{w->width(), w->height()}; };
    // The gauges' sizes are read at this moment, after the constructor has placed them.
    model_.InitControls(gauges_[0], size(gauges_[0]), gauges_[1], size(gauges_[1]));
    Show();
}

void CMyDialogStateBar::UpdateState(CSessionContext* context) {
    // An empty function counts as no external database.
    model_.UpdateState(context, externalDatabase_ && externalDatabase_());
    Show();
}

void CMyDialogStateBar::PaintGauges() {
    for (PlotCanvasWidget* g : gauges_) g->update();
}

void CMyDialogStateBar::Show() {
    for (auto& [id, button] : buttons_) {
        const StateButton& s = model_.Button(id);
        SetTextIfChanged(button, s.text);
        // The text is refreshed for every button, but one that the model does not mark as coloured
        // keeps its present colours.
        if (!s.coloured) continue;
        const ClrButtonColours& now = button->Colors();
        if (now.text != s.textColour || now.background != s.backColour)
            button->SetColors(s.textColour, s.backColour);
    }
}

std::string CMyDialogStateBar::StateText(int device) const {
    // Any device number other than 2 selects the first device.
    const CClrButton* b = ButtonWidget(device == 2 ? CStateBarModel::kState2 : CStateBarModel::kState1);
    return b ? b->text().toStdString() : std::string();
}

CClrButton* CMyDialogStateBar::ButtonWidget(int id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// ---- the bars in the frame ----

CQtDialogBars::CQtDialogBars(CMainFrame* frame, CZEMApp* app) {
    // Reads m_view at each call, so the bars follow a view that is set or replaced after they were
    // built.
    ViewSource view = [app] { return app ? app->m_view : nullptr; };
    auto put = [](QWidget* row, QWidget* bar) {
        bar->setParent(row);
        if (auto* layout = qobject_cast<QHBoxLayout*>(row->layout())) {
            layout->addWidget(bar);
            // The stretch takes up the rest of the row and keeps the fixed-size bar at its left
            // end.
            layout->addStretch(1);
        }
        return bar;
    };
    // The bars start without a parent; put() makes them children of the frame's rows, which then
    // own them. The pointers kept here do not.
    stateBar_ = new CMyDialogStateBar([app] { return app && app->m_externalDatabase; });
    curveBar_ = new CMyDialogBar(view);
    motorBar_ = new CMyDialogBarMotor([view] {
        IAppView* v = view();
        CDisplay* display = v ? v->Display() : nullptr;
        return display ? display->Context() : nullptr;
    });
    put(frame->StateBar(), stateBar_);
    put(frame->CurveBar(), curveBar_);
    put(frame->MotorBar(), motorBar_);
}

void CQtDialogBars::InitControls() {
    stateBar_->InitControls();
    motorBar_->InitControls();
}

}  // namespace zem::qt
