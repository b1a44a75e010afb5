/*
 * Builds the main window from the menu, toolbar and band tables and hosts the application's view
 * below the bands. Menus and toolbar share one action per command id, kept in actions_, which
 * other code looks up through Action(). The frame view is a separate interface that is told about
 * resizing, painting and closing; the frame and its view area both hold a pointer to it, set and
 * cleared together by SetFrameView.
 */
#include "zem/app/qt/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"
#include "zem/app/wait_cursor.h"
#include "zem/ui/command_ids.h"

namespace zem::qt {

// ---- view area ----

CViewArea::CViewArea(QWidget* parent) : QWidget(parent) {}

void CViewArea::SetView(QWidget* view) {
    if (view_ == view) return;
    // The previous view is released, not deleted: without a parent it no longer belongs to this
    // area. One that has already moved elsewhere is left there.
    if (view_ && view_->parentWidget() == this) view_->setParent(nullptr);
    view_ = view;
    if (!view_) return;
    // setParent hides a widget, which is why show() must follow.
    view_->setParent(this);
    view_->setGeometry(rect());
    view_->show();
}

void CViewArea::resizeEvent(QResizeEvent* event) {
    if (frameView_) frameView_->Resize(width(), height());
    if (view_) view_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void CViewArea::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (frameView_) frameView_->Paint();
}

// ---- main frame ----

namespace {

// Pictures of the toolbar buttons, from the style.
QIcon ToolbarIcon(int id, const QStyle* style) {
    switch (id) {
        case kCmdProjectNew:
            return style->standardIcon(QStyle::SP_FileIcon);
        case kCmdProjectOpen:
            return style->standardIcon(QStyle::SP_DialogOpenButton);
        case kCmdSessionSave:
            return style->standardIcon(QStyle::SP_DialogSaveButton);
        case kCmdPrint:
            return style->standardIcon(QStyle::SP_FileDialogDetailedView);
        case kCmdSavePdf:
            return style->standardIcon(QStyle::SP_FileLinkIcon);
        case kCmdSessionNew:
            return style->standardIcon(QStyle::SP_FileDialogNewFolder);
        case kCmdForceCalibration:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case kCmdRelaySettings:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case kCmdRelayStop:
            return style->standardIcon(QStyle::SP_MediaStop);
        case kCmdRelayStart:
            return style->standardIcon(QStyle::SP_MediaPlay);
        case kCmdRelayStep:
            return style->standardIcon(QStyle::SP_MediaSkipForward);
        case kCmdStartComPortSearch:
            return style->standardIcon(QStyle::SP_BrowserReload);
        case kCmdStopComPortSearch:
            return style->standardIcon(QStyle::SP_BrowserStop);
        case kCmdSessionNotes:
            return style->standardIcon(QStyle::SP_FileDialogContentsView);
        case kCmdDevice1Information:
            return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case kCmdAbout:
            return style->standardIcon(QStyle::SP_TitleBarContextHelpButton);
        case kCmdImportFromDevice:
            return style->standardIcon(QStyle::SP_ArrowDown);
        default:
            // A null icon; the button then has its action's text to show instead.
            return {};
    }
}

// The row needs its horizontal layout: CQtDialogBars looks for a QHBoxLayout when it adds a bar.
QWidget* BarRow(int id, QWidget* parent) {
    auto* row = new QWidget(parent);
    vexo::qt::SetControlId(row, id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return row;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    // Caption, system menu, minimise and maximise boxes; whether the border
    // sizes is the window manager's affair.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    vexo::qt::SetControlId(this, kMainFrameResource);
    setWindowTitle(QStringLiteral("ZEM"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        const vexo::Rect r = MainFrameGeometry(size.width(), size.height());
        setGeometry(r.left, r.top, r.Width(), r.Height());
    }
    // The menus come before the bands because the first use of an id fixes its action's text.
    // BuildBands passes an empty text, so in the other order the menu items would have no caption.
    for (const MenuEntry& popup : MainMenu())
        BuildMenu(menuBar()->addMenu(QString::fromStdString(popup.text)), popup);
    BuildBands();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    viewArea_ = new CViewArea(central);
    layout->addWidget(bandArea_);
    layout->addWidget(viewArea_, 1);
    setCentralWidget(central);

    if (QAction* exit = Action(kExitCommand)) connect(exit, &QAction::triggered, this, &QWidget::close);
    if (QAction* bar = Action(kToolbarId)) {
        bar->setCheckable(true);
        connect(bar, &QAction::triggered, this, [this](bool on) { toolBar_->setVisible(on); });
    }
    if (QAction* bands = Action(kBandAreaId)) {
        bands->setCheckable(true);
        connect(bands, &QAction::triggered, this, [this](bool on) { bandArea_->setVisible(on); });
    }
    UpdateViewChecks();
}

CMainFrame::~CMainFrame() = default;

// The text counts only when the action is created; a later call with the same id returns the
// existing action unchanged.
QAction* CMainFrame::CommandAction(int id, const std::string& text) {
    auto it = actions_.find(id);
    if (it != actions_.end()) return it->second;
    auto* action = new QAction(QString::fromStdString(text), this);
    vexo::qt::SetControlId(action, id);
    actions_[id] = action;
    return action;
}

void CMainFrame::BuildMenu(QMenu* menu, const MenuEntry& entry) {
    for (const MenuEntry& item : entry.entries) {
        // An id of 0 is a separator, a negative one a submenu that is built recursively, and a
        // positive one a command.
        if (item.id == 0) {
            menu->addSeparator();
        } else if (item.id < 0) {
            BuildMenu(menu->addMenu(QString::fromStdString(item.text)), item);
        } else {
            menu->addAction(CommandAction(item.id, item.text));
        }
    }
    // The check marks of the View commands follow the bars' visibility.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateViewChecks);
}

void CMainFrame::BuildBands() {
    bandArea_ = new QWidget(this);
    vexo::qt::SetControlId(bandArea_, kBandAreaId);
    auto* bands = new QVBoxLayout(bandArea_);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);

    toolBar_ = new QToolBar(bandArea_);
    vexo::qt::SetControlId(toolBar_, kToolbarId);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    for (int id : kToolbarCommands) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = CommandAction(id, "");
        if (action->icon().isNull()) action->setIcon(ToolbarIcon(id, style()));
        toolBar_->addAction(action);
    }
    stateBar_ = BarRow(kStateBarId, bandArea_);
    curveBar_ = BarRow(kCurveBarId, bandArea_);
    motorBar_ = BarRow(kMotorBarId, bandArea_);
    for (int id : kBandOrder) {
        // An id that matches none of the first three bands selects the motor bar.
        QWidget* band = id == kToolbarId    ? toolBar_
                        : id == kStateBarId ? stateBar_
                        : id == kCurveBarId ? curveBar_
                                            : motorBar_;
        bands->addWidget(band);
    }
}

void CMainFrame::UpdateViewChecks() {
    // isHidden() is used because the constructor calls this before the frame is shown, when
    // isVisible() would be false for every bar. setChecked does not emit triggered, so the bars
    // are not switched in return.
    if (QAction* bar = Action(kToolbarId)) bar->setChecked(!toolBar_->isHidden());
    if (QAction* bands = Action(kBandAreaId)) bands->setChecked(!bandArea_->isHidden());
}

QAction* CMainFrame::Action(int commandId) const {
    auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

// Null detaches the view from both the frame and the view area.
void CMainFrame::SetFrameView(IFrameView* view) {
    frameView_ = view;
    viewArea_->SetFrameView(view);
}

void CMainFrame::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (frameView_) frameView_->Paint();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    CWaitCursor wait;
    // The local copy allows Shutdown to be called after both stored pointers are cleared, so a
    // paint or resize during the shutdown no longer reaches the view. A second close finds null
    // and skips this block.
    if (IFrameView* view = frameView_) {
        // The view is gone for the frame once it has shut down.
        SetFrameView(nullptr);
        view->Shutdown();
    }
    QMainWindow::closeEvent(event);
}

}  // namespace zem::qt
