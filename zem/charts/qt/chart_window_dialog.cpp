/*
 * Puts a chart window model into a modeless Qt dialog: the model holds the curves and the scroll
 * state, the dialog supplies the canvas widget, the bars, the counters and the Close button.
 * Scroll actions go to the curve model through OnScroll, and UpdateBars then copies the model's
 * ranges, positions and counter texts back into the controls. The factory attaches and opens the
 * model before the dialog takes it over, and OnInitDialog binds its canvas to the widget. Closing
 * informs the model first and deletes the dialog later.
 */
#include "zem/charts/qt/chart_window_dialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "platform/qt/control_id.h"
#include "zem/charts/display.h"
#include "zem/charts/qt/plot_canvas_widget.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

namespace {

constexpr int kDialogWidth = CChartWindow::kOffsetX * 2 + CChartWindow::kWidth;
constexpr int kCanvasBottom = CChartWindow::kOffsetY + CChartWindow::kHeight;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), int(text.size())); }

}  // namespace

CChartWindowDialog::CChartWindowDialog(std::unique_ptr<CChartWindow> model, QWidget* parent)
    : CLangDialog(model->TemplateId(), parent), model_(std::move(model)) {
    // Points into model_ and owns nothing. When it is null, no scroll rows are built and the curve
    // methods return at once.
    curve_ = dynamic_cast<CCurveWindow*>(model_.get());
    setModal(false);
    setWindowTitle(model_->TemplateId() == CChartWindow::kNormalTemplate ? "Gaussian distribution"
                                                                         : "Crimp - Curve");
    // For a curve window the two rows end at kCanvasBottom + 52 and the button starts at
    // kCanvasBottom + 100 - 34 = kCanvasBottom + 66; without rows it starts at kCanvasBottom + 16.
    const int height = kCanvasBottom + (curve_ ? 100 : 50);
    setFixedSize(kDialogWidth, height);

    auto* group = new QGroupBox(this);
    group->setGeometry(8, 4, kDialogWidth - 16, kCanvasBottom + 4 - 4 + (curve_ ? 58 : 4));

    canvasWidget_ = new PlotCanvasWidget(this);
    canvasWidget_->setGeometry(CChartWindow::kOffsetX, CChartWindow::kOffsetY, CChartWindow::kWidth,
                               CChartWindow::kHeight);
    canvasWidget_->SetCanvas(&model_->Canvas());
    // The widget lies at the paint offset: the composed layer goes to its origin.
    canvasWidget_->SetPaintHandler([this] {
        // The widget has a surface only while its paintEvent runs, so a call at another time draws
        // nothing.
        if (vexo::ICanvas* surface = canvasWidget_->PaintSurface()) {
            CPlotCanvas& c = model_->Canvas();
            surface->CopyFrom(0, 0, c.width, c.height, c.Composed(), 0, 0);
        }
    });

    if (curve_) {
        struct Row {
            int label, bar, counter, y;
            const char* text;
        };
        for (const Row& r : {Row{CCurveWindow::kMeasuredLabel, CCurveWindow::kMeasuredBar,
                                 CCurveWindow::kMeasuredCounter, kCanvasBottom + 8, "Messured:"},
                             Row{CCurveWindow::kCompareLabel, CCurveWindow::kCompareBar,
                                 CCurveWindow::kCompareCounter, kCanvasBottom + 32, "Loaded:"}}) {
            auto* label = new QLabel(r.text, this);
            vexo::qt::SetControlId(label, r.label);
            label->setGeometry(20, r.y, 80, 20);
            auto* bar = new QScrollBar(Qt::Horizontal, this);
            vexo::qt::SetControlId(bar, r.bar);
            bar->setGeometry(104, r.y + 1, 430, 18);
            bar->setRange(0, 0);
            auto* counter = new QLabel("0/0", this);
            vexo::qt::SetControlId(counter, r.counter);
            counter->setGeometry(544, r.y + 2, 100, 20);
            counter->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // the counter ends in a line feed
            // Copied because r refers to the loop's temporary array, while the handlers live as
            // long as the bar.
            const int id = r.bar;
            // Qt sends actionTriggered after moving the slider position but before updating the
            // value, so sliderPosition() is the one to read here.
            connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, id](int action) {
                switch (action) {
                    case QAbstractSlider::SliderSingleStepSub:
                    // A page step counts as one line step, so the bar's page size has no effect on
                    // the model.
                    case QAbstractSlider::SliderPageStepSub:
                        OnScroll(id, CCurveWindow::kLineLeft, 0);
                        break;
                    case QAbstractSlider::SliderSingleStepAdd:
                    case QAbstractSlider::SliderPageStepAdd:
                        OnScroll(id, CCurveWindow::kLineRight, 0);
                        break;
                    case QAbstractSlider::SliderMove:
                        OnScroll(id, CCurveWindow::kThumbTrack, bar->sliderPosition());
                        break;
                    default:
                        break;
                }
            });
            // Dragging sends kThumbTrack for each move; the release adds a final kThumbPosition
            // with the place where the slider was let go.
            connect(bar, &QAbstractSlider::sliderReleased, this,
                    [this, bar, id] { OnScroll(id, CCurveWindow::kThumbPosition, bar->sliderPosition()); });
            (r.bar == CCurveWindow::kMeasuredBar ? measuredBar_ : compareBar_) = bar;
            (r.bar == CCurveWindow::kMeasuredBar ? measuredCounter_ : compareCounter_) = counter;
        }
    }

    auto* close = new QPushButton("Close", this);
    vexo::qt::SetControlId(close, CChartWindow::kCloseButton);
    close->setGeometry(kDialogWidth / 2 - 40, height - 34, 80, 26);
    connect(close, &QPushButton::clicked, this, [this] { Close(); });
}

