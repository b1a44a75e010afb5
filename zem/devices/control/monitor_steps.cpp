// Steps the task machines of the device-2 monitors share: the connect of
// the UVO and SLE, the partner's lag check, the start of the station's
// measuring and the family's trace line.
#include <cstdio>

#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"

namespace zem {

namespace {
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kTeachCurvesMissingText = 10020;
}  // namespace

void CHardware::FamilyTrace(const char* family, int32_t state, const char* word) const {
    char line[128];
    if (word)
        std::snprintf(line, sizeof line, "%s Task:%d %s", family, state, word);
    else
        std::snprintf(line, sizeof line, "%s Task:%d", family, state);
    TraceLine(line);
}

bool CHardware::ConnectAsZem(const char* family) {
    CDeviceLink* link = link_.get();
    bool connected = false;
    if (!link) {
    } else if (link->ConnectRequested() && !link->ConnectDone()) {
    } else if (link->ConnectDone()) {
        const bool ok = link->ConnectResult() != 0;
        link->Thread().ClearConnectDone();
        if (ok) {
            // The line is accepted as soon as it is opened.
            link->InitNetwork();
            TaskState = 1;
            NetworkWaitCount = 0;
            connected = true;
        } else if (!NotFound) {
            NotFound = true;
        } else {
            FamilyTrace(family, 1, "ReDo - Comport Bussy");
            if (PortSearchExhausted) ArbitratePortSearch(1);
        }
    } else if (ArbitratePortSearch(2)) {
        link->RequestConnect(NotFound ? 1 : 0);
    }
    Waiting = false;
    StateChanged = true;
    return connected;
}

bool CHardware::RestartWhenPartnerLags() {
    const bool stationMeasuring = Context && Context->Selection().Measuring;
    if (stationMeasuring || !Partner || Partner->TaskState <= 0) return false;
    if (CurveCount - Partner->CurveCount <= kPartnerLagLimit) return false;
    if (View) View->ShowMessage(kTeachCurvesMissingText);
    Restart(false);
    return true;
}

void CHardware::StartStationMeasuring(bool countPartnerRelay) {
    if (View) View->OnStopComPortSearch();
    if (Context) Context->Selection().Measuring = 1;
    if (countPartnerRelay && Partner && Partner->CanCountRelay()) Partner->CountRelayCycle(true, false);
    RecalculateSession();
    SessionChanged = true;
}

}  // namespace zem
