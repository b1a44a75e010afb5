/*
 * Holds the one settings record, built on first use.
 */
#include "zem/base/display_unit_settings.h"

namespace zem {

DisplayUnitSettings& GetDisplayUnitSettings() {
    static DisplayUnitSettings settings;
    return settings;
}

}  // namespace zem
