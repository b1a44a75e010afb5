// The device state bar as data: for device 1 and device 2 a name button
// with the short tag of the device kind, a state button whose text and
// colours tell the device's state (blinking between two texts at most once
// a second), and an accumulator gauge: a red-to-green gradient drawn once
// into the gauge's background layer, filled up to the level and labelled.
// The blink and the charging animation run on the clock's tick count while
// updates come; the bar starts no timer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/canvas.h"
#include "zem/charts/plot_canvas.h"
#include "zem/ui/command_ids.h"

namespace vexo {
class IClock;
}

namespace zem {

class CHardware;
class CSessionContext;

struct StateButton {
    std::string text;
    vexo::Colour textColour = 0;
    vexo::Colour backColour = 0;
    bool coloured = false;  // SetColors has been called
};

class CStateBarModel {
public:
    static constexpr int kName1 = kCmdDevice1NameButton;
    static constexpr int kState1 = kCmdDevice1StateButton;
    static constexpr int kGauge1 = 1857;
    static constexpr int kName2 = kCmdDevice2NameButton;
    static constexpr int kState2 = kCmdDevice2StateButton;
    static constexpr int kGauge2 = 1858;
    static constexpr uint32_t kBlinkMs = 1000;

    // clock null: the program's clock.
    explicit CStateBarModel(vexo::IClock* clock = nullptr);

    // Once: the styles from the system colours, each gauge bound to its
    // window at its size with the gradient drawn, then UpdateState (null).
    void InitControls(IPlotWindow* gauge1, vexo::Size size1, IPlotWindow* gauge2, vexo::Size size2);
    // Name buttons, blink, state buttons and the gauges' composed layers.
    void UpdateState(CSessionContext* context, bool externalDatabase);
    // The gradients back into the composed layers.
    void RestoreGauges();
    void PresentGauges();
    void PaintGauges();

    // Buttons by id (1853 to 1856); the name buttons are never coloured.
    const StateButton& Button(int id) const;
    CPlotCanvas& Gauge(int device) { return device == 2 ? gauges_[1] : gauges_[0]; }
    bool Blink() const { return blink_; }
    double AnimationStep() const { return step_; }

    static constexpr vexo::Colour kErrorText = vexo::Rgb(200, 5, 5);
    static constexpr vexo::Colour kAttentionText = vexo::Rgb(200, 100, 0);
    static constexpr vexo::Colour kRunningText = vexo::Rgb(10, 175, 10);
    static constexpr vexo::Colour kGaugeText = vexo::Rgb(0, 0, 128);

private:
    enum Style { kError, kAttention, kRunning };
    StateButton& Mutable(int id);
    void SetState(int id, Style style, const std::string& text);
    void DrawGradient(CPlotCanvas& gauge);
    void ClearGauge(CPlotCanvas& gauge);
    void DrawGauge(CPlotCanvas& gauge, CHardware& device, CSessionContext& context, bool externalDatabase);
    void UpdateDevice1(CHardware& d1, CSessionContext& context, bool externalDatabase);
    void UpdateDevice2(CHardware& d2, CHardware* d1, bool externalDatabase);

    vexo::IClock* clock_;
    vexo::Colour face_ = 0;
    vexo::Brush background_;
    std::array<StateButton, 4> buttons_;  // 1853, 1854, 1855, 1856
    std::array<CPlotCanvas, 2> gauges_;
    bool blink_ = false;
    uint32_t lastToggle_ = 0;
    double step_ = 0.0;  // charging animation, shared by both gauges
};

// The red-to-green gradient of a gauge of the width at column i (1 .. width - 2).
vexo::Colour GaugeGradientColour(int width, int i);

}  // namespace zem
