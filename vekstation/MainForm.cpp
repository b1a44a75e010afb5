/*
 * Builds the main window and connects it to TMainModel, which does the work. Clicks call the
 * model, those that may fail through Guard; the model answers through OnChanged, and ShowModel
 * then sets texts, enabled states, the visible sheet and the tree. The order of construction
 * matters: the QMV data model comes before its page, and the page and panel views before the main
 * model, which takes references to some of their models. Teardown runs the other way round. While
 * the press is waited for, WaitForPress keeps serving events, so slots can run inside a model
 * call.
 */
#include "vekstation/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include "vekstation/CrimpPositionView.h"
#include "vekstation/PageAction.h"
#include "vekstation/ParameterPageView.h"
#include "vekstation/QmvDataView.h"
#include "vekstation/QmvParameterView.h"
#include "vekstation/RcsControl.h"
#include "vekstation/TraceView.h"
#include "vekstation/VekCmdView.h"
#include "vekstation/VekPanel.h"
#include "vekstation/Vt5200HwInfoView.h"
#include "vekstation/dlgSetComPort.h"
#include "vekstation/uScreen.h"
#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/uVekController.h"

namespace vek {

namespace {

// The pages start at x 196 + 8 = 204 and the bottom panel at y 491 + 8 = 499, which leaves 757 -
// 499 = 258 pixels for that panel.
constexpr int kLeftWidth = 196;
constexpr int kPageX = kLeftWidth + 8;
constexpr int kPageHeight = 491;
constexpr int kBottomY = kPageHeight + 8;

// A null hint leaves the button without a tooltip. The parent owns the button.
QPushButton* NewButton(const char* caption, const char* name, const char* hint, QWidget* parent,
                       QRect geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (hint) b->setToolTip(hint);
    b->setGeometry(geometry);
    return b;
}

// Builds the item with its whole subtree by recursion. Each child belongs to its parent item, and
// the caller has to hand the top item to the tree widget.
QTreeWidgetItem* NewItem(const TTreeNode& node) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(node.Text)});
    for (const TTreeNode& child : node.Children) item->addChild(NewItem(child));
    return item;
}

