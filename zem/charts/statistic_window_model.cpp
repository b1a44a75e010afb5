/*
 * Keeps the state behind a statistic window: the ticked boxes, the scroll position, the value list
 * and the canvas. Attach belongs before Init, because it builds the sample set that Init lists and
 * draws. A box click changes the set and goes through Refresh, a scroll or new data moves the
 * position and redraws the curves, and a mouse move shifts only the cursor. position_ is the
 * scrolled curve and is copied into the set, while cursorCurve_ is the curve whose values the list
 * shows.
 */
#include "zem/charts/statistic_window_model.h"

#include <cstdio>

#include "zem/base/display_unit_settings.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_resources.h"
#include "zem/charts/plot_text.h"
#include "zem/charts/plotter.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/caption_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

bool HasSeries(const CCalculations* c, int feature) {
    return c && c->GetHardware() && c->GetHardware()->HasFeature(feature);
}

std::string DeviceHeading(CHardware* device) {
    const char* name = device && device->TypeEntry && device->TypeEntry->Name ? device->TypeEntry->Name : "";
    return std::string("[") + name + "]";
}

std::string CapabilityLabel(int style, bool cmk, bool dashesWhenHidden) {
    if (dashesWhenHidden && style == kCaptionsNone) return "---";
    const int id = cmk ? CmkWord(style) : CmWord(style);
    return id ? CaptionText(id) : std::string();
}

}  // namespace

const std::array<CStatisticWindowModel::QuantityBox, CStatisticWindowModel::kBoxCount>&
CStatisticWindowModel::Boxes() {
    // boxes_ is indexed in step with this table: entry n here describes the state in boxes_[n].
    static const std::array<QuantityBox, kBoxCount> boxes = {{
        {1787, 1, kQuantityForceValue},   {1788, 1, kQuantityForceMean}, {1789, 1, kQuantityForceDeviation},
        {1790, 1, kQuantityForceCm},      {1791, 1, kQuantityForceCmk},  {1799, 1, kQuantityTempValue},
        {1800, 1, kQuantityTempMean},     {1794, 1, kQuantityWayValue},  {1795, 1, kQuantityWayMean},
        {1796, 1, kQuantityWayDeviation}, {1797, 1, kQuantityWayCm},     {1798, 1, kQuantityWayCmk},
        {1810, 2, kQuantityForceValue},   {1811, 2, kQuantityForceMean}, {1812, 2, kQuantityForceDeviation},
        {1813, 2, kQuantityForceCm},      {1814, 2, kQuantityForceCmk},  {1815, 2, kQuantityTempValue},
        {1816, 2, kQuantityTempMean},
    }};
    return boxes;
}

CStatisticWindowModel::CStatisticWindowModel(int index, vexo::ISurfaceFactory* factory)
    : index_(index),
      canvas_(factory ? std::make_unique<CPlotCanvas>(factory) : std::make_unique<CPlotCanvas>()),
      set_(std::make_unique<CStatisticSampleSet>()) {}

CStatisticWindowModel::~CStatisticWindowModel() {
    // Closed releases the canvas too, so Release can run twice on one canvas and has to bear it.
    if (canvas_) canvas_->Release();
}

void CStatisticWindowModel::Attach(CSessionContext* context, CPlotter* plotter, CDisplay* display) {
    context_ = context;
    plotter_ = plotter;
    display_ = display;
    // Trends have to be asked for before the statistics are selected again, and the set takes its
    // evaluation pointers from the context, so it is built last. When trends are already wanted,
    // the selection is left alone.
    if (context_ && !context_->TrendsWanted) {
        context_->TrendsWanted = true;
        context_->SelectStatistics(false);
    }
    set_ = std::make_unique<CStatisticSampleSet>(context_);
}

void CStatisticWindowModel::Closed(bool anyStatisticWindowOpen) {
    // The trends belong to the context and are shared by the open statistic windows, so they end
    // only with the last one.
    if (!anyStatisticWindowOpen && context_) context_->EndStatisticTrends();
    canvas_->Release();
}

CStatisticWindowModel::BoxState* CStatisticWindowModel::Box(int id) {
    return const_cast<BoxState*>(static_cast<const CStatisticWindowModel*>(this)->Box(id));
}

const CStatisticWindowModel::BoxState* CStatisticWindowModel::Box(int id) const {
    if (id == kSameScaleBox) return &sameScaleBox_;
    for (size_t i = 0; i < Boxes().size(); ++i)
        if (Boxes()[i].id == id) return &boxes_[i];
    return nullptr;
}

