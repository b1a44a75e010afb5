// The modeless chart windows beside the main view: curve (template 101),
// correlation (555) and normal distribution (133). A dialog shows the
// canvas of its window model at (16, 21) with a Close button 8; the curve
// window adds its two curve scroll bars with labels and counters.
#pragma once

#include <memory>

#include "zem/charts/chart_windows.h"
#include "zem/ui/qt/lang_dialog.h"

class QLabel;
class QPushButton;
class QScrollBar;

namespace zem {
class CDisplay;
}

namespace zem::qt {

class PlotCanvasWidget;

class CChartWindowDialog : public CLangDialog {
public:
    CChartWindowDialog(std::unique_ptr<CChartWindow> model, QWidget* parent = nullptr);
    ~CChartWindowDialog() override;

    CChartWindow& Model() { return *model_; }
    // Null for the correlation and normal-distribution windows.
    CCurveWindow* CurveModel() { return curve_; }

    // The window text of the kind; again after a change of the language.
    void SetTitleByKind();
    // Controls and title in the current language.
    void OnLanguageChanged();

    // What the display's dispatcher asks of the open windows.
    void SetSession(CDataObject* session);
    void ShowCurves(CDataObject* curve, CDataObject* session, CDataObject* compare, bool onlyCompare);
    void Redraw();

    // Button 8 and the close box: clears the owner's flag and deletes the window.
    void Close();
    void reject() override { Close(); }
    void accept() override { Close(); }

    QScrollBar* ScrollBar(int barId) const;
    QLabel* Counter(int barId) const;
    PlotCanvasWidget* CanvasWidget() const { return canvasWidget_; }

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnScroll(int barId, int code, int position);
    void UpdateBars();

    std::unique_ptr<CChartWindow> model_;
    CCurveWindow* curve_ = nullptr;
    PlotCanvasWidget* canvasWidget_;
    QScrollBar* measuredBar_ = nullptr;
    QScrollBar* compareBar_ = nullptr;
    QLabel* measuredCounter_ = nullptr;
    QLabel* compareCounter_ = nullptr;
    bool closing_ = false;
};

// The window of the command for a free slot, attached and marked open but
// not shown yet; null as OpenChartWindow.
CChartWindowDialog* MakeChartWindowDialog(int command, IChartWindowOwner& owner, CDisplay& display,
                                          QWidget* parent = nullptr,
                                          vexo::ISurfaceFactory* factory = nullptr);

// The view's chart window command (32146, 32148, 32144, 32823, 32813, 32173,
// 32174, 32175): nothing (null) while the slot is open or for another
// command; else the window of the slot, attached to the display's context
// and plotter, marked open, shown and drawn through CDisplay::Update.
CChartWindowDialog* OpenChartWindow(int command, IChartWindowOwner& owner, CDisplay& display,
                                    QWidget* parent = nullptr, vexo::ISurfaceFactory* factory = nullptr);

}  // namespace zem::qt
