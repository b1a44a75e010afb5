// The correlation graph of the two devices of a station, and the panel
// curve with the target band of the curve page.
#include <cmath>
#include <exception>
#include <string>

#include "zem/base/display_unit_settings.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_lines.h"
#include "zem/charts/plot_rows.h"
#include "zem/charts/plot_text.h"
#include "zem/charts/plotter.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

// The id lies in the range 10091 to 10097 of CPlotCaptions::TextIds, so Text finds a slot for it.
constexpr int kTextPercent = 10096;

// Null for a null session, a missing curve list or an empty one, so callers need a single test.
CDataObject* FirstCurve(CDataObject* session) {
    DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
    return curves && curves->GetCount() >= 1 ? curves->GetItem(1) : nullptr;
}

CDataObject* OwnerRow(CDataObject* row) {
    DBChildren* list = row ? row->GetOwningList() : nullptr;
    return list ? list->GetParentRow() : nullptr;
}

// A missing device or type entry counts as no area share, and the caller goes on with the ordinary
// unit factor.
bool ShowsAreaShare(const CHardware* device) {
    return device && device->TypeEntry && device->TypeEntry->AreaUnit;
}

// One axis of the correlation graph: the value range widened by its own
// width on both sides; a range without width runs over the value +/- 10 %
// (+/- 1 for 0), so that its crosses sit in the middle.
struct CorrelationAxis {
    // Values from 100 to 120 give a width of 20 and an axis from 80 to 140 with a span of 60, so
    // the data fill the middle third. A single value of 50 gives 45 to 55, and 0 gives -1 to 1.
    // DrawCorrelation divides by the span, which is why a range without width still gets margins.
    CorrelationAxis(double minimum, double maximum) {
        width = maximum - minimum;
        if (width > 0.0) {
            from = minimum - width;
            to = maximum + width;
        } else {
            // Also resets a negative width, from a maximum below the minimum, because the slope of
            // the correlation line uses this field.
            width = 0.0;
            // The absolute value keeps from below to for negative values: -50 gives -55 to -45.
            const double margin = minimum != 0.0 ? std::fabs(minimum) * 0.1 : 1.0;
            from = minimum - margin;
            to = minimum + margin;
        }
        span = to - from;
    }
    double width = 0.0;  // d
    double from = 0.0;
    double to = 0.0;
    double span = 0.0;  // R
};

}  // namespace

