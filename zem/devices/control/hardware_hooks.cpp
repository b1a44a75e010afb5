// Command dispatch, the reply watchdog, the relay, the port-search turn and
// the service hooks of a device. The families' task machines and request
// mappings are not built yet: RunTask runs no machine, SendCommand hands
// the code to the link as it is, and the relay and hooks change nothing.
// HasFeature answers the full table, which the curve evaluation needs.
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"

namespace zem {

bool CHardware::SendCommand(int32_t command, int32_t mode, int32_t index, int32_t value, int32_t flags) {
    if (DeviceType <= kDeviceNone || DeviceType > 17) return true;
    if (DeviceType == kDeviceHidden || DeviceType == kDeviceExternalCfm) return true;
    try {
        return link_ && link_->SendCommand(command, mode, index, value, static_cast<uint8_t>(flags));
    } catch (...) {
        return false;
    }
}

int CHardware::RunTask(int tick, int received) { return 0; }

void CHardware::CheckResponseTimeout() {}

void CHardware::StartStopRelay(bool start) {
    if (!IsEnabled() && Context) Context->Selection().RelayOn = 0;
}

void CHardware::RelayStep() {}

bool CHardware::CanCountRelay() { return false; }

void CHardware::CountRelayCycle(bool countIt, bool skip) {}

bool CHardware::ArbitratePortSearch(int mode) { return mode == 2; }

bool CHardware::HasFeature(int n) const {
    const int32_t k = DeviceType;
    const bool zem = IsZemFamily(k);
    const bool zem1 = k == 1 || k == 7 || k == 8 || k == 9;
    switch (n) {
        case 0: case 6: return true;
        case 1: return k != kDeviceExternalCfm;
        case 2: return zem || (FirmwareLongForm && TaskState > 7);
        case 3: return zem || (k == kDeviceZem7200 && TaskState > 7);
        case 4: return k == 2 || k == 4 || k == 5 || k == 13 || k == 16 || k == 17;
        case 5: case 13: return zem1 || k == 5 || k == 14;
        case 7: case 11: case 12: return zem1 || k == 14;
        case 8: return zem1 || k == 3 || k == 14;
        case 9: return k == kDeviceTorva;
        case 10: return k != kDeviceQmv && k != kDeviceSle;
        case 14: case 15: return k == kDeviceZem7200 && TaskState > 7;
        default: return false;
    }
}

int CHardware::GetCycleCounter(bool second) const { return second ? -1 : 0; }
bool CHardware::IsCalibrationStep(bool finished) const { return false; }
void CHardware::StartCalibration(bool start) {}
void CHardware::AdvanceCalibration(bool start) {}
void CHardware::AdvanceSync(bool start) {}
bool CHardware::IsSyncStep(bool finished) const { return false; }
void CHardware::RequestSync(bool start) {}
void CHardware::ApplyForceFactor() {}
double CHardware::GetForceFactor() { return 1.0; }

}  // namespace zem
