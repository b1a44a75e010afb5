// The logo page, the curve page with its panel frames, and the drawing of
// one stored curve that the curve page, the curve windows, the value panels
// and the sessions dialog share.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "zem/base/display_unit_settings.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_rows.h"
#include "zem/charts/plot_text.h"
#include "zem/charts/plotter.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/statistic_series.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

constexpr int kTextActual = 10039;
constexpr int kTextAverage = 10040;
constexpr int kTextMs = 10050;
constexpr int kTextMeasured = 10060;
constexpr int kTextReference = 10061;
constexpr int kTextLoaded = 10062;
constexpr int kTextNoProgression = 10111;

// Values of DrawCurve's mode argument. They choose the caption and, when the caller passes no pen,
// the colour of the curve; any other value draws with the pen already selected.
constexpr int kModeMeasured = 1;
constexpr int kModeReference = 2;
constexpr int kModeLoaded = 3;

// Puts the pen and background mode of a canvas back when the drawing ends,
// however it ends.
class KeepPenAndMode {
public:
    // Reads the state at construction, so it has to be created before the first pen or mode
    // change. Fonts and text colours are not put back.
    explicit KeepPenAndMode(vexo::ICanvas& dc) : dc_(dc), pen_(dc.CurrentPen()), mode_(dc.GetBackMode()) {}
    ~KeepPenAndMode() {
        dc_.SelectPen(pen_);
        dc_.SetBackMode(mode_);
    }
    // A copy would restore the same canvas a second time, at the end of its own lifetime.
    KeepPenAndMode(const KeepPenAndMode&) = delete;
    KeepPenAndMode& operator=(const KeepPenAndMode&) = delete;

private:
    vexo::ICanvas& dc_;
    vexo::Pen pen_;
    vexo::BackMode mode_;
};

void Stroke(vexo::ICanvas& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo({x1, y1});
    dc.LineTo({x2, y2});
}

// Top and left edge dark, bottom and right edge light, corner to corner.
void SunkenEdge(vexo::ICanvas& dc, const vexo::Rect& r, const CPlotResources& res) {
    // Leaves the light pen selected, so callers hold a KeepPenAndMode or select their own pen
    // afterwards.
    dc.SelectPen(res.Pen1Grey);
    Stroke(dc, r.left, r.top, r.right, r.top);
    Stroke(dc, r.left, r.top, r.left, r.bottom);
    dc.SelectPen(res.Pen1LightGrey);
    Stroke(dc, r.left, r.bottom, r.right, r.bottom);
    Stroke(dc, r.right, r.top, r.right, r.bottom);
}

// The first n values of a curve as unsigned samples; Sample reads 0 past
// what the blob holds.
class CurveSamples {
public:
    // Usable right after construction even if the blob is missing: the vector is then empty and
    // every sample reads 0.
    CurveSamples(CDataObject* curve, const char* field, int n) { Read(curve, field, n); }
    void Read(CDataObject* curve, const char* field, int n) {
        std::vector<int32_t> buffer;
        const int stored = ReadBlobBuffer(curve, field, &buffer);
        // Takes the smallest of the wanted count, the reported count and the buffer size, and
        // treats a negative result as empty. With n = 500 and 400 stored values, samples 400 to
        // 499 read 0.
        values_.assign(size_t(std::clamp(std::min(n, stored), 0, int(buffer.size()))), 0);
        // The bits are kept and only the sign is dropped, so a stored -1 counts as 4294967295, the
        // largest sample.
        for (size_t i = 0; i < values_.size(); ++i) values_[i] = static_cast<uint32_t>(buffer[i]);
    }
    uint32_t Sample(int i) const { return i >= 0 && size_t(i) < values_.size() ? values_[size_t(i)] : 0; }
    void SetTriangle(uint32_t apex) { values_ = {0, apex, 0}; }

private:
    std::vector<uint32_t> values_;
};

// The evaluated value of a curve: the series entry of its curve number.
double SeriesValueOf(const CStatisticSeries& series, int position) {
    // Linear search in which the first matching entry wins. A curve without an entry gives 0,
    // which callers cannot tell apart from an evaluated 0.
    for (int i = 1; i <= series.GetCount(); ++i)
        if (series.GetSample(i).curveIndex == position) return series.GetSample(i).value;
    return 0.0;
}