// Plots device 2 horizontally against device 1 vertically on the composed layer: units and tags,
// axis numbers, a cross per value pair, the correlation line and the coefficient. Positions are
// worked out in stored units; the unit factors enter only where a number is turned into text.
// Returns without drawing unless both devices have hardware, calculations, a force series and a
// field set.
void CPlotter::DrawCorrelation(CPlotCanvas& canvas, int left, int top, int right, int bottom,
                               bool forReport) {
    if (!sessionContext) return;
    CHardware* device1 = sessionContext->GetHardware(kValueForce1);
    CHardware* device2 = sessionContext->GetHardware(kValueForce2);
    if (!device1 || !device2) return;
    CCalculations* calc1 = sessionContext->GetCalculations(kValueForce1);
    CCalculations* calc2 = sessionContext->GetCalculations(kValueForce2);
    if (!calc1 || !calc2) return;
    const CStatisticSeries* s1 = calc1->GetForceSeries();
    const CStatisticSeries* s2 = calc2->GetForceSeries();
    const CCurveFieldSet* fs1 = GetFieldSet(kValueForce1);
    const CCurveFieldSet* fs2 = GetFieldSet(kValueForce2);
    if (!s1 || !s2 || !fs1 || !fs2) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    vexo::ICanvas& dc = canvas.Composed();
    KeepPenAndBackMode keep(dc);
    try {
        const DisplayUnitSettings& units = GetDisplayUnitSettings();
        const int decY = fs1->DisplayDecimals[0];
        const int decX = fs2->DisplayDecimals[0];
        const double f1 = units.forceFactor1;
        // Area shares are printed as stored; a force factor would falsify them.
        const double f2 = ShowsAreaShare(device2) ? 1.0 : units.forceFactor2;
        // Where GetRange leaves the zeros in place, the axis runs from -1 to 1.
        double range1[2] = {0.0, 0.0}, range2[2] = {0.0, 0.0};
        calc1->GetRange(kQuantityForceValue, range1);
        calc2->GetRange(kQuantityForceValue, range2);
        const CorrelationAxis ax(range2[0], range2[1]);  // device 2, horizontal
        const CorrelationAxis ay(range1[0], range1[1]);  // device 1, vertical
        // Pixels per stored unit: 600 pixels over a span of 60 make 10.
        const double xs = (right - left) / ax.span;
        const double ys = (bottom - top) / ay.span;

        // The screen borrows the font and back colour of the yellow style but writes in white.
        const TextStyle style = forReport ? res.TextTahoma15
                                          : TextStyle{res.TextTimes12Yellow.font, vexo::Rgb(255, 255, 255),
                                                      res.TextTimes12Yellow.back};
        dc.SetBackMode(vexo::BackMode::Transparent);
        CPlotTextBox box;
        auto tag = [](const CHardware* d) {
            return std::string(d->TypeEntry ? TextOrEmpty(d->TypeEntry->ShortTag) : "");
        };
        box.Set(dc, vexo::Rect{left - 55, top - 6, left - 5, top + 10}, CPlotTextBox::kCentre, style);
        box.Draw(dc, cap.GetForceUnitCaption(device1->DeviceType));
        box.Set(dc, vexo::Rect{left - 55, top + 10, left - 5, top + 25}, CPlotTextBox::kCentre, style);
        box.Draw(dc, tag(device1));
        box.Set(dc, vexo::Rect{right - 2, bottom + 3, right + 27, bottom + 20}, CPlotTextBox::kCentre, style);
        box.Draw(dc, cap.GetForceUnitCaption(device2->DeviceType));
        box.Set(dc, vexo::Rect{right - 80, bottom - 20, right - 2, bottom}, CPlotTextBox::kRight, style);
        box.Draw(dc, tag(device2));

        // One format per axis, made from its converted upper end, so the numbers along an axis
        // share the same decimals.
        const std::string xFormat = MakeNumberFormat(FiniteOrZero(ax.to * f2), 6, decX, nullptr);
        const std::string yFormat = MakeNumberFormat(FiniteOrZero(ay.to * f1), 6, decY, nullptr);
        double xPrevious = left;
        // One loop serves both axes: 15 numbers at sixteenths of the height and 11 at tenths of
        // the width.
        for (int i = 0; i < 16; ++i) {
            if (i < 15) {
                // Counted from the bottom: i = 0 is the lower edge and i = 8 the middle, which on
                // an axis from 80 to 140 reads 110. The last number, i = 14, stands two steps
                // below the top, as the unit and tag take up the corner.
                const double yy = top + (bottom - top) / 16.0 * (16 - i);
                // Rounded in the stored unit first and converted afterwards.
                const double value = FiniteOrZero(RoundHalfUp(ay.from + i * ay.span / 16, decY) * f1);
                box.Set(dc, left - 55, yy - 6, left - 5, yy + 4, CPlotTextBox::kCentre, style);
                box.Draw(dc, FormatPlotText(yFormat, {value}));
            }
            if (i <= 10) {
                const double xx = left + (right - left) / 10.0 * i;
                const double value = FiniteOrZero(RoundHalfUp(ax.from + i * ax.span / 10, decX) * f2);
                // Each box reaches from the previous step to this one. On a chart 600 wide, i = 3
                // covers left + 120 to left + 180; at i = 0 both edges are left and the box has no
                // width.
                box.Set(dc, xPrevious, bottom + 3, xx, bottom + 15, CPlotTextBox::kCentre, style);
                box.Draw(dc, FormatPlotText(xFormat, {value}));
                xPrevious = xx;
            }
        }

        // A cross per crimp that both devices measured.
        dc.SelectPen(res.Pen1White);
        // SameCurveCorrelation pairs the samples and returns the coefficient, while the callback
        // draws each pair it is given. The callback returns nothing, so leaving out a cross cannot
        // report back to the calculation.
        const double r =
            SameCurveCorrelation(*s1, *s2, [&](const StatisticSample& first, const StatisticSample& second) {
                int px = 0, py = 0;
                // Pixel rows grow downwards, so y is measured from the upper end of the axis: with
                // ay.to = 140 and 10 pixels a unit, a value of 120 lies 200 pixels below top.
                if (!ToPixel(RoundHalfUp(left + (second.value - ax.from) * xs, decX), &px) ||
                    !ToPixel(RoundHalfUp(top + (ay.to - first.value) * ys, decY), &py))
                    return;
                Stroke(dc, px - 2, py - 2, px + 3, py + 3);
                Stroke(dc, px + 2, py - 2, px - 3, py + 3);
            });

        // The line through the mean point, ends held inside the chart.
        if (r != 0.0 && right > left && bottom > top) {
            // v and w are the pixel position of the two means, the point the line is turned about.
            const double v = left + std::trunc((s2->mean - ax.from) * xs);
            const double w = top + std::trunc((ay.to - s1->mean) * ys);
            // Slope in pixels, negative for a positive r because y grows downwards. When both
            // ranges have a width, width / span is 1/3 on each axis and cancels: r = 1 on a chart
            // of 600 x 300 gives -0.5, a line that rises to the right.
            const double u =
                -r * (bottom - top) / (right - left) * (ay.width / ay.span) / (ax.width / ax.span);
            // Moves an end that leaves the chart along the line to the edge it crosses. With top =
            // 0, v = 300, w = 100 and u = -0.5, the right end of a 600 wide chart would lie at y =
            // -50; it becomes y = 0 and x = 300 + 200 = 500. Clamping y alone would tilt the line.
            auto end = [&](double x, double y, int* px, int* py) {
                // A flat line has no crossing to compute, and u is the divisor below.
                if (y < top && u != 0.0) {
                    y = top;
                    x = v - std::trunc((w - top) / u);
                } else if (y > bottom && u != 0.0) {
                    y = bottom;
                    x = v + std::trunc((bottom - w) / u);
                }
                return ToPixel(x, px) && ToPixel(y, py);
            };
            int lx = 0, ly = 0, rx = 0, ry = 0;
            // Both ends must convert to pixels, otherwise no line is drawn.
            if (end(left, w - std::trunc((v - left) * u), &lx, &ly) &&
                end(right, w + std::trunc((right - v) * u), &rx, &ry))
                Stroke(dc, lx, ly, rx, ry);
        }

        box.Set(dc, vexo::Rect{left, top - 7, right, top + 30}, CPlotTextBox::kCentre, style);
        // Printed for r = 0 too, where the line is left out. An r of 0.987 reads 98.70.
        box.Draw(dc, FormatPlotText("Kor.: %.2f%s", {r * 100.0, cap.Text(kTextPercent)}));
    } catch (const std::exception&) {
        // A value that cannot be read ends the drawing; what is drawn stays.
    }
}

