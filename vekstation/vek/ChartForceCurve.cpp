/*
 * Turns raw force samples into the series, axes and texts of a force chart. SetAxisMode comes
 * before InitCurves, which reads AxisMode to lay out the X values; InitCurves comes before curves
 * and zones are set, because it fixes SampleCount and clears the zones. The setters for curves and
 * peak force only store their values. DrawCurves scales the stored samples into the Y values of
 * the points and picks the active series, and Redraw adds the title. Cursor deltas are read from
 * the points last drawn.
 */
#include "vekstation/vek/ChartForceCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vek {

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kReferenceColour = 0x0080C0;  // RGB(0, 128, 192)
constexpr uint32_t kZoneColour = 0x400040;       // RGB(64, 0, 64)

// Half to even (the default rounding mode).
double RoundHalfEven(double v) { return std::nearbyint(v); }

// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw) {
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For raw 0.03 the power is 0.01; 0.01 and 0.02 are too small, so 0.05 is returned. The
    // tolerance keeps a value that exceeds 2 only by rounding from jumping to 5.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-12)) return m * power;
    return 10 * power;
}

TChartSeries NewSeries(const char* title, uint32_t colour, int width) {
    TChartSeries s;
    s.Title = title;
    s.Color = colour;
    s.PenWidth = width;
    return s;
}