// An int from a double that may lie far outside, limited to [lo, hi].
int ClampToInt(double v, int lo, int hi) {
    if (!(v > lo)) return lo;  // also NaN
    // Both limits are tested before the cast because converting a double outside the range of int
    // is undefined. Values in between are cut towards zero, so 7.9 gives 7.
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

}  // namespace

void CPlotter::DrawLogoPage(CPlotCanvas& canvas) {
    // Centred horizontally and aligned to the bottom of the page; on a page narrower than the
    // bitmap it starts at the left edge instead of at a negative x.
    const int x = std::max(0, (static_cast<int>(pageWidth) - kLogoWidth) / 2);
    const int y = pageHeight - kLogoHeight;
    canvas.Composed().DrawBitmapResource(kLogoBitmap, {x, y, x + kLogoWidth, y + kLogoHeight});
}

// The canvas is cleared once, then each panel gets its frame, its scale and last its curve. Frame
// and scale are drawn even where captions are switched off, so the page keeps its layout and only
// the curve content is missing.
void CPlotter::DrawCurvePage(CPlotCanvas& canvas, CDataObject* session) {
    canvas.Clear();
    for (int p = 0; p < kPanels; ++p) {
        DrawPanelFrame(canvas, p);
        DrawPanelScale(canvas, p, false, 0);
        if (CapabilitySetting(p) != kCaptionsOff) DrawPanelCurve(canvas, session, p, false, 0);
    }
}

// Draws the three areas of a panel on the background layer: the value box, the info box and the
// chart. All coordinates of the small boxes derive from the value box, so moving that one moves
// its contents along.
void CPlotter::DrawPanelFrame(CPlotCanvas& canvas, int p) {
    if (p < 0 || p >= kPanels) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    vexo::ICanvas& dc = canvas.Background();
    KeepPenAndMode keep(dc);
    try {
        // Without a session context the title is empty, but the frame is still drawn.
        const std::string title = sessionContext ? sessionContext->GetValueCaption(p) : std::string();
        const vexo::Rect& value = valueBoxes[0][size_t(p)];
        const vexo::Rect& info = infoBoxes[0][size_t(p)];
        const vexo::Rect& chart = chartAreas[0][size_t(p)];

        // The fill comes before the edge, as it would otherwise paint over the lines along the
        // border. The info box gets an edge but no fill here.
        dc.FillRect(value, res.PanelBrush());
        SunkenEdge(dc, value, res);
        SunkenEdge(dc, info, res);
        dc.FillRect(chart, res.ChartBrush);
        SelectTextStyle(dc, res.TextArial14Grey);
        dc.DrawText(title, vexo::Rect{chart.left + 50, chart.top, chart.right, chart.bottom}, 0);
        SunkenEdge(dc, chart, res);

        // The four value boxes form two columns 125 apart and two rows 50 apart. With the value
        // box at (10, 20), the first small box spans 25 to 120 across and 45 to 64 down, with its
        // label just above it.
        const int L = value.left;
        const int T = value.top;
        struct Box {
            vexo::Rect box;
            vexo::Rect label;
            std::string text;
        };
        const Box boxes[] = {
            {{L + 15, T + 25, L + 110, T + 44}, {L, T + 6, L + 125, T + 25}, cap.Text(kTextActual)},
            {{L + 140, T + 25, L + 235, T + 44}, {L + 125, T + 6, L + 250, T + 25}, cap.Text(kTextAverage)},
            {{L + 15, T + 75, L + 110, T + 94}, {L, T + 56, L + 125, T + 125}, cap.IndexName(p, 2)},
            {{L + 140, T + 75, L + 235, T + 94}, {L + 125, T + 56, L + 250, T + 125}, cap.IndexName(p, 0)},
        };
        for (const Box& b : boxes) {
            DrawPanelBox(dc, b.box);
            SelectTextStyle(dc, res.TextArial16Panel);
            dc.DrawText(b.text, b.label, vexo::DT_CENTER);
        }
    } catch (const std::exception&) {
        // A row that cannot be read ends the frame.
    }
}

