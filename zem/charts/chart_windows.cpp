/*
 * Runs the chart windows: a command is looked up in a table that gives slot, template and kind,
 * and the window reports itself open or closed to its owner through the slot. Drawing goes through
 * the attached plotter onto the window's canvas. The curve window keeps frame, scales and the
 * first curve as a background made by SetSession, and ShowCurves lays the selected curves over it.
 * Scrolling changes a bar and passes the step to the display.
 */
#include "zem/charts/chart_windows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

#include "zem/charts/display.h"
#include "zem/charts/plot_captions.h"
#include "zem/charts/plotter.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/ui/command_ids.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

constexpr int kCurveUpdate = CDisplay::kSessionFlags;
constexpr int kChartUpdate = CDisplay::kChartWindowFlags;

// Within a template the kind tells the windows apart. The curve kinds 0, 1, 2 and 4 must match the
// cases in CCurveWindow::Title, since another kind gets an empty title.
constexpr std::array<ChartWindowCommand, 8> kCommands = {{
    {kCmdForceWindow, kForceWindowSlot, CChartWindow::kCurveTemplate, 0, kCurveUpdate},
    {kCmdWayWindow, kWayWindowSlot, CChartWindow::kCurveTemplate, 1, kCurveUpdate},
    {kCmdTorvaForceWindow, kTorvaForceWindowSlot, CChartWindow::kCurveTemplate, 2, kCurveUpdate},
    {kCmdForceWayWindow, kForceWayWindowSlot, CChartWindow::kCurveTemplate, 4, kCurveUpdate},
    {kCmdCorrelationWindow, kCorrelationWindowSlot, CChartWindow::kCorrelationTemplate, 1, kChartUpdate},
    {kCmdNormalForce1Window, kNormalForce1WindowSlot, CChartWindow::kNormalTemplate, 0, kChartUpdate},
    {kCmdNormalWay1Window, kNormalWay1WindowSlot, CChartWindow::kNormalTemplate, 1, kChartUpdate},
    {kCmdNormalForce2Window, kNormalForce2WindowSlot, CChartWindow::kNormalTemplate, 2, kChartUpdate},
}};

// Prefers the plotter's captions, then the global table if it is of the right type, and otherwise
// an empty one. The empty one is static so that the returned reference stays valid.
const CPlotCaptions& InstalledCaptions(const CPlotter* plotter) {
    static const CPlotCaptions blank;
    if (plotter) return plotter->Captions();
    if (const auto* installed = dynamic_cast<const CPlotCaptions*>(GetCaptionTable())) return *installed;
    return blank;
}

// Counts the whole list that holds the row, not the row's own children.
int CountOf(CDataObject* row) {
    DBChildren* list = row ? row->GetOwningList() : nullptr;
    return list ? list->GetCount() : 0;
}

// The row's 1-based place in its list; 0 for none.
int IndexOf(CDataObject* row) { return row ? row->GetIndexInParent() : 0; }

}  // namespace

// Returns a pointer into the constant table, valid for the whole run and not to be freed, or null
// for a command that opens no chart window.
const ChartWindowCommand* FindChartWindowCommand(int command) {
    for (const ChartWindowCommand& c : kCommands)
        if (c.command == command) return &c;
    return nullptr;
}

CChartWindow::CChartWindow(int templateId, int kind, int slot, vexo::ISurfaceFactory* factory)
    : canvas_(factory ? std::make_unique<CPlotCanvas>(factory) : std::make_unique<CPlotCanvas>()),
      templateId_(templateId),
      kind_(kind),
      slot_(slot) {}

// Closing here clears the slot flag even if nobody closed the window. The owner must therefore
// outlive a window that is still open.
CChartWindow::~CChartWindow() { Close(); }

// Null pointers are allowed for plotter and display: without a plotter the charts stay blank,
// without a display scrolling moves the bars but notifies nobody.
void CChartWindow::Attach(CSessionContext* context, CPlotter* plotter, CDisplay* display) {
    context_ = context;
    plotter_ = plotter;
    display_ = display;
}

void CChartWindow::Open(IChartWindowOwner* owner) {
    owner_ = owner;
    if (owner_) owner_->SetChartWindowOpen(slot_, true);
}

