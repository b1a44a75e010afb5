// Task machine of a crimp force monitor attached to the station's ZEM7200:
// it has no link of its own and follows what its partner reports about it
// (DeviceMode: 0 not connected, above 0 connected, 2 ready for teach-in,
// 3 measuring), and hands a new force factor to the partner.
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"

namespace zem {

namespace {
constexpr int32_t kPartnerReady = 10;
constexpr int32_t kPartnerSendsFactor = 100;
constexpr int32_t kPartnerFactorDone = 102;
}  // namespace

TaskPass CHardware::ExternalCFMPass(TaskStep& step) {
    const CHardware* partner = Partner;
    switch (TaskState) {
        case 0:
            TraceLine("CAL_CFM Taskt:0");
            if (link_) link_->RequestConnect(0);
            TaskState = 1;
            Waiting = false;
            Operating = false;
            Identified = false;
            SessionChanged = true;
            RetryCount = 0;
            DeviceMode = 0;
            break;
        case 1:
            if (!partner || !partner->CalData.ExternalCfm) {
                TaskState = 0;
            } else if (DeviceMode > 0) {
                TraceLine("CAL_CFM Taskt:1 - Connection opened");
                TaskState = 2;
                Identified = true;
            }
            StateChanged = true;
            break;
        case 2:
            if (!partner || !partner->Identified) {
                TaskState = 0;
                StateChanged = true;
            } else if (DeviceMode == 2 || DeviceMode == 3) {
                TraceLine("CAL_CFM Taskt:2 - ready");
                Operating = true;
                if (DeviceMode == 2) {
                    TaskState = 3;
                } else {
                    TaskState = 4;
                    Measuring = 1;
                    SessionChanged = true;
                }
            }
            break;
        case 3:
            if (partner && partner->Measuring && DeviceMode == 3) {
                TraceLine("CAL_CFM Taskt:2 - Teach Done");
                TaskState = 4;
                Measuring = 1;
                SessionChanged = true;
            } else if (DeviceMode == 2 || DeviceMode == 3) {
                if (!partner || !partner->Identified || !partner->Operating) TaskState = 0;
            } else {
                Operating = false;
                TaskState = 2;
            }
            break;
        case 4:
            if (partner && !partner->Measuring) {
                TaskState = 3;
            } else if (!partner || !partner->Identified || !partner->Operating) {
                TaskState = 0;
            }
            break;
        case 10:
            // The factor is in the partner's data: a ready partner sends it.
            if (Partner && Partner->TaskState == kPartnerReady) {
                Partner->TaskState = kPartnerSendsFactor;
                TaskState = 11;
            } else {
                TaskState = 4;
            }
            break;
        case 11:
            if (!partner ||
                (partner->TaskState >= kPartnerSendsFactor && partner->TaskState <= kPartnerFactorDone))
                TaskState = 4;
            else
                TaskState = 0;
            break;
        default:
            break;
    }
    return TaskPass::Done;
}

}  // namespace zem
