/*
 * Takes a device from connecting through greeting into operation, with one handler run per pass.
 * Progress lives in the device's own fields, so the task object holds nothing, and no handler
 * leads back to an earlier state.
 */
#include "tests/control/peak/peak_task.h"

#include "tests/control/peak/peak_codec.h"
#include "zem/devices/control/hardware.h"

namespace zem::peak {

TaskPass CPeakTask::Pass(CHardware& device, TaskStep&) {
    switch (device.TaskState) {
        case kConnect:
            return Connect(device);
        case kGreet:
            return Greet(device);
        case kOperate:
            return Operate(device);
        default:
            return TaskPass::Done;
    }
}

TaskPass CPeakTask::Connect(CHardware& device) {
    if (!device.StepConnect("PEAK Task:0 ReDo")) return TaskPass::Done;
    device.TaskState = kGreet;
    // Cleared so that the first Greet pass sends the greeting instead of waiting for a reply.
    device.Waiting = false;
    device.StateChanged = true;
    return TaskPass::Again;
}

TaskPass CPeakTask::Greet(CHardware& device) {
    // Tested before the timeout, so a ready reply wins even when TimedOut is also set.
    if (device.LastReply == kReady) {
        device.Waiting = false;
        device.Identified = device.Operating = true;
        device.TaskState = kOperate;
        device.StateChanged = true;
        return TaskPass::Done;
    }
    // Clearing Waiting makes the block below greet again in this same pass.
    if (device.TimedOut) {
        device.TimedOut = false;
        device.Waiting = false;
    }
    if (!device.Waiting) {
        device.Waiting = true;
        device.SendCommand(kHello);
    }
    return TaskPass::Done;
}

TaskPass CPeakTask::Operate(CHardware& device) {
    // The exchange has already stored the crimp; this only flags the change and keeps the state.
    if (device.LastReply == kPeak) device.DataChanged = true;
    return TaskPass::Done;
}

std::unique_ptr<IDeviceTask> MakePeakTask() { return std::make_unique<CPeakTask>(); }

}  // namespace zem::peak
