// The main window: menu 552, the band area at the top (toolbar, state bar,
// curve bar, motor bar; none movable) and the view area below it, which
// stands for the one child frame: always filling the frame, never closed on
// its own. Every menu and toolbar command is one QAction carrying its command
// id as control id; the view and the application connect to them by id.
#pragma once

#include <QMainWindow>
#include <QWidget>
#include <map>

#include "zem/app/frame_layout.h"
#include "zem/app/frame_view.h"

class QAction;
class QMenu;
class QToolBar;

namespace zem::qt {

// The child frame's area: holds the main view widget and keeps it at its own
// size. A resize reaches the frame view's Resize before the view is laid
// out; a paint reaches its Paint. Without a frame view neither is called.
class CViewArea final : public QWidget {
public:
    explicit CViewArea(QWidget* parent = nullptr);

    void SetFrameView(IFrameView* view) { frameView_ = view; }
    IFrameView* FrameView() const { return frameView_; }
    // The main view widget (reparented here); null removes it.
    void SetView(QWidget* view);
    QWidget* View() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    IFrameView* frameView_ = nullptr;
    QWidget* view_ = nullptr;
};

class CMainFrame final : public QMainWindow {
public:
    // Sized to three quarters of the primary screen, centred; titled "ZEM".
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The view the frame forwards paint and close to; null before the view
    // exists and after it is gone. The view area gets it too.
    void SetFrameView(IFrameView* view);
    IFrameView* FrameView() const { return frameView_; }

    QToolBar* ToolBar() const { return toolBar_; }
    QWidget* BandArea() const { return bandArea_; }
    // The three bar rows; their contents come from the bars themselves.
    QWidget* StateBar() const { return stateBar_; }
    QWidget* CurveBar() const { return curveBar_; }
    QWidget* MotorBar() const { return motorBar_; }
    CViewArea* ViewArea() const { return viewArea_; }

    // The action of a command id; null when the frame has none.
    QAction* Action(int commandId) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Inside one wait-cursor pair: the view's shutdown (when a view is set),
    // then the close.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu(QMenu* menu, const MenuEntry& entry);
    QAction* CommandAction(int id, const std::string& text);
    void BuildBands();
    void UpdateViewChecks();

    IFrameView* frameView_ = nullptr;
    std::map<int, QAction*> actions_;
    QWidget* bandArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QWidget* stateBar_ = nullptr;
    QWidget* curveBar_ = nullptr;
    QWidget* motorBar_ = nullptr;
    CViewArea* viewArea_ = nullptr;
};

}  // namespace zem::qt