bool CStatisticWindowModel::IsChecked(int id) const {
    const BoxState* b = Box(id);
    return b && b->checked;
}

bool CStatisticWindowModel::IsEnabled(int id) const {
    const BoxState* b = Box(id);
    return b && b->enabled;
}

// Stores the tick only; OnBoxClicked has to follow to change the selection. It reads this tick for
// the same-scale box but toggles a quantity by its presence in the set, so a call without the
// other leaves tick and selection apart.
void CStatisticWindowModel::SetChecked(int id, bool checked) {
    if (BoxState* b = Box(id)) b->checked = checked;
}

// The force capability boxes show dashes when their captions are off, matching EnableBoxes, which
// disables them in that case; the way boxes are not disabled by the caption style and get no
// dashes.
std::string CStatisticWindowModel::BoxLabel(int id) const {
    const DisplayUnitSettings& u = GetDisplayUnitSettings();
    switch (id) {
        case 1790:
            return CapabilityLabel(u.capabilityCaptionsForce1, false, true);
        case 1791:
            return CapabilityLabel(u.capabilityCaptionsForce1, true, true);
        case 1797:
            return CapabilityLabel(u.capabilityCaptionsWay1, false, false);
        case 1798:
            return CapabilityLabel(u.capabilityCaptionsWay1, true, false);
        case 1813:
            return CapabilityLabel(u.capabilityCaptionsForce2, false, true);
        case 1814:
            return CapabilityLabel(u.capabilityCaptionsForce2, true, true);
        default:
            return std::string();
    }
}

std::string CStatisticWindowModel::Title() const { return CaptionText(kTitleText); }

void CStatisticWindowModel::Init(IPlotWindow* window) {
    BuildList();
    scrollMin_ = scrollMax_ = scrollPos_ = 0;
    canvas_->InitForWindow(window, kWidth, kHeight, false, true);
    canvas_->Resize(kWidth, kHeight);
    Clear();
    canvas_->RestoreBackground();
    canvas_->RestoreMiddle();
    EnableBoxes();
    Refresh();
}

void CStatisticWindowModel::EnableBoxes() {
    const DisplayUnitSettings& u = GetDisplayUnitSettings();
    const CCalculations* c1 = set_->calculations1;
    const CCalculations* c2 = set_->calculations2;
    for (size_t i = 0; i < Boxes().size(); ++i) {
        const QuantityBox& b = Boxes()[i];
        const CCalculations* c = b.device == 1 ? c1 : c2;
        const int q = b.quantity;
        bool on = false;
        // The comparisons rely on the order of the quantity codes: force up to kQuantityForceCmk,
        // then way up to kQuantityWayCmk, then temperature. A new code outside its block would be
        // tested against the wrong series.
        if (q <= kQuantityForceCmk) {
            on = HasSeries(c, kFeatureForceSeries);
            const int style = b.device == 1 ? u.capabilityCaptionsForce1 : u.capabilityCaptionsForce2;
            if (q >= kQuantityForceCm && style == kCaptionsNone) on = false;
        } else if (q <= kQuantityWayCmk) {
            on = HasSeries(c, kFeatureHeightSeries);
        } else {
            on = HasSeries(c, kFeatureTemperatureSeries);
        }
        boxes_[i].enabled = on;
    }
}

// The same-scale flag is settled first because the drawing reads it. BuildList makes rows with
// empty values, so ShowListValues has to fill them after it.
void CStatisticWindowModel::Refresh() {
    UpdateSameScale();
    Redraw(true);
    BuildList();
    ShowListValues();
}

// Same scale needs at least two chosen quantities, all of one non-zero scale group across both
// devices: groups 2 and 2 allow it, 2 and 3 or 2 and 0 do not. A missing evaluation counts as
// group 0. Losing the permission also unticks the box, while gaining it does not tick it.
void CStatisticWindowModel::UpdateSameScale() {
    int group = -1;
    bool same = set_->ChosenCount() >= 2;
    for (int device : {1, 2}) {
        const CCalculations* c = set_->Calculations(device);
        const COneBasedArray<int>& list = set_->Quantities(device);
        for (int i = 1; i <= list.GetCount() && same; ++i) {
            const int g = c ? c->GetScaleGroup(list.GetAt(i)) : 0;
            if (group < 0) group = g;
            if (g == 0 || g != group) same = false;
        }
    }
    sameScaleAllowed_ = same;
    if (!same) {
        sameScaleBox_.checked = false;
        set_->sameScale = false;
    }
    sameScaleBox_.enabled = same;
}

