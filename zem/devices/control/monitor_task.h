// The base of the task machines of the device-2 monitors (TORVA, RZ58, UVO,
// SLE and CFM-Vela): a pass of the device's step loop runs the function of
// the current state; the steps the families share: the connects, the
// handshake, the request on an accepted line, the parameter mode, the
// partner's lag check, the teach result, the start of the station's
// measuring and the family's trace line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "zem/devices/control/device_task.h"

namespace zem {

class CHardware;

// The states every monitor machine has (the device's TaskState): the
// connect, and the state it leads to.
struct MonitorState {
    enum : int32_t { Connect = 0, Connected = 1 };
};

// What a state's pass knows of the step it runs in.
struct MonitorStep {
    int tick = 0;           // a timer step; a state may make the rest of the step one
    bool timedOut = false;  // the request's wait ran out and no reply came
    int32_t state = 0;      // the state the pass began in
};

// What a reply's handler leaves to the pass of its state.
enum class ReplyTaken {
    GoOn,   // the pass goes on
    Stop,   // the machine restarted or moved on: the step ends
    Again,  // the state changed: the next pass follows at once, without the rest of this one
};

// How the handshake of a family goes (TORVA, RZ58, CFM-Vela).
struct HandshakeRules {
    int32_t next;                // the state once the link accepted
    bool freshWatchdog;          // the request starts the reply watchdog afresh
    bool listenOnRetry;          // a retry asks for the listen line only
    bool traceStateAfterGiveUp;  // the time-out trace names the state it leaves for
};

class CMonitorTask : public IDeviceTask {
public:
    explicit CMonitorTask(const char* family) : family_(family) {}
    CMonitorTask(const CMonitorTask&) = delete;
    CMonitorTask& operator=(const CMonitorTask&) = delete;

    // A pass in the device's state: its time-out and state taken, then the
    // state's function.
    TaskPass Pass(CHardware& device, TaskStep& step) final;

protected:
    // One pass of the current state; true: the next pass follows at once.
    virtual bool Step(MonitorStep& step) = 0;

    // "<family> Task:<state> <word>" (without a word: "<family> Task:<state>").
    void Trace(int32_t state, const char* word = nullptr) const;
    // State 0 of the UVO and SLE machines, as the ZEM's: true when the line
    // is open and the machine goes on at once in state 1.
    bool ConnectAsZem();
    // State 1 of the UVO and SLE, not waiting: on an accepted line the
    // measurement state cleared and the command sent; else the network
    // wait counted, back to state 0 after five.
    void AskOnAcceptedLine(int32_t command);
    // The flags the network wait and the handshake clear before they go on.
    void ClearRunFlags();
    // A monitor's parameter mode: the status asked on timer steps; its
    // answer keeps the state in stayMode, else takes the state the mode
    // names in next, else 0; any other reply gives 0.
    void ParameterModeStep(int tick, int32_t statusCommand, int32_t statusReply, int16_t stayMode,
                           std::initializer_list<std::pair<int16_t, int32_t>> next);
    // An active partner more than ten curves behind while the station does
    // not measure: text 10020 and a restart; true when it restarted.
    bool RestartWhenPartnerLags();
    // The station starts measuring: the port search stopped, the selection's
    // flag set, (the partner's relay cycle counted,) the session evaluated.
    void StartStationMeasuring(bool countPartnerRelay);
    // The teach-in result has come: the device measures, its session is
    // evaluated whole.
    void TakeTeachResult();
    // The channel a partner's restart switched to stays in the DEVICES row
    // once a curve came on it.
    void KeepRestartChannel();
    // The DEVICES row holds the port the search found: saved, the search
    // passed on when passOn is set.
    void KeepFoundPort(bool passOn);
    // The handshake (state 2 of the TORVA, RZ58 and CFM-Vela): the talker
    // and listen lines asked for, then the link's acceptance waited for; a
    // time-out retried five times, then the connect given up (state 0 at
    // once). True when the next pass follows at once.
    bool Handshake(const MonitorStep& step, const HandshakeRules& rules);
    // State 0 of the TORVA, RZ58 and CFM-Vela: the connect step, then the
    // measuring flags and counters cleared; true when it has just connected.
    bool ConnectAndReset();

    CHardware* device_ = nullptr;  // the device of the pass
    const char* family_;
};

}  // namespace zem