// Resolves the session from the curve's own list, reads the samples, draws the captions, then the
// polyline and finally the peak text with its mark. x, y, w and h give the chart area in canvas
// units. A given pen replaces the mode colour and suppresses the captions; compare is a second
// session whose sampling period and unit rescale the curve.
void CPlotter::DrawCurve(vexo::ICanvas& dc, CDataObject* curve, int x, int y, int w, int h,
                         const vexo::Pen* pen, int mode, int series, CDataObject* compare, bool walkBack,
                         bool markPeak) {
    if (!curve || !sessionContext) return;
    if (series != 0 && series != 1 && series != 2 && series != 4) return;  // 5, force area: nothing to draw
    CHardware* device = sessionContext->GetHardware(unsigned(series));
    if (!device || !sessionContext->GetCalculations(unsigned(series))) return;
    CStatisticSeries* statistic = sessionContext->GetSeries(series);
    if (!statistic) return;
    // The combined kind is drawn as its two parts, series 0 and then series 1, with the peak mark
    // switched on whatever the caller asked for. It still needs its own hardware, calculations and
    // series entry, since the checks above run first.
    if (series == 4) {
        DrawCurve(dc, curve, x, y, w, h, pen, mode, 0, compare, walkBack, true);
        DrawCurve(dc, curve, x, y, w, h, pen, mode, 1, compare, walkBack, true);
        return;
    }
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    const CCurveFieldSet& fs = device->FieldSet;
    const DeviceTypeEntry* type = DeviceTypeTable().Entry(device->DeviceType);
    KeepPenAndMode keep(dc);

    try {
        // The session is the parent of the list that holds the curve, so a row outside a list
        // draws nothing.
        DBChildren* curves = curve->GetOwningList();
        CDataObject* session = curves ? curves->GetParentRow() : nullptr;
        if (!session) return;

        // Per series: the samples' field, unit text, decimals, peak, full scale.
        const bool way = series == 1;
        const char* valuesField = way ? curve_fields::kWayValues : fs.CurveValues;
        // The sample count comes from the session, not from the blob, so it sets the time axis
        // even when fewer values are stored.
        const int n = ClampToInt(FieldNumber(session, fs.NumCurveValues), 0, INT32_MAX);
        std::string unit;
        double factor = 1.0;
        int decimals = 0;
        if (way) {
            unit = cap.WayUnit();
            factor = units.wayFactor;
            decimals = fs.DisplayDecimals[3];
        } else {
            decimals = fs.DisplayDecimals[0];
            if (series == 2 && type && type->AreaUnit) {
                unit = "%";
                factor = 1.0;
            } else {
                unit = cap.GetForceUnitCaption(device->DeviceType);
                factor = series == 2 ? units.forceFactor2 : units.forceFactor1;
            }
        }
        // The evaluated value is looked up by the curve's position in its list, converted to
        // display units and rounded, so the printed peak comes from the statistics and not from
        // the drawn samples.
        const double peak =
            RoundHalfUp(SeriesValueOf(*statistic, curve->GetIndexInParent()) * factor, decimals);
        const double fullScale = FieldNumber(session, way ? fs.DigiPeakWay : fs.DigiPeakForce);
        const double period = FieldNumber(session, fs.SampleRate);
        const bool qmvText = series == 2 && device->DeviceType == kDeviceQmv;

        CurveSamples samples(curve, valuesField, n);
        // A device that stores only its peak: a triangle with the peak at its
        // apex (a negative peak at 0).
        if (series == 2 && n == 3 && samples.Sample(1) == 0) {
            const double apex = fullScale / 15.0 * FieldNumber(curve, fs.MaxForce);
            // The apex is limited before the cast, because a double outside the range of uint32_t
            // has no defined conversion.
            samples.SetTriangle(apex > 0 ? (apex < 4294967295.0 ? static_cast<uint32_t>(apex) : UINT32_MAX)
                                         : 0);
        }

        CDataObject* shown = curve;
        // Steps back to the nearest earlier curve with the flag. Asking for curve 7 when 6 and 7
        // lack it and 5 has it shows curve 5. The flag on curve 1 is checked first, so the walk is
        // known to have an end that can be drawn.
        if (walkBack && curves->GetCount() >= 1 && FieldFlag(curves->GetItem(1), fs.CurveFlag)) {
            // The curve asked for is asked for again before each step, so that
            // a long walk does not let go of the row its callers hold (the
            // step's row is then the only one made after it).
            const int asked = curve->GetIndexInParent();
            while (!FieldFlag(shown, fs.CurveFlag) && shown->GetIndexInParent() >= 2) {
                const int previous = shown->GetIndexInParent() - 1;
                curves->GetItem(asked, true);
                shown = curves->GetItem(previous);
                if (!shown) return;
                // The samples have to follow the row: without this read the flag test would pass
                // for the earlier curve while the old samples were drawn.
                samples.Read(shown, valuesField, n);
            }
        }

        // The three captions sit on separate rows, reference at the top, loaded 10 below and
        // measured 20 below, so curves of different modes can share a chart without their captions
        // overlapping.
        if (!pen) {
            const vexo::BackMode before = dc.SetBackMode(vexo::BackMode::Transparent);
            const int right = x + w - 10;
            switch (mode) {
                case kModeMeasured:
                    SelectTextStyle(dc, res.TextTimes12Yellow);
                    dc.DrawText(cap.Text(kTextMeasured), vexo::Rect{x + w - 80, y + 20, right, y + 30}, 0);
                    break;
                case kModeReference:
                    SelectTextStyle(dc, res.TextTimes12Red);
                    dc.DrawText(cap.Text(kTextReference), vexo::Rect{x + w - 80, y, right, y + 10}, 0);
                    break;
                case kModeLoaded:
                    SelectTextStyle(dc, res.TextTimes12Green);
                    dc.DrawText(cap.Text(kTextLoaded), vexo::Rect{x + w - 80, y + 10, right, y + 20}, 0);
                    break;
                default:
                    break;
            }
            // Written for this device type in series 2, and like the captions only when no pen was
            // passed.
            if (qmvText) {
                dc.SelectFont(res.TextTahoma15.font);
                dc.SetTextColour(vexo::Rgb(255, 255, 255));
                dc.DrawText(g_languageStore.GetText(kTextNoProgression),
                            vexo::Rect{x + w - 235, y + 5, x + w - 50, y + 50}, 0);
            }
            dc.SetBackMode(before);
        }

        // Compare scaling: time ratio r and amplitude ratio a, only when both
        // sessions give a sample period and a unit.
        double r = 1.0;
        double a = 1.0;
        if (compare) {
            const char* unitField = way ? session_fields::kUnitWay : fs.Unit;
            const double ownPeriod = period;
            const double comparePeriod = FieldNumber(compare, fs.SampleRate);
            const double ownUnit = FieldNumber(session, unitField);
            const double compareUnit = FieldNumber(compare, unitField);
            // A zero in any of the four fields leaves both ratios at 1, which also keeps zero
            // divisors out. Own period 2 against a compared period 1 gives r = 0.5; own unit 2
            // against 1 gives a = 2.
            if (ownPeriod != 0 && comparePeriod != 0 && ownUnit != 0 && compareUnit != 0) {
                r = comparePeriod / ownPeriod;
                a = ownUnit / compareUnit;
            }
        }

        // No curve without the use flag, samples or a full scale to draw them against.
        if (!FieldFlag(shown, fs.CurveFlag) || n <= 0 || !(fullScale > 0)) return;
        dc.SelectPen(pen                      ? *pen
                     : mode == kModeMeasured  ? res.Pen1Yellow
                     : mode == kModeReference ? res.Pen1Red
                     : mode == kModeLoaded    ? res.Pen1Green
                                              : dc.CurrentPen());
        // Dividing by n - 1 puts the last sample on the right edge: 101 samples over a width of
        // 200 lie 2 apart. A single sample would divide by zero and gets step 0.
        const double xstep = n > 1 ? double(w) / (n - 1) : 0.0;
        const double yscale = h / fullScale * a;
        // Keeps the middle of the curve in place when the time ratio is not 1. With n = 100 and r
        // = 0.5, o is 25 and the loop reads samples 25 to 74, so the middle half is stretched over
        // the full width.
        const double o = std::trunc(n / 2.0 - n * r / 2.0);
        int extreme = -1;
        uint32_t extremeValue = 0;
        int run = 0;
        for (int i = 0; i < n; ++i) {
            const int X = x + static_cast<int>(i * xstep);
            const double k = std::trunc(o + i * r);
            // With r above 1 the index runs past both ends, and the first or last sample is then
            // repeated to fill the width.
            const uint32_t sample = samples.Sample(k < 0 ? 0 : k >= n ? n - 1 : static_cast<int>(k));
            // Way curves look for their smallest sample, the others for their largest. The test
            // for -1 is needed because extremeValue starts at 0, which a way curve of positive
            // samples would not get below.
            const bool asExtreme = way ? sample <= extremeValue : sample >= extremeValue;
            if (asExtreme || extreme == -1) {
                if (sample == extremeValue) {
                    ++run;
                } else {
                    extremeValue = sample;
                    extreme = i;
                    run = 1;
                }
            } else {
                run = 1;
            }
            // Canvas y grows downwards, so the height is subtracted. With y = 10, h = 200, full
            // scale 4000 and a = 1, a sample of 1000 lands at 200 - 50 + 10 = 160. Samples beyond
            // the full scale stay on the top edge.
            const int Y = ClampToInt(h - yscale * sample + y, y, y + h);
            // One sample gives no line, so it is set as a pixel in the colour of the selected pen.
            if (n == 1) {
                dc.SetPixel({X, Y}, dc.CurrentPen().colour);
                break;
            }
            if (i == 0) dc.MoveTo({X, Y});
            dc.LineTo({X, Y});
        }

        // Reference curves and unknown modes get no peak text, even if markPeak is set.
        if (!markPeak || (mode != kModeMeasured && mode != kModeLoaded)) return;
        const int P = extreme + run / 2;
        // Sample position times period, scaled down by 1000: position 300 with a period of 500
        // gives 150.
        const double t = P * period / 1000.0;
        const std::string text = FormatPlotText(MakeNumberFormat(peak, 6, decimals, " %s"), {peak, unit}) +
                                 " : " +
                                 FormatPlotText(MakeNumberFormat(t, 6, 3, " %s"), {t, cap.Text(kTextMs)});
        // The way text goes one row below the force text, so the two parts of the combined kind do
        // not write over each other.
        const int q = way ? 1 : 0;
        const int row = y + 15 * q;
        const bool measured = mode == kModeMeasured;
        // Measured text uses the left part and loaded text the part right of it. With w = 500 they
        // span x + 25 to x + 200 and x + 225 to x + 400, so both can appear in one chart.
        const int L = measured ? x + 25 : x + (w - 100) / 2 + 25;
        const vexo::Rect box = measured ? vexo::Rect{x + 25, row, x + (w - 100) / 2, row + 15}
                                        : vexo::Rect{x + (w - 100) / 2 + 25, row, x + (w - 100), row + 15};
        const vexo::BackMode before = dc.SetBackMode(vexo::BackMode::Transparent);
        SelectTextStyle(dc, measured ? res.TextTimes12Yellow : res.TextTimes12Green);
        dc.DrawText(text, box, 0);
        dc.SetBackMode(before);
        // The same pen draws the short key line beside the text and the vertical mark, which ties
        // the two together. Series 0 uses its own pens, so its mark can be told from that of
        // series 1.
        dc.SelectPen(measured ? (series == 0 ? res.PenDot1Mustard : res.Pen1Yellow)
                              : (series == 0 ? res.PenDot1Green : res.Pen1Green));
        Stroke(dc, L - 20, row + 7, L - 5, row + 7);
        const int markX = x + static_cast<int>(P * xstep);
        // The mark starts 30 below the top edge, under the two text rows of 15.
        Stroke(dc, markX, y + 30, markX, y + h);
    } catch (const std::exception&) {
        // A row or value that cannot be read ends the drawing.
    }
}

}  // namespace zem
