/*
 * Puts a Qt surface on CStatisticWindowModel, which holds the state. Clicks, scrolling and mouse
 * moves go to the model first, and ShowState or ShowList then copies its answer back into the
 * widgets. The canvas widget shows the layer that the model's canvas has composed. Whether a
 * window is open is shared with the owner as one flag per slot: MakeStatisticWindowDialog sets it
 * after attaching the data sources, and Close clears it and schedules the deletion.
 */
#include "zem/charts/qt/statistic_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "platform/qt/control_id.h"
#include "zem/charts/chart_window_owner.h"
#include "zem/charts/display.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/qt/plot_canvas_widget.h"
#include "zem/ui/language_store.h"

namespace zem::qt {

namespace {

using Model = CStatisticWindowModel;

constexpr int kCanvasRight = Model::kOffsetX + Model::kWidth;
constexpr int kCanvasBottom = Model::kOffsetY + Model::kHeight;
constexpr int kListWidth = Model::kTypeColumnWidth + Model::kValueColumnWidth + 4;
// From left to right: the canvas with its offset, a gap of 10, the list, and a margin of 16.
constexpr int kDialogWidth = kCanvasRight + 10 + kListWidth + 16;
constexpr int kBarTop = kCanvasBottom + 8;
constexpr int kGroupTop = kBarTop + 30;
// Room for five rows of boxes: the last starts at 38 + 4 * 19 = 114 and, being 18 high, ends at
// 132.
constexpr int kGroupHeight = 136;
constexpr int kDialogHeight = kGroupTop + kGroupHeight + 12;
constexpr int kRow = 19;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), int(text.size())); }

QString LanguageText(int id) {
    const char* text = g_languageStore.GetText(id);
    return QString::fromUtf8(text ? text : "");
}

// Template texts; the language store replaces them by control id.
struct BoxText {
    int id;
    const char* text;
};
constexpr BoxText kBoxTexts[] = {
    {1787, "Peak"}, {1788, "Average"}, {1789, "St Dev"}, {1790, "Cm"},      {1791, "Cmk"},
    {1794, "Peak"}, {1795, "Average"}, {1796, "St Dev"}, {1797, "Cm"},      {1798, "Cmk"},
    {1799, "Peak"}, {1800, "Average"}, {1810, "Peak"},   {1811, "Average"}, {1812, "St Dev"},
    {1813, "Cm"},   {1814, "Cmk"},     {1815, "Peak"},   {1816, "Average"},
};

// An id outside the table gives an empty text, not null. The constructor's columns ask only for
// ids that are in it, so a new column needs its entries here as well.
const char* TemplateText(int id) {
    for (const BoxText& b : kBoxTexts)
        if (b.id == id) return b.text;
    return "";
}

QLabel* Label(QWidget* parent, int id, const char* text, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    vexo::qt::SetControlId(label, id);
    label->setGeometry(x, y, width, 18);
    return label;
}

}  // namespace

CListCtrluser::CListCtrluser(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnCount(2);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setSectionsMovable(false);
    // A tree's header stretches its last section by default, which would override the value
    // column's width set in OnInitDialog.
    header()->setStretchLastSection(false);
}

