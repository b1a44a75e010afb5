/*
 * Turns the state of two devices into button texts, colours and gauge levels each time UpdateState
 * is called. InitControls comes first: it reads the system face colour that the buttons and the
 * cleared gauge parts use, and draws the gradients into the background layers. An update then only
 * paints over the composed layers, so RestoreGauges has to bring the gradient back before an
 * update and PresentGauges follows it. The blink phase and the charging step are shared by both
 * devices, and both advance only during updates.
 */
#include "zem/app/state_bar_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/clock.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/caption_table.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

constexpr int kRunningCaption = 10032;
constexpr int kOfflineCaption = 10033;
constexpr int kTeachInCaption = 10034;
constexpr int kTeachCurveCaption = 10035;
constexpr int kNotReadyCaption = 10036;
constexpr int kNotConnectedCaption = 10037;
constexpr int kDisabledCaption = 10038;
constexpr int kEnabledCaption = 10082;
constexpr int kPercentCaption = 10096;
constexpr int kChargingCaption = 10144;
constexpr int kNoDeviceCaption = 10500;
// At step 13 the charging bar is full. Steps 14 and 15 are capped to the same width, so the full
// bar stands for three steps before the count returns to 0.
constexpr double kChargingSteps = 13.0;
constexpr double kLastChargingStep = 15.0;

const vexo::Font kGaugeFont{"Arial", 13, 7};

// An id that is none of the three named ones falls to the last slot, so the index stays within the
// four buttons.
int Slot(int id) {
    switch (id) {
        case CStateBarModel::kState1:
            return 0;
        case CStateBarModel::kName1:
            return 1;
        case CStateBarModel::kState2:
            return 2;
        default:
            return 3;
    }
}

// A null device, or one without a type entry, takes the tag of the kDeviceNone entry; if the table
// has no such entry either, the tag is empty.
std::string ShortTag(const CHardware* device) {
    const DeviceTypeEntry* entry = device ? device->TypeEntry : nullptr;
    if (!entry) entry = DeviceTypeTable().Entry(kDeviceNone);
    return entry ? TextOrEmpty(entry->ShortTag) : std::string();
}

// A caption too long for the buffer is cut, and the count at its end is lost first.
std::string WithCount(int captionId, int count) {
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s %d", CaptionText(captionId).c_str(), count);
    return buffer;
}

// The monitor channel as the bar names it: 10 is channel 2, 11 channel 0.
int ShownChannel(int channel) { return channel == 10 ? 2 : channel == 11 ? 0 : channel; }

}  // namespace

// Red falls along a quarter cosine while green climbs along a line with a half sine added, which
// keeps the middle bright. For width 101 and i = 50, red is 180 and green comes to 255.5, clamped
// to 255. The width must be at least 2, since n is the divisor.
vexo::Colour GaugeGradientColour(int width, int i) {
    const double n = width - 1;
    double red = std::cos(std::numbers::pi / 2 / n * i) * 255;
    if (red < 0) red = 0;
    double green = std::sin(std::numbers::pi / n * i) * 128 + 255 / n * i;
    green = std::clamp(green, 0.0, 255.0);
    return vexo::Rgb(static_cast<int>(red), static_cast<int>(green), 0);
}

// The clock is held by plain pointer and not owned, so it must outlive the model. The texts below
// stand only until the first UpdateState replaces them.
CStateBarModel::CStateBarModel(vexo::IClock* clock) : clock_(clock ? clock : &vexo::SystemClock()) {
    Mutable(kName1).text = "Dev1";
    Mutable(kState1).text = "State dev1";
    Mutable(kName2).text = "Dev2";
    Mutable(kState2).text = "State dev2";
}

StateButton& CStateBarModel::Mutable(int id) { return buttons_[Slot(id)]; }
const StateButton& CStateBarModel::Button(int id) const { return buttons_[Slot(id)]; }

// The back colour is taken from face_ at the time of the call, so a state set before InitControls
// would carry the initial 0. Name buttons do not pass through here and stay uncoloured.
void CStateBarModel::SetState(int id, Style style, const std::string& text) {
    StateButton& b = Mutable(id);
    b.textColour = style == kRunning ? kRunningText : style == kAttention ? kAttentionText : kErrorText;
    b.backColour = face_;
    b.coloured = true;
    b.text = text;
}

void CStateBarModel::InitControls(IPlotWindow* gauge1, vexo::Size size1, IPlotWindow* gauge2,
                                  vexo::Size size2) {
    // Read before anything else, because the background brush and the UpdateState at the end both
    // depend on it.
    face_ = vexo::GetSysColour(vexo::COLOR_BTNFACE);
    background_ = vexo::Brush::SolidBrush(face_);
    IPlotWindow* windows[2] = {gauge1, gauge2};
    const vexo::Size sizes[2] = {size1, size2};
    for (int k = 0; k < 2; ++k) {
        CPlotCanvas& g = gauges_[k];
        g.InitForWindow(windows[k], sizes[k].cx, sizes[k].cy, false, false);
        g.Resize(sizes[k].cx, sizes[k].cy);
        g.Clear();
        DrawGradient(g);
    }
    // Without a context both devices count as absent: both state buttons get the no-device caption
    // and the gauges are emptied inside their frames.
    UpdateState(nullptr, false);
}

