// The chart windows beside the main view, without their widgets: the curve
// window (the shown and the compare curve over the session's first curve),
// the correlation window and the normal-distribution window. Each draws into
// its own canvas through the view's plotter; the curve window keeps its two
// scroll bars and counters and turns scrolling into curve steps of the
// display. The dialogs in zem/charts/qt show them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zem/charts/chart_window_owner.h"
#include "zem/charts/plot_canvas.h"

namespace zem {

class CDataObject;
class CDisplay;
class CPlotter;
class CSessionContext;

// Which window a command opens.
struct ChartWindowCommand {
    int command;
    int slot;        // ChartWindowSlot
    int templateId;  // 101 curve, 555 correlation, 133 normal distribution
    int kind;
    int updateFlags;  // CDisplay::Update once the window is shown
};
// Null for a command that opens no chart window.
const ChartWindowCommand* FindChartWindowCommand(int command);

class CChartWindow {
public:
    static constexpr int kCurveTemplate = 101;
    static constexpr int kCorrelationTemplate = 555;
    static constexpr int kNormalTemplate = 133;
    static constexpr int kCloseButton = 8;
    static constexpr int kWidth = 643;
    static constexpr int kHeight = 339;
    static constexpr int kOffsetX = 16;
    static constexpr int kOffsetY = 21;
    static constexpr int kMargin = 24;
    static constexpr int kLeft = 58;

    CChartWindow(int templateId, int kind, int slot, vexo::ISurfaceFactory* factory = nullptr);
    virtual ~CChartWindow();
    CChartWindow(const CChartWindow&) = delete;
    CChartWindow& operator=(const CChartWindow&) = delete;

    void Attach(CSessionContext* context, CPlotter* plotter, CDisplay* display);
    // Sets the owner's open flag; Close clears it (once).
    void Open(IChartWindowOwner* owner);
    void Close();
    bool IsOpen() const { return owner_ != nullptr; }

    // The canvas bound to the window, its paint offset set, cleared.
    void BindCanvas(IPlotWindow* window);
    // The window text of the kind, placeholders replaced.
    virtual std::string Title() const = 0;

    int TemplateId() const { return templateId_; }
    int Kind() const { return kind_; }
    int Slot() const { return slot_; }
    CPlotCanvas& Canvas() { return *canvas_; }

protected:
    // Clear, frame over the plotting area and the chart; shown at once.
    void RedrawChart(bool correlation);

    CSessionContext* context_ = nullptr;
    CPlotter* plotter_ = nullptr;
    CDisplay* display_ = nullptr;

private:
    std::unique_ptr<CPlotCanvas> canvas_;
    int templateId_;
    int kind_;
    int slot_;
    IChartWindowOwner* owner_ = nullptr;
};

class CCurveWindow final : public CChartWindow {
public:
    static constexpr int kCompareBar = 1240;
    static constexpr int kMeasuredBar = 1243;
    static constexpr int kCompareCounter = 1280;
    static constexpr int kMeasuredCounter = 1281;
    static constexpr int kMeasuredLabel = 1743;
    static constexpr int kCompareLabel = 1744;
    // Scroll codes of a horizontal scroll bar.
    enum ScrollCode : int { kLineLeft = 0, kLineRight = 1, kThumbPosition = 4, kThumbTrack = 5 };

    struct ScrollBar {
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        int count = 0;
    };
    struct CurveStep {
        unsigned op;
        int value;
    };

    // kind 0 force, 1 way, 2 force of device 2, 4 force and way.
    CCurveWindow(int kind, int slot, vexo::ISurfaceFactory* factory = nullptr);
    std::string Title() const override;

    // Scroll bars 0..0 and their counters.
    void OnInitDialog();
    // Frame, scales and the session's first curve as the background.
    void SetSession(CDataObject* session);
    // The curves over the background, scroll bars and counters.
    void ShowCurves(CDataObject* curve, CDataObject* session, CDataObject* compare, bool onlyCompare);
    // A scroll of bar 1240 or 1243: the new position and the display's step
    // it asks for (none at the ends or for other codes), which goes to the display.
    std::optional<CurveStep> OnHScroll(int barId, int code, int thumbPosition);

    const ScrollBar& Bar(int barId) const { return barId == kCompareBar ? compare_ : measured_; }
    // "%d/%d\n" of the bar's position and count.
    std::string CounterText(int barId) const;

private:
    ScrollBar measured_;
    ScrollBar compare_;
};

class CKorelWindow final : public CChartWindow {
public:
    explicit CKorelWindow(int kind = 1, vexo::ISurfaceFactory* factory = nullptr);
    std::string Title() const override;
    void Redraw() { RedrawChart(true); }
};

class CNormalWindow final : public CChartWindow {
public:
    // kind 0 force of device 1, 1 way, 2 force of device 2.
    CNormalWindow(int kind, int slot, vexo::ISurfaceFactory* factory = nullptr);
    std::string Title() const override;
    void Redraw() { RedrawChart(false); }
};

}  // namespace zem
