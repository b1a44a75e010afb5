// Curve chart scales: the value and time labels and the limit lines of a
// curve chart, the report's curve chart, and the static part of a
// quantity's panels (curve view axes, report title, tolerance scale symbol).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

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
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

constexpr int kTextMs = 10050;
constexpr int kTextAngle = 10160;
constexpr int kTextPercent = 10096;
constexpr const char* kDegreeSign = "\xC2\xB0";  // U+00B0

// A null row or a row without a list gives null, so the call can be made on any row.
CDataObject* OwnerRow(CDataObject* row) {
    DBChildren* list = row ? row->GetOwningList() : nullptr;
    return list ? list->GetParentRow() : nullptr;
}

// The largest of the first n raw values of a curve blob, read as unsigned;
// values past the stored ones count as 0.
double LargestRawValue(CDataObject* curve, const char* field, int n) {
    std::vector<int32_t> buffer;
    // A negative result means the blob could not be read. The 0 returned for it later makes the
    // mapping factor 0, so the limit lines fall on the bottom edge.
    if (ReadBlobBuffer(curve, field, &buffer) < 0) return 0.0;
    // A negative n counts as 0 before the conversion to size_t, where it would turn into a huge
    // number.
    const size_t count = std::min(buffer.size(), size_t(std::max(n, 0)));
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i) largest = std::max(largest, static_cast<uint32_t>(buffer[i]));
    return largest;
}

int SampleCount(CDataObject* session, const char* field) {
    // The comparisons come before the cast: NaN and negative values fail the first test and give
    // 0, oversized ones give INT_MAX.
    const double n = FieldNumber(session, field);
    return n > 0 ? (n < INT_MAX ? static_cast<int>(n) : INT_MAX) : 0;
}

// Everything a curve chart of one kind draws, in display units.
struct CurveScale {
    int decimals = 2;
    double factor = 1.0;  // display units per stored unit
    std::string unitCaption;
    double fullScale = 0.0;  // raw value at the top edge
    double reference = 0.0;
    double perUnit = 0.0;  // raw units per display unit (O); 0: no mapping
    double base = 0.0;     // way: display value at the bottom edge
    // Cleared for kinds without limits to show and for a way scale that has no top value.
    bool lines = true;     // limit lines are drawn
    std::string labelFormat;
    double xOffset = 0.0;
    // The label code divides by 1000 again after multiplying by the sample number.
    double xStep = 0.0;  // per sample, in thousandths of the label unit
    std::string xCaption;
    const char* suffix = "";
    double target = 0.0, upper = 0.0, lower = 0.0, warnUpper = 0.0, warnLower = 0.0;

    // Height of a display value; the bottom edge without a mapping.
    double HeightOf(double v, int top, int bottom) const {
        // Also keeps a zero full scale out of the division below.
        if (perUnit == 0.0 || fullScale == 0.0) return bottom;
        // With top 0, bottom 100, full scale 1000, perUnit 10 and base 0, a value of 25 is raw 250
        // and lies at 100 * 750 / 1000 = 75. The result is not limited to the chart.
        return top + (bottom - top) * (fullScale - (v - base) * perUnit) / fullScale;
    }
};

}  // namespace