// The canvas widget is a child and is destroyed by the QWidget base, after model_ is gone. Its
// canvas pointer must be cleared here, or its destructor would read a deleted canvas. The model is
// closed here too, for a dialog that its parent deletes without Close(); after a normal Close()
// this is the second call.
CChartWindowDialog::~CChartWindowDialog() {
    model_->Close();
    canvasWidget_->SetCanvas(nullptr);
    model_->Canvas().window = nullptr;
}

bool CChartWindowDialog::OnInitDialog() {
    CLangDialog::OnInitDialog();
    SetTitleByKind();
    if (curve_) {
        curve_->OnInitDialog();
        // Follows the model's own initialisation, because it copies the bar state from the model.
        UpdateBars();
    }
    model_->BindCanvas(canvasWidget_);
    return true;
}

void CChartWindowDialog::SetTitleByKind() { setWindowTitle(FromUtf8(model_->Title())); }

void CChartWindowDialog::OnLanguageChanged() {
    TranslateWindow(this, GetDialogId());
    // Set after the translation, so that the title of the window's kind wins over a text chosen by
    // dialog id alone.
    SetTitleByKind();
}

void CChartWindowDialog::SetSession(CDataObject* session) {
    if (!curve_) return;
    curve_->SetSession(session);
    UpdateBars();
}

void CChartWindowDialog::ShowCurves(CDataObject* curve, CDataObject* session, CDataObject* compare,
                                    bool onlyCompare) {
    if (!curve_) return;
    curve_->ShowCurves(curve, session, compare, onlyCompare);
    UpdateBars();
}

// Acts on correlation and normal distribution models; a curve window gets its content through
// ShowCurves instead.
void CChartWindowDialog::Redraw() {
    if (auto* korel = dynamic_cast<CKorelWindow*>(model_.get())) korel->Redraw();
    if (auto* normal = dynamic_cast<CNormalWindow*>(model_.get())) normal->Redraw();
}

// The button, Enter, Escape and the close box all end here, and closing_ lets only the first call
// through. QDialog::done is called directly, since accept() and reject() are overridden to come
// back to this method. deleteLater keeps the object alive until the click or close event in
// progress has returned.
void CChartWindowDialog::Close() {
    if (closing_) return;
    closing_ = true;
    model_->Close();
    QDialog::done(QDialog::Accepted);
    deleteLater();
}

void CChartWindowDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    Close();
}

QScrollBar* CChartWindowDialog::ScrollBar(int barId) const {
    return barId == CCurveWindow::kMeasuredBar  ? measuredBar_
           : barId == CCurveWindow::kCompareBar ? compareBar_
                                                : nullptr;
}

QLabel* CChartWindowDialog::Counter(int barId) const {
    return barId == CCurveWindow::kMeasuredBar  ? measuredCounter_
           : barId == CCurveWindow::kCompareBar ? compareCounter_
                                                : nullptr;
}

void CChartWindowDialog::OnScroll(int barId, int code, int position) {
    if (!curve_) return;
    curve_->OnHScroll(barId, code, position);
    UpdateBars();
}

void CChartWindowDialog::UpdateBars() {
    if (!curve_) return;
    for (int id : {CCurveWindow::kMeasuredBar, CCurveWindow::kCompareBar}) {
        const CCurveWindow::ScrollBar& b = curve_->Bar(id);
        QScrollBar* bar = ScrollBar(id);
        // With tracking on, setSliderPosition triggers a SliderMove action; unblocked, it would
        // return through OnScroll as if the user had dragged the bar.
        const QSignalBlocker block(bar);
        // The range goes first, as Qt clamps positions to it: with the initial range 0 to 0, a
        // position of 5 would end as 0.
        bar->setRange(b.minimum, b.maximum);
        bar->setSliderPosition(b.position);
        bar->setValue(b.position);
        Counter(id)->setText(FromUtf8(curve_->CounterText(id)));
    }
}

CChartWindowDialog* MakeChartWindowDialog(int command, IChartWindowOwner& owner, CDisplay& display,
                                          QWidget* parent, vexo::ISurfaceFactory* factory) {
    const ChartWindowCommand* c = FindChartWindowCommand(command);
    // One window per slot: an open slot gives null before any model is created.
    if (!c || owner.IsChartWindowOpen(c->slot)) return nullptr;
    std::unique_ptr<CChartWindow> model;
    switch (c->templateId) {
        case CChartWindow::kCurveTemplate:
            model = std::make_unique<CCurveWindow>(c->kind, c->slot, factory);
            break;
        case CChartWindow::kCorrelationTemplate:
            model = std::make_unique<CKorelWindow>(c->kind, factory);
            break;
        default:
            model = std::make_unique<CNormalWindow>(c->kind, c->slot, factory);
            break;
    }
    model->Attach(display.Context(), &display.Plotter(), &display);
    model->Open(&owner);
    // The dialog deletes itself on Close(); one that is never closed belongs to its parent, or to
    // the caller if there is none.
    return new CChartWindowDialog(std::move(model), parent);
}

CChartWindowDialog* OpenChartWindow(int command, IChartWindowOwner& owner, CDisplay& display, QWidget* parent,
                                    vexo::ISurfaceFactory* factory) {
    CChartWindowDialog* dialog = MakeChartWindowDialog(command, owner, display, parent, factory);
    if (!dialog) return nullptr;
    dialog->show();
    // The lookup cannot be null here, as a dialog exists only if the same command was found
    // before.
    display.Update(FindChartWindowCommand(command)->updateFlags);
    return dialog;
}

}  // namespace zem::qt
