// The renderer of the program: curve page, logo page, report pages, single
// curves and the chart drawings. This header holds what they share: the
// drawing resources and the page layout that divides a page into three
// panels. The drawing operations live in source files of their own.
#pragma once

#include <array>
#include <memory>

#include "platform/canvas.h"
#include "zem/charts/plot_resources.h"
#include "zem/devices/control/curve_field_set.h"

namespace zem {

class CDataObject;
class CPlotCanvas;
class CPicture;
class CPlotCaptions;
class CSessionContext;
class CStatisticSampleSet;

class CPlotter {
public:
    // Layout variants: 0 the screen, 1 the report page (scaled to 0.6 and shifted).
    static constexpr int kVariants = 2;
    // Panels: 0 device 1 force (middle band), 1 device 1 way (top), 2 device 2 force (bottom).
    static constexpr int kPanels = 3;
    using PanelRects = std::array<std::array<vexo::Rect, kPanels>, kVariants>;

    CPlotter();
    ~CPlotter();
    CPlotter(const CPlotter&) = delete;
    CPlotter& operator=(const CPlotter&) = delete;

    // Makes the resources once; later calls keep the first set.
    void CreateResources();
    const CPlotResources* Resources() const { return resources_.get(); }

    // Panel rectangles of both variants for a page of that size; the wide
    // shift places the report variant lower (every report layout but 0).
    void Layout(unsigned width, int height, bool wideShift);

    // ---- frame, panel box and field sets (plot_frame.cpp) ----
    // Axes with arrow heads, ticks and grid of a chart rectangle on the
    // composed layer; light on the dark window canvas, dark in a report.
    void DrawChartFrame(CPlotCanvas& canvas, int left, int top, int right, int bottom, bool forReport);
    // The sunken black box of a panel on the curve page.
    void DrawPanelBox(vexo::ICanvas& dc, const vexo::Rect& rect);
    // The field set of a value kind's device; without a session context the
    // plotter's own (kinds 0 and 1 the first, 2 the second). Null otherwise.
    CCurveFieldSet* GetFieldSet(int kind);

    // ---- statistics panel (plot_statistics_panel.cpp) ----
    // The statistics of one value kind as text on the composed layer: the
    // four values below the kind's curve view, or in a report the table of
    // the shown and the previous session beside its chart.
    void DrawStatisticsPanel(CPlotCanvas& canvas, CDataObject* curve, int kind, bool report, bool withHeader);

    // ---- value panels (plot_value_panel.cpp) ----
    // One value kind on the composed layer. Screen: the shown and the compare
    // curve in the kind's curve view, the four value texts, the zone labels
    // and the run chart of the visible curve count around the shown curve,
    // one bar per curve coloured by its tolerance zone. Report: the
    // statistics panel and, for layout 0, the labels and the run chart of
    // the whole session. highlight is handed on to the curve view (a curve
    // that does not count shows the last one before it that does).
    void DrawValuePanel(CPlotCanvas& canvas, int kind, CDataObject* shown, CDataObject* session,
                        CDataObject* compare, bool noShownSession, bool drawChart, bool report,
                        int reportLayout, bool highlight);
    // Report layout 1 on the background layer: in the kind's report chart the
    // session's curves with the smallest and the largest peak (of the curves
    // that count for the kind's device), then the shown curve.
    void DrawExtremeCurves(CPlotCanvas& canvas, CDataObject* shown, CDataObject* session,
                           CDataObject* compare, int kind, bool noShownSession);

    // ---- curve page, logo page and single curves (plot_curve_page.cpp) ----
    // Bitmap resource 612 of the logo page and its size.
    static constexpr int kLogoBitmap = 612;
    static constexpr int kLogoWidth = 553;
    static constexpr int kLogoHeight = 300;
    // The page without a project: the logo at the bottom, centred (at x = 0
    // on a page narrower than the logo), on the composed layer.
    void DrawLogoPage(CPlotCanvas& canvas);
    // The three panels of the main view on the background layer: frame,
    // scale and the session's first curve of each; the curves of a panel
    // whose display setting is off are left out, its frame is not.
    void DrawCurvePage(CPlotCanvas& canvas, CDataObject* session);
    // The static frame of a panel (0 device 1 force, 1 device 1 way, 2
    // device 2 force) on the background layer: chart area with its title,
    // info box, value box with its four boxes and labels.
    void DrawPanelFrame(CPlotCanvas& canvas, int panel);
    // One stored curve of a series (0 force of device 1, 1 way, 2 force of
    // device 2, 4 force and way) into {x, y, x + width, y + height}; mode 1
    // measured, 2 reference, 3 loaded. Without a pen the mode's pen and its
    // label; a compare session scales the curve to its sample period and
    // unit. walkBack: a curve that does not count shows the last one before
    // it that does. markPeak (modes 1 and 3): the peak's value, time and line.
    // Pen and background mode of dc are as they were afterwards.
    void DrawCurve(vexo::ICanvas& dc, CDataObject* curve, int x, int y, int width, int height,
                   const vexo::Pen* pen, int mode, int series, CDataObject* compare, bool walkBack,
                   bool markPeak);