// Draws the labels and limit lines of a chart, not the curve itself. A switch fills a CurveScale
// for the kind, then shared code rounds the limits, writes ten value and ten time labels and draws
// the dashed lines. The first curve of the session supplies the reference, the raw maximum and the
// temperature for the whole chart.
void CPlotter::DrawForceWayCurves(CPlotCanvas& canvas, CDataObject* session, int left, int top, int right,
                                  int bottom, int kind, bool forReport) {
    // The caption setting is looked up for kinds 0 to 2 only; higher kinds go on to the checks
    // below.
    if (kind >= 0 && kind <= 2 && CapabilitySetting(kind) == kCaptionsOff) return;
    if (!sessionContext || kind < 0) return;
    CHardware* device = sessionContext->GetHardware(unsigned(kind));
    if (!device || !sessionContext->GetCalculations(unsigned(kind))) return;
    const CStatisticSeries* series = sessionContext->GetSeries(kind);
    if (!series || !session) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    vexo::ICanvas& dc = canvas.Composed();
    KeepPenAndBackMode keep(dc);
    try {
        DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
        CDataObject* curve1 = curves && curves->GetCount() >= 1 ? curves->GetItem(1) : nullptr;
        if (!curve1) return;

        const DisplayUnitSettings& units = GetDisplayUnitSettings();
        const CCurveFieldSet& fs = device->FieldSet;
        const DeviceTypeEntry* type = device->TypeEntry;
        const bool area = type && type->AreaUnit;
        // The stored sample count sets the distance of the time labels and, for angle curves, the
        // degrees per sample.
        const int n = SampleCount(session, fs.NumCurveValues);

        CurveScale s;
        s.xStep = FieldNumber(session, fs.SampleRate);
        s.xCaption = cap.Text(kTextMs);
        double zmax = 0.0;
        // Way: optimum height, its offset, way offset and range, absolute way.
        double wayLevel = 0.0, wayOffset = 0.0, scale = 0.0, absoluteWay = 0.0, optimum = 0.0, topValue = 0.0;
        switch (kind) {
            case kValueForce1: {
                s.decimals = fs.DisplayDecimals[0];
                s.factor = units.forceFactor1;
                s.unitCaption = cap.GetForceUnitCaption(device->DeviceType);
                scale = FieldNumber(session, fs.Unit) * fs.UnitFactor * s.factor;
                s.fullScale = FieldNumber(session, fs.DigiPeakForce);
                // The reference is the first curve's stored maximum in display units. Together
                // with zmax, the same curve's largest raw value, it gives the mapping after the
                // switch.
                s.reference = RoundHalfUp(FieldNumber(curve1, fs.MaxForce) * scale, s.decimals);
                zmax = LargestRawValue(curve1, fs.CurveValues, n);
                break;
            }
            case kValueHeight1: {
                s.decimals = fs.DisplayDecimals[3];
                s.factor = units.wayFactor;
                s.unitCaption = cap.WayUnit();
                scale = FieldNumber(session, session_fields::kUnitWay) * 0.0001 * s.factor;
                s.fullScale = FieldNumber(session, fs.DigiPeakWay);
                s.reference = series->target * s.factor;
                // The height settings are on the row that owns the session; without it the way
                // scale has no zero point and nothing is drawn.
                CDataObject* project = OwnerRow(session);
                if (!project) return;
                optimum = FieldNumber(project, "OptimumHeight");
                // The offset is stored in thousandths of the height's unit, so it is divided by
                // 1000 before the sum is brought to display units.
                wayLevel = (optimum + FieldNumber(project, "SpecificationLimitWayOffset") / 1000) * s.factor;
                wayOffset = FieldNumber(session, session_fields::kOffsetWay);
                absoluteWay = FieldNumber(curve1, curve_fields::kAbsoluteWay);
                // The display value that belongs to raw 0, which is why HeightOf subtracts it
                // before applying perUnit.
                s.base = wayLevel - wayOffset * scale;
                // absoluteWay is a divisor here and in the label loop, so both places test it for
                // 0.
                if (absoluteWay != 0.0) {
                    topValue =
                        wayLevel +
                        (FieldNumber(session, session_fields::kWayRange) * 1000 / absoluteWay - wayOffset) *
                            scale;
                    // With a base of 10, a top value of 12 and a full scale of 4000, perUnit is
                    // 2000, and a limit of 11 lies halfway up. Equal ends leave perUnit at 0,
                    // which HeightOf reads as no mapping.
                    if (topValue != s.base) s.perUnit = FiniteOrZero(s.fullScale / (topValue - s.base));
                } else {
                    s.lines = false;  // no top value: no way mapping
                }
                break;
            }
            case kValueForce2: {
                s.decimals = area ? 2 : fs.DisplayDecimals[0];
                s.factor = area ? 1.0 : units.forceFactor2;
                s.unitCaption = cap.GetForceUnitCaption(device->DeviceType);
                s.fullScale = FieldNumber(session, fs.DigiPeakForce);
                s.reference = RoundHalfUp(series->maximum * s.factor, s.decimals);
                zmax = LargestRawValue(curve1, fs.CurveValues, n);
                // The horizontal axis then shows degrees instead of time. From 100 to 200 degrees
                // with n = 500, xStep is 100 * 1000 / 500 = 200; labels are 50 samples apart, so
                // they advance by 50 * 200 / 1000 = 10 degrees.
                if (type && type->AngleCurve) {
                    s.xOffset = FieldNumber(session, session_fields::kAngleStartDevice2);
                    s.xStep = n > 0 ? (FieldNumber(session, session_fields::kAngleEndDevice2) - s.xOffset) *
                                          1000 / n
                                    : 0.0;
                    s.xCaption = cap.Text(kTextAngle);
                    s.suffix = kDegreeSign;
                }
                break;
            }
            // A fixed percent scale: 1000 raw units at 10 per percent put 100 at the top edge. It
            // takes nothing from the curve and draws no limit lines.
            case kValueForceWay1:
                s.decimals = 2;
                s.factor = 1.0;
                s.unitCaption = cap.Text(kTextPercent);
                s.reference = 100;
                s.perUnit = 10;
                s.fullScale = 1000;
                s.lines = false;
                break;
            default:
                return;
        }
        // Raw units per display unit, taken from the curve itself. A largest raw value of 2000 for
        // a reference of 20 gives 100, so a full scale of 4000 stands for 40 at the top edge. A
        // reference of 0 means no mapping.
        if (kind == kValueForce1 || kind == kValueForce2)
            s.perUnit = s.reference != 0.0 ? FiniteOrZero(zmax / s.reference) : 0.0;

        const int d = s.decimals;
        s.target = RoundHalfUp(series->target * s.factor, d);
        s.upper = RoundHalfUp(series->upperLimit * s.factor, d);
        s.lower = RoundHalfUp(series->lowerLimit * s.factor, d);
        // The warning limits lie two thirds of the way from the target to each limit. Target 10
        // with limits 7 and 13 gives 8 and 12. They start from the rounded limits, so they agree
        // with the displayed figures.
        s.warnUpper = RoundHalfUp(s.target + 2.0 / 3.0 * (s.upper - s.target), d);
        s.warnLower = RoundHalfUp(s.target - 2.0 / 3.0 * (s.target - s.lower), d);

        // Tested before the first output, so a first curve without the flag leaves the chart
        // without any labels or lines.
        if (!FieldFlag(curve1, fs.CurveFlag)) return;

        if (forReport) {
            SelectTextStyle(dc, res.TextTahoma15);
            dc.SetBackMode(vexo::BackMode::Transparent);
        } else {
            // On screen the labels keep the font and background of the yellow style but are
            // written in white.
            SelectTextStyle(dc, TextStyle{res.TextTimes12Yellow.font, vexo::Rgb(255, 255, 255),
                                          res.TextTimes12Yellow.back});
        }

        // The largest value expected on the axis. It is used to choose one number format for all
        // value labels, not to place anything.
        const double fullValue = kind == kValueHeight1     ? s.reference
                                 : kind == kValueForceWay1 ? 100.0
                                 : s.perUnit != 0.0        ? s.fullScale / s.perUnit
                                                           : 0.0;
        s.labelFormat = MakeNumberFormat(FiniteOrZero(fullValue), 6, d, nullptr);

        // Temperature correction of the way labels.
        double temperatureTerm = 0.0;
        // Shifts the way labels by the thermal term, which is 0 when the temperature quotient is
        // 27. For an optimum of 100, a factor of 1 and a quotient of 37 it is 100 * 6.5e-6 * 10 =
        // 0.0065. A zero temperature unit skips it.
        if (kind == kValueHeight1 && sessionContext->TempCompensation) {
            const double unitTemp = FieldNumber(session, session_fields::kUnitTemp);
            if (unitTemp != 0.0)
                temperatureTerm =
                    optimum * 6.5e-6 * s.factor * (FieldNumber(curve1, fs.Temperature) / unitTemp - 27);
        }
        const bool zem7200 = device->DeviceType == kDeviceZem7200;

        CPlotTextBox box;
        // Captures the font and colours just selected, so it has to stay below the style
        // selection; the text boxes receive it with each Set.
        const TextStyle style{dc.CurrentFont(), dc.TextColour(), dc.BackColour()};
        const int stepX = (right - left) / 10;
        // Whole samples per label: 505 samples give 50. With fewer than 10 samples it is 0, and
        // all labels then show the start value.
        const int perLabel = n / 10;
        // Stops at 9 because the unit caption takes the place of the topmost value label and the
        // axis caption that of the rightmost one.
        for (int i = 0; i <= 9; ++i) {
            double value = 0.0;
            switch (kind) {
                case kValueHeight1:
                    // One device type divides the span from base to top value evenly. The others
                    // count from the optimum height in steps of 100 * 1000 / absoluteWay raw
                    // units, without the project's offset. Without an absolute way just the
                    // temperature term remains.
                    if (absoluteWay != 0.0)
                        value = zem7200 ? s.base + (topValue - s.base) * i / 10
                                        : optimum * s.factor +
                                              (i * 100.0 * 1000.0 / absoluteWay - wayOffset) * scale;
                    value += temperatureTerm;
                    break;
                case kValueForceWay1:
                    value = i * 10.0;
                    break;
                default:
                    // Tenths of the full scale in display units: 4000 at 100 raw units per display
                    // unit gives 0, 4, 8 and so on up to 36.
                    value = s.perUnit != 0.0 ? i * (s.fullScale / 10) / s.perUnit : 0.0;
                    break;
            }
            // Filtered before and after rounding, so that no infinite or undefined value reaches
            // the format.
            value = FiniteOrZero(RoundHalfUp(FiniteOrZero(value), d));
            // Label 0 belongs to the bottom edge. With top 0 and bottom 200, label 3 lies at 20 *
            // 7 = 140.
            const double y = top + (bottom - top) / 10.0 * (10 - i);
            box.Set(dc, left - 55, y - 9, left - 5, y + 7, CPlotTextBox::kRight, style);
            box.Draw(dc, FormatPlotText(s.labelFormat, {value}));

            const int x = left + stepX * i;
            // With 1000 samples and an xStep of 500, label 2 stands for 2 * 100 * 500 / 1000 =
            // 100. The xOffset is 0 except for angle curves.
            const double time = FiniteOrZero(s.xOffset + double(i) * perLabel * s.xStep / 1000);
            box.Set(dc, vexo::Rect{x - 30, bottom + 3, x + 30, bottom + 15}, CPlotTextBox::kCentre, style);
            box.Draw(dc, FormatPlotText("%3.2f%s", {time, s.suffix}));
        }
        box.Set(dc, vexo::Rect{left - 45, top - 6, left - 5, top + 4}, CPlotTextBox::kCentre, style);
        box.Draw(dc, s.unitCaption);
        box.Set(dc, vexo::Rect{right - 45, bottom + 5, right + 20, bottom + 20}, CPlotTextBox::kCentre,
                style);
        box.Draw(dc, s.xCaption);

        if (!s.lines) return;
        struct Line {
            const vexo::Pen& pen;
            double value;
        };
        // The reference line comes last and so lies on top where it coincides with a limit. For
        // the way it is the target, for the force kinds a peak value.
        for (const Line& l : {Line{res.PenDot1Red, s.lower}, Line{res.PenDot1Red, s.upper},
                              Line{res.PenDot1Mustard, s.warnLower}, Line{res.PenDot1Mustard, s.warnUpper},
                              Line{res.PenDot1Blue, s.reference}}) {
            int y = 0;
            // A height that gives no pixel position drops this line only; the remaining ones are
            // still drawn.
            if (!ToPixel(s.HeightOf(l.value, top, bottom), &y)) continue;
            dc.SelectPen(l.pen);
            DashedLine(dc, left, right - left, y);
        }
    } catch (const std::exception&) {
        // A row or value that cannot be read ends the drawing; what is drawn stays.
    }
}

