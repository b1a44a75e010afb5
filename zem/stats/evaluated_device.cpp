#include "zem/stats/evaluated_device.h"

namespace zem {

const EvaluatedFieldNames& DeviceOneFieldNames() {
    static const EvaluatedFieldNames names{
        "bZEMCurve",
        "MaxForce",
        "ForceValues",
        "Temperature",
        "NumCurveValues",
        "UnitForce",
        "SpecificationLimitForce",
        "ForceAverageMax",
        "ForceStartValue",
        "ForceMaximum",
        "ForceMinimum",
        "ForceStandardTolerance",
        "CMKForce",
        "CMForce",
        "Device1OSG",
        "Device1USG",
    };
    return names;
}

const EvaluatedFieldNames& DeviceTwoFieldNames() {
    static const EvaluatedFieldNames names{
        "bTORVACurve",
        "MaxTORVAForce",
        "TORVAValues",
        "TemperatureTORVA",
        "NumCurveValuesTORVA",
        "UnitTORVA",
        "SpecificationLimitForceTORVA",
        "ForceTORVAAverageMax",
        "ForceTORVAStartValue",
        "TORVAMaximum",
        "TORVAMinimum",
        "ForceTORVAStandardTolerance",
        "CMKForceTORVA",
        "CMTORVAForce",
        "Device2OSG",
        "Device2USG",
    };
    return names;
}

}  // namespace zem
