/*
 * Puts the calibration, device information and firmware update models on screen as Qt dialogs.
 * Each constructor places and connects the controls; OnInitDialog then attaches the view to its
 * model, which hands over timers and handlers, starts the model and draws its first state. From
 * there user input goes to the model, and Refresh redraws from it when the model reports a change.
 * The destructors detach first, because the handlers given to the model hold the view's address.
 * Factories at the end match a generic dialog model to the view for its type.
 */
#include "zem/app/qt/device_service_views.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>

#include "platform/qt/control_id.h"
#include "zem/app/calibration_dialog.h"
#include "zem/app/firmware_update.h"
#include "zem/app/firmware_version.h"
#include "zem/app/qt/dialog_controls.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/ui/language_store.h"

namespace zem::qt {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QTableWidget* ReportList(QWidget* parent, int id, QRect units) {
    auto* table = PlaceControl(new QTableWidget(parent), id, units);
    // Whole rows, one at a time and not editable: the table only displays the model's rows, and
    // ShowListRows can mark one with selectRow.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(16);
    return table;
}

// Ends the dialog; an end during its first showing waits for the modal loop
// that runs it.
void EndDialog(QDialog* dialog, bool showing, int code) {
    // The dialog is the timer's context object, so the delayed call is dropped if the dialog is
    // destroyed first.
    if (showing)
        QTimer::singleShot(0, dialog, [dialog, code] { dialog->done(code); });
    else
        dialog->done(code);
}

// A view's hold on its model: the window's timers, its end and its
// refresh while it shows; released before the window goes.
template <class Model>
void Attach(QDialog* view, Model& model, vexo::ITimerHost* timers, std::function<void()> refresh) {
    // Timers and handlers are in place before OnInitDialog, so the model can already use them
    // while it initialises. The explicit refresh afterwards draws the first state even if the
    // model reported no change.
    model.SetTimers(timers);
    // Models without SetEndHandler compile too; the step is left out for them. Visibility is read
    // when the end is reported, not when the handler is set.
    if constexpr (requires { model.SetEndHandler(nullptr); })
        model.SetEndHandler([view](int code) { EndDialog(view, !view->isVisible(), code); });
    model.SetChangeHandler(refresh);
    model.OnInitDialog();
    refresh();
}
template <class Model>
void Detach(Model& model) {
    // After this the model holds no pointer to the view's timers and no handler that captured the
    // view.
    model.SetTimers(nullptr);
    if constexpr (requires { model.SetEndHandler(nullptr); }) model.SetEndHandler(nullptr);
    model.SetChangeHandler(nullptr);
}

}  // namespace

// Rebuilds headers and cells on each call. The table owns the items it is given and deletes the
// one it held in a cell when a new one is set, so nothing is freed here.
void ShowListRows(const CListRows& rows, QTableWidget& table) {
    const auto& columns = rows.Columns();
    table.setColumnCount(static_cast<int>(columns.size()));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const CListRows::Column& column = columns[static_cast<size_t>(c)];
        auto* header = new QTableWidgetItem(Q(column.caption));
        table.setHorizontalHeaderItem(c, header);
        // A width of 0 or less keeps the column's present width.
        if (column.width > 0) table.setColumnWidth(c, column.width);
    }
    table.setRowCount(rows.GetRowCount());
    for (int r = 0; r < rows.GetRowCount(); ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            auto* item = new QTableWidgetItem(Q(rows.Cell(r, c)));
            if (columns[static_cast<size_t>(c)].format == LVCFMT_CENTER)
                item->setTextAlignment(Qt::AlignCenter);
            table.setItem(r, c, item);
        }
    }
    const int mark = rows.GetSelectionMark();
    // A mark outside the rows changes nothing: with 3 rows, marks 0 to 2 select a row, while -1
    // and 3 are skipped.
    if (mark >= 0 && mark < rows.GetRowCount()) {
        table.selectRow(mark);
        table.scrollToItem(table.item(mark, 0));
    }
}

// ---- calibration ----

