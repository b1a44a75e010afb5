// The task machine of a device's family as the device drives it: one object
// per device, made by the family's row of the family table, run by the one
// step loop of CHardware::RunTask. A step is one call of RunTask (a timer
// tick or a received telegram); it runs passes of the machine until a pass
// answers Done.
#pragma once

namespace zem {

class CHardware;

// What a pass asks of the step loop: run another pass at once, or end the step.
enum class TaskPass { Done, Again };

// The step the passes run in.
struct TaskStep {
    int Tick = 0;      // a timer step; a pass may set it, so that the next passes run as one
    int Received = 0;  // a telegram was received (its command is the device's LastCommand)
    int Pass = 0;      // 0 in the first pass of the step, then 1, 2, ...
};

class IDeviceTask {
public:
    virtual ~IDeviceTask() = default;
    // One pass in the device's TaskState. The loop has already cleared the
    // change flags and taken the reply (the device's LastReply).
    virtual TaskPass Pass(CHardware& device, TaskStep& step) = 0;
    // True when a reply is taken by one pass: the loop clears LastReply
    // before every further pass of the step.
    virtual bool ReplyTakenOnce() const { return true; }
    // The family's part of the device's ClearMeasurementState (activation,
    // a new identify) and of its Deactivate.
    virtual void ClearMeasurementState(CHardware&) {}
    virtual void Deactivate(CHardware&) {}
    // The family's part of the device's ResetTask: the state its machine
    // starts again from.
    virtual void ResetTask(CHardware&) {}
    // The device's SwitchOff (ask: the user asked, the device may be told
    // to switch off itself); the default deactivates it.
    virtual void SwitchOff(CHardware& device, bool ask);
};

}  // namespace zem
