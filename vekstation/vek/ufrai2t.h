// The DSP row of the motor's I2t load (unscaled).
#pragma once

#include "vekstation/vek/ufraDspPar.h"

namespace vek {

class TfraI2t : public TfraDspPar {
public:
    const char* Caption() const override { return "I2t [1]"; }
    const char* Hint() const override { return "I2t of the motor"; }
    double ReadValue(TvekFunctionsPress& press) override;
};

}  // namespace vek