// The window answers while the press is waited for: the main thread serves
// its events (the controller posts one when the work ends), with the wait
// cursor shown.
void WaitForPress(const std::function<bool()>& done) {
    // The destructor restores the cursor on every way out, also when done() throws. Override
    // cursors are stacked, so each set needs exactly one restore. The loop below sleeps until an
    // event arrives and does not hold back user input, so clicks on controls that are still
    // enabled are served during the wait.
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

// The common way from a slot to the model: RunPageAction gets the call together with the window's
// prompt, so errors are handled in one place and not in each slot.
template <class Fn>
void TfrmMain::Guard(Fn&& fn) {
    RunPageAction(prompt_, std::forward<Fn>(fn));
}

TfrmMain::TfrmMain(TdlgSetComPort& portDialog, const TMyRegistry& settings, vexo::IUiDispatcher& ui,
                   vexo::ITimerHost& timers, vexo::IUserPrompt* prompt, QWidget* parent)
    : QMainWindow(parent), portDialog_(portDialog), prompt_(prompt) {
    setObjectName("frmMain");
    setWindowTitle("vekStation");
    setFont(QFont("Tahoma", 8));
    // Made before BuildPages, which hands it by reference to the QMV data page, and before the
    // main model, which takes it too.
    qmvData_ = std::make_unique<TfraQmvData>(ui, timers, settings, prompt);

    auto* settingsMenu = menuBar()->addMenu("Settings");
    comPortAction_ = settingsMenu->addAction("Com Port...");
    connect(comPortAction_, &QAction::triggered, this, [this] { ComPort1Click(); });
    auto* traceMenu = menuBar()->addMenu("Trace");
    connect(traceMenu->addAction("Vek Trace..."), &QAction::triggered, this, [this] { vekTrace1Click(); });
    connect(traceMenu->addAction("Global Trace..."), &QAction::triggered, this,
            [this] { GlobalTrace1Click(); });
    auto* helpMenu = menuBar()->addMenu("Help");
    connect(helpMenu->addAction("Info..."), &QAction::triggered, this, [this] { InfoClick(); });

    auto* tools = addToolBar("ToolBar1");
    tools->setMovable(false);
    tbQmvCurves = tools->addAction("QMV Curves");
    tbQmvCurves->setObjectName("tbQmvCurves");
    tbQmvCurves->setToolTip("Show QMV Curves");
    // Only the state before the first ShowModel; from then on the model's Controls decide.
    tbQmvCurves->setEnabled(false);
    connect(tbQmvCurves, &QAction::triggered, this, [this] { tbQmvCurvesClick(); });
    tools->addSeparator();
    tbTerminal = tools->addAction("Terminal");
    tbTerminal->setObjectName("tbTerminal");
    tbTerminal->setToolTip("Switch to Terminal Mode");
    tbTerminal->setVisible(false);  // nothing makes it visible again

    auto* central = new QWidget(this);
    setCentralWidget(central);
    // The three builders create the views that the main model and the sheet handlers refer to, so
    // they run before model_ is made. The slots they connect use model_ unchecked and must not
    // fire until it is set.
    BuildLeftColumn(central);
    BuildPages(central, ui, timers);
    BuildBottomPanel(central, ui, timers);

    auto* bar = statusBar();
    bar->setSizeGripEnabled(false);
    const int widths[3] = {100, 600, 300};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(bar);
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        // The first panel keeps the default left alignment; the other two are right-aligned.
        if (i > 0) StatusPanels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bar->addWidget(StatusPanels[i]);
    }

    // F1 is taken as handled and does "START [F1]" (nothing while it is disabled).
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { Guard([this] { model_->btSTARTClick(); }); });

    // Takes references to the models inside fraVekPanel and fraRcsControl and to the QMV data, so
    // all three have to outlive it.
    model_ =
        std::make_unique<TMainModel>(ui, fraVekPanel->Model(), fraRcsControl->Model(), *qmvData_, prompt);
    // Asks the dialog at each call, so a port chosen later is used without telling the model.
    model_->PortNumber = [this] { return portDialog_.Port(); };
    model_->Delay = [](uint32_t ms) { vek::Delay(ms); };
    model_->WaitFor = [](const std::function<bool()>& done) { WaitForPress(done); };
    model_->Repaint = [this] { repaint(); };
    // Hooked up before the sheets are registered; the first full display is the explicit ShowModel
    // at the end of the constructor.
    model_->OnChanged = [this] { ShowModel(); };
    // Registers a page with the model for showing, hiding and access to its page model. Whether a
    // view has a Hide is settled at compile time, and without one the handler stays empty. The
    // view is captured as a raw pointer, which holds because the destructor drops the model before
    // the views.
    auto sheet = [this](TSheet s, auto* view) {
        TMainModel::SheetHandlers h;
        h.Show = [view](TVekController* c) { view->Show(c); };
        if constexpr (requires { view->Hide(); }) h.Hide = [view] { view->Hide(); };
        h.Page = &view->Model();
        model_->SetSheetHandlers(s, std::move(h));
    };
    sheet(TSheet::QmvParameter, fraQmvParameter);
    sheet(TSheet::MotorParameter, fraMotorParameter);
    sheet(TSheet::AccessoryParameter, fraAccessoryParameter);
    sheet(TSheet::VekCmd, fraVekCmd);
    sheet(TSheet::HwInfo, fraVt5200HwInfo);
    sheet(TSheet::CrimpPosition, fraCrimpPosition);
    {
        // Registered by hand because the page's model is qmvData_, owned by the window and not by
        // the view.
        TMainModel::SheetHandlers h;
        h.Show = [this](TVekController* c) { fraQmvData->Show(c); };
        h.Page = qmvData_.get();
        model_->SetSheetHandlers(TSheet::QmvData, std::move(h));
    }
    // Lets the command page reset the panel through the main model without knowing it.
    fraVekCmd->Model().ResetPanel = [this] { model_->ResetPanel(); };

    // FormCreate: the top left corner, no press, the idle sheet.
    ScaleToScreen(this);
    move(0, 0);
    // 925 x 757 is the space meant for the central widget; the menu, tool and status bars are
    // added on top, so that they do not cut into the absolutely placed controls.
    resize(925, 757 + menuBar()->sizeHint().height() + tools->sizeHint().height() + bar->sizeHint().height());
    ShowModel();
}

TfrmMain::~TfrmMain() {
    // The controller goes before the pages whose hooks it holds, the pages'
    // views before the page models they show.
    model_.reset();
    // takeCentralWidget ends the window's ownership, hence the delete. Left to the base class, the
    // views would go only after the members, and the QMV data page would outlive the qmvData_ it
    // refers to.
    delete takeCentralWidget();
}

