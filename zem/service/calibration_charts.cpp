/*
 * Draws the diagrams of the five calibration pages, and the regression line some of them share,
 * from the device's data block. Each page function goes through RunDiagram, which supplies a
 * Painter, then works out its value ranges, lays down scales and grid, and puts the measured marks
 * on top. Positions stay in floating point until Painter draws them. An axis without span yields
 * not-a-number, which Painter leaves out, so the pages need no test of their own before drawing.
 * The block is only read.
 */
#include "zem/service/calibration_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_resources.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/service/cal_device_words.h"
#include "zem/service/format_text.h"

namespace zem {

using namespace cal;

namespace {

using vexo::Colour;
using vexo::ICanvas;
using vexo::Pen;
using vexo::Rgb;

constexpr Colour kWhiteText = Rgb(255, 250, 255);
constexpr Colour kYellowGreenText = Rgb(200, 250, 20);
constexpr Colour kGreenText = Rgb(20, 250, 20);
constexpr Colour kRedText = Rgb(255, 0, 0);
constexpr Colour kAlarmText = Rgb(255, 32, 0);
constexpr Colour kOkText = Rgb(0, 255, 0);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kCoordinateLimit = 32767.0;
constexpr double kFullScaleAD = 4096.0;  // 0 to 4096 stand for 0 to 5 V
constexpr int kPercentCaption = 10096;

// Half of full scale, 2048, gives 2.5 V.
double Volts(double ad) { return ad * 5.0 / kFullScaleAD; }

// mantissa x 2^-exponent; the exponent is held to a range where the result
// is 0 or infinite anyway, so that no device word overflows the negation.
double Reading(double mantissa, int64_t exponent) {
    // A mantissa of 3000 with exponent 2 gives 750, and with exponent -1 gives 6000. The clamp has
    // to come before the narrowing to int.
    return std::ldexp(mantissa, -static_cast<int>(std::clamp<int64_t>(exponent, -4096, 4096)));
}

// Converting a not-a-number or a value beyond int's range to int is undefined, so this test must
// come before Px.
bool Drawable(double v) { return std::isfinite(v) && std::fabs(v) <= kCoordinateLimit; }
int Px(double v) { return static_cast<int>(v); }  // toward zero; only for Drawable values

// a / b; not a number where b is 0 (a position on an axis without span).
double Ratio(double a, double b) { return b == 0.0 ? kNaN : a / b; }

// Halves go upward, not away from zero: with no decimals 2.5 becomes 3 and -2.5 becomes -2.
double RoundTo(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::floor(v * scale + 0.5) / scale;
}

// Draws with device-context calls and leaves out what it cannot place. Text
// goes in the transparent background mode; the mode found is restored.
class Painter {
public:
    // Setting the transparent mode returns the one found, so both happen in one step before the
    // first drawing call.
    explicit Painter(ICanvas& dc) : dc_(dc), oldMode_(dc.SetBackMode(vexo::BackMode::Transparent)) {}
    // Runs during unwinding as well, so a diagram ended by an exception still gives the canvas its
    // old mode back.
    ~Painter() { dc_.SetBackMode(oldMode_); }
    // A copy would restore the background mode a second time, possibly while the first Painter is
    // still drawing.
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    ICanvas& dc() { return dc_; }

