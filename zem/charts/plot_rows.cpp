/*
 * Reads record fields through variants converted to the wanted type, and maps a quantity number to
 * its capability setting.
 */
#include "zem/charts/plot_rows.h"

#include "platform/variant.h"
#include "zem/base/display_unit_settings.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem {

double FieldNumber(CDataObject* row, const char* field) {
    vexo::Variant value = row->GetRecord()->GetValue(field);
    value.ChangeTypeOrThrow(vexo::VT_R8);
    return value.dblVal;
}

bool FieldFlag(CDataObject* row, const char* field) {
    vexo::Variant value = row->GetRecord()->GetValue(field);
    value.ChangeTypeOrThrow(vexo::VT_BOOL);
    // After the conversion a true value is VARIANT_TRUE, so this comparison is enough.
    return value.boolVal == vexo::VARIANT_TRUE;
}

int CapabilitySetting(int quantity) {
    const DisplayUnitSettings& u = GetDisplayUnitSettings();
    switch (quantity) {
        case 0:
            return u.capabilityCaptionsForce1;
        case 1:
            return u.capabilityCaptionsWay1;
        case 2:
            return u.capabilityCaptionsForce2;
        // A quantity without a setting counts as switched off, so DrawStatisticsPanel returns
        // before drawing anything for it.
        default:
            return kCaptionsOff;
    }
}

}  // namespace zem
