// Run charts of the statistic window: frame, vertical scale and the lines of
// the chosen quantities over the 150-curve window.
#include <string>

#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_lines.h"
#include "zem/charts/plot_text.h"
#include "zem/charts/plotter.h"
#include "zem/charts/statistic_sample_set.h"
#include "zem/model/caption_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

constexpr int kPercentText = 10096;
constexpr int kMaxText = 10053;
constexpr int kMinText = 10054;
// Pens of device 2's quantities follow those of device 1.
constexpr int kSecondDevicePens = 12;

// The sum of both tests decides: 15 parts for a single quantity or a common scale, 10 for several
// quantities on a percent scale. DrawRunChartScale makes this choice with its own test, so a
// change here needs the matching change there, or labels and grid lines drift apart.
int Divisions(const CStatisticSampleSet& set) { return set.ChosenCount() < 2 || set.sameScale ? 15 : 10; }

// The first chosen quantity: device 1's when it has any, else device 2's.
bool FirstQuantity(const CStatisticSampleSet& set, int* quantity, int* device) {
    // The lists count from 1, so GetAt(1) is the first entry.
    for (int d : {1, 2}) {
        if (set.Quantities(d).GetCount() < 1) continue;
        *quantity = set.Quantities(d).GetAt(1);
        *device = d;
        return true;
    }
    // Both outputs stay as the caller set them.
    return false;
}

}  // namespace

void CPlotter::DrawRunChartFrame(CPlotCanvas& canvas, int left, int top, int right, int height,
                                 const CStatisticSampleSet& set) {
    CreateResources();
    const CPlotResources& res = *Resources();
    vexo::ICanvas& dc = canvas.Background();
    KeepPenAndBackMode keep(dc);
    const int bottom = top + height;
    const int d = Divisions(set);
    auto across = [&](int e) { return int(left + double(right - left) * e / 30.0); };
    // Counts upwards from the bottom: e = 0 gives bottom and e = d gives top. With top 20, height
    // 150 and d = 15, e = 1 gives 20 + 150 * 14 / 15 = 160.
    auto down = [&](int e) { return int(top + double(bottom - top) * (d - e) / d); };
    dc.SelectPen(res.Pen1White);
    for (int e = 0; e <= 30; ++e) Stroke(dc, across(e), bottom + 1, across(e), bottom + 2);
    for (int e = 0; e <= d; ++e) Stroke(dc, left - 1, down(e), left, down(e));
    dc.SelectPen(res.Pen1DarkGrey);
    // Starts at 1 because the line at the left edge belongs to the axis.
    for (int e = 1; e <= 30; ++e) Stroke(dc, across(e), bottom - 1, across(e), top - 5);
    for (int e = 0; e <= d; ++e) Stroke(dc, left + 1, down(e), right + 10, down(e));
    // The axes come after the grid, so that they lie on top of it; the grid has left the dark grey
    // pen selected, hence the new selection.
    dc.SelectPen(res.Pen1White);
    ArrowAxes(dc, left, top - 10, right + 13, bottom);
}

void CPlotter::DrawRunChartScale(CPlotCanvas& canvas, int left, int top, int height,
                                 const CStatisticSampleSet& set) {
    CreateResources();
    const CPlotResources& res = *Resources();
    vexo::ICanvas& dc = canvas.Background();
    KeepPenAndBackMode keep(dc);
    try {
        // Defaults for the percent scale: with factor 1 the labels run from 0 to 100 without
        // asking for any calculations.
        double range[2] = {0.0, 100.0};
        double factor = 1.0;
        int divisions = 10;
        bool percent = false;
        std::string heading;
        int quantity = 0, device = 0;
        // On a common scale with several quantities, the axis takes range, unit and factor from
        // the first chosen one. FirstQuantity fills quantity and device only when it returns true,
        // and the branch uses them only then.
        if ((set.ChosenCount() == 1 || set.sameScale) && FirstQuantity(set, &quantity, &device)) {
            divisions = 15;
            set.ChartRange(quantity, device, range);
            // Without calculations for the device, the heading stays empty and the factor 1, so
            // the plain range values are labelled.
            if (const CCalculations* c = set.Calculations(device)) {
                heading = c->GetUnitCaption(quantity, device == 2);
                factor = c->GetUnitFactor(quantity);
            }
        } else {
            percent = true;
            heading = CaptionText(kPercentText);
        }
        CPlotTextBox box;
        box.Set(dc, vexo::Rect{left - 55, top - 20, left, top}, CPlotTextBox::kCentre, res.TextTimes12Green);
        box.Draw(dc, heading);
        // One format, made from the top value of the axis, serves every numeric label, so they
        // share the same number of decimals.
        const std::string format = percent ? MakeNumberFormat(100.0 * factor, 6, 2, "%")
                                           : MakeNumberFormat(range[1] * factor, 6, 5, "");
        // Goes from top to bottom, so i = 0 is the maximum and i = divisions the minimum.
        for (int i = 0; i <= divisions; ++i) {
            const int y = int(top + double(height) * i / divisions);
            box.Set(dc, vexo::Rect{left - 55, y - 6, left - 5, y + 4}, CPlotTextBox::kRight,
                    res.TextTimes12Green);
            // On the percent scale, words replace the numbers at both ends; the steps between
            // still show 90 down to 10.
            if (percent && i == 0) {
                box.Draw(dc, CaptionText(kMaxText));
            } else if (percent && i == divisions) {
                box.Draw(dc, CaptionText(kMinText));
            } else {
                // The range is interpolated first and then converted to the display unit. For a
                // range of 20 to 50 in 15 parts, i = 5 gives 10 * 30 / 15 + 20 = 40, times factor.
                const double v =
                    (double(divisions - i) * (range[1] - range[0]) / divisions + range[0]) * factor;
                box.Draw(dc, FormatPlotText(format, {v}));
            }
        }
    } catch (...) {
    }
}

