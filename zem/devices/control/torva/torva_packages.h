// The exchange of the TORVA monitor (device kind 2): one per sent request or
// received frame. FillRequest fills a request from the
// device's DEVICES and TORVASETUP rows; ProcessReceived turns what the
// monitor sent into device state, the setup row and the newest session's
// curve rows.
#pragma once

#include "zem/devices/comm/torva/torva_telegrams.h"

namespace zem {

class CHardware;
class CSessionContext;

class TORVAPackages final : public TorvaPackagesBase {
public:
    TORVAPackages(CSessionContext* context, int32_t frameLength, CHardware& device, uint8_t lead);
    void FillRequest() override;
    void ProcessReceived() override;

private:
    void StoreSetup();
    void StoreOperationData();
    void StoreTeachIn();

    CSessionContext* context_;
    CHardware& device_;
};

}  // namespace zem