    void Line(const Pen& pen, double x1, double y1, double x2, double y2) {
        // A line with one end that cannot be placed is dropped whole; nothing is clipped to the
        // limit.
        if (!Drawable(x1) || !Drawable(y1) || !Drawable(x2) || !Drawable(y2)) return;
        dc_.SelectPen(pen);
        dc_.MoveTo({Px(x1), Px(y1)});
        dc_.LineTo({Px(x2), Px(y2)});
    }
    // Two strokes through (x, y).
    void Cross(const Pen& pen, double x, double y) {
        // Tests the outermost points of both strokes first, so a cross near the limit appears
        // whole or not at all. Line alone would test each stroke separately.
        if (!Drawable(x - 3) || !Drawable(x + 3) || !Drawable(y - 2) || !Drawable(y + 3)) return;
        Line(pen, x - 2, y - 2, x + 3, y + 3);
        Line(pen, x + 2, y - 2, x - 3, y + 3);
    }
    // A hollow ring of radius 5; the selected brush is kept.
    void Circle(const Pen& pen, double x, double y) {
        if (!Drawable(x - 5) || !Drawable(x + 5) || !Drawable(y - 5) || !Drawable(y + 5)) return;
        // Box fills with whatever brush is selected, so a null brush left behind would make later
        // boxes hollow.
        const vexo::Brush old = dc_.CurrentBrush();
        dc_.SelectPen(pen);
        dc_.SelectBrush(vexo::Brush::NullBrush());
        dc_.Ellipse({Px(x - 5), Px(y - 5), Px(x + 5), Px(y + 5)});
        dc_.SelectBrush(old);
    }
    // Outline in the pen, inside in the selected brush.
    void Box(const Pen& pen, double l, double t, double r, double b) {
        if (!Drawable(l) || !Drawable(t) || !Drawable(r) || !Drawable(b)) return;
        dc_.SelectPen(pen);
        dc_.Rectangle({Px(l), Px(t), Px(r), Px(b)});
    }
    void Text(std::string_view text, Colour colour, double l, double t, double r, double b, unsigned format) {
        // A label placed relative to a position that is not a number vanishes together with its
        // line.
        if (!Drawable(l) || !Drawable(t) || !Drawable(r) || !Drawable(b)) return;
        dc_.SetTextColour(colour);
        dc_.DrawText(text, vexo::Rect{Px(l), Px(t), Px(r), Px(b)}, format);
    }

private:
    ICanvas& dc_;
    vexo::BackMode oldMode_;
};

// ---- chart frame ----

struct Frame {
    // Left, right, top and bottom edge of the plot area in pixels. ChartFrame fills them by
    // position, so their order matters; y grows downward.
    double L, R, T, B;
};

Frame ChartFrame(int x, int y, int width, int height, int rightMargin) {
    // The coordinates become double before the margins are added, so the sums cannot overflow int.
    // An area of 600 x 400 at 0, 0 with a right margin of 63 gives 60 to 537 across and 25 to 370
    // down. The margins hold the labels, which reach 60 pixels to the left and 30 below.
    return {double(x) + 60, double(x) + width - rightMargin, double(y) + 25, double(y) + height - 30};
}

// The label of one grid line; none leaves the line without one.
using LabelFn = std::function<std::optional<std::string>(int)>;

struct AxisLabels {
    LabelFn text;
    Colour colour = kWhiteText;
};

// Grid lines with ticks and labels: ny horizontal divisions from the bottom
// edge up (the top edge only when nx > ny), nx vertical ones from the left.
void DrawGrid(Painter& p, const CPlotResources& res, const Frame& f, int nx, int ny, bool rightAxis,
              const AxisLabels& left, const AxisLabels* right, const AxisLabels& bottom) {
    auto label = [&](const AxisLabels& axis, int i, double l, double t, double r, double b) {
        // An axis with an empty function gets no labels at all, while a function returning none
        // skips a single line.
        if (!axis.text) return;
        if (const std::optional<std::string> text = axis.text(i))
            p.Text(*text, axis.colour, l, t, r, b, vexo::DT_CENTER);
    };
    // One loop serves both directions and runs to the larger count. With 14 by 14 divisions it
    // stops at 13, so the line on the top edge is left out.
    for (int i = 0; i < nx || i < ny; ++i) {
        if (i <= ny) {
            const double yi = f.T + (f.B - f.T) * (ny - i) / ny;
            p.Line(res.Pen1DarkGrey, f.L + 1, yi, f.R - 1, yi);
            p.Line(res.Pen1White, f.L - 5, yi, f.L + 5, yi);
            if (rightAxis) p.Line(res.Pen1White, f.R - 5, yi, f.R + 5, yi);
            label(left, i, f.L - 60, yi - 8, f.L - 5, yi + 8);
            if (right) label(*right, i, f.R + 5, yi - 8, f.R + 60, yi + 8);
        }
        // Also keeps the division below from running with nx equal to 0, which the position page
        // passes for a motor range it cannot divide.
        if (i < nx) {
            const double xi = f.L + (f.R - f.L) * i / nx;
            p.Line(res.Pen1DarkGrey, xi, f.T + 1, xi, f.B - 1);
            p.Line(res.Pen1White, xi, f.B - 5, xi, f.B + 5);
            label(bottom, i, xi - 30, f.B + 10, xi + 30, f.B + 30);
        }
    }
}

void Arrowhead(Painter& p, const CPlotResources& res, double x, double top) {
    p.Line(res.Pen1White, x, top, x - 5, top + 10);
    p.Line(res.Pen1White, x, top, x + 5, top + 10);
}

// Bottom and left axis, the right one when asked, an arrowhead atop each vertical axis.
void DrawAxes(Painter& p, const CPlotResources& res, const Frame& f, bool rightAxis) {
    p.Line(res.Pen1White, f.L, f.B, f.R, f.B);
    p.Line(res.Pen1White, f.L, f.T, f.L, f.B);
    if (rightAxis) p.Line(res.Pen1White, f.R, f.T, f.R, f.B);
    Arrowhead(p, res, f.L, f.T);
    if (rightAxis) Arrowhead(p, res, f.R, f.T);
}

// The coefficient comes in as a fraction: 0.9876 is shown as 98.760, followed by the percent
// caption.
std::string CorrelationText(const CPlotCaptions& captions, const char* a, const char* b, double r) {
    return FormatText("Kor. [%s vs. %s] = %.3f%s", a, b, r * 100, captions.Text(kPercentCaption));
}

// ---- value ranges ----

struct Range {
    double min = 0.0;
    double max = 0.0;
    double Span() const { return max - min; }
    // The vertical position of v, max at the top.
    double Down(const Frame& f, double v) const { return f.T + (f.B - f.T) * Ratio(max - v, Span()); }
    // The tenth is taken before either bound moves, so both ends grow by the same amount: 100 to
    // 200 becomes 90 to 210. A range without span stays as it is.
    void Widen() {
        const double tenth = Span() / 10;
        min -= tenth;
        max += tenth;
    }
};

// Pages 2 and 3: bounds of the values, starting from 999999 and 0; 0 to 0
// without a value; then widened by a tenth of the span at both ends.
template <typename T, typename Value>
Range PointRange(const std::vector<T>& points, Value value) {
    // Because the upper bound starts at 0, values that are all negative leave it there. A single
    // force of 3000 gives 3000 to 3000, a range without span, and Down then returns no position
    // for it.
    Range r{999999.0, 0.0};
    for (const T& pt : points) {
        r.min = std::min(r.min, double(value(pt)));
        r.max = std::max(r.max, double(value(pt)));
    }
    // Without points the starting values would remain as a range whose lower bound lies above its
    // upper one.
    if (points.empty()) r = {};
    r.Widen();
    return r;
}

// A series of crosses and the regression over them.
struct Marks {
    // Pixel positions, not device values. Add keeps both vectors equally long, which Regression
    // relies on when it passes one count for the two.
    std::vector<double> xs;
    std::vector<double> ys;
    void Add(double x, double y) {
        xs.push_back(x);
        ys.push_back(y);
    }
    double Regression(ICanvas& dc, const Frame& f, const Pen& pen) const {
        // An axis without span puts not-a-number into the sums; DrawRegressionLine then returns 0
        // and draws no line.
        return DrawRegressionLine(dc, f.L, f.T, f.R, f.B, xs.data(), ys.data(), int(xs.size()), pen);
    }
};

void Titles(Painter& p, const Frame& f, int leftTop, const char* left, Colour leftColour, const char* right,
            Colour rightColour, const char* bottom) {
    p.Text(left, leftColour, f.L - 60, f.T + leftTop, f.L - 5, f.T + leftTop + 16, vexo::DT_CENTER);
    // A null pointer leaves out the right title, for a chart without a right axis.
    if (right)
        p.Text(right, rightColour, f.R + 5, f.T + leftTop, f.R + 60, f.T + leftTop + 16, vexo::DT_CENTER);
    p.Text(bottom, kWhiteText, f.R - 5, f.B + 10, f.R + 50, f.B + 30, vexo::DT_CENTER);
}

// Pages 2 and 3: per point a yellow-green cross on the force axis and a
// green one on the height axis, the regression line of each series and
// their correlation texts above the chart.
struct PointPlace {
    // Already mapped to pixels by the page, which is why pages with different scales can share the
    // drawing below. The two marks of a point share one x.
    double x, yForce, yHeight;
};
void DrawForceAndHeightSeries(Painter& p, const CPlotResources& res, const CPlotCaptions& captions, int x,
                              int width, const Frame& f, const std::vector<PointPlace>& places,
                              const char* heightTitle, const char* bottomTitle) {
    Marks forces, heights;
    for (const PointPlace& at : places) {
        forces.Add(at.x, at.yForce);
        heights.Add(at.x, at.yHeight);
        p.Cross(res.Pen1Lime, at.x, at.yForce);
        p.Cross(res.Pen1LightGreen, at.x, at.yHeight);
    }
    // Drawn after the loop so that the lines lie over the crosses. The results carry no sign, so
    // these texts show how close the relation is and not its direction.
    const double rF = forces.Regression(p.dc(), f, res.Pen1Lime);
    const double rH = heights.Regression(p.dc(), f, res.Pen1LightGreen);
    const int half = width / 2;
    p.Text(CorrelationText(captions, "VIZ KN", bottomTitle, rF), kYellowGreenText, x, f.T - 20, x + half, f.T,
           vexo::DT_CENTER);
    p.Text(CorrelationText(captions, heightTitle, bottomTitle, rH), kGreenText, double(x) + half, f.T - 20,
           double(x) + width, f.T, vexo::DT_CENTER);
}

// The left labels of pages 2 and 3: the force in kN to two decimals.
AxisLabels ForceLabels(const Range& force, int divisions) {
    const double step = force.Span() / divisions;
    return {[=](int i) { return FormatText("%2.2f", RoundTo((force.min + i * step) / 1000, 2)); },
            kYellowGreenText};
}

// Runs a diagram on a block: nothing without one; texts in the transparent
// mode with the font given; an exception ends the diagram.
template <typename Draw>
void RunDiagram(ICanvas& dc, const vexo::Font& font, const CCalDeviceData* data, Draw draw) {
    // Tested before the Painter exists, so without a block the canvas is not touched.
    if (!data) return;
    try {
        // Built inside the try block: its destructor puts the background mode back before the
        // handler swallows the exception.
        Painter p(dc);
        dc.SelectFont(font);
        draw(p, *data);
    } catch (...) {
    }
}

template <typename T, size_t N, typename Get>
std::vector<T> ValidPoints(Get get) {
    // The points keep their table order but lose their slot numbers. Pages that mark a selected
    // row walk the table themselves for that reason.
    std::vector<T> points;
    for (size_t i = 0; i < N; ++i)
        if (const T pt = get(int(i)); pt.Valid) points.push_back(pt);
    return points;
}

}  // namespace

// ---- page 1 ----

void DrawZeroHeightDiagram(ICanvas& dc, const CPlotResources& res, const CPlotCaptions&,
                           const CCalDeviceData* data, int x, int y, int width, int height) {
    RunDiagram(dc, res.TextArial14Grey.font, data, [&](Painter& p, const CCalDeviceData& d) {
        // Two bars, each 35 pixels wide, at fixed offsets from x: the left one for the full sensor
        // range, the right one for the enlarged window. Their height follows the area given.
        const double X0 = double(x) + 65, X1 = X0 + 35, Z0 = X0 + 295, Z1 = X0 + 330;
        const double T = double(y) + 50, B = double(y) + height - 20, H = B - T;
        // Linear from the bottom edge at 0 to the top edge at 4096, so 2048 lies in the middle of
        // the bar.
        const auto Y = [&](double v) { return B - H * v / kFullScaleAD; };
        using vexo::DT_CENTER;
        using vexo::DT_LEFT;

        p.Box(res.Pen1White, X0, T, X1, B);
        p.Text("Kompletter Bereich", kWhiteText, X0 - 50, T - 45, X1 + 50, T, DT_CENTER);
        p.Text("5.000V", kWhiteText, X0 - 60, T - 15, X0, T, DT_CENTER);
        p.Text("4096 AD", kWhiteText, X1 + 10, T - 15, X1 + 105, T, DT_LEFT);
        p.Text("0.000V", kWhiteText, X0 - 60, B, X0, B + 15, DT_CENTER);
        p.Text("   0 AD", kWhiteText, X1 + 10, B, X1 + 105, B + 15, DT_LEFT);

        const double target = TargetAD(d);
        const double yTarget = Y(target);
        // The red line marks the free value while the correction is active. Otherwise one line
        // stands for both, which the label below also says.
        const double w = CorrectionActive(d) ? FreeAD(d) : target;
        const double yw = Y(w);
        p.Line(res.Pen2Red, X0, yw, X1, yw);

        if (CorrectionActive(d)) {
            p.Text(FormatText("%1.3fV", Volts(w)), kWhiteText, X0 - 60, yw, X0, yw + 16, DT_CENTER);
            p.Text(FormatText("%4.0f AD [Free]", w), kWhiteText, X1 + 10, yw, X1 + 205, yw + 16, DT_LEFT);
            p.Line(res.Pen2DarkGreen, X0, yTarget, X1, yTarget);
            p.Text(FormatText("%1.3fV", Volts(target)), kWhiteText, X0 - 60, yTarget - 16, X0, yTarget,
                   DT_CENTER);
            p.Text(FormatText("%4.0f AD [Target]", target), kWhiteText, X1 + 10, yTarget - 16, X1 + 205,
                   yTarget, DT_LEFT);
            // Widened to 64 bits so that two extreme device words cannot overflow the difference.
            // With a target of 2000, a free value of 2001 is OK and 2002 is outside.
            const bool outside = std::llabs(int64_t{TargetAD(d)} - int64_t{FreeAD(d)}) > 1;
            p.Text(outside ? "Status: Außerhalb!" : "Status: OK", outside ? kAlarmText : kOkText, X1 + 10,
                   yw + 16, X1 + 205, yw + 32, DT_LEFT);
            // The live value and the right bar belong to the state without an active correction,
            // so the diagram ends here.
            return;
        }

        p.Text(FormatText("%1.3fV", Volts(target)), kWhiteText, X0 - 60, yTarget - 16, X0, yTarget,
               DT_CENTER);
        p.Text(FormatText("%4.0f AD [Target/Free]", target), kWhiteText, X1 + 10, yTarget - 16, X1 + 205,
               yTarget, DT_LEFT);

        const double live = LiveHeightAD(d);
        const double yl = Y(live);
        p.Line(res.Pen2Blue, X0, yl, X1, yl);
        p.Line(res.Pen1BrightGreen, X0, yl, X1, yl);
        p.Text(FormatText("%1.3fV", Volts(live)), kWhiteText, X0 - 60, yl, X0, yl + 16, DT_CENTER);
        p.Text(FormatText("%4.0f AD [Live]", live), kWhiteText, X1 + 10, yl, X1 + 205, yl + 16, DT_LEFT);

        constexpr double kWindowPercent = 10;
        // The live value is expected near half the target. For a target of 3000 the middle is 1500
        // and the window, 409.6 to either side, runs from 1090.4 to 1909.6.
        const double half = target * 0.5;
        const double high = half + kWindowPercent / 100 * kFullScaleAD;
        const double low = half - kWindowPercent / 100 * kFullScaleAD;
        const double delta = live - half;
        // Both limits belong to the window, so a live value exactly on one still counts as inside.
        const bool inside = low <= live && live <= high;
        const Colour status = inside ? kOkText : kAlarmText;
        // Moved one pixel outward at both ends, so a live line on the limit is not covered
        // completely by the limit line.
        p.Line(res.Pen2DarkGreen, X0, Y(high) - 1, X1, Y(high) - 1);
        p.Line(res.Pen2DarkGreen, X0, Y(low) + 1, X1, Y(low) + 1);

        // A negative number prints its own minus, so only the plus has to be added; the blank
        // holds its place at zero.
        const char* sign = delta > 0 ? "+" : delta == 0 ? " " : "";
        p.Text(FormatText("%s%4.0f AD [Delta zu Free/2]", sign, delta), status, X1 + 10, yl + 16, X1 + 205,
               yl + 32, DT_LEFT);
        p.Text(FormatText("%s%1.3fV Delta", sign, Volts(delta)), status, X1 + 10, yl + 32, X1 + 205, yl + 48,
               DT_LEFT);
        // The percentage refers to the full scale and not to the target: a difference of 100 is
        // 2.44 %.
        p.Text(FormatText("+/-%.0f%% Fenster: %3.2f%%", kWindowPercent, delta * 100 / kFullScaleAD), status,
               X1 + 10, yl + 48, X1 + 205, yl + 64, DT_LEFT);

        const double M = T + (B - T) / 2;
        p.Box(res.Pen1White, Z0, T, Z1, B);
        p.Line(res.Pen1White, Z0, M, Z1, M);
        p.Text(FormatText("+/-%.f%%-Bereich bei Free/2", kWindowPercent), kWhiteText, Z0 - 65, T - 45,
               Z1 + 105, T, DT_CENTER);
        p.Text(FormatText("%1.3fV", Volts(high)), kWhiteText, Z0 - 65, T - 15, Z0, T, DT_CENTER);
        p.Text(FormatText("%4.0f AD", high), kWhiteText, Z1 + 10, T - 15, Z1 + 105, T, DT_LEFT);
        p.Text(FormatText("%1.3fV", Volts(low)), kWhiteText, Z0 - 65, B, Z0, B + 15, DT_CENTER);
        p.Text(FormatText("%4.0f AD", low), kWhiteText, Z1 + 10, B, Z1 + 105, B + 15, DT_LEFT);
        p.Text(FormatText("%4.0f AD", half), kWhiteText, Z0 - 65, M - 24, Z0, M - 8, DT_LEFT);
        p.Text("- 0% -", kWhiteText, Z0 - 65, M - 8, Z0, M + 8, DT_CENTER);
        p.Text(FormatText("%1.3fV", Volts(half)), kWhiteText, Z0 - 65, M + 8, Z0, M + 24, DT_CENTER);

        // A value outside the window has no place on the right bar; the status texts beside the
        // left bar already report it.
        if (inside) {
            // The window is stretched over the whole bar. With the limits 1090.4 and 1909.6, a
            // live value of 1600 lies about 62 % of the way up. The divisor is fixed at 819.2 by
            // the window width and cannot be 0.
            const double yz = B - (live - low) * H / (high - low);
            p.Line(res.Pen2DarkGreen, Z0, yz, Z1, yz);
            p.Text(FormatText("%s%3.0f AD", sign, delta), kOkText, Z1 + 10, yz - 8, Z1 + 225, yz + 8,
                   DT_LEFT);
            p.Text("Delta zu Free/2", kOkText, Z1 + 10, yz + 8, Z1 + 225, yz + 24, DT_LEFT);
            p.Text(FormatText("%s%1.3fV Delta", sign, Volts(delta)), kOkText, Z1 + 10, yz + 24, Z1 + 225,
                   yz + 40, DT_LEFT);
        }
    });
}

// ---- page 2 ----

void DrawHeightSensorDiagram(ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                             const CCalDeviceData* data, int x, int y, int width, int height) {
    RunDiagram(dc, res.TextTahoma15.font, data, [&](Painter& p, const CCalDeviceData& d) {
        const Frame f = ChartFrame(x, y, width, height, 63);
        constexpr int n = 14;

        const auto points = ValidPoints<CalHeightPoint, CalDeviceInfo::kHeightPoints>(
            [&](int i) { return d.Info.HeightPoint(i); });
        const Range ad = PointRange(points, [](const CalHeightPoint& pt) { return pt.Raw; });
        const Range force = PointRange(points, [](const CalHeightPoint& pt) { return pt.Force; });
        const Range um = PointRange(points, [](const CalHeightPoint& pt) { return pt.Height; });
        // The height value runs from the largest at the left.
        const auto X = [&](double v) { return f.L + (f.R - f.L) * Ratio(ad.max - v, ad.Span()); };

        Titles(p, f, -6, "VIZ KN", kYellowGreenText, "VIZ µm", kGreenText, "Höhe Volt");
        // Taken from the widened ranges, the same ones that place the crosses, so labels and marks
        // agree.
        const double adStep = ad.Span() / n, umStep = um.Span() / n;
        const AxisLabels left = ForceLabels(force, n);
        const AxisLabels right{[&](int i) { return FormatText("%5.f", RoundTo(um.min + i * umStep, 0)); },
                               kGreenText};
        const AxisLabels bottom{[&](int i) { return FormatText("%.2f", Volts(ad.max - i * adStep)); },
                                kWhiteText};
        DrawGrid(p, res, f, n, n, true, left, &right, bottom);

        // The 8 kN level is a horizontal line because force runs vertically. Without a force span
        // its position is not a number and the line is left out.
        const double y8kN = force.Down(f, 8000);
        p.Line(res.Pen1Lime, f.L + 1, y8kN, f.R - 1, y8kN);
        // The device's own conversion supplies the sensor value that stands for height 0, and X
        // places it on the axis like any measured value.
        const double xZero = X(Signed16(d.HeightToRaw(0)));
        p.Line(res.Pen1LightGreen, xZero, f.T + 1, xZero, f.B - 1);
        DrawAxes(p, res, f, true);

        std::vector<PointPlace> places;
        for (const CalHeightPoint& pt : points)
            places.push_back({X(pt.Raw), force.Down(f, pt.Force), um.Down(f, pt.Height)});
        DrawForceAndHeightSeries(p, res, captions, x, width, f, places, "VIZ µm", "Höhe Volt");
    });
}

// ---- page 3 ----

void DrawPositionDiagram(ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                         const CCalDeviceData* data, int x, int y, int width, int height) {
    RunDiagram(dc, res.TextTahoma15.font, data, [&](Painter& p, const CCalDeviceData& d) {
        const Frame f = ChartFrame(x, y, width, height, 63);
        constexpr int ny = 14;
        // A division is about 2000 motor steps; a motor range not yet reported
        // (0 or below) has no span, and a wild one no more than 100 divisions.
        constexpr int kMaxDivisions = 100;
        const int32_t maxPosition = MaxMotorPosition(d);
        // A range of 60000 gives 30 divisions, 300000 is held to 100, and one below 2000 gives
        // none, so only the horizontal lines remain.
        const int nx = maxPosition > 0 ? std::min(maxPosition / 2000, kMaxDivisions) : 0;
        const auto X = [&](double position) {
            return maxPosition > 0 ? f.L + (f.R - f.L) * position / maxPosition : kNaN;
        };

        const auto points = ValidPoints<CalPositionPoint, CalDeviceInfo::kPositionPoints>(
            [&](int i) { return d.Info.PositionPoint(i); });
        Range force = PointRange(points, [](const CalPositionPoint& pt) { return pt.Force; });
        // Widening can push the lower bound below zero: 500 to 8500 N becomes -300 to 9300, and
        // then 0 to 9300. This has to come before the first use of the range for a position or
        // label.
        force.min = std::max(force.min, 0.0);
        const Range ad = PointRange(points, [](const CalPositionPoint& pt) { return pt.RawHeight; });
        // Heights from their sensor value: the largest value at the bottom.
        const auto YH = [&](double v) { return f.T + (f.B - f.T) * Ratio(v - ad.min, ad.Span()); };

        const double y8kN = force.Down(f, 8000);
        p.Line(res.Pen1Lime, f.L + 1, y8kN, f.R - 1, y8kN);
        // The stored 8 kN position counts back from the upper end of the range.
        const double xStored = X(double(maxPosition) - d.Info.Position8000N());
        p.Line(res.Pen1Lime, xStored, f.T + 1, xStored, f.B - 1);

        Titles(p, f, -6, "VIZ KN", kYellowGreenText, "Höhe µm", kGreenText, "MotorPos.");
        const double adStep = ad.Span() / ny;
        const double positionStep = nx > 0 ? double(maxPosition) / nx : 0.0;
        const AxisLabels left = ForceLabels(force, ny);
        const AxisLabels right{[&](int i) -> std::optional<std::string> {
                                   // Without a span there is a single sensor value and nothing to
                                   // spread over the lines, so the conversion is not asked.
                                   if (ad.min == ad.max) return "0";
                                   const double raw = RoundTo(ad.max - i * adStep, 0);
                                   // The lines are evenly spaced in sensor values; the heights
                                   // come from the device's conversion, so their steps need not be
                                   // equal.
                                   return FormatText("%d", Signed16(d.RawToHeight(int(raw))));
                               },
                               kGreenText};
        const AxisLabels bottom{[&](int i) { return FormatText("%.0fK", i * positionStep / 1000); },
                                kWhiteText};
        DrawGrid(p, res, f, nx, ny, true, left, &right, bottom);
        DrawAxes(p, res, f, true);

        std::vector<PointPlace> places;
        for (const CalPositionPoint& pt : points)
            places.push_back({X(pt.Position), force.Down(f, pt.Force), YH(pt.RawHeight)});
        DrawForceAndHeightSeries(p, res, captions, x, width, f, places, "Höhe µm", "MotorPos.");
    });
}

// ---- page 4 ----

void DrawForceSensorDiagram(ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                            const CCalDeviceData* data, int x, int y, int width, int height,
                            int selectedRow) {
    RunDiagram(dc, res.TextTahoma15.font, data, [&](Painter& p, const CCalDeviceData& d) {
        const Frame f = ChartFrame(x, y, width, height, 63);
        constexpr int nx = 16, ny = 40;
        // One horizontal line stands for 102.4 units of the force reading and one vertical line
        // for 256 units of the height value.
        constexpr double kReadingStep = kFullScaleAD / ny, kHeightStep = kFullScaleAD / nx;
        // Runs backward: 4096 lies on the left edge and 0 on the right one. The bottom labels
        // count down in the same way.
        const auto X = [&](double v) { return f.L + (f.R - f.L) * (kFullScaleAD - v) / kFullScaleAD; };
        const auto Y = [&](double reading) {
            return f.T + (f.B - f.T) * (kFullScaleAD - reading) / kFullScaleAD;
        };
        // The same formula as in DrawGrid, so a point placed between two of these lines sits
        // correctly between the drawn ones.
        const auto lineY = [&](int i) { return f.T + (f.B - f.T) * (ny - i) / ny; };

        // The height value and the force of each horizontal line's reading.
        std::vector<int> lineHeightAD(ny), lineForce(ny);
        for (int i = 0; i < ny; ++i) {
            lineHeightAD[size_t(i)] = d.ForceValueToRaw(int(RoundTo(i * kReadingStep, 0)), 0);
            lineForce[size_t(i)] = Signed16(d.RawToForce(lineHeightAD[size_t(i)]));
        }

        p.Text("VIZ KN", kYellowGreenText, f.L - 60, f.T - 16, f.L - 5, f.T, vexo::DT_CENTER);
        p.Text("Kraft-Volt", kRedText, f.R + 5, f.T - 16, f.R + 60, f.T, vexo::DT_CENTER);
        p.Text("Höhe-µm", kWhiteText, f.R - 5, f.B + 10, f.R + 50, f.B + 30, vexo::DT_CENTER);
        const AxisLabels left{[&](int i) -> std::optional<std::string> {
                                  // A height value of 0 is taken as no result for this reading, so
                                  // the line stays without a force label.
                                  if (lineHeightAD[size_t(i)] == 0) return std::nullopt;
                                  return FormatText("%2.2f", lineForce[size_t(i)] / 1000.0);
                              },
                              kYellowGreenText};
        const AxisLabels right{
            [&](int i) { return FormatText("%1.3f", RoundTo(Volts(i * kReadingStep), 3)); }, kRedText};
        const AxisLabels bottom{[&](int i) -> std::optional<std::string> {
                                    bool found = false;
                                    const int h = d.RawToHeight(
                                        int(RoundTo(kFullScaleAD - i * kHeightStep, 0)), &found);
                                    // Sensor values the height conversion cannot resolve get no
                                    // label instead of a misleading number.
                                    if (!found) return std::nullopt;
                                    return FormatText("%d", Signed16(h));
                                },
                                kWhiteText};
        DrawGrid(p, res, f, nx, ny, true, left, &right, bottom);
        DrawAxes(p, res, f, true);

        Marks marks;
        // Walks the slots directly because selectedRow is a slot number; counting just the valid
        // points would shift the ring to another one.
        for (int k = 0; k < CalDeviceInfo::kForcePoints; ++k) {
            const CalForcePoint pt = d.Info.ForcePoint(k);
            if (!pt.Valid) continue;
            // The reading is brought to a common scale first: points taken with different
            // exponents share one axis only after that.
            marks.Add(X(pt.RawA), Y(Reading(pt.Mantissa, pt.Exponent)));
            p.Cross(res.Pen1BrightRed, marks.xs.back(), marks.ys.back());
            if (k == selectedRow) p.Circle(res.Pen1BrightRed, marks.xs.back(), marks.ys.back());
        }
        // Both words at 0 mean that no live pair has been reported. This mark stays out of the
        // regression, which covers the stored points.
        if (LiveForceHeightAD(d) != 0 || LiveForceAD(d) != 0) {
            const double lx = X(LiveForceHeightAD(d)), ly = Y(Reading(LiveForceAD(d), ForceGain(d)));
            p.Cross(res.Pen1BrightRed, lx, ly);
            p.Circle(res.Pen1LightGreen, lx, ly);
        }
        // The height table projected onto the reading axis between the two
        // lines whose forces enclose the point's force; lines of equal force
        // give no position.
        for (int k = 0; k < CalDeviceInfo::kHeightPoints; ++k) {
            const CalHeightPoint pt = d.Info.HeightPoint(k);
            if (!pt.Valid) continue;
            // Starts at 1 because the interpolation needs the line before. The search stops at the
            // first line whose force is above the point's.
            for (int i = 1; i < ny; ++i) {
                const int fi = lineForce[size_t(i)], before = lineForce[size_t(i - 1)];
                if (fi <= pt.Force) continue;
                if (fi != before) {
                    // Linear between the two lines: with 7500 N and 8500 N on them, a point of
                    // 8000 N lands halfway.
                    const double py =
                        lineY(i - 1) + (pt.Force - before) * (lineY(i) - lineY(i - 1)) / (fi - before);
                    p.Cross(res.Pen1Lime, X(pt.Raw), py);
                }
                break;
            }
        }
        // The projected height points were not added to the marks, so the line and the coefficient
        // describe the force table alone.
        const double r = marks.Regression(dc, f, res.Pen1BrightRed);
        p.Text(CorrelationText(captions, "Kraft-Volt", "Höhe-µm", r), kYellowGreenText, x, f.T - 20,
               double(x) + width, f.T, vexo::DT_CENTER);
    });
}

// ---- page 5 ----

void DrawCalibrationTestDiagram(ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                                const CCalDeviceData* data, int x, int y, int width, int height,
                                int selectedRow) {
    RunDiagram(dc, res.TextTahoma15.font, data, [&](Painter& p, const CCalDeviceData& d) {
        const Frame f = ChartFrame(x, y, width, height, 26);
        constexpr int n = 16;

        struct Value {
            // The slot in the test table, kept because invalid slots are skipped and the position
            // in the vector no longer equals the selected row.
            int index;
            double force, height;
            bool found;
        };
        std::vector<Value> values;
        for (int k = 0; k < CCalDeviceData::kTestPoints; ++k) {
            const CalTestPoint& pt = d.TestTable[size_t(k)];
            if (!pt.Valid) continue;
            bool found = false;
            // The conversion reports separately whether it found a height; the flag keeps an
            // unresolved one from stretching the height range.
            const int h = Signed16(d.RawToHeight(pt.HeightAD, &found));
            values.push_back(
                {k, double(Signed16(d.ForceValueToRawStrict(pt.ForceAD, pt.Gain))), double(h), found});
        }
        std::optional<Value> current;
        // As on the force sensor page, two zeros mean no value. The current one is kept apart from
        // the table values, so it widens the ranges but does not enter the correlation.
        if (TestHeightAD(d) != 0 || TestForceAD(d) != 0) {
            bool found = false;
            const int h = Signed16(d.RawToHeight(TestHeightAD(d), &found));
            current = Value{-1, double(Signed16(d.ForceValueToRawStrict(TestForceAD(d), ForceGain(d)))),
                            double(h), found};
        }

        // The first value sets both bounds; heights count only where found.
        std::optional<Range> forceSeen, heightSeen;
        // Starting from the first value instead of a fixed bound keeps the range tight and lets it
        // lie wholly below zero.
        auto take = [](std::optional<Range>& r, double v) {
            if (!r) r = Range{v, v};
            r->min = std::min(r->min, v);
            r->max = std::max(r->max, v);
        };
        for (const Value& v : values) {
            take(forceSeen, v.force);
            if (v.found) take(heightSeen, v.height);
        }
        if (current) {
            take(forceSeen, current->force);
            if (current->found) take(heightSeen, current->height);
        }
        Range force = forceSeen.value_or(Range{}), um = heightSeen.value_or(Range{});
        for (Range* r : {&force, &um})
            if (r->max == r->min) {
                // Gives a single value some room around it: 4000 becomes 2000 to 6000. A value of
                // 0 stays without span, and its labels and marks are then left out.
                r->max *= 1.5;
                r->min *= 0.5;
            }
        // Saved before the widening, because the slope of the regression line needs the spans from
        // before and after.
        const double forceSpan = force.Span(), umSpan = um.Span();
        force.Widen();
        um.Widen();
        // Changes the span once more, so the steps and positions below must be computed after it.
        force.min = std::max(force.min, 0.0);
        const auto X = [&](double h) { return f.L + (f.R - f.L) * Ratio(um.max - h, um.Span()); };

        p.Text("KN", kWhiteText, f.L - 60, f.T - 6, f.L - 5, f.T + 10, vexo::DT_CENTER);
        p.Text("µm", kWhiteText, f.R - 10, f.B + 10, f.R + 30, f.B + 30, vexo::DT_CENTER);
        const double forceStep = force.Span() / n, umStep = um.Span() / n;
        const AxisLabels left{[&](int i) -> std::optional<std::string> {
                                  if (force.min == force.max) return std::nullopt;
                                  // Rounded to whole newtons before the division, so the three
                                  // decimals show exact newtons: 4166.7 prints as 4.167.
                                  return FormatText("%2.3f", RoundTo(force.min + i * forceStep, 0) / 1000);
                              },
                              kWhiteText};
        const AxisLabels bottom{[&](int i) -> std::optional<std::string> {
                                    if (um.min == um.max) return std::nullopt;
                                    return FormatText("%.1f", RoundTo(um.max - i * umStep, 1));
                                },
                                kWhiteText};
        DrawGrid(p, res, f, n, n, false, left, nullptr, bottom);
        // The axes are drawn here and not by DrawAxes, since this chart also has an arrowhead at
        // the right end of the height axis.
        p.Line(res.Pen1White, f.L, f.B, f.R, f.B);
        p.Line(res.Pen1White, f.L, f.T, f.L, f.B);
        Arrowhead(p, res, f.L, f.T);
        p.Line(res.Pen1White, f.R - 10, f.B - 5, f.R, f.B);
        p.Line(res.Pen1White, f.R - 10, f.B + 5, f.R, f.B);

        for (const Value& v : values) {
            p.Cross(res.Pen1White, X(v.height), force.Down(f, v.force));
            if (v.index == selectedRow) p.Circle(res.Pen1White, X(v.height), force.Down(f, v.force));
        }
        if (current) {
            p.Cross(res.Pen1LightGreen, X(current->height), force.Down(f, current->force));
            p.Circle(res.Pen1LightGreen, X(current->height), force.Down(f, current->force));
        }

        // Pearson's coefficient of height and force over the table's points.
        double r = 0.0;
        if (!values.empty()) {
            double mF = 0, mH = 0;
            for (const Value& v : values) {
                mF += v.force;
                mH += v.height;
            }
            mF /= double(values.size());
            mH /= double(values.size());
            double sFH = 0, sFF = 0, sHH = 0;
            for (const Value& v : values) {
                // The force difference is taken the other way round from the height difference, so
                // this sum has the opposite sign of the covariance; the minus in the coefficient
                // below undoes it.
                sFH += (mF - v.force) * (v.height - mH);
                sFF += (mF - v.force) * (mF - v.force);
                sHH += (v.height - mH) * (v.height - mH);
            }
            const double root = std::sqrt(sFF) * std::sqrt(sHH);
            // If all forces or all heights are equal there is nothing to correlate: the
            // coefficient stays 0 and no line is drawn.
            if (sFF > 0 && sHH > 0 && root > 0) {
                r = -sFH / root;
                // The pixel slope scales the coefficient by the spans of both
                // axes before and after widening; an axis without span has none.
                if (forceSpan != 0 && umSpan != 0 && force.Span() != 0 && um.Span() != 0) {
                    // No sign change is needed: height grows to the left and force grows upward,
                    // and the two reversals cancel. If both spans were widened by the same ratio,
                    // the slope is just the chart's height over its width, times the coefficient.
                    const double k =
                        (f.B - f.T) / (f.R - f.L) * (forceSpan / force.Span()) / (umSpan / um.Span()) * r;
                    // The line runs through the mean point, from which both ends are worked out.
                    const double xm = X(mH), ym = force.Down(f, mF);
                    // An end beyond the top or bottom edge moves along the line to that edge.
                    auto end = [&](double ex) {
                        double ey = ym + (ex - xm) * k;
                        // A horizontal line has no crossing with the edge, so a slope of 0 must
                        // not reach the division.
                        if (k != 0 && ey < f.T) {
                            ex = xm + (f.T - ym) / k;
                            ey = f.T;
                        } else if (k != 0 && ey > f.B) {
                            ex = xm + (f.B - ym) / k;
                            ey = f.B;
                        }
                        return std::pair{ex, ey};
                    };
                    const auto [x1, y1] = end(f.L);
                    const auto [x2, y2] = end(f.R);
                    p.Line(res.Pen1Lime, x1, y1, x2, y2);
                }
            }
        }
        // Negated: a force that falls as the height rises reads positive.
        p.Text(CorrelationText(captions, "KN", "µm", r == 0 ? 0.0 : -r), kYellowGreenText, f.L, f.T - 20, f.R,
               f.T, vexo::DT_CENTER);
    });
}

// ---- regression ----

double DrawRegressionLine(ICanvas& dc, double left, double top, double right, double bottom, const double* xs,
                          const double* ys, int count, const Pen& pen) {
    try {
        // The pen is selected ahead of the check on the count, so it is the current one afterwards
        // even when there were no points.
        dc.SelectPen(pen);
        if (count <= 0 || !xs || !ys) return 0.0;
        double mx = 0, my = 0;
        for (int i = 0; i < count; ++i) {
            mx += xs[i];
            my += ys[i];
        }
        mx /= count;
        my /= count;
        double sxy = 0, syy = 0, sxx = 0;
        for (int i = 0; i < count; ++i) {
            sxy += (ys[i] - my) * (xs[i] - mx);
            syy += (ys[i] - my) * (ys[i] - my);
            sxx += (xs[i] - mx) * (xs[i] - mx);
        }
        const double root = std::sqrt(syy) * std::sqrt(sxx);
        // The sign is dropped because y grows downward in pixels, where it would read reversed. A
        // series without spread in x or y gives 0.
        const double r = syy > 0 && sxx > 0 && root > 0 ? std::fabs(sxy / root) : 0.0;
        // Without spread in x there is no line.
        if (!(sxx > 0) || !Drawable(left) || !Drawable(right)) return r;
        // The least-squares slope of y over x in pixels; the line passes through the mean point.
        // Equal y values give 0 and so a horizontal line.
        const double slope = sxy / sxx;
        // Works from left to right or the reverse, whichever way the edges lie. The loop stops
        // before the column at the far edge.
        const int from = Px(left), to = Px(right), step = to < from ? -1 : 1;
        int prevX = from;
        // There is no earlier column yet, and not-a-number fails the Drawable test, so the first
        // column starts no segment.
        double prevY = kNaN;
        for (int col = from; col != to; col += step) {
            const double yc = std::trunc(slope * (col - mx) + my);
            // The frame limits are tested for this column's own height; the previous one needs
            // only to be drawable. Steep lines thus stop at the frame while their coefficient
            // still counts every point.
            if (col != from && top <= yc && yc <= bottom && Drawable(yc) && Drawable(prevY)) {
                dc.MoveTo({col, Px(yc)});
                dc.LineTo({prevX, Px(prevY)});
            }
            // Updated for skipped columns too, so the next segment joins the neighbouring column
            // and does not bridge the gap from the last one drawn.
            prevX = col;
            prevY = yc;
        }
        return r;
    } catch (...) {
        // An exception from the canvas costs the line and its coefficient, while the calling page
        // goes on with its texts.
        return 0.0;
    }
}

}  // namespace zem
