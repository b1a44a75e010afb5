/*
 * Supplies the two tables of field names through which one evaluation serves both station slots.
 * Each table fills the same struct, so code that holds an EvaluatedFieldNames reference addresses
 * either slot's fields without knowing which one it has.
 */
#include "zem/stats/evaluated_device.h"

#include "zem/model/record_fields.h"

namespace zem {

const EvaluatedFieldNames& DeviceOneFieldNames() {
    // The entries bind to the struct's members by position alone. All sixteen have the same type,
    // so a swapped pair compiles and sends values to the wrong field; note that forceCmk comes
    // before forceCm.
    static const EvaluatedFieldNames names{
        curve_fields::kZEMCurveFlag,      curve_fields::kMaxForce,
        curve_fields::kForceValues,       curve_fields::kTemperature,
        session_fields::kNumCurveValues,  session_fields::kUnitForce,
        "SpecificationLimitForce",        session_fields::kForceAverageMax,
        session_fields::kForceStartValue, session_fields::kForceMaximum,
        session_fields::kForceMinimum,    session_fields::kForceStandardTolerance,
        session_fields::kCMKForce,        session_fields::kCMForce,
        session_fields::kDevice1OSG,      session_fields::kDevice1USG,
    };
    return names;
}

const EvaluatedFieldNames& DeviceTwoFieldNames() {
    static const EvaluatedFieldNames names{
        curve_fields::kTORVACurveFlag,
        curve_fields::kMaxTORVAForce,
        curve_fields::kTORVAValues,
        curve_fields::kTemperatureTORVA,
        session_fields::kNumCurveValuesTORVA,
        session_fields::kUnitTORVA,
        "SpecificationLimitForceTORVA",
        session_fields::kForceTORVAAverageMax,
        session_fields::kForceTORVAStartValue,
        session_fields::kTORVAMaximum,
        session_fields::kTORVAMinimum,
        session_fields::kForceTORVAStandardTolerance,
        session_fields::kCMKForceTORVA,
        session_fields::kCMTORVAForce,
        session_fields::kDevice2OSG,
        session_fields::kDevice2USG,
    };
    return names;
}

}  // namespace zem
