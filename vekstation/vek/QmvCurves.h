// The window "Qmv Curves": fetches the force curve of the last crimp and the
// QMV reference curve from the press on request and shows them in the
// force-curve chart with the peak force and the three QMV zone lines; forces
// in newtons and the stiffness of the loading flank on request. The window's
// model; the curves and settings live in the chart.
#pragma once

#include "vekstation/vek/ChartForceCurve.h"

namespace vek {

class TvekFunctionsPress;

class TQmvCurves {
public:
    explicit TQmvCurves(TfraChartForceCurve& chart) : Chart(chart) {}

    // Reference curve, peak force, geometry (EVekAssertion of unit
    // "QmvCurves" when it is not known), axis mode, the points, the zones
    // counted back from the zone end, the curves, and a redraw. A failing
    // exchange leaves the chart with what was set before it.
    void GetCurves(TvekFunctionsPress& press);
    // "Get Curves": GetCurves, then the check boxes shown and "Stiffnes"
    // enabled when the curves are over millimetres. EVekAssertion without a
    // press.
    void GetCurvesClick(TvekFunctionsPress* press);
    // "Y Axis in [N]" and "Stiffnes" clicked; the stiffness is always shown
    // in newtons.
    void YAxisScaleClick(bool checked);
    void StiffnesClick(bool checked);

    TfraChartForceCurve& Chart;
    bool GroupVisible = false;
    bool YAxisChecked = false, YAxisEnabled = true;
    bool StiffnesChecked = false, StiffnesEnabled = true;
};

}  // namespace vek