void CChartWindow::Close() {
    if (owner_) owner_->SetChartWindowOpen(slot_, false);
    // Forgetting the owner makes a second Close, such as the one from the destructor, do nothing.
    owner_ = nullptr;
}

void CChartWindow::BindCanvas(IPlotWindow* window) {
    CPlotCanvas& c = Canvas();
    c.InitForWindow(window, kWidth, kHeight, false, false);
    c.paintOffsetX = kOffsetX;
    c.paintOffsetY = kOffsetY;
    c.Clear();
}

// Starts from a cleared canvas, so nothing of the previous chart remains. Without a plotter the
// empty canvas is presented.
void CChartWindow::RedrawChart(bool correlation) {
    CPlotCanvas& c = Canvas();
    c.Clear();
    c.paintOffsetX = kOffsetX;
    c.paintOffsetY = kOffsetY;
    if (plotter_) {
        const int left = kLeft, top = kMargin / 2, right = kWidth - kMargin, bottom = kHeight - kMargin;
        // The plotter draws on the composed layer, which is what is shown;
        // the background stays the cleared canvas.
        plotter_->DrawChartFrame(c, left, top, right, bottom, false);
        if (correlation)
            plotter_->DrawCorrelation(c, left, top, right, bottom, false);
        else
            plotter_->DrawGaussian(c, Kind(), left, top, right, bottom, false);
    }
    c.Present();
}

// ---- curve window ----

CCurveWindow::CCurveWindow(int kind, int slot, vexo::ISurfaceFactory* factory)
    : CChartWindow(kCurveTemplate, kind, slot, factory) {}

std::string CCurveWindow::Title() const {
    const CPlotCaptions& cap = InstalledCaptions(plotter_);
    switch (Kind()) {
        case 0:
            return cap.Text(10067);
        case 1:
            return cap.Text(10068);
        case 2:
            return cap.Text(10069);
        case 4:
            return cap.Text(10143);
        default:
            return std::string();
    }
}

// Puts both bars back to zero position and count. They get real values from the next ShowCurves.
void CCurveWindow::OnInitDialog() { measured_ = compare_ = ScrollBar{}; }

// The text ends with a line break: curve 3 of 12 gives "3/12" and a newline.
std::string CCurveWindow::CounterText(int barId) const {
    const ScrollBar& b = Bar(barId);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d\n", b.position, b.count);
    return text;
}

// Builds the background for a session: frame, scales and first curve are drawn on the composed
// layer and then copied to the background. Call it before ShowCurves, which restores that
// background and does not draw curve 1 when it is the measured curve or a compare curve shown
// alone.
void CCurveWindow::SetSession(CDataObject* session) {
    CPlotCanvas& c = Canvas();
    c.Clear();
    c.paintOffsetX = kOffsetX;
    c.paintOffsetY = kOffsetY;
    if (plotter_) {
        const int left = kLeft, top = kMargin / 2, right = kWidth - kMargin / 2, bottom = kHeight - kMargin;
        plotter_->DrawChartFrame(c, left, top, right, bottom, false);
        plotter_->DrawForceWayCurves(c, session, left, top, right, bottom, Kind(), false);
        try {
            DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
            // Lists count from 1, so item 1 is the first curve. With no session, no list or an
            // empty list, first stays null and no curve is drawn.
            if (CDataObject* first = curves && curves->GetCount() >= 1 ? curves->GetItem(1) : nullptr)
                plotter_->DrawCurve(c.Composed(), first, kLeft, kMargin / 2, kWidth - 3 * kMargin,
                                    kHeight - 3 * kMargin / 2, nullptr, 2, Kind(), nullptr, false, false);
        } catch (const std::exception&) {
            // A list that cannot be read: frame and scales only.
        }
        // Frame, scales and the first curve all belong to the background.
        c.Background().CopyFrom(0, 0, c.width, c.height, c.Composed(), 0, 0);
    }
    c.RestoreBackground();
    for (ScrollBar* b : {&compare_, &measured_}) {
        // Bars run from 1 to count, or stay at 0 when there is nothing to scroll. With count 5 a
        // position of 0 is raised to 1 and one of 9 is lowered to 5.
        b->minimum = b->count > 0 ? 1 : 0;
        b->maximum = b->count;
        if (b->position < b->minimum) b->position = b->minimum;
        if (b->position > b->maximum) b->position = b->maximum;
    }
}

