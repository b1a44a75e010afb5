// The value panels: the run chart of a quantity's peak values against its
// tolerance zones with the zone labels and four value texts, the shown and
// compare curve beside it, and the extreme curves of the "Actual Curves"
// report.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "zem/base/display_unit_settings.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_rows.h"
#include "zem/charts/plot_text.h"
#include "zem/charts/plotter.h"
#include "zem/charts/visible_curves.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

constexpr int kTextPercent = 10096;
constexpr int kModeShown = 1;
constexpr int kModeCompare = 3;
constexpr int kLayoutHistory = 0;
constexpr int kLayoutActualCurves = 1;

// The curve a panel is about and its drawing mode; beside: the compare curve
// that is drawn with it (or alone, when there is no panel curve).
struct PanelChoice {
    CDataObject* curve = nullptr;
    int mode = 0;
    CDataObject* beside = nullptr;
};

// The shown curve wins. The compare curve takes over the panel only when there is no shown
// session; otherwise it stays beside an empty panel, so callers must expect a null curve together
// with a non-null beside.
PanelChoice ChoosePanelCurve(CDataObject* shown, CDataObject* compare, bool noShownSession) {
    if (shown) return {shown, kModeShown, compare};
    if (compare && noShownSession) return {compare, kModeCompare, nullptr};
    return {nullptr, 0, compare};
}

// A pixel offset from a scale that may be far out of range.
int ToPixels(double v) {
    // Converting a double outside the range of int is undefined, so the value is limited to
    // +/-16777216 first. That also leaves room for adding a chart coordinate to the result.
    constexpr double kLimit = 1 << 24;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Walks a cursor over the samples (in curve order) to the sample of a curve
// position; null when the curve has none.
class SampleCursor {
public:
    // Samples are counted from 1. The upper bound is at least 1 because std::clamp needs ordered
    // bounds, even for an empty series; Find then returns before it reads any sample.
    SampleCursor(const CStatisticSeries& series, int start)
        : series_(series), n_(series.GetCount()), j_(std::clamp(start, 1, std::max(n_, 1))) {}
    // Moves from where the last search ended, so neighbouring positions cost few steps. With
    // samples for curves 1, 2, 4 and 5, Find(4) stops at the third sample, Find(3) steps back to
    // the second and returns null, and Find(2) finds that one without moving.
    const StatisticSample* Find(int position) {
        if (n_ <= 0) return nullptr;
        while (j_ > 1 && At(j_) > position) --j_;
        while (j_ < n_ && At(j_) < position && At(j_ + 1) <= position) ++j_;
        return At(j_) == position ? &series_.GetSample(j_) : nullptr;
    }

private:
    int At(int j) const { return series_.GetSample(j).curveIndex; }
    const CStatisticSeries& series_;
    // Must stay declared before j_, whose initialiser reads it.
    int n_;
    int j_;
};

// Wide and narrow pen of a bar.
struct BarPens {
    vexo::Pen wide;
    vexo::Pen narrow;
};

}  // namespace

