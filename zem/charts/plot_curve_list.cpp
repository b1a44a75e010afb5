// The curve value list of the "Statistics" report: per series the peak of
// each curve as its deviation from the series' target, in a grid of cells.
#include <algorithm>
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
#include "zem/charts/report_texts.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/stats/statistic_series.h"

namespace zem {

namespace {

// Cells are laid out in canvas units on a fixed grid, so a value text has to fit this width
// whatever the series or its decimals.
constexpr int kCellWidth = 37;
constexpr int kCellHeight = 12;
// Upper bound on the cells drawn: with 500 stored curves the list shows the first 300 and leaves
// out the rest.
constexpr int kMaxCells = 300;

// Accepts a null row, so callers can pass the result of GetItem straight in.
bool Counts(CDataObject* curve, const char* flag) { return curve && FieldFlag(curve, flag); }

}  // namespace

// Writes a header with the caption and the rounded target, then a cell per curve from left to
// right and row by row. The series' samples are first placed in a vector by curve position, so the
// cell loop can look them up while it walks the stored rows. An invalid series, a missing session
// or captions switched off return before the canvas state is saved.
void CPlotter::DrawCurveList(CPlotCanvas& canvas, CDataObject* session, int series) {
    if (series < 0 || series >= kPanels || !session || !sessionContext) return;
    if (CapabilitySetting(series) == kCaptionsOff) return;
    CreateResources();
    const CPlotResources& res = *Resources();
    const CPlotCaptions& cap = Captions();
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    vexo::ICanvas& dc = canvas.Background();
    // Paired with RestoreState after the catch block. A return added inside the try would skip the
    // restore and leave the header's fonts and colours selected.
    dc.SaveState();
    try {
        DBChildren* curves = session->GetChildListByName(curve_fields::kTable);
        const int count = curves ? curves->GetCount() : 0;
        CHardware* device = sessionContext->GetHardware(unsigned(series));
        CStatisticSeries* statistic = device && sessionContext->GetCalculations(unsigned(series))
                                          ? sessionContext->GetSeries(series)
                                          : nullptr;
        if (count > 0 && statistic) {
            const CCurveFieldSet& fs = device->FieldSet;
            const bool way = series == kValueHeight1;
            const bool areaUnit = series == kValueForce2 && device->TypeEntry && device->TypeEntry->AreaUnit;
            std::string U;
            int d = 0;
            double f = 1.0;
            if (way) {
                U = cap.WayUnit();
                d = fs.DisplayDecimals[3];
                f = units.wayFactor;
            } else if (areaUnit) {
                U = "%";
                d = 2;
            } else {
                U = cap.GetForceUnitCaption(device->DeviceType);
                d = fs.DisplayDecimals[0];
                f = series == kValueForce2 ? units.forceFactor2 : units.forceFactor1;
            }
            // The target is rounded in display units before it is subtracted, so the deviations
            // refer to exactly the figure printed in the header.
            const double T = RoundHalfUp(statistic->target * f, d);

            const char* flag = fs.CurveFlag;
            // The first and the last curve stand in for the whole list: if neither carries the
            // flag, nothing is drawn, not even the header. Item positions start at 1.
            if (Counts(curves->GetItem(1), flag) || Counts(curves->GetItem(count), flag)) {
                const vexo::Rect& A = chartAreas[1][size_t(series)];
                dc.SetBackMode(vexo::BackMode::Transparent);
                TextStyle header = res.TextArial20;
                header.text = vexo::Rgb(0, 0, 0);
                SelectTextStyle(dc, header);
                dc.DrawText(sessionContext->GetValueCaption(series),
                            vexo::Rect{A.left + 60, A.top - 25, A.right, A.bottom}, 0);
                // The number alone is formatted; the unit follows as text.
                dc.DrawText(FormatPlotText(MakeNumberFormat(T, 8, d, ""), {T}) + U,
                            vexo::Rect{A.left + 250, A.top - 25, A.right - 25, A.bottom}, vexo::DT_RIGHT);

                // The evaluated peak of each curve by its position in the list.
                std::vector<double> peak(size_t(std::min(count, kMaxCells)) + 1, 0.0);
                // Samples may skip curves or point past the cell limit; those out of range are
                // ignored. If two samples name the same curve, the later one stays. A curve
                // without a sample keeps 0.
                for (int k = 1; k <= statistic->GetCount(); ++k) {
                    const StatisticSample& s = statistic->GetSample(k);
                    if (s.curveIndex >= 1 && size_t(s.curveIndex) < peak.size())
                        peak[size_t(s.curveIndex)] = s.value;
                }
                const std::string format = CurveListValueFormat(series == kValueForce2, d);
                TextStyle cell = res.TextTahoma11Bold;
                cell.text = vexo::Rgb(0, 0, 0);
                SelectTextStyle(dc, cell);
                int x = 0;
                int y = 0;
                for (int i = 1; i < int(peak.size()); ++i) {
                    std::string text = " ----- ";
                    if (Counts(curves->GetItem(i), flag)) {
                        // With a target of 12.00 and two decimals, a peak of 12.346 becomes 12.35
                        // and prints as 0.35. Zero and negative peaks are printed as they are, so
                        // a curve without a sample shows 0 and not minus the target.
                        const double v = RoundHalfUp(peak[size_t(i)] * f, d);
                        text = FormatPlotText(format, {v > 0 ? v - T : v});
                    }
                    dc.DrawText(
                        text,
                        vexo::Rect{A.left + x, A.top + y, A.left + x + kCellWidth, A.top + y + kCellHeight},
                        vexo::DT_CENTER);
                    x += kCellWidth;
                    // The test looks ahead to the next cell. In an area 100 wide, cells start at 0
                    // and 37; one at 74 would end at 111, so the row wraps after two.
                    if (A.left + x + kCellWidth > A.right) {
                        x = 0;
                        y += kCellHeight;
                    }
                }
            }
        }
    } catch (const std::exception&) {
        // A row or value that cannot be read ends the list.
    }
    dc.RestoreState();
}

}  // namespace zem