CStatisticWindow::CStatisticWindow(int index, IChartWindowOwner* owner, QWidget* parent,
                                   vexo::ISurfaceFactory* factory)
    : CLangDialog(Model::kTranslation, parent), model_(index, factory), owner_(owner) {
    setModal(false);
    setWindowTitle("Crimp - Curve");
    setFixedSize(kDialogWidth, kDialogHeight);

    // The widgets are children of the window and Qt deletes them with it; the member pointers are
    // for access only.
    canvasWidget_ = new PlotCanvasWidget(this);
    canvasWidget_->setGeometry(Model::kOffsetX, Model::kOffsetY, Model::kWidth, Model::kHeight);
    canvasWidget_->SetCanvas(&model_.Canvas());
    // The widget lies at the paint offset: the composed layer goes to its origin.
    canvasWidget_->SetPaintHandler([this] {
        if (vexo::ICanvas* surface = canvasWidget_->PaintSurface()) {
            CPlotCanvas& c = model_.Canvas();
            surface->CopyFrom(0, 0, c.width, c.height, c.Composed(), 0, 0);
        }
    });
    // Without tracking, Qt sends mouse moves only while a button is held, and the list would not
    // follow the pointer.
    canvasWidget_->setMouseTracking(true);
    canvasWidget_->installEventFilter(this);

    list_ = new CListCtrluser(this);
    vexo::qt::SetControlId(list_, Model::kList);
    list_->setGeometry(kCanvasRight + 10, Model::kOffsetY, kListWidth, Model::kHeight);

    Label(this, Model::kIndexText, "Index:", Model::kOffsetX, kBarTop, 60);
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    vexo::qt::SetControlId(scrollBar_, Model::kScrollBar);
    scrollBar_->setGeometry(Model::kOffsetX + 64, kBarTop, Model::kWidth - 64 - 110, 18);
    scrollBar_->setRange(0, 0);
    counter_ = Label(this, Model::kCounter, "0 / 0", kCanvasRight - 100, kBarTop, 100);
    counter_->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // the counter text ends in a line break
    // This signal comes before value() changes, while sliderPosition() already has the new place,
    // so the position is what a drag passes on.
    connect(scrollBar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                OnScroll(Model::kLineLeft, 0);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                OnScroll(Model::kLineRight, 0);
                break;
            case QAbstractSlider::SliderMove:
                OnScroll(Model::kThumbTrack, scrollBar_->sliderPosition());
                break;
            default:
                break;
        }
    });
    // Reports the final position once more when a drag ends, under its own code, so that the model
    // can tell it from the tracking steps.
    connect(scrollBar_, &QAbstractSlider::sliderReleased, this,
            [this] { OnScroll(Model::kThumbPosition, scrollBar_->sliderPosition()); });

    // Device 1: force, way and temperature columns; device 2: force and temperature.
    auto* group1 = new QGroupBox("$DEVICE1$", this);
    vexo::qt::SetControlId(group1, 1792);
    group1->setGeometry(Model::kOffsetX, kGroupTop, 420, kGroupHeight);
    auto* group2 = new QGroupBox("$DEVICE2$", this);
    vexo::qt::SetControlId(group2, 1793);
    group2->setGeometry(Model::kOffsetX + 430, kGroupTop, 280, kGroupHeight);
    Label(group1, 1758, "Force", 12, 16, 120);
    Label(group1, 1753, "Way", 148, 16, 120);
    Label(group1, 10065, "Temperature", 284, 16, 120);
    Label(group2, 1801, "Force", 12, 16, 120);
    Label(group2, 1802, "Temprature", 148, 16, 120);
    struct Column {
        QWidget* group;
        int x;
        int firstId;
        int count;
    };
    for (const Column& c :
         {Column{group1, 12, 1787, 5}, Column{group1, 148, 1794, 5}, Column{group1, 284, 1799, 2},
          Column{group2, 12, 1810, 5}, Column{group2, 148, 1815, 2}}) {
        for (int i = 0; i < c.count; ++i) {
            // Ids run consecutively down a column: the one at x 148 in the first group goes from
            // 1794 at y 38 to 1798 at y 114.
            const int id = c.firstId + i;
            auto* box = new QCheckBox(TemplateText(id), c.group);
            vexo::qt::SetControlId(box, id);
            box->setGeometry(c.x, 38 + i * kRow, 120, 18);
            // The clicked signal comes from the user and not from setChecked, so ShowState can set
            // the boxes without ending up here again. The model must have the new state before it
            // reacts to the click, and ShowState then shows whatever it made of the other boxes.
            connect(box, &QCheckBox::clicked, this, [this, id](bool checked) {
                model_.SetChecked(id, checked);
                model_.OnBoxClicked(id);
                ShowState();
            });
            boxes_[id] = box;
        }
    }
    auto* same = new QCheckBox("use same scale", this);
    vexo::qt::SetControlId(same, Model::kSameScaleBox);
    same->setGeometry(Model::kOffsetX + 730, kGroupTop + 8, 150, 18);
    connect(same, &QCheckBox::clicked, this, [this](bool checked) {
        model_.SetChecked(Model::kSameScaleBox, checked);
        model_.OnBoxClicked(Model::kSameScaleBox);
        ShowState();
    });
    // Kept in the same map as the quantity boxes, so that ShowState updates it with them.
    boxes_[Model::kSameScaleBox] = same;

    auto* close = new QPushButton("Close", this);
    vexo::qt::SetControlId(close, Model::kCloseButton);
    close->setGeometry(kDialogWidth - 16 - 90, kDialogHeight - 12 - 28, 90, 26);
    connect(close, &QPushButton::clicked, this, [this] { Close(); });
}

// After Close the window's own flag is already clear, so the loop then finds only the other
// statistic windows. A null owner counts as none open.
CStatisticWindow::~CStatisticWindow() {
    bool anyOpen = false;
    if (owner_)
        for (int slot : {kStatisticWindowSlot1, kStatisticWindowSlot2, kStatisticWindowSlot3})
            anyOpen = anyOpen || owner_->IsChartWindowOpen(slot);
    model_.Closed(anyOpen);
    // The model is a member and is destroyed before the base class deletes the child widgets, so
    // the canvas widget must let go of the model's canvas here.
    canvasWidget_->SetCanvas(nullptr);
    model_.Canvas().window = nullptr;
}

void CStatisticWindow::Attach(CSessionContext* context, CPlotter* plotter, CDisplay* display) {
    model_.Attach(context, plotter, display);
}