// Frame first, then labels and limit lines, then the first curve on top, all within the same inner
// rectangle. The curve is passed without a pen and with mode 2, which gives the red reference
// style and its caption, and without a peak mark.
void CPlotter::DrawReportCurveChart(CPlotCanvas& canvas, CDataObject* session, int quantity) {
    if (quantity < 0 || quantity >= kPanels || CapabilitySetting(quantity) == kCaptionsOff) return;
    const vexo::Rect& r = shiftedChartAreas[1][size_t(quantity)];
    // The margins leave room for what the scale writes outside the chart: value labels reach 55 to
    // the left and time labels 15 below.
    const int left = r.left + 70, top = r.top + 15, right = r.right - 20, bottom = r.bottom - 15;
    DrawChartFrame(canvas, left, top, right, bottom, true);
    DrawForceWayCurves(canvas, session, left, top, right, bottom, quantity, true);
    try {
        DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
        CDataObject* curve1 = curves && curves->GetCount() >= 1 ? curves->GetItem(1) : nullptr;
        if (curve1)
            DrawCurve(canvas.Composed(), curve1, left, top, right - left, bottom - top, nullptr, 2, quantity,
                      nullptr, false, false);
    } catch (const std::exception&) {
        // A list that cannot be read: no curve.
    }
}

