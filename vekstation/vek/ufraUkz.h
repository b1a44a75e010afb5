// The DSP row of the DC bus voltage in volts.
#pragma once

#include "vekstation/vek/ufraDspPar.h"

namespace vek {

class TfraUkz : public TfraDspPar {
public:
    const char* Caption() const override { return "Ukz [V]"; }
    const char* Hint() const override { return "DC bus voltage"; }
    double ReadValue(TvekFunctionsPress& press) override;
};

}  // namespace vek
