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
// A lead of exactly ten curves is still tolerated; the eleventh triggers the restart.
constexpr int32_t kPartnerLagLimit = 10;
constexpr int32_t kTeachCurvesMissingText = 10020;
constexpr int32_t kNetworkWaits = 5;  // UVO and SLE
}  // namespace

void CHardware::FamilyTrace(const char* family, int32_t state, const char* word) const {
    char line[128];
    if (word)
        std::snprintf(line, sizeof line, "%s Task:%d %s", family, state, word);
    else
        std::snprintf(line, sizeof line, "%s Task:%d", family, state);
    TraceLine(line);
}

// Waiting is cleared whether or not the connect succeeded, so the next state starts without a
// pending request. TaskState moves on only when StepConnect reports an open line.
bool CHardware::ConnectAsZem(const char* family) {
    char redo[64];
    std::snprintf(redo, sizeof redo, "%s Task:1 ReDo - Comport Bussy", family);
    const bool connected = StepConnect(redo);
    if (connected) {
        // The line is accepted as soon as it is opened.
        link_->InitNetwork();
        TaskState = 1;
        NetworkWaitCount = 0;
    }
    Waiting = false;
    StateChanged = true;
    return connected;
}

// A device without a link is treated like a line not yet accepted: the wait is counted and nothing
// is sent. The old measurement state and line contents are cleared before the command goes out, so
// they cannot mix with its answer.
void CHardware::AskOnAcceptedLine(const char* family, int32_t command) {
    CDeviceLink* link = link_.get();
    if (link && link->Accepted()) {
        ClearMeasurementState();
        link->ResetLine();
        RelayChanged = true;
        Waiting = true;
        SendCommand(command);
        return;
    }
    FamilyTrace(family, 1, "WAIT FOR NETWORK ACEPTING");
    StateChanged = true;
    // The increment comes before the comparison: waits one to five stay in this state, the sixth
    // returns to state 0.
    if (++NetworkWaitCount > kNetworkWaits) TaskState = 0;
}

void CHardware::ParameterModeStep(int tick, int32_t statusCommand, int32_t statusReply, int16_t stayMode,
                                  std::initializer_list<std::pair<int16_t, int32_t>> next) {
    if (LastReply) {
        Waiting = false;
        if (LastReply != statusReply) {
            TaskState = 0;
            return;
        }
        StateChanged = true;
        if (DeviceMode == stayMode) return;
        // State 0 is the default for a mode that next does not list; a matching pair overwrites
        // it.
        TaskState = 0;
        for (const auto& [mode, state] : next)
            if (mode == DeviceMode) TaskState = state;
    } else if (TimedOut && Waiting) {
        // Clearing both flags lets the next timer step ask for the status again; the state is kept
        // and no retry is counted.
        TimedOut = false;
        Waiting = false;
    } else if (tick && !Waiting) {
        SendCommand(statusCommand);
        Waiting = true;
        StateChanged = true;
        Operating = false;
    }
}

bool CHardware::RestartWhenPartnerLags() {
    const bool stationMeasuring = Context && Context->Selection().Measuring;
    if (stationMeasuring || !Partner || Partner->TaskState <= 0) return false;
    // With 15 curves here and 5 at the partner the difference is 10 and nothing happens; at 16 it
    // is 11 and the device restarts. A partner that is ahead gives a negative difference and
    // passes.
    if (CurveCount - Partner->CurveCount <= kPartnerLagLimit) return false;
    if (View) View->ShowMessage(kTeachCurvesMissingText);
    Restart(false);
    return true;
}

void CHardware::StartStationMeasuring(bool countPartnerRelay) {
    if (View) View->OnStopComPortSearch();
    // Set before RecalculateSession, which thus runs with the station already marked as measuring.
    if (Context) Context->Selection().Measuring = 1;
    if (countPartnerRelay && Partner && Partner->CanCountRelay()) Partner->CountRelayCycle(true, false);
    RecalculateSession();
    SessionChanged = true;
}

}  // namespace zem