// Draws in stages, each needing more data than the one before: the compare curve, the panel curve
// or statistics, texts and labels, then the bars. A stage that lacks its data returns and leaves
// the earlier ones on the canvas. Series values are scaled to display units once, near the top,
// and everything after that works in those units.
void CPlotter::DrawValuePanel(CPlotCanvas& canvas, int kind, CDataObject* shown, CDataObject* session,
                              CDataObject* compare, bool noShownSession, bool drawChart, bool report,
                              int reportLayout, bool highlight) {
    if (kind < 0 || kind >= kPanels) return;
    if (CapabilitySetting(kind) == kCaptionsOff) return;
    // Resources() is null until the set has been made, so this has to come before the dereference
    // below.
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    vexo::ICanvas& dc = canvas.Composed();
    const vexo::Pen savedPen = dc.CurrentPen();
    const vexo::BackMode savedMode = dc.GetBackMode();
    const size_t k = size_t(kind);

    try {
        // ---- curve view ----
        const vexo::Rect& view = infoBoxes[0][k];
        const vexo::Rect V{view.left + 5, view.top, view.right - 5, view.bottom - 5};
        auto drawInView = [&](CDataObject* curve, int mode, CDataObject* reference, bool walkBack) {
            DrawCurve(dc, curve, V.left, V.top, V.Width(), V.Height(), nullptr, mode, kind, reference,
                      walkBack, false);
        };
        const PanelChoice choice = ChoosePanelCurve(shown, compare, noShownSession);
        // Drawn before the checks that follow, so the compare curve still appears when there is no
        // panel curve to go on with. Standing alone, it is left out if it is the first of its
        // session.
        if (!report && choice.beside && (choice.curve || choice.beside->GetIndexInParent() > 1))
            drawInView(choice.beside, kModeCompare, session, false);
        CDataObject* panel = choice.curve;
        if (!panel || !sessionContext) return;
        CHardware* device = sessionContext->GetHardware(unsigned(kind));
        CStatisticSeries* series = device ? sessionContext->GetSeries(kind) : nullptr;
        if (!series) return;
        DBChildren* curves = panel->GetOwningList();
        // The session is taken from the panel curve's own list and not from the session argument:
        // when the compare curve fills the panel, the standard tolerance must come from its
        // session.
        CDataObject* panelSession = curves ? curves->GetParentRow() : nullptr;
        if (!panelSession) return;

        // ---- factor, unit, limits ----
        const CCurveFieldSet& fs = device->FieldSet;
        const bool way = kind == kValueHeight1;
        const bool areaUnit = kind == kValueForce2 && device->TypeEntry && device->TypeEntry->AreaUnit;
        // A share of an area is already in percent and keeps factor 1; ways and forces are
        // converted to the chosen display unit.
        const double F = way                    ? units.wayFactor
                         : kind == kValueForce1 ? units.forceFactor1
                         : areaUnit             ? 1.0
                                                : units.forceFactor2;
        const std::string U = way        ? std::string(cap.WayUnit())
                              : areaUnit ? std::string(cap.Text(kTextPercent))
                                         : std::string(cap.GetForceUnitCaption(device->DeviceType));
        const int dv = way ? fs.DisplayDecimals[3] : fs.DisplayDecimals[0];
        const int ds = way ? fs.DisplayDecimals[4] : fs.DisplayDecimals[2];
        const int barDecimals = areaUnit ? fs.Decimals[0] : dv;
        const double s = FieldNumber(panelSession, way ? session_fields::kForceWayStandardTolerance
                                                       : fs.StandardTolerance) *
                         F;
        const double T = series->target * F;
        const double minimum = series->minimum * F;
        const double maximum = series->maximum * F;
        const double LSL = series->lowerLimit * F;
        const double USL = series->upperLimit * F;
        const double range = maximum - minimum;
        // The inner zone covers two thirds of the way from the target to each limit. With target
        // 100 and limits 94 and 106 it runs from 96 to 104.
        const double UZ = T + (USL - T) * 2 / 3;
        const double LZ = T - (T - LSL) * 2 / 3;

        // ---- window of bars ----
        const int count = curves->GetCount();
        int cur = panel->GetIndexInParent();
        int P = GetVisibleCurves();
        if (report) {
            cur = 1;
            if (reportLayout == kLayoutHistory) P = count;
            // A report has at least 100 bar slots, so a short session does not get overly wide
            // spacing: 40 curves in layout 0 give 100 slots, 250 curves give 250.
            P = std::max(std::min(P, count), 100);
        }
        const RunChartWindow shownCurves = RunChartCurves(count, cur, P);
        const int first = shownCurves.first;
        const int last = shownCurves.last;

        // ---- curve or statistics ----
        if (!report) {
            if (panel->GetIndexInParent() > 1) drawInView(panel, choice.mode, nullptr, highlight);
        } else {
            DrawStatisticsPanel(canvas, panel, kind, true, reportLayout == kLayoutActualCurves);
        }
        // In a report only the history layout goes on to labels and bars; the other layouts are
        // done after the statistics.
        if (!drawChart || (report && reportLayout != kLayoutHistory)) return;

        // ---- texts and labels ----
        const vexo::Rect R = report ? shiftedChartAreas[1][k] : chartAreas[0][k];
        // A copy, so that turning the text black below does not alter the shared style.
        TextStyle style = report ? res.TextArial12Navy : res.TextArial13Panel;
        style.text = vexo::Rgb(0, 0, 0);
        CPlotTextBox box;
        dc.SetBackMode(vexo::BackMode::Transparent);
        if (!report) {
            const int Rt = R.right - 15;
            const int Tt = R.top + 15;
            struct Text {
                const char* prefix;
                double value;
                int decimals;
                int left;
                int right;
            };
            const Text texts[] = {
                {"SD: ", s, ds, Rt - 510, Rt - 410},
                {"min: ", minimum, dv, Rt - 390, Rt - 270},
                {"max: ", maximum, dv, Rt - 250, Rt - 130},
                {"D: ", range, dv, Rt - 110, Rt},
            };
            for (const Text& t : texts) {
                box.Set(dc, {t.left, Tt, t.right, Tt + 32}, CPlotTextBox::kLeft, style);
                // The suffix "%s" leaves a second conversion for the unit. The unit is thus
                // inserted as text, and a percent sign in it is not parsed as part of the format.
                box.Draw(dc, t.prefix + FormatPlotText(MakeNumberFormat(t.value, 7, t.decimals, "%s"),
                                                       {t.value, U}));
            }
        }
        const int xL = R.left + 63;
        const int yT = R.top + 30;
        const int yB = R.bottom - 30;
        const int mid = yT + (yB - yT) / 2;
        // Half the chart height spans target to limit, so a sixth of the whole is one third of
        // that distance. The labels placed a sixth in from top and bottom therefore show the edges
        // of the inner zone, 104 and 96 in the example above.
        const int sixth = (yB - yT) / 6;
        auto label = [&](const vexo::Rect& r, const std::string& text) {
            box.Set(dc, r, CPlotTextBox::kRight, style);
            box.Draw(dc, text);
        };
        // No suffix here, since the unit has a label of its own above the scale.
        auto number = [&](double v) { return FormatPlotText(MakeNumberFormat(v, 6, dv, nullptr), {v}); };
        label({xL - 60, yT - 20, xL - 16, yT - 5}, U);
        label({xL - 60, yT - 5, xL - 9, yT + 15}, number(USL));
        label({xL - 60, yT + sixth - 5, xL - 9, yT + sixth + 15}, number(USL - (USL - T) / 3));
        label({xL - 60, yB - sixth - 5, xL - 9, yB - sixth + 15}, number((T - LSL) / 3 + LSL));
        label({xL - 60, mid - 7, xL - 9, mid + 15}, number(T));
        label({xL - 60, yB - 2, xL - 9, yB + 15}, number(LSL));
        dc.SetBackMode(savedMode);

        // ---- bars ----
        // No bar slots (a view too narrow) or no scale (USL' on the target):
        // texts and labels only.
        if (P <= 0 || USL == T) {
            dc.SelectPen(savedPen);
            return;
        }
        const RunChartBars slots = RunChartBarsIn(R.left, R.right, P);
        const double x1 = slots.x1;
        // The division is done in whole pixels, as for mid, so the base line of the bars meets the
        // label of the target.
        const double halfHeight = (yB - yT) / 2;
        const int Z = static_cast<int>(yT + halfHeight);
        const double q = slots.step;
        // The report's zone pens scale with the bar spacing.
        auto pens = [&](const vexo::Pen& wide, const vexo::Pen& narrow) {
            if (!report) return BarPens{wide, narrow};
            // A spacing of 12 pixels gives pens 8 and 6 wide, which leaves a gap between
            // neighbouring bars.
            return BarPens{{vexo::PenStyle::Solid, static_cast<int>(q / 1.5), wide.colour},
                           {vexo::PenStyle::Solid, static_cast<int>(q / 1.75), narrow.colour}};
        };
        const BarPens red = pens(res.Pen6DarkRed, res.Pen4Red);
        const BarPens outer = pens(res.Pen6Olive, res.Pen4Lime);
        const BarPens inner = pens(res.Pen6DarkGreen, res.Pen4LightGreen);
        // Not scaled, because the bar of the shown curve is marked on the screen only.
        const BarPens blue{res.Pen6DarkBlue, res.Pen4Blue};

        // Starts at the newest curve because the loop runs backwards, from the right end of the
        // chart to the left.
        SampleCursor cursor(*series, last);
        double x = x1;
        for (int i = last; i >= first; --i) {
            const StatisticSample* sample = cursor.Find(i);
            // On the screen a curve without a sample keeps its slot as a gap; in a report it takes
            // no slot and the bars close up.
            if (!report || sample) x -= q;
            if (!sample) continue;
            // Rounded before the zone is chosen, so the colour follows the value at its displayed
            // precision: with one decimal and a limit of 106, 105.96 becomes 106.0 and is red.
            double v = RoundHalfUp(sample->value * F, barDecimals);
            const BarPens* bar = &inner;
            if (v <= LSL) {
                // Limiting the value to the tolerance keeps the bar inside the chart; the red
                // colour shows that it reached or passed the limit.
                v = LSL;
                bar = &red;
            } else if (v >= USL) {
                v = USL;
                bar = &red;
            } else if (v < LZ || v > UZ) {
                bar = &outer;
            }
            // Comes after the zone choice, so the shown curve turns blue in any zone but keeps its
            // limited height.
            if (!report && i == cur) bar = &blue;
            // Negative for values above the target, as y grows downwards: with a half height of
            // 60, target 100 and upper limit 106, the value 103 gives -30, halfway up.
            const int dy = ToPixels(halfHeight / (USL - T) * (T - v));
            const int X = static_cast<int>(x);
            const int from = halfHeight > 0 ? Z + dy : dy - Z;
            // The wide dark pen goes first and the narrow bright one over it, which leaves a dark
            // edge around the bar.
            for (const vexo::Pen* pen : {&bar->wide, &bar->narrow}) {
                dc.SelectPen(*pen);
                dc.MoveTo({X, from});
                dc.LineTo({X, Z});
            }
        }
    } catch (const std::exception&) {
        // A row or value that cannot be read ends the drawing; what is drawn stays.
    }
    dc.SelectPen(savedPen);
    dc.SetBackMode(savedMode);
}