namespace {
// The order must match the label rows in the constructor, since one index pairs label, edit and
// id. Index 4, for example, puts kServiceCyclesEdit beside "Service Cycles:".
constexpr int kCalibrationEdits[6] = {CCalibration::kUnitWayEdit,       CCalibration::kUnitForceEdit,
                                      CCalibration::kOffsetLoadEdit,    CCalibration::kOffsetUnloadEdit,
                                      CCalibration::kServiceCyclesEdit, CCalibration::kSerialEdit};
}  // namespace

CCalibrationView::CCalibrationView(CCalibration& model, QWidget* parent)
    : CLangDialog(CCalibration::kTemplate, parent), model_(model) {
    setWindowTitle("Calibration");
    UseDialogFont(this);
    setFixedSize(DialogUnits(0, 0, 420, 262).size());
    project_ = PlaceControl(new QLabel(this), CCalibration::kProjectStatic, DialogUnits(7, 7, 200, 8));
    struct Row {
        int label;
        const char* text;
    };
    const Row rows[6] = {{1291, "Unit Way:"},    {1290, "Unit Force:"},     {1210, "Offset Load:"},
                         {1209, "Offset Free:"}, {1277, "Service Cycles:"}, {1300, "Serial number:"}};
    for (int i = 0; i < 6; ++i) {
        // Rows are 16 units apart: the first edit is at 22 and the last at 102. Labels sit 2 units
        // lower to line up with the text in the edits.
        const int y = 22 + 16 * i;
        PlaceControl(new QLabel(rows[i].text, this), rows[i].label, DialogUnits(7, y + 2, 70, 8));
        edits_[i] =
            PlaceControl(new QLineEdit(this), kCalibrationEdits[i], DialogUnits(80, y, i == 5 ? 70 : 50, 12));
    }
    struct Button {
        int id;
        const char* text;
        int x, y;
    };
    const Button buttons[] = {
        {CCalibration::kUpdateDeviceButton, "Update ZEM device", 160, 20},
        {CCalibration::kGetFromDeviceButton, "Get From ZEM", 160, 38},
        {CCalibration::kUpdateSerialButton, "Update SN", 160, 100},
        {CCalibration::kStartSpringButton, "Start Spring", 250, 20},
        {CCalibration::kStartFreeButton, "Start Free", 250, 38},
        {CCalibration::kRelayButton, "Start Relay", 250, 56},
        {CCalibration::kDeleteDataButton, "Delete Cal.-Data", 340, 20},
        {CCalibration::kClearDisplayButton, "Clear Display", 340, 38},
        {CCalibration::kCloseButton, "Close", 340, 242},
    };
    for (const Button& b : buttons) {
        auto* button = DialogButton(this, b.id, b.text, DialogUnits(b.x, b.y, 80, 14));
        connect(button, &QPushButton::clicked, this, [this, id = b.id] { Press(id); });
        // These two buttons are kept because Refresh changes the caption of one and the enabled
        // state of the other.
        if (b.id == CCalibration::kRelayButton) relay_ = button;
        if (b.id == CCalibration::kGetFromDeviceButton) getFromDevice_ = button;
    }
    PlaceControl(new QGroupBox("Results from $DEVICE1$:", this), 1219, DialogUnits(7, 122, 406, 116));
    list_ = ReportList(this, CCalibration::kList, DialogUnits(12, 132, 396, 102));
}

// Runs before the members are destroyed, so the model lets go of timers_ while it still exists.
CCalibrationView::~CCalibrationView() { Detach(model_); }

bool CCalibrationView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    Attach(this, model_, &timers_, [this] { Refresh(); });
    return true;
}

void CCalibrationView::Press(int id) {
    // All six edits go to the model before any button, so its handler works on what is typed now;
    // the Refresh that follows shows what the handler made of it.
    for (int i = 0; i < 6; ++i) model_.SetEditText(kCalibrationEdits[i], edits_[i]->text().toStdString());
    model_.OnButton(id);
    Refresh();
}

// Escape and the default handling of the close box arrive here and act as the Close button. The
// model decides about the end; its end handler calls done, which does not come back through
// reject.
void CCalibrationView::reject() { Press(CCalibration::kCloseButton); }

