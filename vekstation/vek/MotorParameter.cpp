/*
 * Fills the motor page from the press: the base class reads the rows given to the constructor, and
 * two further values come straight from the bound press.
 */
#include "vekstation/vek/MotorParameter.h"

#include <cstdio>

namespace vek {

TfraMotorParameter::TfraMotorParameter()
    : TParameterPage({PressValue::MotorSpeed, PressValue::MotorStroke, PressValue::SplitCycleHeight,
                      PressValue::TriggerDown, PressValue::TriggerUp}) {}

void TfraMotorParameter::ReadParameters() {
    TParameterPage::ReadParameters();
    CurrentPosition.Read(RequirePress());
}

void TfraMotorParameter::ReadMR0() {
    constexpr uint16_t kMR0 = 0x2622;
    const uint32_t raw = static_cast<uint32_t>(RequirePress().readDspParameter(kMR0, 1));
    char text[16];
    // Unpadded uppercase hex: 255 gives "$FF".
    std::snprintf(text, sizeof text, "$%X", raw);
    MR0Text = text;
}

}  // namespace vek