// Collects flag and peak of each curve in the list, picks the smallest and largest peak among the
// counting ones, and draws those two curves before the panel curve. The compare curve comes first
// of all and needs neither field set nor list, so it appears even if the rest cannot be drawn.
void CPlotter::DrawExtremeCurves(CPlotCanvas& canvas, CDataObject* shown, CDataObject* session,
                                 CDataObject* compare, int kind, bool noShownSession) {
    if (kind < 0 || kind >= kPanels) return;
    if (CapabilitySetting(kind) == kCaptionsOff) return;
    vexo::ICanvas& dc = canvas.Background();
    const vexo::Rect& R = shiftedChartAreas[1][size_t(kind)];
    const int left = R.left + 70;
    const int top = R.top + 15;
    const int width = R.right - 20 - left;
    const int height = R.bottom - 15 - top;
    auto draw = [&](CDataObject* curve, int mode, CDataObject* reference) {
        DrawCurve(dc, curve, left, top, width, height, nullptr, mode, kind, reference, false, false);
    };
    try {
        const PanelChoice choice = ChoosePanelCurve(shown, compare, noShownSession);
        if (choice.beside) draw(choice.beside, kModeCompare, session);
        CDataObject* panel = choice.curve;
        const CCurveFieldSet* fs = sessionContext ? GetFieldSet(kind) : nullptr;
        DBChildren* curves = panel ? panel->GetOwningList() : nullptr;
        if (!fs || !curves) return;

        // Only curves the kind's device measured: a curve without its values
        // (peak 0) is not the session's smallest. Flags and peaks come from
        // their columns: the search makes no curve row.
        const char* peakField = kind == kValueHeight1 ? curve_fields::kMaxWay : fs->MaxForce;
        const char* flagField = fs->CurveFlag;
        struct Peak {
            // The defaults describe a curve to be skipped, which is what a missing row yields in
            // the fallback loop below.
            bool read = true;  // false: a value that is no flag or number ends the drawing
            bool counts = false;
            int value = 0;
        };
        // Reports a failed conversion through read instead of throwing, so no exception of its own
        // passes through the column search that calls it.
        const auto peakOf = [&](const CDataRecord& record) {
            Peak peak;
            vexo::Variant flag = record.GetValue(flagField);
            if (flag.ChangeType(vexo::VT_BOOL) < 0) return Peak{false, false, 0};
            peak.counts = flag.boolVal == vexo::VARIANT_TRUE;
            // Returns before the peak is converted, so an unreadable peak matters only on a curve
            // that counts.
            if (!peak.counts) return peak;
            vexo::Variant value = record.GetValue(peakField);
            if (value.ChangeType(vexo::VT_I4) < 0) return Peak{false, false, 0};
            peak.value = value.lVal;
            return peak;
        };
        // The panel's row is asked for again before each row made here, so
        // that it stays made: the row made is then the only one after it.
        const int asked = panel->GetIndexInParent();
        std::vector<Peak> peaks;
        if (!curves->CollectColumnValues<Peak>({flagField, peakField}, peakOf, &peaks)) {
            // Discards whatever a failed column search may have left, since the position in peaks
            // must match the curve number.
            peaks.clear();
            for (int i = 1; i <= curves->GetCount(); ++i) {
                curves->GetItem(asked, true);
                CDataObject* row = curves->GetItem(i);
                peaks.push_back(row ? peakOf(*row->GetRecord()) : Peak{});
            }
        }
        // Curve numbers start at 1, so 0 means that no counting curve has been found yet.
        int smallest = 0;
        int largest = 0;
        int low = 0;
        int high = 0;
        for (int i = 1; i <= static_cast<int>(peaks.size()); ++i) {
            const Peak& peak = peaks[static_cast<size_t>(i - 1)];
            // Raised before the extremes are drawn, so one unreadable entry leaves only the
            // compare curve.
            if (!peak.read) throw std::runtime_error("not a curve flag or peak");
            if (!peak.counts) continue;
            // The first counting curve is taken whatever its peak, as low starts at 0 and would
            // otherwise beat every positive peak. Equal peaks keep the earlier curve: 410, 395,
            // 395, 420 gives curve 2 as smallest and curve 4 as largest.
            if (!smallest || peak.value < low) {
                smallest = i;
                low = peak.value;
            }
            if (!largest || peak.value > high) {
                largest = i;
                high = peak.value;
            }
        }
        for (const int extreme : {smallest, largest}) {
            if (!extreme) continue;
            curves->GetItem(asked, true);
            if (CDataObject* row = curves->GetItem(extreme)) draw(row, choice.mode, nullptr);
        }
        // Drawn last so that it lies on top of the extremes.
        draw(panel, choice.mode, nullptr);
    } catch (const std::exception&) {
        // A row or value that cannot be read ends the drawing; what is drawn stays.
    }
}

}  // namespace zem
