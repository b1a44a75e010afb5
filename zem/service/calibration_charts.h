// The "Grafische Darstellung" of the ZEM7200 calibration dialog: the
// zero-height bar of page 1 and the four calibration charts of pages 2 to 5.
// Each draws the device block's tables with the plotter's fonts and pens
// into the canvas it is given (the background layer of the dialog's plot
// canvas) in the area x, y, width, height; a null block draws nothing. The
// diagrams only read the block. Coordinates are worked out in double and
// truncated when handed to the canvas; a mark, line or text whose
// coordinates are not finite or lie outside +/-32767 is left out.
#pragma once

#include "platform/canvas.h"

namespace zem {

class CCalDeviceData;
class CPlotCaptions;
class CPlotResources;

// Page 1: the sensor's full range as a bar with target, free and live value,
// and a zoom bar of the +/-10 % window around half the target.
void DrawZeroHeightDiagram(vexo::ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                           const CCalDeviceData* data, int x, int y, int width, int height);
// Page 2: reference force and height of the height table over the sensor voltage.
void DrawHeightSensorDiagram(vexo::ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                             const CCalDeviceData* data, int x, int y, int width, int height);
// Page 3: reference force and height of the position table over the motor position.
void DrawPositionDiagram(vexo::ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                         const CCalDeviceData* data, int x, int y, int width, int height);
// Page 4: the force table's readings over the height value, the live point
// and the height table projected onto the reading axis. The point of index
// selectedRow (-1: none) is circled.
void DrawForceSensorDiagram(vexo::ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                            const CCalDeviceData* data, int x, int y, int width, int height, int selectedRow);
// Page 5: the calibration test points, force over height, with the current
// test point and their regression line.
void DrawCalibrationTestDiagram(vexo::ICanvas& dc, const CPlotResources& res, const CPlotCaptions& captions,
                                const CCalDeviceData* data, int x, int y, int width, int height,
                                int selectedRow);

// The least-squares line y(x) of count points (pixel coordinates), drawn
// column by column in the pen between left and right where it lies within
// top..bottom; returns the absolute correlation coefficient (0 without
// spread in x or y). Nothing is drawn when the x values have no spread.
double DrawRegressionLine(vexo::ICanvas& dc, double left, double top, double right, double bottom,
                          const double* xs, const double* ys, int count, const vexo::Pen& pen);

}  // namespace zem
