// The exchange of the RZ58 monitor (device kind 13): one per sent request or
// received frame. FillRequest fills a request from the device's DEVICES and
// TORVASETUP rows; ProcessReceived turns what the monitor sent into device
// state, the setup row and the newest session's curve rows.
#pragma once

#include "zem/devices/comm/rz58/rz58_telegrams.h"

namespace zem {

class CHardware;
class CSessionContext;

class RZ58Packages final : public Rz58PackagesBase {
public:
    RZ58Packages(CSessionContext* context, CHardware& device, bool hostToDevice, bool deviceInitiated);
    // A set-system request before the monitor's system block was received
    // is withheld: the link then writes nothing and reports failure.
    void FillRequest() override;
    void ProcessReceived() override;

private:
    void StoreSystem();
    void StoreOperationData();
    void StoreTeachIn();

    CSessionContext* context_;
    CHardware& device_;
};

}  // namespace zem
