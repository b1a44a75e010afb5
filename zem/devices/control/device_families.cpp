#include "zem/devices/control/device_families.h"

#include <algorithm>

#include "zem/devices/comm/cal/cal_codec.h"
#include "zem/devices/comm/cfmvela/cfmvela_codec.h"
#include "zem/devices/comm/qmv/qmv_codec.h"
#include "zem/devices/comm/rz58/rz58_codec.h"
#include "zem/devices/comm/sle/sle_codec.h"
#include "zem/devices/comm/slpc/slpc_codec.h"
#include "zem/devices/comm/torva/torva_codec.h"
#include "zem/devices/comm/uvo/uvo_codec.h"
#include "zem/devices/comm/zem/zem_codec.h"
#include "zem/devices/control/cal/cal_packages.h"
#include "zem/devices/control/cal/cal_task.h"
#include "zem/devices/control/cfmvela/cfmvela_packages.h"
#include "zem/devices/control/cfmvela/cfmvela_task.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/external_cfm/external_cfm_task.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/idle/idle_task.h"
#include "zem/devices/control/qmv/qmv_task.h"
#include "zem/devices/control/sle/sle_packages.h"
#include "zem/devices/control/sle/sle_task.h"
#include "zem/devices/control/slpc/slpc_packages.h"
#include "zem/devices/control/slpc/slpc_task.h"
#include "zem/devices/control/torva/torva_packages.h"
#include "zem/devices/control/torva/torva_task.h"
#include "zem/devices/control/uvo/uvo_packages.h"
#include "zem/devices/control/uvo/uvo_task.h"
#include "zem/devices/control/zem/zem_packages.h"
#include "zem/devices/control/zem/zem_task.h"

namespace zem {

namespace {

template <int32_t Threshold, int32_t Above, int32_t AtOrBelow, int32_t QuietEndsAbove>
WatchdogLimits Limits(int32_t) {
    return {Threshold, Above, AtOrBelow, QuietEndsAbove};
}

constexpr int32_t kNever = WatchdogLimits::kNever;

// The ZEM family: the load signal adapters wait longer.
WatchdogLimits ZemLimits(int32_t kind) {
    if (kind == kDeviceZem7103Lsa || kind == kDeviceLsa) return {3, 6, 6, -1};
    return {3, 2, 1, -1};
}

const std::vector<DeviceFamilyRow>& BuiltInRows() {
    static const std::vector<DeviceFamilyRow> rows = [] {
        std::vector<DeviceFamilyRow> r;
        DeviceFamilyRow zem;
        zem.Name = "ZEM";
        zem.Kinds = {kDeviceZem7101, kDeviceZem7103Lsa, kDeviceLsa,
                     kDeviceZem7102, kDeviceZem7103,    kDeviceZem710x};
        zem.Codec = &ZemCodec();
        zem.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<ZEMPackages>(d.GetContext(), d);
        };
        zem.MakeTask = MakeZemTask;
        zem.Send = CHardware::SendZem;
        zem.Limits = ZemLimits;
        zem.SentTrace = "SEND CMD TO ZEM!";
        zem.FailedTrace = "ZEM Error while Sending Package!";
        r.push_back(zem);

        DeviceFamilyRow torva;
        torva.Name = "TORVA";
        torva.Kinds = {kDeviceTorva};
        torva.Codec = &TorvaCodec();
        torva.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<TORVAPackages>(d.GetContext(), a.FrameLength, d,
                                                   a.Sending ? '#' : a.Lead);
        };
        torva.MakeTask = MakeTorvaTask;
        torva.Send = CHardware::SendMonitor;
        torva.Limits = Limits<8, 6, 6, -1>;
        torva.SentTrace = "SEND CMD TO TORVA!";
        torva.FailedTrace = "TORVA Error while Sending Package!";
        r.push_back(torva);

        DeviceFamilyRow qmv;
        qmv.Name = "QMV";
        qmv.Kinds = {kDeviceQmv};
        qmv.Codec = &QmvCodec();
        qmv.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<QMVPackages>(d.GetContext(), d);
        };
        qmv.MakeTask = MakeQmvTask;
        qmv.Send = CHardware::SendPlain;
        qmv.Limits = Limits<1, 10, 2, -1>;
        qmv.SentTrace = "SEND CMD TO QMV!";
        qmv.FailedTrace = "QMV Error while Sending Package!";
        r.push_back(qmv);

