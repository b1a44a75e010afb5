// The Gaussian distribution chart of a measured quantity: histogram in
// classes of one standard deviation, normal curve, the +/- 1, 2 and 3
// standard deviation marks and the shares of the samples within them.
#include <algorithm>
#include <cmath>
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
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

constexpr int kTextPercent = 10096;
constexpr int kTextDeviation = 10122;
constexpr double kSqrtTwoPi = 2.5066282746310002;

// The integer part of a finite double that lies well inside the int range.
int Trunc(double v) {
    // Infinity and NaN leave the 0 in place, and larger values are held at kPixelLimit, so the
    // cast to int cannot overflow. Truncation is toward zero: -7.9 gives -7.
    int pixel = 0;
    return ToPixel(v, &pixel) ? pixel : 0;
}

// The pens and fonts of one +/- k standard deviation mark.
struct MarkStyle {
    // The line pen strokes the class boundary, the arrow pen the double-headed span between the -k
    // and +k boundaries, and the text style the share caption. Mark 0, the mean, has a line and
    // nothing else.
    vexo::Pen line;
    vexo::Pen arrow;
    TextStyle text;
};

}  // namespace

// The kind selects the hardware, the calculations and the sample series together, and if one of
// them is absent nothing is drawn. Axes and grid are not drawn here: the caller puts
// DrawChartFrame with the same rectangle underneath.
void CPlotter::DrawGaussian(CPlotCanvas& canvas, int kind, int left, int top, int right, int bottom,
                            bool forReport) {
    if (!sessionContext || kind < 0 || kind > 2) return;
    CHardware* device = sessionContext->GetHardware(unsigned(kind));
    if (!device) return;
    CCalculations* calc = sessionContext->GetCalculations(unsigned(kind));
    if (!calc) return;
    const CStatisticSeries* series = sessionContext->GetSeries(kind);
    if (!series) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    vexo::ICanvas& dc = canvas.Composed();
    try {
        const DisplayUnitSettings& units = GetDisplayUnitSettings();
        const CCurveFieldSet& fs = device->FieldSet;
        const bool way = kind == kValueHeight1;
        const bool area = device->TypeEntry && device->TypeEntry->AreaUnit;
        // Deviation, limits, range, mean and samples are all multiplied by this one factor. A
        // value left unscaled would fall into the wrong class, because classes are computed from
        // differences divided by s.
        const double f = kind == kValueForce1 ? units.forceFactor1
                         : way                ? units.wayFactor
                         : area               ? 1.0
                                              : units.forceFactor2;
        const int dec = std::clamp(int(way ? fs.DisplayDecimals[3] : fs.DisplayDecimals[0]), 0, 8);
        const int quantity = way ? kQuantityWayValue : kQuantityForceValue;
        CDataObject* evaluated = calc->GetSession();
        const char* deviationField = way ? session_fields::kForceWayStandardTolerance : fs.StandardTolerance;
        if (!evaluated || !deviationField) return;
        // The deviation is read from the session record and not computed from the series, so it
        // can be zero or unusable even when there are samples. That case is handled by the
        // collapsed axis below.
        const double s = FieldNumber(evaluated, deviationField) * f;
        double range[2] = {0.0, 0.0};
        calc->GetRange(quantity, range);
        const std::string unitCaption = calc->GetUnitCaption(quantity, kind == kValueForce2);
        const double lsl = RoundHalfUp(series->lowerLimit * f, dec);
        const double usl = RoundHalfUp(series->upperLimit * f, dec);

        const int n = series->GetCount();
        // The percentages and shares below divide by n, so an empty series has to end here.
        if (n <= 0) return;
        const double mean = series->mean * f;
        // The axis must reach whichever lies further out, the specification limit or the end of
        // the range, so both remain visible.
        const double lo = std::min(lsl, range[0] * f);
        const double hi = std::max(usl, range[1] * f);

        // Classes of one standard deviation around the mean. Without a
        // usable deviation, or with more classes than a chart can show,
        // the axis collapses onto the mean and only the labels are drawn.
        const int nMax = forReport ? 20 : 10;
        double start = mean, span = 0.0;
        int classes = 0, kLow = 0, kHigh = 0;
        // Sets the left end and the width of the axis in display units and returns the number of
        // classes, or 0 if it is unusable. Rounding to two decimals before truncating absorbs
        // floating-point error: a quotient of 6.9999999 becomes 7.00 and gives 7 classes instead
        // of 6. The caller must have checked that s is positive.
        auto axis = [&](double low, double high) {
            start = mean - low * s;
            span = mean + high * s - start;
            const double c = span != 0.0 ? std::trunc(RoundHalfUp(span / s, 2)) : 0.0;
            return std::isfinite(c) && c >= 1.0 && c <= kMaxGaussianClasses ? int(c) : 0;
        };
        if (std::isfinite(s) && s > 0.0) {
            // Whole numbers of deviations on both sides put the class boundaries at mean +/- k *
            // s, which the marks rely on. The added 1 leaves a margin: mean 10, lo 4 and s 2 give
            // 3 + 1 = 4 classes below the mean.
            const double low = RoundHalfUp((mean - lo) / s + 1, 0);
            const double high = RoundHalfUp((hi - mean) / s + 1, 0);
            // The size is tested while the values are still doubles, because casting a huge one to
            // int is undefined. NaN fails the comparison too and leaves classes at 0.
            if (std::fabs(low) <= kMaxGaussianClasses && std::fabs(high) <= kMaxGaussianClasses) {
                kLow = int(low);
                kHigh = int(high);
                classes = axis(kLow, kHigh);
                // A narrow axis is widened to nMax classes. With nMax 10, sides of 3 and 4 both
                // become 5, while 3 and 6 become 4 and 6: the longer side is kept and the shorter
                // one takes the rest.
                if (classes > 1 && classes < nMax) {
                    const int half = nMax / 2;
                    if (kLow == kHigh || (kLow < half && kHigh < half))
                        kLow = kHigh = half;
                    else if (kLow < kHigh)
                        kLow = nMax - kHigh;
                    else
                        kHigh = nMax - kLow;
                    classes = axis(kLow, kHigh);
                }
            }
        }
        // The lambda has already overwritten start and span when it rejects a class count, so both
        // are put back here.
        if (classes == 0) {
            start = mean;
            span = 0.0;
        }

        // A sample exactly at the right end of the axis gets j == classes, so that index must
        // exist beside 0 to classes - 1.
        std::vector<int> counts(size_t(classes) + 2, 0);
        if (classes > 0) {
            // Samples are numbered from 1. One whose class number is past the axis or NaN fails
            // the test below and is not counted.
            for (int i = 1; i <= n; ++i) {
                const double j = std::trunc((series->GetSample(i).value * f - start) / s);
                if (j >= 0 && j <= classes) ++counts[size_t(j)];
            }
        }
        std::vector<double> pct(size_t(classes) + 1, 0.0);
        // The base is all n samples, also those outside the axis, so the percentages can add up to
        // less than 100.
        for (int j = 0; j <= classes; ++j) pct[size_t(j)] = double(counts[size_t(j)]) / n * 100;
        const double pMin = *std::min_element(pct.begin(), pct.end());
        const double pMax = *std::max_element(pct.begin(), pct.end());
        // The headroom of a quarter keeps the tallest bar at four fifths of the height when the
        // lowest class is empty. With pMin 0 and pMax 40 the scale ends at 50, and that bar starts
        // one fifth below the top.
        const double yTop = 1.25 * pMax;
        const double yRange = yTop - pMin;
        // On a collapsed axis all percentages are 0, so the range is 0 and must not be divided by.
        const double yScale = yRange > 0.0 ? (bottom - top) / yRange : 0.0;
        const double w = classes > 0 ? double(right - left) / classes : 0.0;

        const TextStyle label = forReport ? res.TextTahoma15
                                          : TextStyle{res.TextTimes12Yellow.font, vexo::Rgb(255, 255, 255),
                                                      res.TextTimes12Yellow.back};
        dc.SetBackMode(vexo::BackMode::Transparent);
        CPlotTextBox box;
        box.Set(dc, vexo::Rect{left - 45, top - 6, left - 5, top + 10}, CPlotTextBox::kCentre, label);
        box.Draw(dc, cap.Text(kTextPercent));
        box.Set(dc, vexo::Rect{right - 40, bottom + 5, right + 20, bottom + 20}, CPlotTextBox::kCentre,
                label);
        box.Draw(dc, unitCaption);

        const std::string xFormat = MakeNumberFormat(FiniteOrZero(start + span), 6, dec, nullptr);
        const std::string yFormat = MakeNumberFormat(FiniteOrZero(yTop), 6, 2, nullptr);
        // The same formula as the vertical ticks of DrawChartFrame, so labels and ticks line up.
        // The lowest label shows pMin, and the top end has no label.
        for (int i = 0; i <= 9; ++i) {
            const double y = top + (bottom - top) / 10.0 * (10 - i);
            box.Set(dc, left - 55, y - 6, left - 5, y + 6, CPlotTextBox::kRight, label);
            box.Draw(dc, FormatPlotText(yFormat, {pMin + i * yRange / 10}));
        }
        // These counts equal nMax, so on an axis widened to nMax classes each label stands under a
        // class boundary. On a collapsed axis span is 0 and every label shows the mean.
        const int nx = forReport ? 20 : 10;
        for (int i = 0; i < nx; ++i) {
            const double x = left + double(right - left) / nx * i;
            box.Set(dc, x - 30, bottom + 3, x + 30, bottom + 15, CPlotTextBox::kCentre, label);
            box.Draw(dc, FormatPlotText(xFormat, {start + i * span / nx}));
        }
        // The labels above are all that a collapsed axis gets; the code below divides by s, which
        // may be 0 here.
        if (classes == 0) return;

        // Bars over the middle three fifths of their class.
        for (int j = 0; j <= classes; ++j) {
            if (counts[size_t(j)] <= 0) continue;
            const double x0 = left + j * w;
            dc.FillRect(vexo::Rect{Trunc(x0 + w / 5), Trunc(top + (yTop - pct[size_t(j)]) * yScale),
                                   Trunc(x0 + w - w / 5), bottom},
                        forReport ? res.BlackBrush : res.WhiteBrush);
        }

        // Lines at the class boundaries 1, 2 and 3 deviations from the mean.
        const MarkStyle marks[4] = {
            {forReport ? res.PenDot3Blue : res.PenDot1Blue, {}, {}},
            {forReport ? res.PenDot3Green : res.PenDot1Green, forReport ? res.Pen3Green : res.Pen1Green,
             forReport ? res.TextTimes16Green : res.TextTimes13Green},
            {forReport ? res.PenDot3Orange : res.PenDot1Orange, forReport ? res.Pen3Orange : res.Pen1Orange,
             forReport ? res.TextTimes16Orange : res.TextTimes13Orange},
            {forReport ? res.PenDot3Orchid : res.PenDot1Orchid, forReport ? res.Pen3Orchid : res.Pen1Orchid,
             forReport ? res.TextTimes16Orchid : res.TextTimes13Orchid},
        };
        // The lines rise to 1 / 1.25 of the height, level with the peak of the density curve: 200
        // px in a chart 250 px high.
        const int lineTop = bottom - Trunc((bottom - top) / 1.25);
        // The class from -1 to 0 has k = -1 and adds to [1], [2] and [3]; the class from 1 to 2
        // has k = 1 and adds to [2] and [3]. The class starting at 3 adds to none.
        int inside[4] = {0, 0, 0, 0};  // [k]: within k deviations
        int xLeft[4] = {0, 0, 0, 0}, xRight[4] = {0, 0, 0, 0};
        for (int j = 0; j < classes; ++j) {
            const int x = Trunc(left + j * w);
            // This is the signed distance of the class start from the mean in deviations: with 5
            // classes below the mean, j = 3 gives k = -2. Rounding removes the error of the
            // division, which truncation would turn into a wrong mark.
            const int k = int(RoundHalfUp((j * s + start - mean) / s, 0));
            const int a = std::abs(k);
            if (a > 3) continue;
            dc.SelectPen(marks[a].line);
            Stroke(dc, x, bottom, x, lineTop);
            // A class starting at -k or nearer lies within k deviations.
            for (int within = std::max(a, 1); within <= 3; ++within)
                if (k < 0 || within > a) inside[within] += counts[size_t(j)];
            if (a == 0) continue;
            (k < 0 ? xLeft : xRight)[a] = x;
            // Classes run from left to right, so the pair is complete when the +k boundary is
            // reached, and the arrow is drawn once. Each k has its own height, 10 px apart, so the
            // arrows do not overlap.
            if (xLeft[a] > 0 && xRight[a] > 0) {
                const int h = lineTop - 10 * a;
                dc.SelectPen(marks[a].arrow);
                Stroke(dc, xLeft[a], h, xRight[a], h);
                Stroke(dc, xLeft[a], h, xLeft[a] + 5, h + 5);
                Stroke(dc, xLeft[a], h, xLeft[a] + 5, h - 5);
                Stroke(dc, xRight[a], h, xRight[a] - 5, h + 5);
                Stroke(dc, xRight[a], h, xRight[a] - 5, h - 5);
            }
        }

        // Share texts, right-aligned in columns from the right edge.
        std::string sd = cap.Text(kTextDeviation);
        sd.erase(std::remove(sd.begin(), sd.end(), ':'), sd.end());
        const std::string percent = cap.Text(kTextPercent);
        const int m = forReport ? left + (right - left) / 4 : left;
        // With left 100 and right 500 a report has m = 200 and cw = 100, so the texts for k = 3, 2
        // and 1 end at 490, 390 and 290. The screen version uses the full width.
        const int cw = (right - m) / 3;
        static constexpr const char* kShareFormats[4] = {nullptr, "+/-1 %s = %5.2f%s (68.27%s)",
                                                         "+/-2 %s = %5.2f%s (95.45%s)",
                                                         "+/-3 %s = %5.2f%s (99.73%s)"};
        for (int k = 3; k >= 1; --k) {
            box.Set(dc, vexo::Rect{m + 10, lineTop - 65, right - (3 - k) * cw - 10, lineTop - 50},
                    CPlotTextBox::kRight, marks[k].text);
            box.Draw(dc,
                     FormatPlotText(kShareFormats[k], {sd, double(inside[k] * 100) / n, percent, percent}));
        }

        // The normal density of the same mean and deviation.
        const double peak = 1 / (kSqrtTwoPi * s);
        // The curve is scaled to its own peak, not to the percent axis, so its top is at four
        // fifths of the height whatever s is. Compare its shape with the bars, not its values.
        const double dScale = (bottom - top) / (1.25 * peak);
        dc.SelectPen(res.Pen3BrightBlue);
        dc.MoveTo({left, bottom});
        // t counts classes, in steps of a tenth, so w * t is the pixel offset and start + t * s
        // the measured value at that point.
        for (double t = 0; t <= classes; t += 0.1) {
            const double z = (start + t * s - mean) / s;
            const double d = std::exp(-z * z / 2) / (kSqrtTwoPi * s);
            dc.LineTo({left + Trunc(w * t), Trunc(bottom - d * dScale)});
        }
    } catch (const std::exception&) {
        // A value that cannot be read ends the drawing; what is drawn stays.
    }
}

// The margins make room for what DrawGaussian writes outside its rectangle: percent labels begin
// 55 px left of the axis, and the unit caption ends 20 px past the right end. The frame must come
// first, or its grid would cross the bars.
void CPlotter::DrawReportGaussian(CPlotCanvas& canvas, CDataObject* /*session*/, int quantity) {
    if (quantity < 0 || quantity >= kPanels || CapabilitySetting(quantity) == kCaptionsOff) return;
    const vexo::Rect& r = shiftedChartAreas[1][size_t(quantity)];
    const int left = r.left + 70, top = r.top, right = r.right - 20, bottom = r.bottom;
    DrawChartFrame(canvas, left, top, right, bottom, true);
    DrawGaussian(canvas, quantity, left, top, right, bottom, true);
}

}  // namespace zem