    // ---- panel scale and panel curve of the curve page ----
    // The static part of a quantity's panels on the lowest layer: on the
    // curve page the axes and grid of its curve view, in a report the panel
    // title; then (curve page, or a report of page kind 0) the tolerance
    // scale symbol in the chart area.
    void DrawPanelScale(CPlotCanvas& canvas, int quantity, bool forReport, int pageKind);
    // On the curve page the session's first curve in the quantity's curve
    // view; then the target band, unless the device shows an area share.
    void DrawPanelCurve(CPlotCanvas& canvas, CDataObject* session, int quantity, bool forReport,
                        int pageKind);
    // Both edges of the target band on the tolerance scale symbol, when the
    // session's first curve counts for the quantity's device.
    void DrawTargetBand(CPlotCanvas& canvas, CDataObject* session, int quantity, bool forReport,
                        int pageKind);

    // ---- run charts of the statistic window (plot_run_charts.cpp) ----
    // Into the background layer, bottom = top + height: 31 ticks and grid
    // lines across, 15 rows (10 when two or more quantities are chosen
    // without same scale) and the arrowed axes.
    void DrawRunChartFrame(CPlotCanvas& canvas, int left, int top, int right, int height,
                           const CStatisticSampleSet& set);
    // Labels of the vertical axis into the background layer: the one
    // quantity's (or the common) range in its unit, else a percent scale.
    void DrawRunChartScale(CPlotCanvas& canvas, int left, int top, int height,
                           const CStatisticSampleSet& set);
    // The curve numbers of the window and one line per chosen quantity,
    // through the trend points of the window's counting curves.
    void DrawRunCharts(vexo::ICanvas& dc, int left, int top, int right, int height,
                       const CStatisticSampleSet& set);

    // ---- curve chart scales (plot_curve_scale.cpp) ----
    // What turns a chart frame into a curve chart of the kind (0 force of
    // device 1, 1 way, 2 force of device 2, 4 force and way in percent) on
    // the composed layer: value and time (or crank angle) labels, the two
    // axis captions and dashed lines at the limits, warning limits and the
    // reference of the session's first curve.
    void DrawForceWayCurves(CPlotCanvas& canvas, CDataObject* session, int left, int top, int right,
                            int bottom, int kind, bool forReport);
    // The report's curve chart of a quantity: frame, scales and the
    // session's first curve in its report chart area.
    void DrawReportCurveChart(CPlotCanvas& canvas, CDataObject* session, int quantity);

    // ---- correlation graph (plot_correlation.cpp) ----
    // One cross per crimp measured by both devices at (force of device 2,
    // force of device 1), the line of the correlation through the mean
    // point, axis labels, device captions and the coefficient, on the
    // composed layer.
    void DrawCorrelation(CPlotCanvas& canvas, int left, int top, int right, int bottom, bool forReport);

    // ---- Gaussian distribution (plot_gaussian.cpp) ----
    // The histogram of a kind's samples (0 force of device 1, 1 way, 2 force
    // of device 2) in classes of one standard deviation, the normal curve,
    // the lines at the mean and +/- 1, 2 and 3 standard deviations with
    // their arrows and the shares within them, on the composed layer. Above
    // kMaxGaussianClasses classes, or without a standard deviation, only the
    // captions and labels.
    static constexpr int kMaxGaussianClasses = 200;
    void DrawGaussian(CPlotCanvas& canvas, int kind, int left, int top, int right, int bottom,
                      bool forReport);
    // The report's Gaussian panel of a quantity: frame and distribution in
    // its report chart area; nothing while the quantity's display is off.
    // The session row is not read.
    void DrawReportGaussian(CPlotCanvas& canvas, CDataObject* session, int quantity);

    // ---- curve value list (plot_curve_list.cpp) ----
    // Report layout 2 on the background layer: under the series' title and
    // target, a grid of 37 x 12 cells in the series' report chart area with
    // the evaluated peak of each of the session's first 300 curves as its
    // deviation from the target (series 0 force, 1 way, 2 force of device 2).
    void DrawCurveList(CPlotCanvas& canvas, CDataObject* session, int series);

    // ---- report page and print logo (plot_report_page.cpp) ----
    // One report page on the plotter's session: layout 0 history of peak
    // values, 1 actual curves, 2 statistics, 3 Gaussian distributions, 5 the
    // session's notes. Header with project and devices, the layout's panels,
    // and (for a session with curves) the footer; atTop false moves the
    // footer 100 pixels up.
    void DrawReportPage(CPlotCanvas& canvas, int layout, int page, int pages, bool atTop);
    // Print logo bitmap resource 613 and its size.
    static constexpr int kPrintLogoBitmap = 613;
    static constexpr int kPrintLogoWidth = 185;
    static constexpr int kPrintLogoHeight = 85;
    // The print logo in a box of at most 300 x 150 in the top right corner
    // of the composed layer, keeping its aspect: the picture, else bitmap 613.
    void DrawPrintLogo(CPlotCanvas& canvas, const CPicture* logo);

    // The caption table the drawings read; null: the installed one.
    const CPlotCaptions& Captions() const;

    const CPlotCaptions* captions = nullptr;  // not owned
    CCurveFieldSet fieldSet1;                 // used without a session context
    CCurveFieldSet fieldSet2;
    CSessionContext* sessionContext = nullptr;  // not owned; null while no project is open
    unsigned pageWidth = 0;
    int pageHeight = 0;
    PanelRects infoBoxes{};          // upper right box of each panel
    PanelRects valueBoxes{};         // lower right box, 100 px high
    PanelRects chartAreas{};         // left area
    PanelRects shiftedChartAreas{};  // chart area 30 px lower

private:
    std::unique_ptr<CPlotResources> resources_;
};

}  // namespace zem
