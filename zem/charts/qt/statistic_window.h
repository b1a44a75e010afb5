// The statistic window (template 132): the run charts of the chosen
// statistics on the canvas at (16, 21), the quantity boxes of both devices,
// "use same scale", the scroll bar through the session with its counter, the
// list of the values at the curve under the mouse and the Close button.
#pragma once

#include <QTreeWidget>
#include <map>
#include <memory>

#include "zem/charts/statistic_window_model.h"
#include "zem/ui/qt/lang_dialog.h"

class QCheckBox;
class QLabel;
class QScrollBar;

namespace vexo {
class ISurfaceFactory;
}

namespace zem {
class CDisplay;
class IChartWindowOwner;
}  // namespace zem

namespace zem::qt {

class PlotCanvasWidget;

// The report-view list whose columns cannot be resized.
class CListCtrluser : public QTreeWidget {
public:
    explicit CListCtrluser(QWidget* parent = nullptr);
};

class CStatisticWindow : public CLangDialog {
public:
    // index: statistic slot 0, 1 or 2 of the owner.
    CStatisticWindow(int index, IChartWindowOwner* owner, QWidget* parent = nullptr,
                     vexo::ISurfaceFactory* factory = nullptr);
    ~CStatisticWindow() override;

    void Attach(CSessionContext* context, CPlotter* plotter, CDisplay* display);
    CStatisticWindowModel& Model() { return model_; }
    int Index() const { return model_.Index(); }

    // What the display's dispatcher asks of the open windows.
    void OnNewData();
    void Reload();

    // Button 8, the close box and the view's close-all: clears the owner's
    // flag and deletes the window.
    void Close();
    void reject() override { Close(); }
    void accept() override { Close(); }

    QCheckBox* Box(int id) const;
    QScrollBar* ScrollBar() const { return scrollBar_; }
    QLabel* Counter() const { return counter_; }
    CListCtrluser* List() const { return list_; }
    PlotCanvasWidget* CanvasWidget() const { return canvasWidget_; }

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnScroll(int code, int position);
    // Boxes, scroll bar, counter and list as the model has them.
    void ShowState();
    void ShowList();

    CStatisticWindowModel model_;
    IChartWindowOwner* owner_;
    PlotCanvasWidget* canvasWidget_;
    std::map<int, QCheckBox*> boxes_;
    QScrollBar* scrollBar_;
    QLabel* counter_;
    CListCtrluser* list_;
    bool closing_ = false;
};

// Statistic window 0..2 for its free slot, attached and marked open but not
// shown yet; null when the slot is open.
CStatisticWindow* MakeStatisticWindowDialog(int index, IChartWindowOwner& owner, CDisplay& display,
                                            QWidget* parent = nullptr,
                                            vexo::ISurfaceFactory* factory = nullptr);

// The view's command 32810: the first statistic slot whose flag is clear
// gets a new window, attached to the display's context and plotter, marked
// open, shown and drawn through CDisplay::Update (kChartWindowFlags). Null when all three
// are open.
CStatisticWindow* OpenStatisticWindow(IChartWindowOwner& owner, CDisplay& display, QWidget* parent = nullptr,
                                      vexo::ISurfaceFactory* factory = nullptr);

}  // namespace zem::qt