// Draws the parts of a panel that do not depend on measured values, on the lowest layer. The
// screen form gets axes, a grid and the tolerance symbol; the report form gets a title and, for
// page kind 0, the symbol.
void CPlotter::DrawPanelScale(CPlotCanvas& canvas, int q, bool forReport, int pageKind) {
    if (q < 0 || q >= kPanels) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    vexo::ICanvas& dc = LowestLayer(canvas);
    KeepPenAndBackMode keep(dc);
    try {
        dc.SelectPen(res.Pen1White);
        if (!forReport) {
            // Axes and grid of the curve view, in fifths.
            const vexo::Rect& r = infoBoxes[0][size_t(q)];
            const int L = r.left + 5, T = r.top, R = r.right - 5, B = r.bottom - 5;
            ArrowAxes(dc, L, T, R, B);
            const int stepX = (R - L) / 5;
            // Six ticks per axis, including both ends, drawn just outside the axis lines.
            for (int i = 0; i <= 5; ++i) {
                const int y = static_cast<int>(T + (B - T) / 5.0 * (5 - i));
                Stroke(dc, L - 1, y, L, y);
                const int x = L + stepX * i;
                Stroke(dc, x, B + 1, x, B + 2);
            }
            dc.SelectPen(res.Pen1DarkGrey);
            const int stepY = (B - T) / 5;
            // Only the four inner grid lines; they start one unit inside the axes so the white
            // axis lines are not painted over.
            for (int i = 1; i <= 4; ++i) {
                const int y = T + stepY * (5 - i);
                Stroke(dc, L + 1, y, R - 5, y);
                const int x = L + stepX * i;
                Stroke(dc, x, B - 1, x, T + 5);
            }
        } else {
            const vexo::Rect& r = shiftedChartAreas[1][size_t(q)];
            const std::string title = sessionContext ? sessionContext->GetValueCaption(q) : std::string();
            const vexo::BackMode before = dc.SetBackMode(vexo::BackMode::Transparent);
            CPlotTextBox box;
            // The box starts 25 above the chart area, so the title stands over the chart and not
            // in it.
            box.Set(dc, vexo::Rect{r.left + 5, r.top - 25, r.right, r.bottom}, CPlotTextBox::kLeft,
                    res.TextArial20);
            box.Draw(dc, title);
            dc.SetBackMode(before);
            // Other page kinds need just the title, since the symbol would lie in the chart area.
            if (pageKind != 0) return;
        }

        // Tolerance scale symbol: the value axis with heads at both ends and
        // the target line, limit and warning dashes.
        const vexo::Rect& r = forReport ? shiftedChartAreas[1][size_t(q)] : chartAreas[0][size_t(q)];
        // The vertical axis stands 60 from the left edge, and the horizontal target line runs from
        // it to 10 short of the right edge.
        const int x0 = r.left + 60, x1 = r.right - 10, y0 = r.top + 15, y1 = r.bottom - 15;
        const int mid = static_cast<int>(y0 + (y1 - y0) / 2.0);
        // The same path is stroked twice. The second pen covers the first, which stays visible as
        // a border where it is wider, so the order of the two matters.
        for (const vexo::Pen* pen : {&res.Pen4Navy, &res.Pen2Blue}) {
            dc.SelectPen(*pen);
            Stroke(dc, x0, y0, x0, y1);
            Stroke(dc, x0, y0, x0 - 5, y0 + 5);
            Stroke(dc, x0, y0, x0 + 5, y0 + 5);
            Stroke(dc, x0, y1, x0 - 5, y1 - 5);
            Stroke(dc, x0, y1, x0 + 5, y1 - 5);
            dc.MoveTo({x0 - 5, mid});
            dc.LineTo({x0, mid});
            dc.LineTo({x1, mid});
        }
        // A sixth of the distance between the red lines, which puts the warning lines two thirds
        // of the way from the middle to a limit, as in the real scale. At a height of 240, g is
        // 30: red at 30, warning at 60, target at 120.
        const int g = (r.bottom - r.top - 60) / 6;
        dc.SelectPen(res.PenDot1Red);
        // The dashes have fixed places in the panel and show the principle; they do not move with
        // the limits of the series.
        DashedLine(dc, x0, x1 - x0, r.top + 30);
        DashedLine(dc, x0, x1 - x0, r.bottom - 30);
        dc.SelectPen(res.PenDot1Mustard);
        DashedLine(dc, x0, x1 - x0, r.top + 30 + g);
        DashedLine(dc, x0, x1 - x0, r.bottom - 30 - g);
    } catch (const std::exception&) {
        // A row that cannot be read ends the drawing.
    }
}

}  // namespace zem
