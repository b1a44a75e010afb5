// The motor parameter page: motor speed, stroke, split cycle height and
// the triggers, the current position, and the drive variable MR0.
#pragma once

#include <string>

#include "vekstation/vek/uFraVekBase.h"

namespace vek {

class TfraMotorParameter : public TParameterPage {
public:
    TfraMotorParameter();
    // The five rows, then the current position (value and range, no bounds).
    void ReadParameters() override;
    // Reads the drive variable MR0 into MR0Text ("$%X").
    void ReadMR0();

    TParameterRow CurrentPosition{PressValue::CurrentPosition};
    std::string MR0Text;
};

}  // namespace vek
