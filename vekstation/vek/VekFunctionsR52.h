// Press model R52, also for the identities "R62" and "W315".
#pragma once

#include "vekstation/vek/VekFunctionsRx2.h"

namespace vek {

class TvekR52 : public TvekRx2 {
public:
    TvekR52() = default;
    const char* ClassName() const override { return "TvekR52"; }
    bool isPressType() override;
};

}  // namespace vek
