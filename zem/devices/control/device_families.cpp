#include "zem/devices/control/device_families.h"

#include <algorithm>

#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/external_cfm/external_cfm_task.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/idle/idle_task.h"
#include "zem/devices/control/qmv/qmv_task.h"
#include "zem/devices/control/sle/sle_task.h"
#include "zem/devices/control/slpc/slpc_task.h"
#include "zem/devices/control/torva/torva_task.h"
#include "zem/devices/control/uvo/uvo_task.h"
#include "zem/devices/control/zem/zem_task.h"

namespace zem {

namespace {

const std::vector<DeviceFamilyRow>& BuiltInRows() {
    static const std::vector<DeviceFamilyRow> rows = [] {
        std::vector<DeviceFamilyRow> r;
        r.push_back(
            {"ZEM",
             {kDeviceZem7101, kDeviceZem7103Lsa, kDeviceLsa, kDeviceZem7102, kDeviceZem7103, kDeviceZem710x},
             MakeZemTask});
        r.push_back({"TORVA", {kDeviceTorva}, MakeTorvaTask});
        r.push_back({"QMV", {kDeviceQmv}, MakeQmvTask});
        r.push_back({"UVO", {kDeviceUvo}, MakeUvoTask});
        r.push_back({"SLE", {kDeviceSle}, MakeSleTask});
        r.push_back({"BB07", {kDeviceBb07}, MakeIdleTask});
        r.push_back({"RZ58", {kDeviceRz58}, MakeRz58Task});
        r.push_back({"CAL", {kDeviceZem7200}, MakeCalTask});
        r.push_back({"SLPC", {kDeviceSlpc}, MakeSlpcTask});
        r.push_back({"CAL_CFM", {kDeviceExternalCfm}, MakeExternalCfmTask});
        r.push_back({"CFM_Vela", {kDeviceCfmVela}, MakeCfmVelaTask});
        return r;
    }();
    return rows;
}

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
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        if ((*it)->Drives(kind)) return *it;
    for (const DeviceFamilyRow& row : BuiltInRows())
        if (row.Drives(kind)) return &row;
    return nullptr;
}

CFamilyRegistration::CFamilyRegistration(const DeviceFamilyRow& row) : row_(row) {
    RegisteredRows().push_back(&row_);
}

CFamilyRegistration::~CFamilyRegistration() {
    auto& rows = RegisteredRows();
    rows.erase(std::remove(rows.begin(), rows.end(), &row_), rows.end());
}

}  // namespace zem
