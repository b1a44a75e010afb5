// The statistics panel of a value kind: four values on the curve page, a
// table of the shown and the previous session on a report page.
#include <algorithm>
#include <exception>
#include <string>

#include "platform/variant.h"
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

namespace zem {

namespace {

constexpr int kTextPercent = 10096;
constexpr int kTextMicrometre = 10097;

// The row before or after in its list, as the panel's neighbour rule picks it.
CDataObject* Neighbour(CDataObject* curve) {
    // Takes the row before, except for the first row, which takes the one after: position 5 gives
    // 4, position 1 gives 2. A list with a single row has no neighbour and yields null.
    DBChildren* list = curve->GetOwningList();
    const int p = curve->GetIndexInParent();
    if (!list || p <= 0) return nullptr;
    const int q = p < 2 ? p + 1 : p - 1;
    if (q < 1 || q > list->GetCount()) return nullptr;
    return list->GetItem(q);
}

// Accepts null, so that calls can be chained from curve to session to project with a single check
// at the end.
CDataObject* OwnerRow(CDataObject* row) {
    DBChildren* list = row ? row->GetOwningList() : nullptr;
    return list ? list->GetParentRow() : nullptr;
}

// Searches by curve number and not by sample index, since a curve may have no sample. The result
// points into the series and must not outlive it.
const StatisticSample* SampleOfCurve(const CStatisticSeries& series, int position) {
    if (position <= 0) return nullptr;
    for (int i = 1; i <= series.GetCount(); ++i)
        if (series.GetSample(i).curveIndex == position) return &series.GetSample(i);
    return nullptr;
}

// Field names of a kind's session statistics.
struct KindFields {
    const char* mean;
    const char* maximum;
    const char* minimum;
    const char* deviation;
    const char* cmk;
    const char* cm;
    const char* cmkLimit;
};

// The statistics of one session row.
struct SessionValues {
    // Values as displayed: lengths and forces are already converted to the display unit, and most
    // are rounded. pn is the deviation in percent of the mean.
    double mean = 0, maximum = 0, minimum = 0, deviation = 0, cm = 0, cmk = 0, tolerance = 0, pn = 0;
};

// Negative decimals count as 0: 2 gives "%5.2f" and -1 gives "%5.0f".
std::string FixedFormat(int decimals) { return "%5." + std::to_string(std::max(decimals, 0)) + "f"; }

}  // namespace

// After the checks, picks the curve to show, reads its session and project, and converts the
// values. They then go either into the four boxes of the curve page or into the report table,
// which gets a second column when a previous session exists.
void CPlotter::DrawStatisticsPanel(CPlotCanvas& canvas, CDataObject* curve, int kind, bool report,
                                   bool withHeader) {
    const int setting = CapabilitySetting(kind);
    // Off suppresses the whole panel, whereas kCaptionsNone further down only drops the capability
    // values.
    if (setting == kCaptionsOff) return;
    if (!sessionContext) return;
    CHardware* device = sessionContext->GetHardware(unsigned(kind));
    if (!device || !sessionContext->GetCalculations(unsigned(kind))) return;
    CStatisticSeries* series = sessionContext->GetSeries(kind);
    if (!series) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    const CCurveFieldSet& fs = device->FieldSet;
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    vexo::ICanvas& dc = canvas.Composed();
    const bool force = kind != 1;
    const bool capability = setting != kCaptionsNone;
    // Saved before the report switches to transparent. Any return added between here and the end
    // has to put it back on a report page, as the early returns in the try block do.
    const vexo::BackMode savedMode = dc.GetBackMode();
    if (report) dc.SetBackMode(vexo::BackMode::Transparent);
    CPlotTextBox box;

    try {
        // The shown curve, or its counting neighbour.
        if (curve && !FieldFlag(curve, fs.CurveFlag)) {
            CDataObject* next = Neighbour(curve);
            // A curve that does not count is replaced by its neighbour only if that one counts;
            // otherwise there is no curve to show, and the search goes no further.
            curve = next && FieldFlag(next, fs.CurveFlag) ? next : nullptr;
        }
        // Fills a grid of two by two boxes: value and mean in the upper row, the two capability
        // indexes 50 pixels below. Only the first index shows its limit, in brackets.
        auto screenTexts = [&](double v, double m, double k, double cm, double limit, int dv, int ds, int dc0,
                               const std::string& unit) {
            const vexo::Rect& s = valueBoxes[0][size_t(kind)];
            // Integer division gives 28, so the rows start 28 and 78 pixels below the top of the
            // value box.
            const int top1 = s.top + 200 / 7;
            const int top2 = top1 + 50;
            box.Set(dc, {s.left + 15, top1, s.left + 110, top1 + 16}, CPlotTextBox::kCentre,
                    res.TextArial13Mint);
            box.Draw(dc, FormatPlotText(MakeNumberFormat(v, 6, dv, " %s"), {v, unit}));
            box.Set(dc, {s.left + 140, top1, s.left + 235, top1 + 16}, CPlotTextBox::kCentre,
                    res.TextArial13Mint);
            box.Draw(dc, FormatPlotText(MakeNumberFormat(m, 6, ds, " %s"), {m, unit}));
            if (!capability) return;
            box.Set(dc, {s.left + 15, top2, s.left + 110, top2 + 16}, CPlotTextBox::kCentre,
                    res.TextArial13Mint);
            // The test is strict, so an index equal to its limit is not marked. Both numbers
            // arrive rounded to dc0 decimals, so the comparison works on rounded values.
            if (limit > k) dc.SetTextColour(vexo::Rgb(255, 0, 0));
            box.Draw(dc, FormatPlotText(MakeNumberFormat(k, 5, dc0, " (%0.2f)"), {k, limit}));
            box.Set(dc, {s.left + 140, top2, s.left + 235, top2 + 16}, CPlotTextBox::kCentre,
                    res.TextArial13Mint);
            box.Draw(dc, FormatPlotText(MakeNumberFormat(cm, 5, dc0, nullptr), {cm}));
        };
        if (!curve) {
            // Without a curve the screen boxes show zeros, while a report page gets nothing.
            if (!report) screenTexts(0, 0, 0, 0, 0, 0, 0, 0, std::string());
            dc.SetBackMode(savedMode);
            return;
        }

        // Ownership runs from curve to session to project; a missing link anywhere leaves project
        // null.
        CDataObject* session = OwnerRow(curve);
        CDataObject* project = OwnerRow(session);
        if (!session || !project) {
            dc.SetBackMode(savedMode);
            return;
        }
        DBChildren* curves = curve->GetOwningList();
        CDataObject* firstCurve = curves ? curves->GetItem(1) : nullptr;
        CDataObject* previous = nullptr;
        if (DBChildren* sessions = session->GetOwningList()) {
            const int index = session->GetIndexInParent();
            // The first session has no predecessor, so previous stays null and the second report
            // column is left out.
            if (index > 1) previous = sessions->GetItem(index - 1);
        }

        // Such a device shows its values in percent: factor 1, two decimals and the percent
        // caption as unit.
        const bool areaUnit = kind == 2 && device->TypeEntry && device->TypeEntry->AreaUnit;
        const double factor = kind == 0   ? units.forceFactor1
                              : kind == 2 ? (areaUnit ? 1.0 : units.forceFactor2)
                                          : units.wayFactor;
        // The decimals come in three groups: dv for single values and extremes, ds for mean and
        // deviation, dc0 for the capability indexes. Force and way use separate entries for each.
        int dv = force ? fs.DisplayDecimals[0] : fs.DisplayDecimals[3];
        const int dc0 = force ? fs.DisplayDecimals[1] : fs.DisplayDecimals[5];
        const int ds = force ? fs.DisplayDecimals[2] : fs.DisplayDecimals[4];
        if (areaUnit) dv = 2;
        const KindFields names =
            force ? KindFields{fs.AverageMaximum, fs.Maximum, fs.Minimum, fs.StandardTolerance, fs.Cmk, fs.Cm,
                               fs.CmkLimit}
                  : KindFields{session_fields::kWayAverageMax,
                               session_fields::kWayMaximum,
                               session_fields::kWayMinimum,
                               session_fields::kForceWayStandardTolerance,
                               session_fields::kCMKWay,
                               session_fields::kCMWay,
                               "CMKLimitWay"};
        const bool projectAreas = force && FieldFlag(project, "CalcAreas");
        // Used for the shown and the previous session alike, so both columns go through the same
        // conversion and rounding. A field that does not convert throws and ends the drawing.
        auto sessionValues = [&](CDataObject* row) {
            SessionValues s;
            // Converts first and rounds afterwards, so that the decimals apply to the displayed
            // unit. The capability indexes are ratios and take no factor.
            s.mean = RoundHalfUp(FieldNumber(row, names.mean) * factor, ds);
            s.maximum = RoundHalfUp(FieldNumber(row, names.maximum) * factor, dv);
            s.minimum = RoundHalfUp(FieldNumber(row, names.minimum) * factor, dv);
            s.deviation = RoundHalfUp(FieldNumber(row, names.deviation) * factor, ds);
            s.cmk = RoundHalfUp(FieldNumber(row, names.cmk), dc0);
            s.cm = RoundHalfUp(FieldNumber(row, names.cm), dc0);
            // For force, the limits are fractions and their distance becomes percent: 1.05 and
            // 0.95 give 10. For way, the project's one-sided limit is doubled, so 25 gives 50.
            s.tolerance = force ? (FieldNumber(row, fs.UpperLimit) - FieldNumber(row, fs.LowerLimit)) * 100.0
                                : RoundHalfUp(FieldNumber(project, "SpecificationLimitWay") * 2.0, dv);
            // With area calculation the mean is raised by 1000 before the division: a deviation of
            // 5 at mean 0 gives 100 * 5 / 1000 = 0.5 percent. The zero check on the next step
            // avoids a division by zero.
            const double meanUsed = projectAreas ? s.mean + 1000.0 : s.mean;
            s.pn = meanUsed != 0.0 ? 100.0 * s.deviation / meanUsed : 0.0;
            return s;
        };

        const double limit = RoundHalfUp(FieldNumber(project, names.cmkLimit), dc0);
        // Already contains the display factor, so the force values below must not be multiplied by
        // it again. It is used only for force.
        const double unitValue = force ? FieldNumber(session, fs.Unit) * fs.UnitFactor * factor : 0.0;
        double v = 0.0;
        double r = RoundHalfUp(series->target * factor, dv);
        // In area mode the report takes the value from the curve record and compares it with the
        // first curve of the session, replacing the series target as reference.
        if (report && force && sessionContext->AreaMode) {
            v = RoundHalfUp(FieldNumber(curve, fs.MaxForce) * unitValue, dv);
            r = firstCurve ? RoundHalfUp(FieldNumber(firstCurve, fs.MaxForce) * unitValue, dv) : 0.0;
        } else {
            const StatisticSample* sample = SampleOfCurve(*series, curve->GetIndexInParent());
            // The shown curve may have no sample in the series; then the neighbour's is used, and
            // failing that the value is 0.
            if (!sample) {
                CDataObject* next = Neighbour(curve);
                sample = next ? SampleOfCurve(*series, next->GetIndexInParent()) : nullptr;
            }
            v = sample ? RoundHalfUp(sample->value * factor, dv) : 0.0;
        }
        const SessionValues shown = sessionValues(session);
        std::string unit;
        if (kind == 1)
            unit = cap.WayUnit();
        else
            unit = areaUnit ? cap.Text(kTextPercent) : cap.GetForceUnitCaption(device->DeviceType);

        if (!report) {
            screenTexts(v, shown.mean, shown.cmk, shown.cm, limit, dv, ds, dc0, unit);
            // Needs no reset of the background mode, since this function changes it only for a
            // report.
            return;
        }

        // ---- report table ----
        const vexo::Rect R = shiftedChartAreas[1][size_t(kind)];
        const unsigned W = pageWidth;
        // Splits the space right of the chart into two columns. With R.right = 600 and W = 1000:
        // X1 = 600 + 420 / 20 - 5 = 616, X2 = 616 + 404 / 2 - 10 = 808 and X3 = 1010.
        const int X1 = int(unsigned(R.right) + (W + 20u - unsigned(R.right)) / 20u - 5u);
        const int X2 = int(unsigned(X1) + (W + 20u - unsigned(X1)) / 2u - 10u);
        const int X3 = int(W) + 10;
        const int bottom = std::min(R.bottom, R.top + 170);
        // The row height is a ninth of at most 170 pixels, so 18 at full height. Rows are numbered
        // up to 12, so a full table reaches below the height used for this division.
        const int h = (bottom - R.top) / 9;
        auto rowBox = [&](int left, int right, int n) {
            return vexo::Rect{left, R.top + n * h, right, R.top + (n + 1) * h};
        };

        const std::string fv = FixedFormat(dv);
        const std::string fc = fs.GetFormat(force ? 1 : 7);
        const std::string fd = fs.GetFormat(force ? 2 : 8);
        // The number formats are embedded between text placeholders: with fv = "%5.2f" this
        // becomes "%s %5.2f %s" for caption, value and unit. The argument lists below must keep
        // this order and count.
        const std::string valueFormat = "%s " + fv + " %s";
        const std::string capabilityFormat = "%s: " + fc;
        const std::string limitFormat = "%s " + fc + " %s";
        const std::string extremeFormat = "%s " + fd;
        const std::string deviationFormat = "%s " + fd + " %s";
        const std::string rangeFormat = "  : " + fv + " %s";
        const std::string percent = cap.Text(kTextPercent);

        if (withHeader) {
            const std::string headerUnit =
                kind == 1 ? std::string() : cap.GetForceUnitCaption(device->DeviceType);
            box.Set(dc, R, CPlotTextBox::kCentre, res.TextTahoma15);
            box.Draw(dc, FormatPlotText(valueFormat + " (" + valueFormat + ")",
                                        {cap.Text(10051), v, headerUnit, cap.Text(10052), r, headerUnit}));
        }

        auto column = [&](int left, int right, const SessionValues& s, int headingText) {
            box.Set(dc, rowBox(left, right, 1), CPlotTextBox::kLeft, res.TextArial20Bold);
            box.Draw(dc, cap.Text(headingText));
            auto row = [&](int n, const std::string& text) {
                box.Set(dc, rowBox(left, right, n), CPlotTextBox::kLeft, res.TextArial16);
                box.Draw(dc, text);
            };
            row(2, "_");
            row(3, FormatPlotText(valueFormat, {cap.Text(10056), s.mean, unit}));
            row(4, FormatPlotText(extremeFormat, {cap.Text(10053), s.maximum}));
            row(5, FormatPlotText(extremeFormat, {cap.Text(10054), s.minimum}));
            // An underlined "/\" forms a triangle as the sign for the range. The range text then
            // goes into the same row, and the leading blanks of rangeFormat leave room for the
            // sign.
            box.Set(dc, rowBox(left, right, 6), CPlotTextBox::kLeft, res.TextArial16Underline);
            box.Draw(dc, "/\\");
            row(6, FormatPlotText(rangeFormat, {s.maximum - s.minimum, unit}));
            row(7, FormatPlotText(deviationFormat, {cap.Text(10122), s.deviation, unit}));
            if (force && sessionContext->AreaMode)
                row(8, FormatPlotText(valueFormat, {"BLO:", s.tolerance, unit}));
            else
                row(8, FormatPlotText(valueFormat, {cap.Text(10095), s.tolerance,
                                                    cap.Text(force ? kTextPercent : kTextMicrometre)}));
            if (capability) {
                row(9, FormatPlotText(capabilityFormat, {cap.IndexName(kind, 0), s.cm}));
                row(10, FormatPlotText(capabilityFormat, {cap.IndexName(kind, 1), s.cmk}));
                // limitFormat ends with a text placeholder, so an empty unit is passed to fill it.
                row(11, FormatPlotText(limitFormat, {cap.Text(10055), limit, ""}));
            }
            if (kind == 0) row(12, FormatPlotText(limitFormat, {"PN: ", s.pn, percent}));
        };
        column(X1, X2, shown, 10070);

        double rho = 0.0;
        // Only the panel of kind 2 draws the correlation, as a bracket linking the chart of kind 1
        // with its own.
        if (kind == 2 && sessionContext->GetCorrelation(&rho)) {
            dc.SelectPen(res.PenDot1Red);
            // y1 is the middle of the gap between the two charts, y2 the middle of this one, and
            // ym lies halfway. With the upper chart ending at 300 and this one from 340 to 600: y1
            // = 320, y2 = 470, ym = 395.
            const int y1 = (shiftedChartAreas[1][1].bottom + R.top) / 2;
            const int y2 = (R.top + R.bottom) / 2;
            const int ym = (y1 + y2) / 2;
            auto line = [&](int ax, int ay, int bx, int by) {
                dc.MoveTo({ax, ay});
                dc.LineTo({bx, by});
            };
            line(X1 - 7, y1, X1 - 7, y2);
            line(X1 - 9, y1, X1 - 7, y1);
            line(X1 - 9, y2, X1 - 7, y2);
            // The arrow leads from the bracket to the text, which is centred on the same height
            // ym.
            line(X1 - 7, ym, X1 + 36, ym);
            line(X1 + 30, ym - 3, X1 + 35, ym);
            line(X1 + 30, ym + 3, X1 + 35, ym);
            box.Set(dc, {X1, ym - 8, X3, ym + 8}, CPlotTextBox::kCentre, res.TextArial16);
            box.Draw(dc, FormatPlotText(limitFormat, {"Korrelation: ", rho, percent}));
        }

        // Comes last, so that an unreadable previous session costs only its own column.
        if (previous) column(X2, X3, sessionValues(previous), 10071);
    } catch (...) {
        // A row or value that cannot be read ends the drawing; what is drawn stays.
    }
    // Reached after a caught error as well, so the saved mode also returns when the drawing breaks
    // off.
    dc.SetBackMode(savedMode);
}

}  // namespace zem