void CStatisticWindowModel::OnBoxClicked(int id) {
    if (id == kSameScaleBox) {
        set_->sameScale = sameScaleBox_.checked;
        Refresh();
        return;
    }
    for (const QuantityBox& b : Boxes()) {
        if (b.id != id) continue;
        if (set_->HasQuantity(b.quantity, b.device))
            set_->RemoveQuantity(b.quantity, b.device);
        else
            set_->AddQuantity(b.quantity, b.device);
        Refresh();
        return;
    }
}

void CStatisticWindowModel::Clear() {
    canvas_->Clear();
    canvas_->paintOffsetX = kOffsetX;
    canvas_->paintOffsetY = kOffsetY;
}

void CStatisticWindowModel::Redraw(bool full) {
    if (!plotter_) return;
    if (set_->ChosenCount() >= 1) {
        if (full) {
            Clear();
            plotter_->DrawRunChartFrame(*canvas_, kLeft, kMargin, kChartRight, kChartHeight, *set_);
            plotter_->DrawRunChartScale(*canvas_, kLeft, kMargin, kChartHeight, *set_);
        }
        // first and last have to be current before the curves and the cursor are placed by them.
        // The curves go on the middle layer above the frame, so a partial redraw can keep the
        // frame and scale of the last full one.
        set_->UpdateWindow();
        canvas_->RestoreBackground();
        plotter_->DrawRunCharts(canvas_->Middle(), kLeft, kMargin, kChartRight, kChartHeight, *set_);
        canvas_->RestoreMiddle();
        // The inverse of the conversion in OnMouseMove, with kXScale as curves per pixel: position
        // 200 in a window from 125 stands 75 / kXScale pixels right of kLeft.
        DrawCursor(int((position_ - set_->first) / kXScale + kLeft));
        cursorCurve_ = position_;
        ShowListValues();
        return;
    }
    Clear();
    plotter_->DrawRunChartFrame(*canvas_, kLeft, kMargin, kChartRight, kChartHeight, *set_);
    canvas_->RestoreBackground();
    canvas_->RestoreMiddle();
    // With a chosen quantity DrawCursor does the presenting; here there is no cursor, so it is
    // done directly.
    canvas_->Present();
}

void CStatisticWindowModel::DrawCursor(int x) {
    // Going back to the middle layer removes the previous cursor without drawing the curves anew.
    canvas_->RestoreMiddle();
    vexo::ICanvas& dc = canvas_->Composed();
    if (plotter_) {
        plotter_->CreateResources();
        dc.SelectPen(plotter_->Resources()->Pen1White);
    }
    for (int y = kPlotTop; y < kPlotBottom; y += 8) {
        dc.MoveTo({x, y - 2});
        dc.LineTo({x, y});
    }
    canvas_->Present();
}

bool CStatisticWindowModel::OnMouseMove(int x, int y) {
    if (!(y > kPlotTop && y < kPlotBottom && x > kPlotLeft && x < kPlotRight)) return false;
    int curve = int((x - kLeft) * kXScale) + set_->first;
    // The upper limit is applied first, so in an empty window of 1..0 the result is 1 rather than
    // 0.
    if (curve > set_->last) curve = set_->last;
    if (curve < set_->first) curve = set_->first;
    cursorCurve_ = curve;
    DrawCursor(x);
    ShowListValues();
    return true;
}

void CStatisticWindowModel::SetCounter() {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d\n", position_, count_);
    counter_ = text;
}

void CStatisticWindowModel::OnHScroll(int code, int thumb) {
    switch (code) {
        case kLineLeft:
            if (scrollPos_ > 1) --scrollPos_;
            break;
        case kLineRight:
            if (scrollPos_ < count_) ++scrollPos_;
            break;
        case kThumbPosition:
        case kThumbTrack:
            scrollPos_ = thumb < scrollMin_ ? scrollMin_ : thumb > scrollMax_ ? scrollMax_ : thumb;
            break;
        default:
            break;
    }
    // An unknown code leaves scrollPos_ as it is but still redraws. The set needs the position
    // before Redraw, whose UpdateWindow reads it.
    position_ = scrollPos_;
    SetCounter();
    set_->position = position_;
    Redraw(false);
}

