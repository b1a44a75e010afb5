// The renderer of the program: curve page, logo page, report pages, single
// curves and the chart drawings. This header holds what they share: the
// drawing resources and the page layout that divides a page into three
// panels. The drawing operations live in source files of their own.
#pragma once

#include <array>
#include <memory>

#include "platform/canvas.h"
#include "zem/charts/plot_resources.h"

namespace zem {

class CSessionContext;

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
