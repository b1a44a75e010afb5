// Press model R42: an Rx2 press without QMV crimp position, with four
// encoder errors in its catalogue.
#pragma once

#include "vekstation/vek/VekFunctionsRx2.h"

namespace vek {

class TErrorInfoR42 : public TErrorInfoRx2 {
public:
    static TErrorInfo& Shared();

protected:
    TErrorInfoR42();
};

class TvekR42 : public TvekRx2 {
public:
    TvekR42();
    const char* ClassName() const override { return "TvekR42"; }
    bool isPressType() override;
    bool hasCrimpPosition() override { return false; }
};

}  // namespace vek
