/*
 * Connects the main view with Qt: the widget paints the canvas the view's display currently shows
 * and passes left double clicks and sizes back to the view. The factory makes chart and statistic
 * dialogs and returns each inside a small adapter, through which the view shows, retranslates,
 * refreshes and destroys it. The widget holds the view by a bare pointer and tests it at each use,
 * so it works without one.
 */
#include "zem/app/qt/zem_view_widget.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>

#include "zem/app/qt/main_frame.h"
#include "zem/charts/qt/chart_window_dialog.h"
#include "zem/charts/qt/statistic_window.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// A chart dialog as the view's slot holds it. A child object of the dialog,
// so that it goes with the dialog however the dialog ends.
class ChartDialogWindow final : public QObject, public IViewWindow {
public:
    explicit ChartDialogWindow(CChartWindowDialog* dialog) : QObject(dialog), dialog_(dialog) {}
    void Destroy() override {
        // Copied to a local because the delete below also destroys this adapter and its dialog_
        // member.
        CChartWindowDialog* dialog = dialog_;
        dialog->Close();
        delete dialog;  // and this with it
    }
    void Show() override { dialog_->show(); }
    void Retranslate(int textId) override {
        TranslateWindow(dialog_, textId);
        // Set after the general translation, so that the title belonging to the chart's kind is
        // the one that stays.
        dialog_->SetTitleByKind();
    }
    void SetSession(CDataObject* session) override { dialog_->SetSession(session); }
    void ShowCurves(CDataObject* curve, CDataObject* session, CDataObject* compare,
                    bool compareOnly) override {
        dialog_->ShowCurves(curve, session, compare, compareOnly);
    }
    void Redraw() override { dialog_->Redraw(); }

private:
    CChartWindowDialog* dialog_;
};

// Lives and dies with its dialog in the same way as ChartDialogWindow, so Destroy ends both.
class StatisticDialogWindow final : public QObject, public IViewWindow {
public:
    explicit StatisticDialogWindow(CStatisticWindow* dialog) : QObject(dialog), dialog_(dialog) {}
    void Destroy() override {
        CStatisticWindow* dialog = dialog_;
        dialog->Close();
        delete dialog;
    }
    void Show() override { dialog_->show(); }
    void Retranslate(int textId) override {
        TranslateWindow(dialog_, textId);
        CStatisticWindowModel& model = dialog_->Model();
        dialog_->setWindowTitle(Utf8(model.Title()));
        // An id for which the dialog has no box is skipped.
        for (int id : {1790, 1791, 1797, 1798, 1813, 1814})
            if (QCheckBox* box = dialog_->Box(id)) box->setText(Utf8(model.BoxLabel(id)));
        dialog_->List()->setHeaderLabels(
            {Utf8(g_languageStore.GetText(CStatisticWindowModel::kTypeColumnText)),
             Utf8(g_languageStore.GetText(CStatisticWindowModel::kValueColumnText))});
        dialog_->Reload();
    }
    void Reload() override { dialog_->Reload(); }
    void OnNewData() override { dialog_->OnNewData(); }

private:
    CStatisticWindow* dialog_;
};

}  // namespace

CZEMViewWidget::CZEMViewWidget(QWidget* parent) : PlotCanvasWidget(parent) {
    // The handler looks at view_ on each paint, so it can be installed before a view is set and
    // draws nothing once the view is detached.
    SetPaintHandler([this] {
        if (view_) view_->Display()->ShownCanvas().PaintTo();
    });
}

CZEMViewWidget::~CZEMViewWidget() { SetView(nullptr); }

// Only the pointer changes here; the caller asks for a repaint or a resize if the new view needs
// one.
void CZEMViewWidget::SetView(CZEMView* view) { view_ = view; }

void CZEMViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (view_ && event->button() == Qt::LeftButton) view_->OnLButtonDblClk(p.x(), p.y());
}

void CZEMViewWidget::resizeEvent(QResizeEvent* event) {
    PlotCanvasWidget::resizeEvent(event);
    // Inside the main frame the view area passes its size on before it lays the widget out.
    auto* area = dynamic_cast<CViewArea*>(parentWidget());
    // With a frame view in the area the size has already reached the view, and a second Resize
    // here would repeat it. Elsewhere this is the path by which the view learns its size.
    if (view_ && !(area && area->FrameView())) view_->Resize(width(), height());
}

IViewWindow* CViewWindowFactory::MakeChartWindow(int command, IChartWindowOwner& owner, CDisplay& display) {
    // The adapter is not freed separately: it is a child of the dialog. A command that yields no
    // dialog yields null.
    CChartWindowDialog* dialog = MakeChartWindowDialog(command, owner, display, parent_);
    return dialog ? new ChartDialogWindow(dialog) : nullptr;
}

IViewWindow* CViewWindowFactory::MakeStatisticWindow(int index, IChartWindowOwner& owner, CDisplay& display) {
    CStatisticWindow* dialog = MakeStatisticWindowDialog(index, owner, display, parent_);
    return dialog ? new StatisticDialogWindow(dialog) : nullptr;
}

}  // namespace zem::qt
