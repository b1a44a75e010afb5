// What the PEAK lines mean: "READY" answers the greeting, "PEAK <force>"
// stores a crimp (its force, in the device-2 columns) as a new CURVES row of
// the newest session.
#pragma once

#include "tests/control/peak/peak_codec.h"

namespace zem {
class CHardware;
}

namespace zem::peak {

class PeakPackages final : public PeakExchangeBase {
public:
    explicit PeakPackages(CHardware& device) : device_(device) {}
    void FillRequest() override;
    void ProcessReceived() override;

private:
    void StoreCrimp(double force);

    CHardware& device_;
};

}  // namespace zem::peak
