/*
 * Finds the family row that drives a device kind and takes watchdog limits and exchanges from it.
 * The lookup tries rows registered at run time before the built-in ones, and a missing row or hook
 * gives a default or null instead of an error. Both lists hold pointers, so a row must stay alive
 * while it is listed.
 */
#include "zem/devices/control/device_families.h"

#include <algorithm>

#include "zem/devices/control/cal/cal_family.h"
#include "zem/devices/control/cfmvela/cfmvela_family.h"
#include "zem/devices/control/external_cfm/external_cfm_family.h"
#include "zem/devices/control/idle/bb07_family.h"
#include "zem/devices/control/qmv/qmv_family.h"
#include "zem/devices/control/sle/sle_family.h"
#include "zem/devices/control/slpc/slpc_family.h"
#include "zem/devices/control/torva/rz58_family.h"
#include "zem/devices/control/torva/torva_family.h"
#include "zem/devices/control/uvo/uvo_family.h"
#include "zem/devices/control/zem/zem_family.h"

namespace zem {

namespace {

const std::vector<const DeviceFamilyRow*>& BuiltInRows() {
    static const std::vector<const DeviceFamilyRow*> rows = {
        &ZemFamily(),  &TorvaFamily(), &QmvFamily(),  &UvoFamily(),         &SleFamily(),     &Bb07Family(),
        &Rz58Family(), &CalFamily(),   &SlpcFamily(), &ExternalCfmFamily(), &CfmVelaFamily(),
    };
    return rows;
}

// A local static, so that the list exists as soon as a registration made during static
// initialization needs it.
std::vector<const DeviceFamilyRow*>& RegisteredRows() {
    static std::vector<const DeviceFamilyRow*> rows;
    return rows;
}

}  // namespace

bool DeviceFamilyRow::Drives(int32_t kind) const {
    return std::find(Kinds.begin(), Kinds.end(), kind) != Kinds.end();
}

const DeviceFamilyRow* FamilyRowOfKind(int32_t kind) {
    const auto& registered = RegisteredRows();
    // Newest first, so the latest registration wins when two rows name the same kind.
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        if ((*it)->Drives(kind)) return *it;
    for (const DeviceFamilyRow* row : BuiltInRows())
        if (row->Drives(kind)) return row;
    return nullptr;
}

WatchdogLimits WatchdogLimitsOf(int32_t kind) {
    const DeviceFamilyRow* family = FamilyRowOfKind(kind);
    if (family && family->Limits) return family->Limits(kind);
    // States up to 1 have a limit of 2 ticks, higher ones 1 tick, and a quiet tick does not end
    // the wait.
    return {1, 1, 2, WatchdogLimits::kNever};
}

std::unique_ptr<ITelegramExchange> MakeDeviceExchange(CHardware& device, int32_t deviceType,
                                                      const ExchangeArgs& args) {
    const DeviceFamilyRow* family = FamilyRowOfKind(deviceType);
    return family && family->MakeExchange ? family->MakeExchange(device, args) : nullptr;
}

CFamilyRegistration::CFamilyRegistration(const DeviceFamilyRow& row) : row_(row) {
    RegisteredRows().push_back(&row_);
}

CFamilyRegistration::~CFamilyRegistration() {
    auto& rows = RegisteredRows();
    // Removal goes by address, so handles may end in any order.
    rows.erase(std::remove(rows.begin(), rows.end(), &row_), rows.end());
}

}  // namespace zem
