// The exchange of the UVO monitor (device kind 10): one per sent request or
// received frame. ProcessReceived turns the monitor's telegrams into device
// state and, for the operation data, the crimp's CURVES row of the newest
// session with its 150 resampled values.
#pragma once

#include "zem/devices/comm/uvo/uvo_telegrams.h"

namespace zem {

class CHardware;
class CSessionContext;

class UVOPackages final : public UvoPackagesBase {
public:
    // direction -1 for a request to send, -2 for a received frame.
    UVOPackages(CSessionContext* context, CHardware& device, int32_t direction);
    // No request carries a payload that is filled.
    void FillRequest() override {}
    void ProcessReceived() override;

private:
    void StoreOperationData();
    void TakeReferenceCurve();

    CSessionContext* context_;
    CHardware& device_;
};

}  // namespace zem
