// The exchange of the CFM-Vela monitor (device kind 17): one per sent
// request or received frame. FillRequest fills a request from the device's
// data-set counts; ProcessReceived turns what the monitor sent into device
// state and the newest session's rows, and asks for the next data set.
#pragma once

#include "zem/devices/comm/cfmvela/cfmvela_telegrams.h"

namespace zem {

class CCfmVelaTask;
class CHardware;
class CSessionContext;
class CDataObject;

class CFMVelaPackages final : public CfmVelaPackagesBase {
public:
    CFMVelaPackages(CSessionContext* context, int32_t frameLength, CHardware& device);
    void FillRequest() override;
    void ProcessReceived() override;

private:
    void ProcessStatus();
    void ProcessParameter();
    // The telegram's data when it carries a set newer than `stored` (which then takes its number
    // and counts the curve); null for an empty telegram or a repeated set.
    const uint8_t* TakeNewDataSet(uint32_t& stored);
    void StoreTeachData();
    void StoreOperationData();
    // The data set's peak force (variants 868 and 879 scaled by the load).
    double PeakForce(int offset, bool scaled) const;

    CSessionContext* context_;
    CHardware& device_;
    CCfmVelaTask* vela_;  // the device's machine, which keeps the data-set counts
};

}  // namespace zem