// Draws a one-pixel black frame and then one vertical line for each inner column, 1 to w - 2, each
// in its own colour. The result goes to the background layer, so that overpainting the composed
// layer cannot damage it.
void CStateBarModel::DrawGradient(CPlotCanvas& gauge) {
    vexo::ICanvas& dc = gauge.Background();
    const int w = gauge.width;
    const int h = gauge.height;
    dc.SelectPen(vexo::Pen{vexo::PenStyle::Solid, 1, vexo::Rgb(0, 0, 0)});
    dc.Rectangle({0, 0, w, h});
    for (int i = 1; i < w - 1; ++i) {
        dc.SelectPen(vexo::Pen{vexo::PenStyle::Solid, 1, GaugeGradientColour(w, i)});
        dc.MoveTo({i, 1});
        dc.LineTo({i, h - 1});
    }
    gauge.RestoreBackground();
}

// Leaves the outermost pixel on each side alone, which keeps the black frame visible around an
// empty gauge.
void CStateBarModel::ClearGauge(CPlotCanvas& gauge) {
    gauge.Composed().FillRect({1, 1, gauge.width - 1, gauge.height - 1}, background_);
}

// DrawGauge erases to the right of the level and writes a label on top, but draws no gradient
// itself. Without this step a rising level would not show its new columns and labels would pile
// up.
void CStateBarModel::RestoreGauges() {
    for (CPlotCanvas& g : gauges_) g.RestoreBackground();
}
void CStateBarModel::PresentGauges() {
    for (CPlotCanvas& g : gauges_) g.Present();
}
void CStateBarModel::PaintGauges() {
    for (CPlotCanvas& g : gauges_) g.PaintTo();
}

void CStateBarModel::UpdateState(CSessionContext* context, bool externalDatabase) {
    CHardware* d1 = context ? context->GetFirstDevice() : nullptr;
    CHardware* d2 = context ? context->GetSecondDevice() : nullptr;
    Mutable(kName1).text = ShortTag(d1);
    Mutable(kName2).text = ShortTag(d2);

    const uint32_t now = clock_->TickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000400
    // it is 0x500, or 1280 ms, so the phase flips. Exactly 1000 ms does not flip it yet.
    if (now - lastToggle_ > kBlinkMs) {
        lastToggle_ = now;
        blink_ = !blink_;
    }

    if (d1) {
        UpdateDevice1(*d1, *context, externalDatabase);
        DrawGauge(gauges_[0], *d1, *context, externalDatabase);
    } else {
        SetState(kState1, kError, CaptionText(kNoDeviceCaption));
        ClearGauge(gauges_[0]);
    }
    if (d2) {
        DrawGauge(gauges_[1], *d2, *context, externalDatabase);
        UpdateDevice2(*d2, d1, externalDatabase);
    } else {
        SetState(kState2, kError, CaptionText(kNoDeviceCaption));
        ClearGauge(gauges_[1]);
    }
}

// The tests run from strongest to weakest and the first match wins, so an external database hides
// every device state, and measuring hides teach-in and setup. For this device measuring comes from
// the context's selection, whereas UpdateDevice2 asks the device itself.
void CStateBarModel::UpdateDevice1(CHardware& d, CSessionContext& context, bool externalDatabase) {
    std::string stateText;
    const bool hasState = d.GetStateText(&stateText, blink_);
    const std::string connection = d.GetConnectionText();
    // The device's own text wins when it supplies one; the caption table is the fallback.
    auto stateOr = [&](int caption) { return hasState ? stateText : CaptionText(caption); };
    if (externalDatabase) {
        SetState(kState1, kError, CaptionText(kOfflineCaption));
    } else if (d.IsIdentified() && context.Selection().Measuring) {
        SetState(kState1, kRunning, stateOr(kRunningCaption));
    } else if (d.IsIdentified() && d.IsTeachingIn()) {
        SetState(kState1, kAttention,
                 d.TeachCurveCount > 0 ? WithCount(kTeachCurveCaption, d.TeachCurveCount)
                                       : stateOr(kTeachInCaption));
    } else if (d.IsIdentified() && d.IsInSetupMode()) {
        SetState(
            kState1, kAttention,
            blink_ ? (hasState ? stateText : d.FieldSet.SpecialModeCaption()) : CaptionText(kEnabledCaption));
    } else if (d.IsIdentified()) {
        // Identified but idle: the two blink phases alternate between the state and the connection
        // text.
        SetState(kState1, kError, blink_ ? stateOr(kNotReadyCaption) : connection);
    } else if (d.IsEnabled()) {
        SetState(kState1, kError, blink_ ? CaptionText(kNotConnectedCaption) : connection);
    } else {
        SetState(kState1, kError, CaptionText(kDisabledCaption));
    }
}