        DeviceFamilyRow uvo;
        uvo.Name = "UVO";
        uvo.Kinds = {kDeviceUvo};
        uvo.Codec = &UvoCodec();
        uvo.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<UVOPackages>(d.GetContext(), d, a.Sending ? -1 : -2);
        };
        uvo.MakeTask = MakeUvoTask;
        uvo.Send = CHardware::SendPlain;
        uvo.Limits = Limits<3, 12, 4, kNever>;
        uvo.SentTrace = "SEND CMD TO UVO!";
        uvo.FailedTrace = "UVO Error while Sending Package!";
        r.push_back(uvo);

        DeviceFamilyRow sle;
        sle.Name = "SLE";
        sle.Kinds = {kDeviceSle};
        sle.Codec = &SleCodec();
        sle.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<SLEPackages>(d.GetContext(), d);
        };
        sle.MakeTask = MakeSleTask;
        sle.Send = CHardware::SendPlain;
        sle.Limits = Limits<1, 10, 2, 1>;
        sle.SentTrace = "SEND CMD TO SLE!";
        sle.FailedTrace = "SLE Error while Sending Package!";
        r.push_back(sle);

        DeviceFamilyRow bb07;
        bb07.Name = "BB07";
        bb07.Kinds = {kDeviceBb07};
        bb07.MakeTask = MakeIdleTask;
        bb07.Send = CHardware::SendPlain;
        bb07.Limits = Limits<4, 15, 7, kNever>;
        bb07.SentTrace = "SEND CMD TO BB07!";
        bb07.FailedTrace = "BB07 Error while Sending Package!";
        r.push_back(bb07);

        DeviceFamilyRow rz58;
        rz58.Name = "RZ58";
        rz58.Kinds = {kDeviceRz58};
        rz58.Codec = &Rz58Codec();
        rz58.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<RZ58Packages>(d.GetContext(), d, a.Sending, a.DeviceInitiated);
        };
        rz58.MakeTask = MakeRz58Task;
        rz58.Send = CHardware::SendMonitor;
        rz58.Limits = Limits<9, 6, 6, -1>;
        rz58.SentTrace = "SEND CMD TO RZ58!";
        rz58.FailedTrace = "RZ58 Error while Sending Package!";
        r.push_back(rz58);

        DeviceFamilyRow cal;
        cal.Name = "CAL";
        cal.Kinds = {kDeviceZem7200};
        cal.Codec = &CalCodec();
        cal.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            CCalDeviceData* data = d.CalData();
            return data ? std::make_unique<CALPackages>(d.GetContext(), d, *data) : nullptr;
        };
        cal.MakeTask = MakeCalTask;
        cal.Send = CHardware::SendCal;
        cal.Limits = Limits<3, 2, 1, -1>;
        cal.FailedTrace = "CAL Error while Sending Package!";
        r.push_back(cal);

        DeviceFamilyRow slpc;
        slpc.Name = "SLPC";
        slpc.Kinds = {kDeviceSlpc};
        slpc.Codec = &SlpcCodec();
        slpc.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<SLPCPackages>(d.GetContext(), d, a.MessageKind, a.Value1, a.Value2 != 0);
        };
        slpc.MakeTask = MakeSlpcTask;
        slpc.Send = CHardware::SendSlpc;
        slpc.Limits = Limits<1, 10, 2, -1>;
        slpc.SentTrace = "SEND CMD TO SLPC!";
        slpc.FailedTrace = "SLPC: Error while Sending Package!";
        r.push_back(slpc);

        DeviceFamilyRow externalCfm;
        externalCfm.Name = "CAL_CFM";
        externalCfm.Kinds = {kDeviceExternalCfm};
        externalCfm.MakeTask = MakeExternalCfmTask;
        r.push_back(externalCfm);

        DeviceFamilyRow vela;
        vela.Name = "CFM_Vela";
        vela.Kinds = {kDeviceCfmVela};
        vela.Codec = &CfmVelaCodec();
        vela.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<CFMVelaPackages>(d.GetContext(), a.FrameLength, d);
        };
        vela.MakeTask = MakeCfmVelaTask;
        vela.Send = CHardware::SendCfmVela;
        vela.Limits = Limits<8, 10, 10, -1>;
        vela.SentTrace = "SEND CMD TO CFM_Vela!";
        vela.FailedTrace = "CFM_Vela Error while Sending Package!";
        r.push_back(vela);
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

WatchdogLimits WatchdogLimitsOf(int32_t kind) {
    const DeviceFamilyRow* family = FamilyRowOfKind(kind);
    if (family && family->Limits) return family->Limits(kind);
    return {1, 1, 2, kNever};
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
    rows.erase(std::remove(rows.begin(), rows.end(), &row_), rows.end());
}

}  // namespace zem
