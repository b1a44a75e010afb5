// The Gaussian distribution of the "Gaussian Distributions" report.
#include "zem/charts/plotter.h"

namespace zem {

// Drawn by the distribution drawing of the normal-distribution windows.
void CPlotter::DrawReportGaussian(CPlotCanvas&, CDataObject*, int) {}

}  // namespace zem
