// Chart frame, panel box, field-set choice and the caption table of the plotter.
#include "zem/charts/plot_canvas.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plot_lines.h"
#include "zem/charts/plotter.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/caption_table.h"

namespace zem {

// The frame goes on the composed layer, so data and labels must be drawn after it, as
// DrawReportGaussian does.
void CPlotter::DrawChartFrame(CPlotCanvas& canvas, int left, int top, int right, int bottom, bool forReport) {
    CreateResources();
    const CPlotResources& res = *Resources();
    vexo::ICanvas& dc = canvas.Composed();
    dc.SelectPen(forReport ? res.Pen1Black : res.Pen1White);
    ArrowAxes(dc, left, top, right, bottom);
    // Ticks: the vertical ones at the exact tenth, truncated; the
    // horizontal ones at the integer tenth.
    const int stepX = (right - left) / 10;
    // With top 0 and bottom 202, tick i = 1 lies at int(181.8) = 181, while its grid line uses
    // step 20 and lies at 180.
    for (int i = 0; i <= 9; ++i) {
        const int y = int(top + (bottom - top) / 10.0 * (10 - i));
        Stroke(dc, left - 1, y, left, y);
        const int x = left + stepX * i;
        Stroke(dc, x, bottom + 1, x, bottom + 2);
    }
    // Grid at the integer tenths: a pixel or two off the ticks.
    dc.SelectPen(res.Pen1DarkGrey);
    const int stepY = (bottom - top) / 10;
    for (int i = 1; i <= 9; ++i) {
        const int y = top + stepY * (10 - i);
        Stroke(dc, left + 1, y, right, y);
        const int x = left + stepX * i;
        Stroke(dc, x, bottom - 1, x, top + 10);
    }
}

// The top and left edges are stroked last, so their pen wins where they meet the right and bottom
// edges.
void CPlotter::DrawPanelBox(vexo::ICanvas& dc, const vexo::Rect& r) {
    CreateResources();
    const CPlotResources& res = *Resources();
    dc.FillRect(r, res.BlackBrush);
    dc.SelectPen(res.Pen3LightGrey);
    Stroke(dc, r.left, r.bottom, r.right, r.bottom);
    Stroke(dc, r.right, r.top, r.right, r.bottom);
    dc.SelectPen(res.Pen2Grey);
    Stroke(dc, r.left, r.top, r.right, r.top);
    Stroke(dc, r.left, r.top, r.left, r.bottom);
}

// With a session context the kind is a hardware index, and a negative one is refused before the
// cast would turn it into a huge unsigned number. The result points into the device or this
// plotter, so it must not outlive them, and it can be null.
CCurveFieldSet* CPlotter::GetFieldSet(int kind) {
    if (sessionContext) {
        if (kind < 0) return nullptr;
        CHardware* device = sessionContext->GetHardware(static_cast<unsigned>(kind));
        return device ? &device->FieldSet : nullptr;
    }
    if (kind == 0 || kind == 1) return &fieldSet1;
    if (kind == 2) return &fieldSet2;
    return nullptr;
}

// The plotter's own captions come first, then the installed table if it has the right type. The
// static blank object keeps the returned reference valid when neither exists.
const CPlotCaptions& CPlotter::Captions() const {
    static const CPlotCaptions blank;
    if (captions) return *captions;
    if (const auto* installed = dynamic_cast<const CPlotCaptions*>(GetCaptionTable())) return *installed;
    return blank;
}

}  // namespace zem