void CCalibrationView::Refresh() {
    project_->setText(Q(model_.ProjectText()));
    for (int i = 0; i < 6; ++i) {
        const QString text = Q(model_.EditText(kCalibrationEdits[i]));
        // setText moves the cursor to the end and drops the selection, so an edit that already
        // shows the model's text is left alone during refreshes.
        if (edits_[i]->text() != text) edits_[i]->setText(text);
    }
    relay_->setText(Q(model_.RelayButtonText()));
    getFromDevice_->setEnabled(model_.GetFromDeviceEnabled());
    ShowListRows(model_.List(), *list_);
    setEnabled(model_.Enabled());
    // The pointer doubles as the state: the note is made on the first refresh that finds the model
    // waiting, kept by later ones, and removed on the first that finds it no longer waiting.
    if (model_.Waiting() && !waiting_) {
        // The modeless note while the device changes into its calibration mode.
        waiting_ = std::make_unique<CLangDialog>(CCalibration::kWaitingTemplate, this);
        waiting_->setWindowTitle(windowTitle());
        UseDialogFont(waiting_.get());
        waiting_->setFixedSize(DialogUnits(0, 0, 200, 50).size());
        auto* text = PlaceControl(new QLabel(g_languageStore.GetText(1760), waiting_.get()), 1760,
                                  DialogUnits(7, 7, 186, 20));
        text->setWordWrap(true);
        auto* ok = PlaceControl(new QPushButton("OK", waiting_.get()), 1, DialogUnits(75, 30, 50, 14));
        // The button is shown but disabled, so it cannot dismiss the note; the note is removed
        // when Waiting turns false.
        ok->setEnabled(false);
        waiting_->setModal(false);
        waiting_->show();
    } else if (!model_.Waiting() && waiting_) {
        waiting_->hide();
        waiting_.reset();
    }
}

// ---- device information ----

CFirmwareVersionView::CFirmwareVersionView(CFirmwareVersion& model, QWidget* parent)
    : CLangDialog(CFirmwareVersion::kTemplate, parent), model_(model) {
    setWindowTitle("Information");
    UseDialogFont(this);
    setFixedSize(DialogUnits(0, 0, 300, 200).size());
    version_ = PlaceControl(new QLabel(this), CFirmwareVersion::kVersionStatic, DialogUnits(7, 7, 200, 8));
    cycles_ = PlaceControl(new QLabel(this), CFirmwareVersion::kCyclesStatic, DialogUnits(7, 19, 286, 8));
    PlaceControl(new QLabel("Logbook", this), 1850, DialogUnits(7, 33, 100, 8));
    logbook_ = ReportList(this, CFirmwareVersion::kLogbookList, DialogUnits(7, 43, 286, 130));
    auto* ok = PlaceControl(new QPushButton("OK", this), 1, DialogUnits(243, 180, 50, 14));
    ok->setDefault(true);
    // accept is virtual, so the click reaches the override below and the model's OnOK runs before
    // the dialog closes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CFirmwareVersionView::~CFirmwareVersionView() { Detach(model_); }

bool CFirmwareVersionView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    Attach(this, model_, &timers_, [this] { Refresh(); });
    return true;
}

void CFirmwareVersionView::Refresh() {
    version_->setText(Q(model_.VersionText()));
    cycles_->setText(Q(model_.CyclesText()));
    ShowListRows(model_.Logbook(), *logbook_);
    logbook_->setEnabled(model_.LogbookEnabled());
}

void CFirmwareVersionView::accept() {
    model_.OnOK();
    CLangDialog::accept();
}

void CFirmwareVersionView::reject() {
    // Leaving by Escape gives the model the same closing call as the OK button; only the dialog's
    // result differs.
    model_.OnOK();
    CLangDialog::reject();
}

// ---- firmware update ----