void TfrmMain::BuildLeftColumn(QWidget* parent) {
    FunctionTreeView = new QTreeWidget(parent);
    FunctionTreeView->setObjectName("FunctionTreeView");
    FunctionTreeView->setHeaderHidden(true);
    FunctionTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FunctionTreeView->setGeometry(4, 4, kLeftWidth - 4, 300);
    // The model gets only the text of the clicked node, so two nodes with the same text would be
    // the same to it. The text is copied before the call, because a changed tree makes ShowTree
    // delete the items.
    connect(FunctionTreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item) Guard([&] { model_->FunctionTreeClick(item->text(0).toStdString()); });
    });

    auto* init = new QGroupBox("Press Initialisation", parent);
    init->setGeometry(4, 310, kLeftWidth - 4, 120);
    bbPressInit =
        NewButton("Press Init", "bbPressInit", "Initialise the vek communication", init, {8, 18, 100, 25});
    connect(bbPressInit, &QPushButton::clicked, this, [this] { bbPressInitClick(); });
    auto* id = new QLabel("ID:", init);
    id->setGeometry(8, 52, 24, 17);
    edPressID = new QLineEdit(init);
    edPressID->setObjectName("edPressID");
    edPressID->setReadOnly(true);
    edPressID->setGeometry(34, 50, kLeftWidth - 50, 21);
    auto* sw = new QLabel("SW:", init);
    sw->setGeometry(8, 78, 24, 17);
    edPressSW = new QLineEdit(init);
    edPressSW->setObjectName("edPressSW");
    edPressSW->setReadOnly(true);
    edPressSW->setGeometry(34, 76, kLeftWidth - 50, 21);
    btVekFcReset = NewButton("FC_RESET", "btVekFcReset", "flow control reset for the vek communication", init,
                             {112, 18, 72, 25});
    connect(btVekFcReset, &QPushButton::clicked, this,
            [this] { Guard([this] { model_->btVekFcResetClick(); }); });

    auto* reset = new QGroupBox("Press Reset", parent);
    reset->setGeometry(4, 436, kLeftWidth - 4, 55);
    btSTART_1 = NewButton("START_1", "btSTART_1", "Reset Press", reset, {8, 20, 100, 25});
    connect(btSTART_1, &QPushButton::clicked, this, [this] { Guard([this] { model_->btSTART_1Click(); }); });
}

void TfrmMain::BuildPages(QWidget* parent, vexo::IUiDispatcher& ui, vexo::ITimerHost& timers) {
    FunctionPageControl = new QStackedWidget(parent);
    FunctionPageControl->setObjectName("FunctionPageControl");
    FunctionPageControl->setGeometry(kPageX, 4, 720, kPageHeight);
    // Wraps a page in a sheet of its own. The page is created without a parent and passes to the
    // sheet here, and the sheet passes to the stack, so all of them are deleted with the central
    // widget. The idle sheet has no page and stays empty.
    auto add = [this](const char* name, QWidget* page) {
        auto* sheet = new QWidget;
        sheet->setObjectName(name);
        if (page) page->setParent(sheet);
        FunctionPageControl->addWidget(sheet);
        return sheet;
    };
    // In the order of TSheet.
    TabSheetIdle = add("TabSheetIdle", nullptr);
    TabSheetVekCmd = add("TabSheetVekCmd", fraVekCmd = new TVekCmdView(prompt_));
    // Unlike the other pages, this one is a view over a model that the window already holds.
    TabSheetQmvData = add("TabSheetQmvData", fraQmvData = new TQmvDataView(*qmvData_));
    TabSheetMotorParameter =
        add("TabSheetMotorParameter", fraMotorParameter = new TMotorParameterView(prompt_));
    TabSheetQmvParameter =
        add("TabSheetQmvParameter", fraQmvParameter = new TfraQmvParameterView(ui, prompt_));
    TabSheetAccessoryParameter =
        add("TabSheetAccessoryParameter", fraAccessoryParameter = new TAccessoryParameterView(prompt_));
    TabSheetHwInfo = add("TabSheetHwInfo", fraVt5200HwInfo = new TVt5200HwInfoView(prompt_));
    TabSheetCrimpPosition =
        add("TabSheetCrimpPosition", fraCrimpPosition = new TCrimpPositionView(ui, timers, prompt_));
}

