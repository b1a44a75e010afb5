// The main view's window: shows the display's canvases (the curve page with
// a project, the logo page without), passes double clicks and its size on to
// the view, and makes the view's chart windows as dialogs beside it. Its
// paint copies the composed layer of the shown page, whatever the display is
// doing; a present schedules that paint, so that an update never paints
// inside itself.
#pragma once

#include <memory>

#include "zem/app/zem_view.h"
#include "zem/charts/qt/plot_canvas_widget.h"

namespace zem::qt {

class CZEMViewWidget final : public PlotCanvasWidget {
public:
    explicit CZEMViewWidget(QWidget* parent = nullptr);
    ~CZEMViewWidget() override;

    // The view it shows (not owned); null detaches it.
    void SetView(CZEMView* view);
    CZEMView* View() const { return view_; }

    void RepaintNow() override { update(); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CZEMView* view_ = nullptr;
};

// The chart and statistic windows of the view as modeless dialogs with the
// parent (the main window); each goes with its dialog.
class CViewWindowFactory final : public IViewWindowFactory {
public:
    explicit CViewWindowFactory(QWidget* parent = nullptr) : parent_(parent) {}
    IViewWindow* MakeChartWindow(int command, IChartWindowOwner& owner, CDisplay& display) override;
    IViewWindow* MakeStatisticWindow(int index, IChartWindowOwner& owner, CDisplay& display) override;

private:
    QWidget* parent_;
};

}  // namespace zem::qt
