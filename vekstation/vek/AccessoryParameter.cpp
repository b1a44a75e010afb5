/*
 * Passes TParameterPage the list of press values that make up the accessory page; the class adds
 * no behaviour of its own, so the list alone decides what the page covers.
 */
#include "vekstation/vek/AccessoryParameter.h"

namespace vek {

TfraAccessoryParameter::TfraAccessoryParameter()
    : TParameterPage({PressValue::ChopperMode, PressValue::ChopperDirection, PressValue::ChopperTime,
                      PressValue::ChopperDelay, PressValue::ChopperCount, PressValue::AirfeederMode,
                      PressValue::AirfeederDirection, PressValue::AirfeederTime, PressValue::AirfeederDelay,
                      PressValue::AirfeederStartpos, PressValue::RewinderMode, PressValue::RewinderRpm,
                      PressValue::RewinderTime, PressValue::RewinderWarnings}) {}

}  // namespace vek
