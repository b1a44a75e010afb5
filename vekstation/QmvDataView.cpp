/*
 * Shows a workbook sheet as a read-only table and builds the data page around a page model that
 * holds the state. Clicks and edits go into the page model. Its OnChanged hooks lead back to
 * ShowModel, which copies the state into the widgets. Both views put themselves into the hooks on
 * construction and take themselves out on destruction, so the book and the page model must outlive
 * them.
 */
#include "vekstation/QmvDataView.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>

#include "vekstation/DspParView.h"
#include "vekstation/QmvResultPanel.h"
#include "vekstation/RepeatControlView.h"

namespace vek {

namespace {

// Width units of the sheet per pixel.
constexpr int kWidthUnitsPerPixel = 15;

// Nothing is cached here: sizes and texts are read from the book's selected sheet at each call. A
// change of the sheet or its contents therefore needs Reload before the table shows it.
class SheetModel : public QAbstractTableModel {
public:
    explicit SheetModel(TWorkbook& book) : book_(book) {}
    int rowCount(const QModelIndex& parent) const override {
        // Small sheets are padded to 20 rows: a last row of 3 gives 20, one of 57 gives 57. A
        // valid parent is a cell, and cells have no children in a flat table.
        return parent.isValid() ? 0 : std::max(book_.LastRow(book_.Selected()), 20);
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : std::max(book_.LastCol(book_.Selected()), 10);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Qt counts rows and columns from 0, the book from 1, so index (0, 0) reads cell (1, 1).
        return QString::fromStdString(book_.CellText(book_.Selected(), index.row() + 1, index.column() + 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Vertical) return section + 1;
        QString name;
        // Column letters have no zero digit, hence the n - 1 in both places. Section 27 starts
        // with n = 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 gives A, so the name is AB.
        for (int n = section + 1; n > 0; n = (n - 1) / 26) name.prepend(QChar('A' + (n - 1) % 26));
        return name;
    }
    void Reload() {
        // A full reset makes the table ask for the row and column counts again, which differ from
        // sheet to sheet. It also drops the table's selection.
        beginResetModel();
        endResetModel();
    }

private:
    TWorkbook& book_;
};

}  // namespace

TWorkbookView::TWorkbookView(TWorkbook& book, QWidget* parent) : QWidget(parent), book_(book) {
    setObjectName("F1Book");
    auto* model = new SheetModel(book);
    // A table view does not own its model, so the widget has to be the parent that deletes it.
    model->setParent(this);
    model_ = model;
    Table = new QTableView(this);
    Table->setModel(model);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    book_.OnChanged = [this] { Refresh(); };
    Refresh();
}

// The hook captures this view, so a change of the book after the view is gone would call into
// freed memory.
TWorkbookView::~TWorkbookView() { book_.OnChanged = nullptr; }

void TWorkbookView::Refresh() {
    static_cast<SheetModel*>(model_)->Reload();
    const int sheet = book_.Selected();
    // Widths are divided down to whole pixels: 1440 units give 1440 / 15 = 96. The loop also
    // covers the padding columns past the last used one.
    for (int c = 0; c < model_->columnCount({}); ++c)
        Table->setColumnWidth(c, book_.ColWidth(sheet, c + 1) / kWidthUnitsPerPixel);
    // The table is in no layout and there is no resize handler, so it takes the view's size here
    // and at no other time.
    Table->setGeometry(rect());
}

TQmvDataView::TQmvDataView(TfraQmvData& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName("fraQmvData");
    setFixedSize(720, 491);
    setToolTip("Get current QMV Results");
    auto* heading = new QLabel("Qmv Data", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setGeometry(8, 4, 200, 20);

    fraQmvResultPanel = new TfraQmvResultPanel(this);
    fraQmvResultPanel->move(8, 26);

    auto* acquire = new QGroupBox("Acquire", this);
    acquire->setGeometry(364, 26, 76, 80);
    btGet = new QPushButton("Get", acquire);
    btGet->setObjectName("btGet");
    btGet->setGeometry(8, 20, 60, 25);
    cbAuto = new QCheckBox("Auto", acquire);
    cbAuto->setObjectName("cbAuto");
    cbAuto->setGeometry(10, 52, 60, 17);
    connect(btGet, &QPushButton::clicked, this, [this] { page_.btGetClick(); });
    connect(cbAuto, &QCheckBox::clicked, this, [this](bool on) { page_.Auto = on; });

    fraRepeatControlWarmup1 = new TRepeatControlView(page_.RepeatControl, this);
    fraRepeatControlWarmup1->move(446, 26);
    fraRepeatControlWarmup1->btnControl->setToolTip("Start/Stop Cycle Series");
    // The page's handler writes the settings before the series starts or stops.
    fraRepeatControlWarmup1->btnControl->disconnect();
    // The disconnect above also drops the link the cycle view made to its own model. With both
    // links in place one click would run two handlers.
    connect(fraRepeatControlWarmup1->btnControl, &QPushButton::clicked, this,
            [this] { page_.btnControlClick(); });

    // The two rows are bound to the display copies, not to the page's own rows. Clicks below
    // change the page's rows through WithDspRows, and ShowModel brings the copies up to date.
    fraUkz1 = new TDspParView(ukzShown_, this);
    fraUkz1->setObjectName("fraUkz1");
    fraUkz1->move(8, 136);
    fraI2t1 = new TDspParView(i2tShown_, this);
    fraI2t1->setObjectName("fraI2t1");
    fraI2t1->move(8, 164);
    fraUkz1->OnActiveClicked = [this](bool on) {
        page_.WithDspRows([on](TfraUkz& u, TfraI2t&) { u.SetActive(on); });
    };
    fraI2t1->OnActiveClicked = [this](bool on) {
        page_.WithDspRows([on](TfraUkz&, TfraI2t& i) { i.SetActive(on); });
    };
    fraUkz1->OnResetClicked = [this] {
        page_.WithDspRows([](TfraUkz& u, TfraI2t&) { u.ResetMinMax(); });
        ShowModel();
    };
    fraI2t1->OnResetClicked = [this] {
        page_.WithDspRows([](TfraUkz&, TfraI2t& i) { i.ResetMinMax(); });
        ShowModel();
    };

    auto* panel = new QWidget(this);
    panel->setObjectName("fraQmvDataPanel");
    panel->setGeometry(0, 196, 720, 295);
    auto* enable = new QGroupBox("Enable", panel);
    enable->setGeometry(8, 0, 130, 48);
    cbQmvResults = new QCheckBox("Qmv Results", enable);
    cbQmvResults->setObjectName("cbQmvResults");
    cbQmvResults->setGeometry(10, 20, 110, 17);
    seCycleCounter = new QSpinBox(panel);
    seCycleCounter->setObjectName("seCycleCounter");
    seCycleCounter->setRange(0, TfraQmvDataPanel::kCounterMax);
    seCycleCounter->setGeometry(150, 16, 110, 24);
    Button1 = new QPushButton("Reset", panel);
    Button1->setObjectName("Button1");
    Button1->setGeometry(270, 16, 75, 25);
    F1Book = new TWorkbookView(page_.Panel.Book, panel);
    F1Book->setGeometry(8, 54, 704, 235);
    // Needed again after setGeometry, because the Refresh in the view's constructor fitted the
    // table to the size it had then.
    F1Book->Refresh();
    connect(cbQmvResults, &QCheckBox::clicked, this, [this](bool on) { page_.Panel.SetResultsOn(on); });
    connect(seCycleCounter, &QSpinBox::valueChanged, this, [this](int v) { page_.Panel.SetCycleCounter(v); });
    connect(Button1, &QPushButton::clicked, this, [this] { page_.ResetClick(); });

    page_.Panel.OnChanged = [this] { ShowModel(); };
    page_.OnChanged = [this] { ShowModel(); };
    ShowModel();
}

TQmvDataView::~TQmvDataView() {
    page_.Panel.OnChanged = nullptr;
    page_.OnChanged = nullptr;
}

void TQmvDataView::Show(TVekController* controller) {
    page_.Show(controller);
    ShowModel();
}

void TQmvDataView::ShowModel() {
    fraQmvResultPanel->ShowResults(page_.Results);
    {
        // Without the block, setValue on the counter would send the shown number back through
        // SetCycleCounter.
        const QSignalBlocker b1(cbAuto), b2(cbQmvResults), b3(seCycleCounter);
        cbAuto->setChecked(page_.Auto);
        cbQmvResults->setChecked(page_.Panel.ResultsOn());
        seCycleCounter->setValue(page_.Panel.CycleCounter());
    }
    page_.WithDspRows([this](TfraUkz& u, TfraI2t& i) {
        // The cast assigns just the common base part, leaving whatever the derived types add in
        // the copies as it was.
        static_cast<TfraDspPar&>(ukzShown_) = u;
        static_cast<TfraDspPar&>(i2tShown_) = i;
    });
    fraUkz1->ShowModel();
    fraI2t1->ShowModel();
    fraUkz1->setVisible(page_.DspRowsVisible());
    fraI2t1->setVisible(page_.DspRowsVisible());
}

}  // namespace vek
