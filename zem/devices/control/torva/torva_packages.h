// The exchanges of the TORVA (device kind 2) and RZ58 (13) monitors: one per
// sent request or received frame. FillRequest fills a request from the
// device's DEVICES and TORVASETUP rows; ProcessReceived turns what the
// monitor sent into device state, the setup row and the newest session's
// curve rows.
#pragma once

#include "zem/devices/comm/rz58/rz58_telegrams.h"
#include "zem/devices/comm/torva/torva_telegrams.h"

namespace zem {

class CHardware;
class CSessionContext;

// Curve points a TORVA or RZ58 data telegram carries.
inline constexpr int32_t kMonitorCurvePoints = 150;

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