void CPlotter::DrawRunCharts(vexo::ICanvas& dc, int left, int top, int right, int height,
                             const CStatisticSampleSet& set) {
    CreateResources();
    const CPlotResources& res = *Resources();
    KeepPenAndBackMode keep(dc);
    try {
        const int first = set.first;
        const int last = set.last;
        CPlotTextBox box;
        for (int f = 0; f <= CStatisticSampleSet::kWindowCurves; f += 10) {
            const int x = int(left + double(right - left) * f / CStatisticSampleSet::kWindowCurves);
            box.Set(dc, vexo::Rect{x - 20, top + height + 3, x + 20, top + height + 15},
                    CPlotTextBox::kCentre, res.TextTimes12Green);
            box.Draw(dc, std::to_string(first + f));
        }
        const double span = double(right - left);
        for (int device : {1, 2}) {
            const CCalculations* c = set.Calculations(device);
            // A device without calculations is skipped; the other one is still drawn.
            if (!c) continue;
            const COneBasedArray<int>& list = set.Quantities(device);
            for (int n = 1; n <= list.GetCount(); ++n) {
                const int q = list.GetAt(n);
                const CStatisticTrend* trend = c->GetTrend(q);
                // A pointer to member selects which value of a trend point is plotted, so one loop
                // serves all quantities. It is null for a quantity without such a value, which is
                // skipped below.
                double TrendPoint::*field = CCalculations::GetPointOffset(q);
                // Quantity 3 uses pen 3 for device 1 and pen 15 for device 2. The check below
                // keeps the index inside the 25 series pens, so device 2 can go up to quantity 12.
                const int pen = device == 1 ? q : q + kSecondDevicePens;
                double range[2];
                if (!trend || !field || pen < 0 || pen >= CPlotResources::kSeriesCount) continue;
                if (!set.ChartRange(q, device, range)) continue;
                if (c->GetEvaluatedCurveCount() < first) continue;
                // The first point of a counting curve inside the window.
                const int count = trend->GetCount();
                // This scan and the one in the loop below only move forward, so they rely on
                // points sorted by rising curveIndex.
                int j = 1;
                while (j <= count && trend->GetPoint(j).curveIndex < first) ++j;
                // Every point lies before the window, so this quantity has no line.
                if (j > count) continue;
                dc.SelectPen(res.SeriesPen[size_t(pen)]);
                const double yScale = height / (range[1] - range[0]);
                // Starts false for each quantity, so that its line is not joined to the end of the
                // previous one.
                bool started = false;
                // k walks the curves while j follows through the points. j stops at count, so
                // GetPoint stays in range even when k runs past the last point.
                for (int k = first; k <= last; ++k) {
                    while (j < count && trend->GetPoint(j).curveIndex < k) ++j;
                    const TrendPoint& p = trend->GetPoint(j);
                    // A curve without a point leaves no gap: with points at 5, 6 and 8, the line
                    // runs straight from 6 to 8.
                    if (p.curveIndex != k) continue;
                    int x, y;
                    // Pixel y grows downwards, so range[0] lands on top + height and range[1] on
                    // top. A point that ToPixel rejects is skipped like a missing one.
                    if (!ToPixel(left + (k - first) * span / (CStatisticSampleSet::kWindowCurves - 1), &x) ||
                        !ToPixel(top + height - (p.*field - range[0]) * yScale, &y))
                        continue;
                    if (started) {
                        dc.LineTo({x, y});
                    } else {
                        dc.MoveTo({x, y});
                        started = true;
                    }
                }
            }
        }
    } catch (...) {
    }
}

}  // namespace zem