// Draws the first curve of the session into panel q and then the target band over it, both into
// the lowest layer. In a report the curve is left out here and only the band is drawn.
void CPlotter::DrawPanelCurve(CPlotCanvas& canvas, CDataObject* session, int q, bool forReport,
                              int pageKind) {
    // The range test has to come first, since q indexes the panel rectangles.
    if (q < 0 || q >= kPanels || CapabilitySetting(q) == kCaptionsOff) return;
    try {
        const vexo::Rect& r = infoBoxes[0][size_t(q)];
        if (!forReport) {
            // The curve keeps 5 pixels free at the left, right and bottom: a box 200 wide leaves
            // 190.
            if (CDataObject* curve1 = FirstCurve(session))
                DrawCurve(LowestLayer(canvas), curve1, r.left + 5, r.top, r.right - r.left - 10,
                          r.bottom - 5 - r.top, nullptr, 2, q, nullptr, false, false);
        }
        // A missing device passes this test, but DrawTargetBand then returns on it.
        if (sessionContext && !ShowsAreaShare(sessionContext->GetHardware(unsigned(q))))
            DrawTargetBand(canvas, session, q, forReport, pageKind);
    } catch (const std::exception&) {
        // A list that cannot be read: no curve, no band.
    }
}

// Marks the tolerance around the target of panel q with two broken lines. The vertical scale puts
// the series target at mid-height and its upper limit at the top edge. In reports only page kind 0
// gets a band.
void CPlotter::DrawTargetBand(CPlotCanvas& canvas, CDataObject* session, int q, bool forReport,
                              int pageKind) {
    if ((forReport && pageKind != 0) || !session || q < 0 || q >= kPanels) return;
    if (!sessionContext) return;
    CHardware* device = sessionContext->GetHardware(unsigned(q));
    if (!device || !sessionContext->GetCalculations(unsigned(q))) return;
    const CStatisticSeries* series = sessionContext->GetSeries(q);
    if (!series) return;
    CreateResources();
    vexo::ICanvas& dc = LowestLayer(canvas);
    KeepPenAndBackMode keep(dc);
    try {
        CDataObject* curve1 = FirstCurve(session);
        if (!curve1) return;
        const vexo::Rect& r = forReport ? shiftedChartAreas[1][size_t(q)] : chartAreas[0][size_t(q)];
        // The plot area inside the panel, with a wider margin of 60 pixels at the left.
        const int x0 = r.left + 60, x1 = r.right - 10, y0 = r.top + 15, y1 = r.bottom - 15;

        const DisplayUnitSettings& units = GetDisplayUnitSettings();
        const double f = q == kValueForce1        ? units.forceFactor1
                         : q == kValueHeight1     ? units.wayFactor
                         : ShowsAreaShare(device) ? 1.0
                                                  : units.forceFactor2;
        // Target and limit are converted with the same factor as the band edges, so the factor
        // cancels out of the pixel position.
        const double t = series->target * f;
        const double u = series->upperLimit * f;
        double upper = 0.0, lower = 0.0;
        if (q == kValueForce1) {
            // 0.2 % either way for force 1: a target of 1000 gives 998 to 1002.
            upper = t * 1.002;
            lower = t * 0.998;
        } else if (q == kValueForce2) {
            // 0.335 % for force 2: a target of 1000 gives 996.65 to 1003.35.
            upper = t * 1.00335;
            lower = t * 0.99665;
        } else {
            // The height settings are read from the row that owns the session; without one there
            // is no band.
            CDataObject* project = OwnerRow(session);
            if (!project) return;
            if (FieldNumber(project, "Sh_Mode") != 0.0) {
                // Height has a fixed tolerance of 0.002 in the stored unit, so it takes the factor
                // before being added to the converted target.
                upper = t + 0.002 * f;
                lower = t - 0.002 * f;
            } else {
                // Here the band lies around OptimumHeight while the scale stays centred on the
                // series target, so the two lines sit off the middle when these differ.
                const double h = FieldNumber(project, "OptimumHeight");
                upper = (h + 0.002) * f;
                lower = (h - 0.002) * f;
            }
        }
        // A curve whose flag for this device is not set gets no band.
        if (!FieldFlag(curve1, device->FieldSet.CurveFlag)) return;
        if (u == t) return;  // no scale: the band has no place

        const int m = (y1 - y0) / 2;
        const int mid = y0 + m;
        dc.SelectPen(Resources()->Pen1Slate);
        // Steps of 10 px: the second half a pixel outwards.
        struct Edge {
            double value;
            // Added to y, so -1 shifts the upper line up and 1 the lower line down.
            int outwards;
        };
        for (const Edge& e : {Edge{upper, -1}, Edge{lower, 1}}) {
            int y = 0;
            // With m = 110, target 1000 and limit 1050, the edge 1002 gives 2.2 * -2 = -4.4, cut
            // to 4 pixels above the middle, and 998 lies 4 below. An edge that does not convert is
            // skipped and the other is still drawn.
            if (!ToPixel(mid + std::trunc(m / (u - t) * (t - e.value)), &y)) continue;
            // Only whole steps are drawn: across 204 pixels that makes 20 steps, and the last 4
            // pixels stay empty.
            for (int x = x0; x + 10 <= x1; x += 10) {
                Stroke(dc, x, y, x + 5, y);
                Stroke(dc, x + 5, y + e.outwards, x + 10, y + e.outwards);
            }
        }
    } catch (const std::exception&) {
        // A row that cannot be read ends the drawing.
    }
}

}  // namespace zem
