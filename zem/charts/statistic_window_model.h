// The statistic window without its widgets: the quantity boxes of both
// devices and their rules, the 150-curve window over the session with its
// scroll bar and counter, the run charts on a three-layer canvas with the
// dashed cursor that follows the mouse, and the list of the values at the
// cursor curve. The view shows this state and hands its events in.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "zem/charts/statistic_sample_set.h"

namespace vexo {
class ISurfaceFactory;
}

namespace zem {

class CDisplay;
class CPlotCanvas;
class CPlotter;
class CSessionContext;
class IPlotWindow;

class CStatisticWindowModel {
public:
    static constexpr int kTemplate = 132;
    static constexpr int kTranslation = 101;
    static constexpr int kTitleText = 10105;        // "Statistic curves"
    static constexpr int kIndexText = 10118;        // "Index:"
    static constexpr int kTypeColumnText = 10123;   // "Type"
    static constexpr int kValueColumnText = 10124;  // "Value"
    static constexpr int kTypeColumnWidth = 102;
    static constexpr int kValueColumnWidth = 100;
    static constexpr int kSameScaleBox = 1817;
    static constexpr int kScrollBar = 1243;
    static constexpr int kCounter = 1281;
    static constexpr int kList = 1191;
    static constexpr int kCloseButton = 8;

    // Canvas and chart geometry.
    static constexpr int kWidth = 643, kHeight = 339;
    static constexpr int kOffsetX = 16, kOffsetY = 21;
    static constexpr int kMargin = 24, kLeft = 58;
    static constexpr int kPlotLeft = kLeft, kPlotRight = kLeft + kWidth - kLeft, kPlotTop = kMargin,
                         kPlotBottom = kMargin + kHeight - 3 * kMargin / 2;
    static constexpr int kChartRight = kWidth - kMargin, kChartHeight = kPlotBottom - kMargin - kMargin / 2;
    // Curves per pixel.
    static constexpr double kXScale = double(CStatisticSampleSet::kWindowCurves) / (kWidth - kMargin - kLeft);

    // Scroll codes of the horizontal scroll bar.
    static constexpr int kLineLeft = 0, kLineRight = 1, kThumbPosition = 4, kThumbTrack = 5;

    // A quantity box: control id, device 1 or 2, the quantity it shows.
    struct QuantityBox {
        int id;
        int device;
        int quantity;
    };
    static constexpr int kBoxCount = 19;
    // In the order Reload takes them.
    static const std::array<QuantityBox, kBoxCount>& Boxes();

    struct ListRow {
        std::string caption;
        std::string value;
    };

    // A null factory: the program's default surfaces.
    explicit CStatisticWindowModel(int index, vexo::ISurfaceFactory* factory = nullptr);
    ~CStatisticWindowModel();
    CStatisticWindowModel(const CStatisticWindowModel&) = delete;
    CStatisticWindowModel& operator=(const CStatisticWindowModel&) = delete;

    // Keeps them; the first window of a context switches its trends on and
    // selects the statistics; then a new sample set from the context.
    void Attach(CSessionContext* context, CPlotter* plotter, CDisplay* display);
    // The dialog's start: box labels, the canvas bound to the window, the
    // list, the enabled boxes and a first refresh.
    void Init(IPlotWindow* window);
    // The window closes: the last open statistic window ends the trends.
    void Closed(bool anyStatisticWindowOpen);

    // ---- events ----
    // The state of a box the user changed; then its click.
    void SetChecked(int id, bool checked);
    void OnBoxClicked(int id);
    // Canvas coordinates; true when the cursor moved.
    bool OnMouseMove(int x, int y);
    void OnHScroll(int code, int thumb);
    void OnNewData();
    void Reload();

    // ---- what the view shows ----
    int Index() const { return index_; }
    bool IsChecked(int id) const;
    bool IsEnabled(int id) const;
    // The label of boxes 1790/1791, 1797/1798 and 1813/1814; empty for the
    // others, which keep their translated texts.
    std::string BoxLabel(int id) const;
    std::string Title() const;
    const std::vector<ListRow>& ListRows() const { return rows_; }
    int ScrollMin() const { return scrollMin_; }
    int ScrollMax() const { return scrollMax_; }
    int ScrollPos() const { return scrollPos_; }
    const std::string& CounterText() const { return counter_; }
    int CursorCurve() const { return cursorCurve_; }
    int Position() const { return position_; }
    int Count() const { return count_; }
    bool SameScaleAllowed() const { return sameScaleAllowed_; }
    CStatisticSampleSet* SampleSet() const { return set_.get(); }
    CPlotCanvas& Canvas() { return *canvas_; }

    // ---- steps, public for the view and the tests ----
    void Refresh();
    void Redraw(bool full);
    // The middle layer up and the dashed line at x, shown at once.
    void DrawCursor(int x);
    void ShowListValues();

private:
    struct BoxState {
        bool checked = false;
        bool enabled = false;
    };
    BoxState* Box(int id);
    const BoxState* Box(int id) const;
    void EnableBoxes();
    void UpdateSameScale();
    void BuildList();
    void SetCounter();
    void Clear();
    // The list row of a device's n-th chosen quantity; -1 without one.
    int QuantityRow(int device, int n) const;

    int index_;
    int indexRow_ = 0, device1Row_ = -1, device2Row_ = -1;
    int cursorCurve_ = 0;
    bool sameScaleAllowed_ = false;
    CSessionContext* context_ = nullptr;
    CPlotter* plotter_ = nullptr;
    CDisplay* display_ = nullptr;
    std::unique_ptr<CPlotCanvas> canvas_;
    int position_ = 0;
    int count_ = 0;
    std::unique_ptr<CStatisticSampleSet> set_;
    std::array<BoxState, kBoxCount> boxes_{};
    BoxState sameScaleBox_;
    std::vector<ListRow> rows_;
    int scrollMin_ = 0, scrollMax_ = 0, scrollPos_ = 0;
    std::string counter_ = "0 / 0";
};

}  // namespace zem
