// What the ZEM telegrams mean for a device and its session: ZEMPackages
// fills the requests from the device's settings and the current project and
// stores what a received telegram reports in the device, the selection and
// the project, session and curve rows.
#pragma once

#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem {

class CDataObject;
class CHardware;
class CSessionContext;
class CZemTask;

class ZEMPackages final : public ZemPackagesBase {
public:
    ZEMPackages(CSessionContext* context, CHardware& device);

    // Device id and CR; false as well on a database or value error.
    bool CheckHeader() override;
    void FillRequest() override;
    void ProcessReceived() override;

private:
    ZEMPackages(CSessionContext* context, CHardware& device, CZemTask* zem);

    void StoreCurve(CDataObject* session);
    void StoreResult(CDataObject* session);
    void StoreStatus(int32_t accumulator, int32_t modeError);
    void SetRelayFlags(int32_t onField);

    CSessionContext* context_;
    CHardware& device_;
    CZemTask* zem_;  // the device's ZEM state; null for a device of another kind
};

}  // namespace zem