// Follows the order of UpdateDevice1, with extra cases for a type marked HostedCfm, whose texts
// also depend on whether the first device is identified. d1 may be null; firstIdentified is false
// then and guards the use of d1 further down.
void CStateBarModel::UpdateDevice2(CHardware& d, CHardware* d1, bool externalDatabase) {
    const std::string connection = d.GetConnectionText();
    const bool hostedCfm = d.TypeEntry && d.TypeEntry->HostedCfm;
    const bool firstIdentified = d1 && d1->IsIdentified();
    const bool identified = d.IsIdentified();
    const bool setup = d.IsInSetupMode();
    const std::string setupCaption = d.FieldSet.SpecialModeCaption();
    if (externalDatabase) {
        SetState(kState2, kError, CaptionText(kOfflineCaption));
    } else if (identified && d.Measuring) {
        SetState(kState2, kRunning, setup ? setupCaption : CaptionText(kRunningCaption));
    } else if (identified && d.IsTeachingIn()) {
        if (setup) {
            SetState(kState2, kAttention, setupCaption);
        } else if (d.TeachCurveCount > 0) {
            SetState(kState2, kAttention, WithCount(kTeachCurveCaption, d.TeachCurveCount));
        } else {
            std::string text = CaptionText(kTeachInCaption);
            // Only this type adds its channel. A stored 10 gives " (CH:2)", and a row without a
            // channel value gives " (CH:0)".
            if (d.DeviceType == kDeviceTorva) {
                char channel[32];
                std::snprintf(channel, sizeof channel, " (CH:%d)",
                              ShownChannel(rowfield::Int(d.GetDeviceRow(), "Channel").value_or(0)));
                text += channel;
            }
            SetState(kState2, kAttention, text);
        }
    } else if (identified && setup && hostedCfm && firstIdentified) {
        std::string text;
        d.GetStateText(&text, blink_);
        SetState(kState2, kAttention, text);
    } else if (identified && setup) {
        SetState(kState2, kAttention, blink_ ? setupCaption : CaptionText(kEnabledCaption));
    } else if (identified) {
        SetState(kState2, kError, blink_ ? CaptionText(kNotReadyCaption) : connection);
    } else if (d.IsEnabled()) {
        // A hosted device whose first device is not identified is called not ready rather than not
        // connected. In the other phase, a hosted device with an identified first device shows
        // that device's channel text.
        if (blink_)
            SetState(kState2, kError,
                     CaptionText(hostedCfm && !firstIdentified ? kNotReadyCaption : kNotConnectedCaption));
        else
            SetState(kState2, kError, hostedCfm && firstIdentified ? d1->GetChannelText() : connection);
    } else {
        SetState(kState2, kError, CaptionText(kDisabledCaption));
    }
}

// Covers the part of the gradient above the level and writes the label over the whole gauge. A
// device without the gauge feature, or with a negative task state, gets an empty gauge and no
// label.
void CStateBarModel::DrawGauge(CPlotCanvas& gauge, CHardware& device, CSessionContext& context,
                               bool externalDatabase) {
    const int w = gauge.width;
    const int h = gauge.height;
    vexo::ICanvas& dc = gauge.Composed();
    if (!device.HasFeature(kFeatureAccuGauge) || device.GetTaskState() < 0) {
        ClearGauge(gauge);
        return;
    }
    const bool charging = device.IsCharging();
    int level;
    std::string text;
    if (charging) {
        // With w = 132, step 1 gives 11 and step 13 gives 131, the inner right edge; later steps
        // are held there. The level is worked out before the step advances, so an advance shows at
        // the next update.
        level = std::min(static_cast<int>((w - 2) * step_ / kChargingSteps) + 1, w - 1);
        if (context.ReadyReported > 0) {
            // Zeroed once used, so that one report moves the shared step once even when both
            // gauges are charging.
            context.ReadyReported = 0;
            step_ += 1;
            if (step_ > kLastChargingStep) step_ = 0;
        }
        text = CaptionText(kChargingCaption);
    } else {
        // The next charge starts again from an empty bar.
        step_ = 0;
        const double percent = device.AccuLevelPercent();
        // With w = 102, 50 percent gives 51, 0 percent gives 1 and 100 percent gives 101, where
        // nothing is left to cover.
        level = std::min(static_cast<int>(percent * (w - 2) / 100) + 1, w - 1);
        char buffer[300];
        std::snprintf(buffer, sizeof buffer, "%3.1f%s", percent, CaptionText(kPercentCaption).c_str());
        text = buffer;
    }
    dc.FillRect({level, 1, w - 1, h - 1}, background_);
    // The level is already drawn by now; only the label is held back for an external database or
    // an unidentified device.
    if (externalDatabase || !device.IsIdentified()) return;
    dc.SelectFont(kGaugeFont);
    const vexo::Colour oldColour = dc.SetTextColour(kGaugeText);
    const vexo::Colour oldBack = dc.SetBackColour(0);
    const vexo::BackMode oldMode = dc.SetBackMode(vexo::BackMode::Transparent);
    vexo::Rect r{0, 0, w, h};
    dc.DrawText(text, r, vexo::DT_CENTER | vexo::DT_VCENTER | vexo::DT_SINGLELINE);
    dc.SetBackMode(oldMode);
    dc.SetBackColour(oldBack);
    dc.SetTextColour(oldColour);
}

}  // namespace zem