bool CStatisticWindow::OnInitDialog() {
    CLangDialog::OnInitDialog();
    setWindowTitle(FromUtf8(model_.Title()));
    // These are the Cm and Cmk boxes, whose captions come from the model. The constructor must
    // have made each of them: operator[] would add a null pointer for an unknown id.
    for (int id : {1790, 1791, 1797, 1798, 1813, 1814}) boxes_[id]->setText(FromUtf8(model_.BoxLabel(id)));
    list_->setHeaderLabels({LanguageText(Model::kTypeColumnText), LanguageText(Model::kValueColumnText)});
    list_->header()->resizeSection(0, Model::kTypeColumnWidth);
    list_->header()->resizeSection(1, Model::kValueColumnWidth);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before ShowState, which reads the boxes, scroll range and rows from the model.
    model_.Init(canvasWidget_);
    ShowState();
    return true;
}

void CStatisticWindow::OnNewData() {
    model_.OnNewData();
    ShowState();
}

void CStatisticWindow::Reload() {
    model_.Reload();
    ShowState();
}

void CStatisticWindow::Close() {
    // The button, the close box, accept and reject all end here, and the object lives on until the
    // event loop carries out deleteLater. The flag makes a repeated call do nothing, so the
    // owner's slot is not cleared again after it may have gone to a new window.
    if (closing_) return;
    closing_ = true;
    if (owner_) owner_->SetChartWindowOpen(kStatisticWindowSlot1 + model_.Index(), false);
    QDialog::done(QDialog::Accepted);
    deleteLater();
}

void CStatisticWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Close();
}

bool CStatisticWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvasWidget_ && event->type() == QEvent::MouseMove) {
        // The position is relative to the canvas widget, whose origin is also the canvas origin,
        // so no offset is taken off.
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Only the list is refreshed, and only when the model reports a change. The event itself
        // still goes on to the base class.
        if (model_.OnMouseMove(p.x(), p.y())) ShowList();
    }
    return CLangDialog::eventFilter(watched, event);
}

QCheckBox* CStatisticWindow::Box(int id) const {
    // Uses find, so that asking for an unknown id gives null and leaves no empty entry for
    // ShowState to trip over.
    const auto it = boxes_.find(id);
    return it == boxes_.end() ? nullptr : it->second;
}

void CStatisticWindow::OnScroll(int code, int position) {
    model_.OnHScroll(code, position);
    ShowState();
}

void CStatisticWindow::ShowState() {
    for (const auto& [id, box] : boxes_) {
        box->setChecked(model_.IsChecked(id));
        box->setEnabled(model_.IsEnabled(id));
    }
    {
        // Setting the position can itself emit actionTriggered, which would lead back into
        // OnScroll and from there to this method.
        const QSignalBlocker block(scrollBar_);
        scrollBar_->setRange(model_.ScrollMin(), model_.ScrollMax());
        // Qt takes the slider position as the new value once the actionTriggered handlers return,
        // so the position has to be the model's too, not just the value.
        scrollBar_->setSliderPosition(model_.ScrollPos());
        scrollBar_->setValue(model_.ScrollPos());
    }
    counter_->setText(FromUtf8(model_.CounterText()));
    ShowList();
}

void CStatisticWindow::ShowList() {
    // Existing items are reused, since this runs on mouse moves: with five items and three rows
    // the last two are removed, and the rest only get new texts. An item taken from the tree
    // belongs to the caller, hence the delete.
    const std::vector<Model::ListRow>& rows = model_.ListRows();
    while (list_->topLevelItemCount() > int(rows.size()))
        delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
    while (list_->topLevelItemCount() < int(rows.size())) list_->addTopLevelItem(new QTreeWidgetItem());
    for (int i = 0; i < int(rows.size()); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        item->setText(0, FromUtf8(rows[size_t(i)].caption));
        item->setText(1, FromUtf8(rows[size_t(i)].value));
    }
}

CStatisticWindow* MakeStatisticWindowDialog(int index, IChartWindowOwner& owner, CDisplay& display,
                                            QWidget* parent, vexo::ISurfaceFactory* factory) {
    // The range is tested first, so the owner is not asked about a slot outside the three
    // statistic windows.
    if (index < 0 || index > 2 || owner.IsChartWindowOpen(kStatisticWindowSlot1 + index)) return nullptr;
    auto* window = new CStatisticWindow(index, &owner, parent, factory);
    window->Attach(display.Context(), &display.Plotter(), &display);
    // Marked only after the window is built and attached, so an exception on the way leaves the
    // slot free.
    owner.SetChartWindowOpen(kStatisticWindowSlot1 + index, true);
    return window;
}

CStatisticWindow* OpenStatisticWindow(IChartWindowOwner& owner, CDisplay& display, QWidget* parent,
                                      vexo::ISurfaceFactory* factory) {
    int index = 0;
    while (index < 3 && owner.IsChartWindowOpen(kStatisticWindowSlot1 + index)) ++index;
    // With slots 0 and 1 taken the search stops at 2; reaching 3 means that no slot is free.
    if (index == 3) return nullptr;
    // Not null here: the index is within 0 to 2 and its slot was just found closed, which are the
    // two things the maker checks.
    CStatisticWindow* window = MakeStatisticWindowDialog(index, owner, display, parent, factory);
    window->show();
    display.Update(CDisplay::kChartWindowFlags);
    return window;
}

}  // namespace zem::qt