std::string Format(const char* format, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// ------------------------------------------------------------------ axis

double TChartAxis::ToPixel(double value, int start, int length, bool vertical) const {
    // The two flips cancel out, so an inverted vertical axis has its minimum at the top.
    const double span = Maximum - Minimum;
    double f = (value - Minimum) / (span != 0 ? span : 1);
    if (vertical) f = 1 - f;
    if (Inverted) f = 1 - f;
    return start + f * length;
}

double TChartAxis::FromPixel(double pixel, int start, int length, bool vertical) const {
    const double span = Maximum - Minimum;
    double f = length != 0 ? (pixel - start) / length : 0;
    if (Inverted) f = 1 - f;
    if (vertical) f = 1 - f;
    return Minimum + f * (span != 0 ? span : 1);
}

std::vector<double> TChartAxis::Ticks(int length, int minSpacing) const {
    const double lo = std::min(Minimum, Maximum), hi = std::max(Minimum, Maximum);
    const double span = hi - lo;
    if (!std::isfinite(span)) return {};
    if (span == 0 || length <= 0) return {lo};
    double step = Increment > 0 ? Increment : NiceStep(span / 10);
    // For 0 to 4095 on 200 pixels with increment 500 and a spacing of 30, 500 covers about 24
    // pixels; n = 1 doubles it to 1000, about 49 pixels, which gives 0, 1000, 2000, 3000 and 4000.
    const double base = step;
    // 1, 2, 5, 10, 20, 50, ... times the base increment.
    for (int n = 1; step / span * length < minSpacing && n < 40; ++n)
        step = base * (n % 3 == 0 ? 1 : n % 3 == 1 ? 2 : 5) * std::pow(10.0, n / 3);
    std::vector<double> ticks;
    // The tolerance keeps a lower end that is itself a multiple of the step from being lost to
    // rounding. Ticks are computed from their multiple, so errors do not add up.
    const double first = std::ceil(lo / step - 1e-9);
    for (int k = 0; k < 1000; ++k) {
        const double v = (first + k) * step;
        if (v > hi + step * 1e-9) break;
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
    }
    return ticks;
}

// ----------------------------------------------------------------- chart

TfraChartForceCurve::TfraChartForceCurve() {
    BottomAxis.Minimum = 0;
    BottomAxis.Maximum = 2;
    BottomAxis.Increment = 0.5;
    BottomAxis.Inverted = true;
    BottomAxis.MinorTicks = 5;
    BottomAxis.Title = "h [mm]";
    LeftAxis.LabelsVisible = false;
    RightAxis.Minimum = 0;
    RightAxis.Maximum = 4095;
    RightAxis.Increment = 500;
    RightAxis.Title = "F [ADC]";
    RightAxis.TitleAngle = 90;

    Series[kF] = NewSeries("F", kRed, 2);
    Series[kFRef] = NewSeries("FRef", kReferenceColour, 1);
    const char* zones[] = {"Z1", "Z2", "Z3"};
    for (int z = 0; z < 3; ++z) {
        TChartSeries& s = Series[kZ1 + z];
        s = NewSeries(zones[z], kZoneColour, 2);
        s.FastLine = true;
        s.Active = false;
        s.Points = {{0, 0}, {0, RightAxis.Maximum}};
    }
    TChartSeries& slope = Series[kSlope];
    slope = NewSeries("Slope", kRed, 1);
    slope.Dashed = true;
    slope.Active = false;
}

void TfraChartForceCurve::SetAxisMode(uint8_t mode) {
    // Clearing the flag discards the saved axes, so a later UndoZoom cannot bring back the old
    // mode's range.
    zoomed_ = false;
    AxisMode = mode;
    TitleVisible = false;
    BottomAxis.Automatic = false;
    if (mode == 0) {
        BottomAxis.Minimum = 0;
        BottomAxis.Maximum = 550;
        BottomAxis.Inverted = false;
        BottomAxis.Title = "Angle [Samples]";
        RightAxis.Minimum = 0;
        RightAxis.Maximum = 1023;
        RightAxis.Increment = 100;
    } else {
        BottomAxis.Minimum = 0;
        BottomAxis.Maximum = 2;
        BottomAxis.Inverted = true;
        BottomAxis.Title = "h[mm]";
    }
}

void TfraChartForceCurve::InitCurves(int32_t bdcIndex, int32_t sampleCount, float step) {
    zoomed_ = false;
    const int32_t n = std::max(sampleCount, 0);
    BdcIndex = bdcIndex;
    SampleCount = n;
    Step = step;
    ForceCurve.resize(static_cast<size_t>(n));
    ReferenceCurve.resize(static_cast<size_t>(n));

    // Y holds the sample index until DrawCurves writes the scaled forces over it.
    std::vector<TChartPoint> points;
    points.reserve(static_cast<size_t>(n));
    if (AxisMode == 0) {
        BottomAxis.Maximum = 500;
        for (int32_t i = 0; i < n; ++i) points.push_back({double(i), double(i)});
    } else {
        // X falls to 0 at index a and rises again after it. With a = 100 and step 0.02, sample 0
        // lies at 2.0 and sample 150 at 1.0; the axis maximum is 20.2 rounded to 20, divided by
        // 10, so 2.0.
        const int32_t a = bdcIndex;
        BottomAxis.Maximum = RoundHalfEven(double(a + 1) * step * 10) / 10;
        for (int32_t i = 0; i <= a && i < n; ++i) points.push_back({double(step) * (a - i), double(i)});
        for (int32_t i = std::max(a + 1, 0); i < n; ++i)
            points.push_back({double(step) * (i - a), double(i)});
    }
    Series[kF].Points = points;
    Series[kFRef].Points = std::move(points);

    Z1 = Z2 = Z3 = 0;
    for (int z = kZ1; z <= kZ3; ++z) {
        Series[z].Points = {{0, 0}, {0, RightAxis.Maximum}};
        Series[z].Active = false;
    }
}

void TfraChartForceCurve::SetZone(SeriesIndex series, double& store, double position) {
    // Position 0 means no zone. The stored value lets DrawCurves bring the line back after the
    // stiffness view has hidden it.
    store = position;
    TChartSeries& s = Series[series];
    if (position != 0) {
        for (TChartPoint& p : s.Points) p.X = position;
        s.Active = true;
    } else {
        s.Active = false;
    }
}

void TfraChartForceCurve::CopyCurve(const TForceCurve& from, TForceCurve& to) const {
    to.assign(static_cast<size_t>(SampleCount), 0);
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

void TfraChartForceCurve::SetForceInNewton(bool on) {
    ForceInNewton = on;
    DeltaFTextCaption = on ? "Delta F [N]:" : "Delta F [ADC]:";
    DrawCurves();
}

void TfraChartForceCurve::SetStiffnessOn(bool on) {
    StiffnessOn = on;
    // The title depends on the fit, so DrawCurves alone would leave it stale.
    Redraw();
}

double TfraChartForceCurve::NewtonScale() const {
    // A peak force of 8000 N with a largest sample of 2000 gives 4 N per count. An empty curve is
    // treated like an all-zero one, which avoids a division by zero.
    const uint16_t m = ForceCurve.empty() ? 0 : *std::max_element(ForceCurve.begin(), ForceCurve.end());
    return m == 0 ? 1.0 : double(PeakForce) / m;
}

// Fits a line to the flank before the dead centre, between half and 95 percent of the largest
// sample. The limits are compared in raw counts (1900 and 1000 for a maximum of 2000), while the
// fit takes forces times `scale`. Slope is negative when the force rises towards the dead centre,
// since X is the height above it.
void TfraChartForceCurve::ComputeStiffness(double scale) {
    FitValid = false;
    Intercept = Slope = 0;
    Regression.Reset();
    if (ForceCurve.empty()) return;
    const int32_t last = static_cast<int32_t>(ForceCurve.size()) - 1;
    const int32_t bdc = std::clamp(BdcIndex, 0, last);
    const double m = *std::max_element(ForceCurve.begin(), ForceCurve.end());
    const double t95 = RoundHalfEven(m * 0.95), t50 = RoundHalfEven(m * 0.5);
    // If no sample is at or below 95 percent, the fit runs up to the dead centre; if none is at or
    // below half, it starts at sample 0.
    int32_t i = bdc;
    for (int32_t k = bdc; k >= 0; --k)
        if (ForceCurve[k] <= t95) {
            i = k;
            break;
        }
    int32_t j = 0;
    for (int32_t k = i; k >= 0; --k)
        if (ForceCurve[k] <= t50) {
            j = k;
            break;
        }
    for (int32_t k = j; k <= i; ++k) Regression.Add(double(BdcIndex - k) * Step, ForceCurve[k] * scale);
    // No line through points at one height; and a flat one (flat to the
    // rounding of the means) never reaches zero force.
    if (!(Regression.VarianceX() > 0)) return;
    const double slope = Regression.Slope();
    // Slope times the spread of X is the typical force change along the fit. It must exceed a
    // billionth of the mean force, or of 1 for small means, because DrawCurves divides by the
    // slope.
    const double flat = 1e-9 * std::max(1.0, std::fabs(Regression.MeanY));
    if (!std::isfinite(slope) || std::fabs(slope) * std::sqrt(Regression.VarianceX()) <= flat) return;
    Slope = slope;
    Intercept = Regression.Intercept();
    FitValid = true;
}

void TfraChartForceCurve::DrawCurves() {
    // The zoom has to go before the right axis is set; otherwise a later UndoZoom would overwrite
    // the new range with the saved one.
    UndoZoom();
    double scale = 1;
    RightAxis.Automatic = false;
    RightAxis.Minimum = 0;
    if (ForceInNewton) {
        scale = NewtonScale();
        RightAxis.Title = "F [N]";
        RightAxis.Maximum = PeakForce * 1.2;
    } else {
        RightAxis.Title = "F [ADC]";
        RightAxis.Maximum = AxisMode == 1 ? 4095 : 1024;
        RightAxis.Increment = AxisMode == 1 ? 500 : 200;
    }

    TChartSeries& slope = Series[kSlope];
    if (StiffnessOn) {
        scale = NewtonScale();
        ComputeStiffness(scale);
        for (int s : {kFRef, kZ1, kZ2, kZ3}) Series[s].Active = false;
        slope.Points.clear();
        slope.Title = "Slope";
        slope.Active = FitValid;
        // The line runs from the force at height 0 to the height of zero force: intercept 8000 and
        // slope -2000 end it at 4 mm.
        if (FitValid) slope.Points = {{0, Intercept}, {-Intercept / Slope, 0}};
    } else {
        Series[kFRef].Active = true;
        Series[kZ1].Active = Z1 != 0;
        Series[kZ2].Active = Z2 != 0;
        Series[kZ3].Active = Z3 != 0;
        slope.Active = false;
        TChartSeries& ref = Series[kFRef];
        ref.Title = "Ref";
        for (size_t j = 0; j < ReferenceCurve.size() && j < ref.Points.size(); ++j)
            ref.Points[j].Y = scale * ReferenceCurve[j];
    }
    TChartSeries& f = Series[kF];
    for (size_t j = 0; j < ForceCurve.size() && j < f.Points.size(); ++j)
        f.Points[j].Y = scale * ForceCurve[j];
    // A fresh picture holds no cursor line.
    CursorX = -1;
}

void TfraChartForceCurve::Redraw() {
    DrawCurves();
    Title.clear();
    if (StiffnessOn && FitValid) {
        char text[96];
        std::snprintf(text, sizeof text, "FP = %d N, Stiffnes = %.0f N/mm", PeakForce, std::fabs(Slope));
        Title = text;
    } else {
        Title = Format("FP = %d N", PeakForce);
    }
    TitleVisible = true;
}

void TfraChartForceCurve::SetCursorOn(bool on) {
    CursorOn = on;
    CursorChecked = on;
    DeltaLabelsVisible = on;
    if (!on) CursorX = -1;
}

void TfraChartForceCurve::SetPointsOn(bool on) {
    PointsOn = on;
    PointsChecked = on;
    Series[kF].PointersVisible = on;
    Series[kFRef].PointersVisible = on;
}

int32_t TfraChartForceCurve::CursorIndex(double xValue) const {
    if (SampleCount <= 0) return -1;
    const auto& points = Series[kF].Points;
    const double x0 = points.empty() ? 0 : points.front().X;
    // In height mode x0 is the height of sample 0: with x0 2.0 and step 0.02, a cursor at 1.5
    // gives sample 25. Heights from 0 up therefore resolve to samples up to the dead centre, not
    // to those after it.
    const double raw = RoundHalfEven(AxisMode == 1 ? (x0 - xValue) / Step : xValue / Step);
    // A Step of 0 can give NaN or infinity. NaN is caught here and infinity by the clamp, because
    // casting an out-of-range double to an integer is undefined.
    if (std::isnan(raw)) return 0;
    return static_cast<int32_t>(std::clamp(raw, 0.0, double(SampleCount - 1)));
}

void TfraChartForceCurve::ShowDeltaAt(double xValue) {
    const int32_t i = CursorIndex(xValue);
    const auto& f = Series[kF].Points;
    const auto& ref = Series[kFRef].Points;
    if (i < 0 || size_t(i) >= f.size() || size_t(i) >= ref.size()) return;
    DeltaFCaption = Format("%d", static_cast<int32_t>(RoundHalfEven(f[i].Y - ref[i].Y)));
}

void TfraChartForceCurve::ZoomTo(double x0, double x1, double y0, double y1) {
    // NaN passes the != tests, so the finite check on the sum is what catches a NaN or infinity
    // among the four values.
    if (!(x0 != x1 && y0 != y1) || !std::isfinite(x0 + x1 + y0 + y1)) return;
    // Only the first zoom saves the axes, so a single UndoZoom leads from several nested zooms
    // back to the full view.
    if (!zoomed_) {
        savedBottom_ = BottomAxis;
        savedRight_ = RightAxis;
        zoomed_ = true;
    }
    BottomAxis.Minimum = std::min(x0, x1);
    BottomAxis.Maximum = std::max(x0, x1);
    RightAxis.Minimum = std::min(y0, y1);
    RightAxis.Maximum = std::max(y0, y1);
}

void TfraChartForceCurve::UndoZoom() {
    if (!zoomed_) return;
    BottomAxis = savedBottom_;
    RightAxis = savedRight_;
    zoomed_ = false;
}

std::vector<std::string> TfraChartForceCurve::LegendItems() const {
    // The order is that of SeriesIndex, for instance F before Slope.
    std::vector<std::string> items;
    for (const TChartSeries& s : Series)
        if (s.Active) items.push_back(s.Title);
    return items;
}

}  // namespace vek