CFirmwareUpdateView::CFirmwareUpdateView(CZEMFirmwareUpdate& model, QWidget* parent)
    : CLangDialog(CZEMFirmwareUpdate::kTemplate, parent), model_(model) {
    setWindowTitle("Firmware Update");
    UseDialogFont(this);
    setFixedSize(DialogUnits(0, 0, 260, 110).size());
    fileName_ =
        PlaceControl(new QLabel(this), CZEMFirmwareUpdate::kFileNameStatic, DialogUnits(7, 7, 246, 8));
    auto* warning =
        PlaceControl(new QLabel("Attention: Do not interrupt the AC power or remove the serial cable during "
                                "update! This can be damage the device!",
                                this),
                     CZEMFirmwareUpdate::kWarningStatic, DialogUnits(7, 20, 246, 24));
    warning->setWordWrap(true);
    progress_ =
        PlaceControl(new QProgressBar(this), CZEMFirmwareUpdate::kProgressBar, DialogUnits(7, 48, 246, 12));
    progress_->setTextVisible(false);
    // A start range of 0 to 100 gives an empty bar; with minimum and maximum both 0 Qt would show
    // a busy indicator.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    backup_ = PlaceControl(new QCheckBox("Backup Firmware", this), CZEMFirmwareUpdate::kBackupCheck,
                           DialogUnits(7, 66, 120, 10));
    connect(backup_, &QCheckBox::toggled, this, [this](bool on) { model_.SetBackup(on); });
    start_ = DialogButton(this, CZEMFirmwareUpdate::kStartButton, "Start", DialogUnits(143, 90, 50, 14));
    connect(start_, &QPushButton::clicked, this, [this] {
        // A box that was never touched has emitted no toggled signal, so its state is handed over
        // once more before the start.
        model_.SetBackup(backup_->isChecked());
        model_.OnStart();
        Refresh();
    });
    auto* cancel = DialogButton(this, 2, "Cancel", DialogUnits(203, 90, 50, 14));
    // The click only informs the model; the dialog is not closed from here.
    connect(cancel, &QPushButton::clicked, this, [this] { model_.OnCancel(); });
}

CFirmwareUpdateView::~CFirmwareUpdateView() {
    Detach(model_);
    // Takes back only the file access this view lent. One set by someone else stays, while a
    // pointer to files_ would dangle once the view is gone.
    if (model_.Files() == &files_) model_.SetFiles(nullptr);
}

bool CFirmwareUpdateView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // Done before Attach, so the model has file access when its OnInitDialog runs. An access
    // already set has priority over the view's own.
    if (!model_.Files()) model_.SetFiles(&files_);
    Attach(this, model_, &timers_, [this] { Refresh(); });
    return true;
}

void CFirmwareUpdateView::Refresh() {
    fileName_->setText(Q(model_.FileName()));
    backup_->setEnabled(model_.BackupEnabled());
    start_->setEnabled(model_.StartEnabled() && !model_.Ended());
    // Until the model knows a maximum the bar keeps its earlier range, because a maximum of 0
    // would turn it into a busy indicator.
    if (model_.ProgressMax() > 0) {
        progress_->setRange(0, model_.ProgressMax());
        progress_->setValue(model_.ProgressPos());
    }
}

// Escape is the Cancel button.
void CFirmwareUpdateView::reject() { model_.OnCancel(); }

// The close box stops the timers; Cancel ends the dialog.
void CFirmwareUpdateView::closeEvent(QCloseEvent* event) {
    model_.OnClose();
    // An accepted close event would hide the window; ignoring it keeps the dialog open after the
    // model has been told.
    event->ignore();
}

// ---- registration ----

namespace {
// The view keeps a reference to the model, which must therefore outlive the dialog returned here.
// The lambda captures nothing, so one factory can serve repeated openings, each with a new view.
template <class Model, class View>
DialogViewFactory Factory() {
    return [](CDialogModel& model, QWidget* parent) -> std::unique_ptr<QDialog> {
        auto* typed = dynamic_cast<Model*>(&model);
        if (!typed) return nullptr;  // a placeholder of the template: cancelled
        return std::make_unique<View>(*typed, parent);
    };
}
}  // namespace

// The model type named here is what the cast in Factory tests for, so each factory must name the
// view written for that model.
DialogViewFactory CalibrationViewFactory() { return Factory<CCalibration, CCalibrationView>(); }
DialogViewFactory FirmwareVersionViewFactory() { return Factory<CFirmwareVersion, CFirmwareVersionView>(); }
DialogViewFactory FirmwareUpdateViewFactory() { return Factory<CZEMFirmwareUpdate, CFirmwareUpdateView>(); }

}  // namespace zem::qt
