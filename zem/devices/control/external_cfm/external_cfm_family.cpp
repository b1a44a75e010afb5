/*
 * Describes the external CFM to the shared device code as one row of callbacks, built on first use
 * and handed out by reference from then on. The state callbacks work from the monitor's own
 * DeviceMode, while its force factor is kept in the partner's data. A new factor is written there
 * and the task state moved on, after which the task machine gets the partner to send it.
 */
#include "zem/devices/control/external_cfm/external_cfm_family.h"

#include "zem/devices/control/device_texts.h"
#include "zem/devices/control/external_cfm/external_cfm_task.h"
#include "zem/devices/control/hardware.h"

namespace zem {

namespace {

// Not ready, parameter mode, bypass and mode 6 are its setup modes.
bool InSetupMode(const CHardware& d) {
    const int mode = d.DeviceMode;
    return mode == kExternalCfmNotReady || mode == kExternalCfmParameterMode || mode == kExternalCfmBypass ||
           mode == 6;
}

// Mode 6 and unlisted values give 0, so mode 6 counts as a setup mode above but has no caption of
// its own.
int StateCaption(const CHardware& d) {
    switch (d.DeviceMode) {
        case kExternalCfmNotConnected:
            return kCaptionNotConnected;
        case kExternalCfmNotReady:
            return kCaptionNotReady;
        case kExternalCfmReady:
            return ReadyCaption(d);
        case kExternalCfmRunning:
            return kCaptionRunning;
        case kExternalCfmParameterMode:
            return 10133;
        case kExternalCfmBypass:
            return kCaptionBypass;
        case kExternalCfmError:
            return kCaptionDeviceError;
        default:
            return 0;
    }
}

bool StateText(CHardware& d, bool, std::string* text) { return CaptionStateText(StateCaption(d), text); }

// While measuring, a new factor goes to the partner ZEM7200, which stores it.
void ApplyForceFactor(CHardware& d, double factor) {
    // In any other state the request is dropped and the stored factor stays as it was.
    if (d.TaskState != kExternalCfmTaskMeasuring) return;
    if (CCalDeviceData* cal = d.Partner ? d.Partner->CalData() : nullptr) cal->Value143 = factor;
    d.TaskState = kExternalCfmTaskForceFactor;
}

// Without a partner, or with one that has no CCalDeviceData, the neutral factor 1.0 is returned.
double ForceFactor(CHardware& d) {
    const CCalDeviceData* cal = d.Partner ? d.Partner->CalData() : nullptr;
    return cal ? cal->Value143 : 1.0;
}

}  // namespace

const DeviceFamilyRow& ExternalCfmFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow externalCfm;
        externalCfm.Name = "CAL_CFM";
        externalCfm.Kinds = {kDeviceExternalCfm};
        externalCfm.MakeTask = MakeExternalCfmTask;
        externalCfm.InSetupMode = InSetupMode;
        externalCfm.StateText = StateText;
        externalCfm.ApplyForceFactor = ApplyForceFactor;
        externalCfm.ForceFactor = ForceFactor;
        return externalCfm;
    }();
    return row;
}

}  // namespace zem