void TfrmMain::BuildBottomPanel(QWidget* parent, vexo::IUiDispatcher& ui, vexo::ITimerHost& timers) {
    auto* panel = new QWidget(parent);
    panel->setObjectName("Panel1");
    panel->setGeometry(0, kBottomY, 925, 757 - kBottomY);

    auto* movement = new QGroupBox("Press Movement", panel);
    movement->setGeometry(4, 4, 260, 110);
    btSTART = NewButton("START [F1]", "btSTART", "Perform one crimp cycle", movement, {8, 20, 100, 25});
    connect(btSTART, &QPushButton::clicked, this, [this] { Guard([this] { model_->btSTARTClick(); }); });
    ckStartExtended = new QCheckBox("Start Ext.", movement);
    ckStartExtended->setObjectName("ckStartExtended");
    ckStartExtended->setGeometry(116, 24, 80, 17);
    // toggled also fires on setChecked, which is why ShowModel blocks the box's signals while it
    // writes the state.
    connect(ckStartExtended, &QCheckBox::toggled, this, [this](bool on) { model_->SetStartExtended(on); });
    seCrimpSet = new QSpinBox(movement);
    seCrimpSet->setObjectName("seCrimpSet");
    // The range is set before valueChanged is connected, as model_ does not exist yet at this
    // point.
    seCrimpSet->setRange(0, TMainModel::kCrimpSetMax);
    seCrimpSet->setToolTip("CeimpSetNr for StartExtended");
    seCrimpSet->setGeometry(196, 20, 56, 24);
    connect(seCrimpSet, &QSpinBox::valueChanged, this, [this](int v) { model_->SetCrimpSet(v); });
    btSTART_2 = NewButton("START_2", "btSTART_2", nullptr, movement, {8, 50, 100, 25});
    connect(btSTART_2, &QPushButton::clicked, this, [this] { Guard([this] { model_->btSTART_2Click(); }); });
    btStart_7 = NewButton("START_7", "btStart_7", nullptr, movement, {116, 50, 100, 25});
    connect(btStart_7, &QPushButton::clicked, this, [this] { Guard([this] { model_->btStart_7Click(); }); });
    btQmvNewReference =
        NewButton("New Reference", "btQmvNewReference", "New Reference for QMV", movement, {8, 80, 100, 25});
    connect(btQmvNewReference, &QPushButton::clicked, this,
            [this] { Guard([this] { model_->btQmvNewReferenceClick(); }); });

    // Has to exist before the main model is made, since that works on this panel's model; the same
    // holds for fraRcsControl below.
    fraVekPanel = new TfraVekPanel(panel);
    fraVekPanel->move(272, 4);

    auto* voz = new QGroupBox("VOZ Operations", panel);
    voz->setGeometry(503, 4, 200, 70);
    ckSupervisorLevel = new QCheckBox("SET_SUPERVISOR_LEVEL", voz);
    ckSupervisorLevel->setObjectName("ckSupervisorLevel");
    ckSupervisorLevel->setGeometry(8, 20, 185, 17);
    // Runs under Guard, unlike "Start Ext." and the crimp set, which are handed to the model
    // directly.
    connect(ckSupervisorLevel, &QCheckBox::toggled, this,
            [this](bool on) { Guard([this, on] { model_->SetSupervisorLevel(on); }); });
    ckUserInput = new QCheckBox("ENABLE_USER_INPUT", voz);
    ckUserInput->setObjectName("ckUserInput");
    ckUserInput->setGeometry(8, 44, 185, 17);
    connect(ckUserInput, &QCheckBox::toggled, this,
            [this](bool on) { Guard([this, on] { model_->SetUserInput(on); }); });

    fraRcsControl = new TfraRcsControl(ui, panel, &timers);
    fraRcsControl->move(711, 4);
}

void TfrmMain::ShowTree() {
    // ShowModel runs on every model change, but the tree is rebuilt only when its content differs.
    // Otherwise each refresh would drop the user's selection and open all the branches again.
    if (model_->Tree() == shownTree_) return;
    shownTree_ = model_->Tree();
    FunctionTreeView->clear();
    for (const TTreeNode& node : shownTree_) FunctionTreeView->addTopLevelItem(NewItem(node));
    FunctionTreeView->expandAll();
}