void CCurveWindow::ShowCurves(CDataObject* a, CDataObject* session, CDataObject* b, bool onlyCompare) {
    CPlotCanvas& c = Canvas();
    // Removes the curves of the previous call, so that they do not pile up.
    c.RestoreBackground();
    if (plotter_) {
        // Uses the same rectangle as the first curve in SetSession. Both must change together, or
        // the overlaid curves no longer line up with the background.
        auto draw = [&](CDataObject* row, int mode, CDataObject* second) {
            plotter_->DrawCurve(c.Composed(), row, kLeft, kMargin / 2, kWidth - 3 * kMargin,
                                kHeight - 3 * kMargin / 2, nullptr, mode, Kind(), second, false, false);
        };
        try {
            // Curve 1 is the background already.
            if (a && b) {
                // The compare curve goes first, so the measured one lies on top. Here b is drawn
                // even if it is curve 1, whereas on its own it would be skipped as part of the
                // background.
                draw(b, 3, session);
                if (IndexOf(a) > 1) draw(a, 1, nullptr);
            } else if (a) {
                if (IndexOf(a) > 1) draw(a, 1, nullptr);
            } else if (b && IndexOf(b) > 1) {
                // onlyCompare matters in this branch alone, where it withholds the session from
                // the plotter.
                draw(b, 3, onlyCompare ? nullptr : session);
            }
        } catch (const std::exception&) {
            // A curve that cannot be read is left out.
        }
    }
    c.Present();
    // Sets the bars from the rows shown, even if drawing failed. Row 3 of 12 gives position 3 and
    // range 1 to 12; a null row gives zeros throughout.
    auto set = [](ScrollBar& bar, CDataObject* row) {
        bar.count = CountOf(row);
        bar.position = row ? IndexOf(row) : 0;
        bar.minimum = row ? 1 : 0;
        bar.maximum = row ? bar.count : 0;
    };
    set(measured_, a);
    set(compare_, b);
}

std::optional<CCurveWindow::CurveStep> CCurveWindow::OnHScroll(int barId, int code, int thumb) {
    if (barId != kCompareBar && barId != kMeasuredBar) return std::nullopt;
    const bool compare = barId == kCompareBar;
    ScrollBar& bar = compare ? compare_ : measured_;
    // Stays empty at either end of the range and for other scroll codes, so the display is not
    // called and the caller gets nullopt.
    std::optional<CurveStep> step;
    switch (code) {
        case kLineLeft:
            // The bar moves before the step is built, so the step carries the new position. The
            // operation number tells the display which curve moves and how: 5, 4 and 7 for the
            // compare bar, 2, 1 and 8 for the measured one.
            if (bar.position > 1) step = CurveStep{compare ? 5u : 2u, --bar.position};
            break;
        case kLineRight:
            if (bar.position < bar.count) step = CurveStep{compare ? 4u : 1u, ++bar.position};
            break;
        case kThumbPosition:
        case kThumbTrack:
            // Keeps the thumb inside the range: with 12 curves, 15 becomes 12 and 0 becomes 1. On
            // an empty bar the result is 0, and a step is still sent.
            bar.position = std::max(bar.minimum, std::min(thumb, bar.maximum));
            step = CurveStep{compare ? 7u : 8u, bar.position};
            break;
        default:
            break;
    }
    if (step && display_) display_->StepCurve(step->op, step->value);
    return step;
}

// ---- correlation and normal-distribution windows ----

CKorelWindow::CKorelWindow(int kind, vexo::ISurfaceFactory* factory)
    : CChartWindow(kCorrelationTemplate, kind, kCorrelationWindowSlot, factory) {}

// The command id serves as the text id in the language store too.
std::string CKorelWindow::Title() const { return g_languageStore.GetText(kCmdCorrelationWindow); }

CNormalWindow::CNormalWindow(int kind, int slot, vexo::ISurfaceFactory* factory)
    : CChartWindow(kNormalTemplate, kind, slot, factory) {}

// Kinds 0 to 2 are those the command table gives to the normal template; another kind gets an
// empty title.
std::string CNormalWindow::Title() const {
    switch (Kind()) {
        case 0:
            return g_languageStore.GetText(32818);
        case 1:
            return g_languageStore.GetText(32819);
        case 2:
            return g_languageStore.GetText(32820);
        default:
            return std::string();
    }
}

}  // namespace zem
