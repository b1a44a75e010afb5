// The force-curve chart of the last crimp: the force curve F and the QMV
// reference curve FRef over samples or over the height above the bottom dead
// centre, the three zone lines Z1..Z3 and, on request, the dashed stiffness
// line of the loading flank. This is the chart's model: series, axes, legend
// and title, the cursor's delta and the zoom; the view paints it. It knows
// nothing of the press: the owner hands it geometry, curves, peak force and
// zones, then asks for a redraw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vekstation/vek/VekFunctionsPress.h"
#include "vekstation/vek/uLinRegr.h"

namespace vek {

struct TChartPoint {
    double X = 0;
    double Y = 0;
};

struct TChartAxis {
    double Minimum = 0;
    double Maximum = 1;
    double Increment = 0;  // 0: the view chooses
    bool Automatic = false;
    bool Inverted = false;
    bool LabelsVisible = true;
    int MinorTicks = 0;
    std::string Title;
    int TitleAngle = 0;

    // Pixel of a value on an axis `length` pixels long starting at `start`
    // (left or top); a vertical axis has its minimum at the bottom. An axis
    // of no span maps as if it spanned 1.
    double ToPixel(double value, int start, int length, bool vertical) const;
    double FromPixel(double pixel, int start, int length, bool vertical) const;
    // The labelled values from Minimum to Maximum: multiples of the increment
    // (0 chooses 1, 2 or 5 times a power of ten), widened by such steps until
    // two of them lie at least `minSpacing` pixels apart on `length` pixels.
    std::vector<double> Ticks(int length, int minSpacing) const;
};

struct TChartSeries {
    std::string Title;
    uint32_t Color = 0;  // 0xRRGGBB
    int PenWidth = 1;
    bool Dashed = false;
    bool FastLine = false;
    bool Active = true;
    bool PointersVisible = false;  // 3x3 crosses at the points
    std::vector<TChartPoint> Points;
};

class TfraChartForceCurve {
public:
    enum SeriesIndex { kF, kFRef, kZ1, kZ2, kZ3, kSlope, kSeriesCount };

    TfraChartForceCurve();

    void SetAxisMode(uint8_t mode);
    void InitCurves(int32_t bdcIndex, int32_t sampleCount, float step);
    void SetZ1(double position) { SetZone(kZ1, Z1, position); }
    void SetZ2(double position) { SetZone(kZ2, Z2, position); }
    void SetZ3(double position) { SetZone(kZ3, Z3, position); }
    // Copies at most SampleCount values; a shorter curve leaves the rest 0.
    void SetForceCurve(const TForceCurve& curve) { CopyCurve(curve, ForceCurve); }
    void SetReferenceCurve(const TForceCurve& curve) { CopyCurve(curve, ReferenceCurve); }
    void SetPeakForce(int32_t fp) { PeakForce = fp; }
    void SetForceInNewton(bool on);
    void SetStiffnessOn(bool on);
    void DrawCurves();
    void Redraw();
    void SetCursorOn(bool on);
    void SetPointsOn(bool on);

    // The cursor at a value of the bottom axis: the sample under it and the
    // delta F label ("%d" of F - FRef there, in the units drawn).
    int32_t CursorIndex(double xValue) const;
    void ShowDeltaAt(double xValue);

    // Zoom to a rectangle of axis values; the first zoom keeps the axes,
    // which UndoZoom brings back.
    void ZoomTo(double x0, double x1, double y0, double y1);
    void UndoZoom();
    bool Zoomed() const { return zoomed_; }

    // The titles of the active series, as the legend lists them.
    std::vector<std::string> LegendItems() const;

    // Members.
    int32_t CursorX = -1, CursorY = 0;
    double Z1 = 0, Z2 = 0, Z3 = 0;
    uint8_t AxisMode = 1;
    int32_t SampleCount = 0;
    float Step = 0.0f;
    bool PointsOn = false, CursorOn = false;
    int32_t PeakForce = 0;
    int32_t BdcIndex = 0;
    bool ForceInNewton = false;
    TForceCurve ForceCurve, ReferenceCurve;
    bool StiffnessOn = false;
    TLinearRegression Regression;
    double Intercept = 0, Slope = 0;
    // The last stiffness fit could be made (see ComputeStiffness).
    bool FitValid = false;

    // The chart.
    TChartAxis BottomAxis, LeftAxis, RightAxis;
    std::array<TChartSeries, kSeriesCount> Series;
    std::string Title;
    bool TitleVisible = false;
    // The delta labels at the top right, shown with the cursor.
    std::string DeltaFTextCaption = "Delta F [ADC]: ";
    std::string DeltaFCaption = "deltaF";
    bool DeltaLabelsVisible = false;
    // The popup menu's check marks.
    bool CursorChecked = false, PointsChecked = false;

private:
    void SetZone(SeriesIndex series, double& store, double position);
    void CopyCurve(const TForceCurve& from, TForceCurve& to) const;
    // PeakForce / the largest force value; 1 when that value is 0.
    double NewtonScale() const;
    void ComputeStiffness(double scale);

    bool zoomed_ = false;
    TChartAxis savedBottom_, savedRight_;
};

}  // namespace vek
