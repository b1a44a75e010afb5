/*
 * Copies the curves, scale and zones from the press into the chart in one blocking pass, and keeps
 * the check box states that decide the force unit.
 */
#include "vekstation/vek/QmvCurves.h"

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

void TQmvCurves::GetCurves(TvekFunctionsPress& press) {
    TForceCurve reference;
    press.getReferenceCurve(reference);
    Chart.SetPeakForce(press.getPeakForce());
    // A model that reads the geometry from the press has done so above.
    const TCurveGeometry g = press.CurveGeometry();
    if (!g.Known) throw EVekAssertion("Assertion failed: curve geometry not known", "QmvCurves");
    Chart.SetAxisMode(g.InMillimetres ? 1 : 0);
    Chart.InitCurves(g.BdcIndex, g.SampleCount, g.Step);

    // Over millimetres the positions count downwards from zero, so the factor is negative. With an
    // end of 100, zones of 30, 20 and 10 and a step of 1, the lines lie at 90, 70 and 40, or at
    // -90, -70 and -40 in millimetres.
    const double v = g.InMillimetres ? -double(g.Step) : double(g.Step);
    const int z1 = press.getZone1Length();
    const int z2 = press.getZone2Length();
    const int z3 = press.getZone3Length();
    const int end = press.getZoneEnd();
    Chart.SetZ3((end - z3) * v);
    Chart.SetZ2((end - z3 - z2) * v);
    Chart.SetZ1((end - z3 - z2 - z1) * v);

    Chart.SetReferenceCurve(reference);
    TForceCurve force;
    press.getForceCurve(force);
    Chart.SetForceCurve(force);
    Chart.Redraw();
}

void TQmvCurves::GetCurvesClick(TvekFunctionsPress* press) {
    if (!press) throw EVekAssertion("Assertion failed: no press", "QmvCurves");
    GetCurves(*press);
    GroupVisible = true;
    StiffnesEnabled = press->CurveGeometry().InMillimetres;
}

void TQmvCurves::YAxisScaleClick(bool checked) {
    YAxisChecked = checked;
    Chart.SetForceInNewton(checked);
}

void TQmvCurves::StiffnesClick(bool checked) {
    StiffnesChecked = checked;
    // YAxisChecked is left alone here, so switching the stiffness off brings back the unit chosen
    // before.
    if (checked) {
        YAxisEnabled = false;
        Chart.SetForceInNewton(true);
    } else {
        YAxisEnabled = true;
        Chart.SetForceInNewton(YAxisChecked);
    }
    Chart.SetStiffnessOn(checked);
}

}  // namespace vek