void CStatisticWindowModel::OnNewData() {
    count_ = set_->GetSampleCount(true);
    if (count_ <= 0) {
        position_ = count_ = set_->position = 0;
        scrollMin_ = scrollMax_ = scrollPos_ = 0;
    } else {
        // A position of 0, as after an empty evaluation, starts at curve 1; a view that already
        // has a position jumps to the end of the longer series.
        position_ = position_ ? set_->GetSampleCount(false) : 1;
        set_->position = position_;
        scrollPos_ = position_;
        scrollMin_ = 1;
        scrollMax_ = count_;
    }
    Redraw(false);
    SetCounter();
}

void CStatisticWindowModel::Reload() {
    set_ = std::make_unique<CStatisticSampleSet>(context_);
    // The new set is empty, so the selection is rebuilt from the ticks, in table order and not in
    // the order of the clicks.
    for (size_t i = 0; i < Boxes().size(); ++i)
        if (boxes_[i].checked) set_->AddQuantity(Boxes()[i].quantity, Boxes()[i].device);
    // This can untick same scale when the new evaluations no longer match, so the flag is copied
    // into the set only afterwards.
    UpdateSameScale();
    set_->sameScale = sameScaleBox_.checked;
    position_ = set_->GetSampleCount(false);
    BuildList();
    Clear();
    Redraw(true);
    canvas_->RestoreBackground();
    canvas_->RestoreMiddle();
    OnNewData();
    scrollMin_ = count_ > 0 ? 1 : 0;
    scrollMax_ = count_;
    scrollPos_ = position_;
    SetCounter();
}

int CStatisticWindowModel::QuantityRow(int device, int n) const {
    const int heading = device == 1 ? device1Row_ : device == 2 ? device2Row_ : -1;
    return heading < 0 ? -1 : heading + n;
}

// Two quantities of device 1 and one of device 2 give row 0 for the index, 1 blank, 2 heading, 3
// and 4 values, 5 blank, 6 heading and 7 value. A device without hardware or chosen quantities
// gets no rows, and its heading stays -1, which QuantityRow passes on.
void CStatisticWindowModel::BuildList() {
    rows_.clear();
    rows_.push_back({CaptionText(kIndexText), std::string()});
    indexRow_ = 0;
    device1Row_ = device2Row_ = -1;
    for (int device : {1, 2}) {
        CHardware* hardware =
            context_ ? context_->GetHardware(device == 1 ? kValueHeight1 : kValueForce2) : nullptr;
        const COneBasedArray<int>& list = set_->Quantities(device);
        if (!hardware || list.GetCount() < 1) continue;
        rows_.push_back({});
        (device == 1 ? device1Row_ : device2Row_) = int(rows_.size());
        rows_.push_back({DeviceHeading(hardware), std::string()});
        const CCalculations* c = set_->Calculations(device);
        for (int i = 1; i <= list.GetCount(); ++i) {
            char caption[256] = "";
            if (c) c->GetQuantityCaption(list.GetAt(i), caption, sizeof caption);
            rows_.push_back({caption, std::string()});
        }
    }
}

void CStatisticWindowModel::ShowListValues() {
    if (rows_.empty()) return;
    rows_[size_t(indexRow_)].value = std::to_string(cursorCurve_);
    if (cursorCurve_ < 1) return;
    for (int device : {1, 2}) {
        const CCalculations* c = set_->Calculations(device);
        const COneBasedArray<int>& list = set_->Quantities(device);
        for (int i = 1; i <= list.GetCount(); ++i) {
            const int row = QuantityRow(device, i);
            // Refresh gets here through Redraw before BuildList has made the row of a newly chosen
            // quantity, so the row may be missing or lie past the end.
            if (row < 0 || row >= int(rows_.size())) continue;
            const int q = list.GetAt(i);
            std::string text;
            double TrendPoint::*field = CCalculations::GetPointOffset(q);
            // A curve that does not count has no point, and its value then stays empty instead of
            // showing 0.
            const TrendPoint* point = c && field ? FindTrendPoint(c->GetTrend(q), cursorCurve_) : nullptr;
            if (point) {
                const double v = point->*field * c->GetUnitFactor(q);
                text =
                    FormatPlotText(MakeNumberFormat(v, 8, 7, " %s"), {v, c->GetUnitCaption(q, device == 2)});
            }
            char caption[256] = "";
            if (c) c->GetQuantityCaption(q, caption, sizeof caption);
            rows_[size_t(row)] = {caption, text};
        }
    }
}

}  // namespace zem
