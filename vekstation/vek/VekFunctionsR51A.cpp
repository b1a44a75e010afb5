/*
 * Changes R51 in two points: geometry comes from the press, and S3 is written to parameter 8.
 */
#include "vekstation/vek/VekFunctionsR51A.h"

namespace vek {

// Undoes the Known flag that R51's constructor has just set.
TvekR51A::TvekR51A() { Geometry.Known = false; }

bool TvekR51A::isPressType() { return identityContains({"R51A"}); }

void TvekR51A::getCurveGeometry(TCurveGeometry& geometry) { askCurveGeometry(geometry); }

void TvekR51A::setValue(PressValue value, int32_t v) {
    if (value == PressValue::S3) {
        setParWord(8, v);
        return;
    }
    TvekR51::setValue(value, v);
}

}  // namespace vek