void TfrmMain::ShowModel() {
    // Covers calls while no model exists. That includes the destructor: reset() empties the
    // pointer before it deletes the model, so an OnChanged raised during the teardown returns
    // here.
    if (!model_) return;
    const TMainModel& m = *model_;
    setWindowTitle(QString::fromStdString(m.Caption()));
    edPressID->setText(QString::fromStdString(m.PressID()));
    edPressSW->setText(QString::fromStdString(m.PressSW()));
    const TMainControls& c = m.Controls();
    // Nothing starts another initialisation or changes its port while one waits.
    const bool idle = !m.Initialising();
    // The wait serves events, so without this a second click could start PressInit inside the
    // first one.
    bbPressInit->setEnabled(idle);
    FunctionTreeView->setEnabled(idle);
    comPortAction_->setEnabled(idle);
    tbQmvCurves->setEnabled(c.QmvCurves);
    tbTerminal->setEnabled(c.Terminal);
    btVekFcReset->setEnabled(c.FcReset);
    btSTART_1->setEnabled(c.Start1);
    btSTART->setEnabled(c.Start);
    btSTART_2->setEnabled(c.Start2);
    btStart_7->setEnabled(c.Start7);
    btQmvNewReference->setEnabled(c.NewReference);
    ckSupervisorLevel->setEnabled(c.SupervisorLevel);
    ckUserInput->setEnabled(c.UserInput);
    ckStartExtended->setEnabled(c.StartExtended);
    seCrimpSet->setEnabled(c.CrimpSet);
    {
        // The slots of these four controls write to the model. Without the block, showing a state
        // would call SetSupervisorLevel or SetCrimpSet as if the user had changed it.
        const QSignalBlocker b1(ckSupervisorLevel), b2(ckUserInput), b3(ckStartExtended), b4(seCrimpSet);
        ckSupervisorLevel->setChecked(m.SupervisorLevel());
        ckUserInput->setChecked(m.UserInput());
        ckStartExtended->setChecked(m.StartExtended());
        seCrimpSet->setValue(m.CrimpSet());
    }
    StatusPanels[2]->setText(QString::fromStdString(m.IpcStatusText()));
    // The enum value is used directly as the index in the stack, so BuildPages has to add the
    // sheets in the same order: the idle sheet is 0, the command sheet 1, and the crimp position
    // sheet, added last, 7. A sheet inserted in only one of the two places shifts all those after
    // it.
    FunctionPageControl->setCurrentIndex(static_cast<int>(m.ActiveSheet()));
    ShowTree();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps a restore from disabling the controls in the middle of work.
    if (event->spontaneous()) return;
    Guard([this] { model_->EnableControls(false); });
}

// The model is closed but not deleted here; the object stays until the destructor, so slots and
// ShowModel still find it.
void TfrmMain::closeEvent(QCloseEvent* event) {
    // The program's end: series, controller and press link stop here.
    model_->Close();
    QMainWindow::closeEvent(event);
}

void TfrmMain::bbPressInitClick() {
    Guard([this] { model_->PressInit(); });
}

void TfrmMain::ComPort1Click() { portDialog_.exec(); }

void TfrmMain::InfoClick() {
    // The cast yields null when no window is set or it is not a dialog, and the click then does
    // nothing. exec blocks until the dialog is closed.
    if (auto* dialog = qobject_cast<QDialog*>(InfoWindow)) dialog->exec();
}

// Both traces share one window, so opening one replaces the other. The trace is set before the
// window is shown, so it does not open on the previous content. A missing window is thrown as an
// assertion inside Guard and takes the same path as other errors.
void TfrmMain::ShowTrace(TTrace* trace) {
    Guard([&] {
        if (!TraceWindow || !trace) throw EVekAssertion("Assertion failed: no trace window", "main");
        TraceWindow->SetTrace(trace);
        TraceWindow->show();
        TraceWindow->RefreshView();
    });
}

void TfrmMain::vekTrace1Click() { ShowTrace(&model_->PressTrace); }

void TfrmMain::GlobalTrace1Click() { ShowTrace(&GlobalTrace()); }

void TfrmMain::tbQmvCurvesClick() {
    // Opens beside the main window without blocking it; with no window set, the click does
    // nothing.
    if (QmvCurvesWindow) QmvCurvesWindow->show();
}

}  // namespace vek
